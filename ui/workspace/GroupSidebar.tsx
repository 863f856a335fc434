import { Plus } from "lucide-react";
import { memo, useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../shell/controls/Button";
import type { Group } from "../shell/records";
import { notifyError } from "../shell/toasts";
import { ConfirmDialog, type ConfirmRequest } from "./ConfirmDialog";
import { GroupItem } from "./GroupItem";
import { GroupNameDialog } from "./GroupNameDialog";
import { canDeleteGroup } from "./group-list";

interface GroupSidebarProps {
  groups: Group[];
  selectedId: string;
  /** False until the vault's groups have been loaded: nothing may change a list that is not the vault's. */
  editable: boolean;
  onSelect: (id: string) => void;
  onAdd: (name: string) => void;
  onRename: (id: string, name: string) => void;
  onDelete: (id: string) => void;
  /** Moves a group one place up (-1) or down (+1). */
  onMove: (id: string, direction: -1 | 1) => void;
}

export const GroupSidebar = memo(function GroupSidebar(props: GroupSidebarProps) {
  const { groups, selectedId, editable, onSelect, onAdd, onRename, onDelete, onMove } = props;
  const { t } = useTranslation();
  const [adding, setAdding] = useState(false);
  const [renaming, setRenaming] = useState<Group | null>(null);
  const [question, setQuestion] = useState<ConfirmRequest | null>(null);
  const groupCount = groups.length;
  const nav = useRef<HTMLElement>(null);
  // The menu button a dialog was opened from; when its group is gone, the selected group's item takes focus.
  const opener = useRef<HTMLElement | null>(null);
  const returnFocus = useCallback(
    () =>
      opener.current?.isConnected
        ? opener.current
        : (nav.current?.querySelector<HTMLElement>('button[aria-current="true"]') ??
          nav.current?.querySelector<HTMLElement>("button")),
    [],
  );
  const askRename = useCallback((group: Group, menuButton: HTMLElement | null) => {
    opener.current = menuButton;
    setRenaming(group);
  }, []);

  // The moved group's item takes focus again once the list is drawn in its new order.
  const focusAfterMove = useRef<string | null>(null);
  const move = useCallback(
    (group: Group, direction: -1 | 1) => {
      focusAfterMove.current = group.id;
      onMove(group.id, direction);
    },
    [onMove],
  );
  useEffect(() => {
    const target = focusAfterMove.current;
    if (!target) return;
    focusAfterMove.current = null;
    nav.current?.querySelector<HTMLElement>(`li[data-group-id="${CSS.escape(target)}"] button`)?.focus();
  }, [groups]);

  const askDelete = useCallback(
    (group: Group, menuButton: HTMLElement | null) => {
      opener.current = menuButton;
      if (!canDeleteGroup(groupCount)) {
        notifyError(t("sidebar.cannotDeleteLastGroup"));
        return;
      }
      setQuestion({
        title: t("sidebar.deleteGroup"),
        description: t("sidebar.deleteGroupConfirm"),
        subject: group.name,
        onConfirm: () => onDelete(group.id),
        returnFocus,
      });
    },
    [groupCount, onDelete, t, returnFocus],
  );

  return (
    <aside className="flex w-60 shrink-0 select-none flex-col border-r bg-muted/30">
      <div className="flex items-center justify-between px-4 pb-2 pt-4">
        <h2 className="text-xs font-semibold uppercase tracking-wider text-muted-foreground">
          {t("sidebar.groupsTitle")}
        </h2>
        <Button
          variant="ghost"
          size="icon"
          className="h-6 w-6"
          title={t("sidebar.addGroup")}
          aria-label={t("sidebar.addGroup")}
          disabled={!editable}
          onClick={() => setAdding(true)}
        >
          <Plus aria-hidden />
        </Button>
      </div>
      <nav
        ref={nav}
        aria-label={t("sidebar.groupsTitle")}
        className="min-h-0 flex-1 overflow-y-auto overflow-x-hidden px-2 pb-2"
      >
        {/* One column no wider than the list: an item's long name is cut rather than widening it. */}
        <ul className="grid grid-cols-[minmax(0,1fr)] gap-1">
          {groups.map((group, index) => (
            <GroupItem
              key={group.id}
              group={group}
              selected={group.id === selectedId}
              first={index === 0}
              last={index === groupCount - 1}
              onMove={editable ? move : undefined}
              onSelect={onSelect}
              onRename={askRename}
              onDelete={askDelete}
            />
          ))}
        </ul>
      </nav>
      <GroupNameDialog
        open={adding}
        onOpenChange={setAdding}
        title={t("sidebar.addGroup")}
        fieldLabel={t("sidebar.newGroupNamePlaceholder")}
        placeholder={t("sidebar.newGroupNamePlaceholder")}
        initialName=""
        submitLabel={t("common.create")}
        onSubmit={onAdd}
      />
      <GroupNameDialog
        open={renaming !== null}
        onOpenChange={(open) => !open && setRenaming(null)}
        title={t("sidebar.renameGroup")}
        fieldLabel={t("sidebar.renameGroup")}
        initialName={renaming?.name ?? ""}
        submitLabel={t("common.save")}
        onSubmit={(name) => renaming && onRename(renaming.id, name)}
        returnFocus={returnFocus}
      />
      <ConfirmDialog request={question} onClose={() => setQuestion(null)} />
    </aside>
  );
});
