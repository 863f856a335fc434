import type { ReactNode } from "react";
import { cn } from "./cn";

/** A horizontal rule; with a label, the label sits in a gap at its middle. */
export function Separator({ label, className }: { label?: ReactNode; className?: string }) {
  if (label === undefined) return <hr className={cn("border-border", className)} />;
  return (
    <div className={cn("relative flex items-center", className)} role="separator">
      <span className="h-px flex-1 bg-border" />
      <span className="px-3 text-xs text-muted-foreground">{label}</span>
      <span className="h-px flex-1 bg-border" />
    </div>
  );
}
