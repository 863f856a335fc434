import { ChevronDown, ChevronUp, Trash, type LucideIcon } from "lucide-react";
import { cn } from "../shell/controls/cn";
import type { TableLabels } from "./table-labels";
import type { RowAction } from "./TableRow";

interface RowActionsProps {
  /** The row's place in the whole list, which its buttons name. */
  position: number;
  /** First row of the whole list, whatever the search hides. */
  first: boolean;
  last: boolean;
  labels: TableLabels;
  onAction: (action: RowAction) => void;
}

function TinyButton({
  action,
  title,
  label,
  icon: Icon,
  disabled,
  danger,
  onClick,
}: {
  action: RowAction;
  title: string;
  label: string;
  icon: LucideIcon;
  disabled?: boolean;
  danger?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={label}
      // Reached from the row's cells by their keys; one Tab stop for the whole table.
      tabIndex={-1}
      data-row-action={action}
      disabled={disabled}
      onClick={onClick}
      className={cn(
        "flex h-5 w-5 items-center justify-center rounded-sm",
        "focus-visible:outline-none focus-visible:ring-1 focus-visible:ring-ring",
        "disabled:cursor-default disabled:opacity-30",
        danger ? "enabled:hover:bg-destructive/10 enabled:hover:text-destructive-text" : "enabled:hover:bg-accent",
      )}
    >
      <Icon className="h-3.5 w-3.5" aria-hidden />
    </button>
  );
}

/** Move up, move down and delete, faint until the pointer is over the row. */
export function RowActions({ position, first, last, labels, onAction }: RowActionsProps) {
  const named = (action: string) => labels.rowAction(action, position + 1);
  return (
    <div className="flex items-center justify-center gap-px opacity-40 focus-within:opacity-100 group-hover/row:opacity-100">
      <TinyButton
        action="up"
        title={labels.moveUp}
        label={named(labels.moveUp)}
        icon={ChevronUp}
        disabled={first}
        onClick={() => onAction("up")}
      />
      <TinyButton
        action="down"
        title={labels.moveDown}
        label={named(labels.moveDown)}
        icon={ChevronDown}
        disabled={last}
        onClick={() => onAction("down")}
      />
      <TinyButton
        action="delete"
        title={labels.deleteRow}
        label={named(labels.deleteRow)}
        icon={Trash}
        danger
        onClick={() => onAction("delete")}
      />
    </div>
  );
}
