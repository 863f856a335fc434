import { Check, Copy } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { copySecretText } from "../shell/clipboard";
import { cn } from "../shell/controls/cn";
import { notifyError, notifySuccess } from "../shell/toasts";
import type { TableLabels } from "./table-labels";

/** What a non-empty password cell shows, whatever the length of its text. */
export const MASK = "\u2022".repeat(8);
/** What an empty cell shows. */
export const EMPTY_CELL = "\u2015";
export const COPIED_MARK_MS = 1500;

interface CellDisplayProps {
  text: string;
  masked: boolean;
  labels: TableLabels;
  onEdit: () => void;
}

/** A cell in display mode: a click copies its clear text, a double click edits it. */
export function CellDisplay({ text, masked, labels, onEdit }: CellDisplayProps) {
  const [copied, setCopied] = useState(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  async function copy() {
    if (text === "") return;
    try {
      await copySecretText(text);
    } catch {
      notifyError(labels.copyFailed);
      return;
    }
    setCopied(true);
    notifySuccess(labels.copied);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setCopied(false);
    }, COPIED_MARK_MS);
    timers.current.add(timer);
  }

  const empty = text === "";
  return (
    <button
      type="button"
      title={labels.cellTitle}
      onClick={() => void copy()}
      onDoubleClick={onEdit}
      className={cn(
        "group/cell flex h-8 w-full min-w-0 cursor-pointer select-none items-center gap-2 rounded-md px-2 text-left font-mono text-sm transition-colors",
        "hover:bg-accent focus-visible:outline-none focus-visible:ring-1 focus-visible:ring-ring",
      )}
    >
      <span className={cn("min-w-0 flex-1 truncate", empty && "italic text-muted-foreground")}>
        {empty ? EMPTY_CELL : masked ? MASK : text}
      </span>
      {copied ? (
        <Check className="h-3.5 w-3.5 shrink-0 text-green-600 dark:text-green-500" aria-hidden />
      ) : (
        <Copy
          className="h-3.5 w-3.5 shrink-0 text-muted-foreground opacity-0 group-hover/cell:opacity-100"
          aria-hidden
        />
      )}
    </button>
  );
}
