import { ChevronDown, ChevronUp, Trash, type LucideIcon } from "lucide-react";
import { cn } from "../shell/controls/cn";
import type { TableLabels } from "./table-labels";

interface RowActionsProps {
  /** First row of the whole list, whatever the search hides. */
  first: boolean;
  last: boolean;
  labels: TableLabels;
  onMoveUp: () => void;
  onMoveDown: () => void;
  onDelete: () => void;
}

function TinyButton({
  label,
  icon: Icon,
  disabled,
  danger,
  onClick,
}: {
  label: string;
  icon: LucideIcon;
  disabled?: boolean;
  danger?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
      className={cn(
        "flex h-5 w-5 items-center justify-center rounded-sm transition-colors",
        "focus-visible:outline-none focus-visible:ring-1 focus-visible:ring-ring",
        "disabled:cursor-default disabled:opacity-30",
        danger ? "enabled:hover:bg-destructive/10 enabled:hover:text-destructive" : "enabled:hover:bg-accent",
      )}
    >
      <Icon className="h-3.5 w-3.5" aria-hidden />
    </button>
  );
}

/** Move up, move down and delete, faint until the pointer is over the row. */
export function RowActions({ first, last, labels, onMoveUp, onMoveDown, onDelete }: RowActionsProps) {
  return (
    <div className="flex items-center justify-center gap-px opacity-40 transition-opacity focus-within:opacity-100 group-hover/row:opacity-100">
      <TinyButton label={labels.moveUp} icon={ChevronUp} disabled={first} onClick={onMoveUp} />
      <TinyButton label={labels.moveDown} icon={ChevronDown} disabled={last} onClick={onMoveDown} />
      <TinyButton label={labels.deleteRow} icon={Trash} danger onClick={onDelete} />
    </div>
  );
}
