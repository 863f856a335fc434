import { EllipsisVertical, Folder, Pencil, Trash } from "lucide-react";
import { memo, useRef } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "../shell/controls/cn";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "../shell/controls/DropdownMenu";
import type { Group } from "../shell/records";

interface GroupItemProps {
  group: Group;
  selected: boolean;
  onSelect: (id: string) => void;
  /** Each is given the menu button, for focus to go back to. */
  onRename: (group: Group, menuButton: HTMLElement | null) => void;
  onDelete: (group: Group, menuButton: HTMLElement | null) => void;
  /** Its place in the list, which decides the moves it offers. */
  first: boolean;
  last: boolean;
  /** Absent while the list cannot change. */
  onMove?: (group: Group, direction: -1 | 1) => void;
}

/**
 * One group in the sidebar: a click selects it; its menu (two entries) renames or deletes it, and
 * Alt+Up/Down on it moves it.
 */
export const GroupItem = memo(function GroupItem(props: GroupItemProps) {
  const { group, selected, onSelect, onRename, onDelete, first, last, onMove } = props;
  const { t } = useTranslation();
  const menuButton = useRef<HTMLButtonElement>(null);
  const canMoveUp = onMove !== undefined && !first;
  const canMoveDown = onMove !== undefined && !last;
  return (
    <li className="group/item relative min-w-0" data-group-id={group.id}>
      <button
        type="button"
        aria-current={selected ? "true" : undefined}
        aria-keyshortcuts="Alt+ArrowUp Alt+ArrowDown"
        onClick={() => onSelect(group.id)}
        onKeyDown={(event) => {
          if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
          const direction = event.key === "ArrowUp" ? -1 : event.key === "ArrowDown" ? 1 : 0;
          if (direction === 0) return;
          event.preventDefault();
          if (direction === -1 ? canMoveUp : canMoveDown) onMove?.(group, direction);
        }}
        className={cn(
          "flex w-full items-center gap-2 rounded-md py-2 pl-3 pr-9 text-left text-sm transition-colors",
          "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
          // In High Contrast the selection's fill would be dropped with every other: it takes the
          // system's own selection colours instead.
          selected
            ? "bg-primary text-primary-foreground forced-colors:bg-[Highlight] forced-colors:text-[HighlightText] forced-color-adjust-none"
            : "text-muted-foreground hover:bg-accent hover:text-accent-foreground",
        )}
      >
        <Folder className="h-4 w-4 shrink-0" aria-hidden />
        {/* Shrinks below its text (a flex item would not), so a long name ends in an ellipsis
            before the menu button instead of running under it; the full name shows on hovering. */}
        <span className="min-w-0 flex-1 truncate" title={group.name}>
          {group.name}
        </span>
      </button>
      {/* Beside the item's button, not inside it, so using the menu never selects the group. */}
      <DropdownMenu modal={false}>
        <DropdownMenuTrigger
          ref={menuButton}
          aria-label={t("common.namedAction", {
            action: `${t("sidebar.renameGroup")} / ${t("sidebar.deleteGroup")}`,
            name: group.name,
          })}
          className={cn(
            "absolute right-1 top-1/2 flex h-6 w-6 -translate-y-1/2 items-center justify-center rounded-sm transition-opacity",
            "opacity-0 focus-visible:opacity-100 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
            "group-hover/item:opacity-100 data-[state=open]:opacity-100",
            selected
              ? "text-primary-foreground hover:bg-primary-foreground/20"
              : "text-muted-foreground hover:bg-background/80",
          )}
        >
          <EllipsisVertical className="h-4 w-4" aria-hidden />
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end" className="min-w-[10rem]">
          <DropdownMenuItem onSelect={() => onRename(group, menuButton.current)}>
            <Pencil aria-hidden />
            {t("sidebar.renameGroup")}
          </DropdownMenuItem>
          <DropdownMenuItem destructive onSelect={() => onDelete(group, menuButton.current)}>
            <Trash aria-hidden />
            {t("sidebar.deleteGroup")}
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
    </li>
  );
});
