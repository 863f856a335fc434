import { ChevronLeft, ChevronRight, Ellipsis, Lock, Trash } from "lucide-react";
import { useRef } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "../shell/controls/cn";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "../shell/controls/DropdownMenu";
import type { Column } from "../shell/records";
import type { Step } from "./table-edits";

interface ColumnHeaderProps {
  column: Column;
  index: number;
  columnCount: number;
  onMove: (index: number, step: Step) => void;
  /** Given the menu button too, for focus to go back to. */
  onDelete: (column: Column, menuButton: HTMLElement | null) => void;
}

/** A column's heading, with a menu to move it (where there is room) or delete it. */
export function ColumnHeader({ column, index, columnCount, onMove, onDelete }: ColumnHeaderProps) {
  const { t } = useTranslation();
  const menuButton = useRef<HTMLButtonElement>(null);
  const canMoveLeft = index > 0;
  const canMoveRight = index < columnCount - 1;
  const menuLabel = [canMoveLeft && t("table.moveLeft"), canMoveRight && t("table.moveRight"), t("table.deleteColumn")]
    .filter(Boolean)
    .join(" / ");
  return (
    <div className="group/header flex items-center gap-1.5">
      {column.isPassword && <Lock className="h-3.5 w-3.5 shrink-0 text-amber-700 dark:text-amber-400" aria-hidden />}
      <span className="min-w-0 flex-1 truncate text-xs font-semibold uppercase tracking-wider">{column.name}</span>
      <DropdownMenu modal={false}>
        <DropdownMenuTrigger
          ref={menuButton}
          // Every entry is on a cell's keys too (Alt+Shift+arrows, Ctrl+Delete): the menu is for the
          // pointer, and the table keeps its one Tab stop.
          tabIndex={-1}
          aria-label={t("common.namedAction", { action: menuLabel, name: column.name })}
          className={cn(
            "flex h-6 w-6 shrink-0 items-center justify-center rounded-sm text-muted-foreground transition-opacity hover:bg-accent hover:text-foreground",
            "opacity-0 focus-visible:opacity-100 focus-visible:outline-none focus-visible:ring-1 focus-visible:ring-ring",
            "group-hover/header:opacity-100 data-[state=open]:opacity-100",
          )}
        >
          <Ellipsis className="h-4 w-4" aria-hidden />
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end" className="min-w-[9rem]">
          {canMoveLeft && (
            <DropdownMenuItem onSelect={() => onMove(index, -1)}>
              <ChevronLeft aria-hidden />
              {t("table.moveLeft")}
            </DropdownMenuItem>
          )}
          {canMoveRight && (
            <DropdownMenuItem onSelect={() => onMove(index, 1)}>
              <ChevronRight aria-hidden />
              {t("table.moveRight")}
            </DropdownMenuItem>
          )}
          <DropdownMenuItem destructive onSelect={() => onDelete(column, menuButton.current)}>
            <Trash aria-hidden />
            {t("table.deleteColumn")}
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
    </div>
  );
}
