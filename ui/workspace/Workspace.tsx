import { useCallback, useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import FIXED_TEXT from "../i18n/fixed-texts.json";
import { saveGroups } from "../shell/commands";
import { errorText } from "../shell/error-text";
import type { AppSettings, Group } from "../shell/records";
import { TooltipProvider } from "../shell/controls/Tooltip";
import { SettingsDialog } from "../shell/SettingsDialog";
import { notifyError } from "../shell/toasts";
import { ExportDialog } from "./ExportDialog";
import { useWorkspaceKeys } from "./use-workspace-keys";
import { GroupSidebar } from "./GroupSidebar";
import { HeaderBar } from "./HeaderBar";
import { ImportDialog } from "./ImportDialog";
import {
  moveGroup,
  newGroup,
  removeGroup,
  renameGroup,
  replaceGroup,
  selectionAfterRemoval,
  shownGroup,
} from "./group-list";
import { TableView } from "./TableView";
import type { WorkspaceDialogs } from "./workspace-dialogs";

/** Where the load that follows an unlock stands. Until it has succeeded the list is not the vault's. */
export type GroupsLoad = { state: "loading" } | { state: "loaded" } | { state: "failed"; failure: string };

export interface WorkspaceProps {
  groups: Group[];
  groupsLoad: GroupsLoad;
  onGroupsChange: (groups: Group[]) => void;
  /** Takes the groups a backup restored (the backend has stored them already). */
  onGroupsImported: (groups: Group[]) => void;
  selectedGroupId: string;
  onSelectGroup: (id: string) => void;
  settings: AppSettings;
  onSettingsSaved: (settings: AppSettings) => void;
  /** Kept above the workspace (useWorkspaceDialogs), so that they outlive a lock. */
  dialogs: WorkspaceDialogs;
  onLock: () => void;
}

function Notice({ children, status }: { children: ReactNode; status?: boolean }) {
  return (
    <div
      role={status ? "status" : undefined}
      className="m-auto grid max-w-md gap-2 p-8 text-center text-sm text-muted-foreground"
    >
      {children}
    </div>
  );
}

/** The unlocked screen: header bar, group sidebar and the shown group's table. */
export function Workspace(props: WorkspaceProps) {
  const { groups, groupsLoad, onGroupsChange, selectedGroupId, onSelectGroup, dialogs } = props;
  const { t } = useTranslation();
  const editable = groupsLoad.state === "loaded";

  // What the handlers below build on. Kept current at once by every change, so that
  // two changes in one moment both land, and dropped with the screen (a lock).
  const live = useRef({ groups, selectedGroupId, editable, mounted: true });
  useLayoutEffect(() => {
    Object.assign(live.current, { groups, selectedGroupId, editable });
  });
  useLayoutEffect(() => {
    const state = live.current;
    state.mounted = true;
    return () => {
      state.mounted = false;
    };
  }, []);

  /** Shows the new list at once and stores it whole: one save per change, no batching. */
  const commit = useCallback(
    (next: Group[]) => {
      if (!live.current.editable || !live.current.mounted) return;
      live.current.groups = next;
      onGroupsChange(next);
      saveGroups(next).catch((failure: unknown) => notifyError(errorText(failure)));
    },
    [onGroupsChange],
  );

  const updateGroup = useCallback((group: Group) => commit(replaceGroup(live.current.groups, group)), [commit]);

  const addGroup = useCallback(
    (name: string) => {
      if (!live.current.editable) return;
      const group = newGroup({
        name,
        titleColumn: t("table.defaultColumnTitle"),
        contentColumn: t("table.defaultColumnContent"),
      });
      commit([...live.current.groups, group]);
      onSelectGroup(group.id);
    },
    [commit, onSelectGroup, t],
  );

  const renameOne = useCallback(
    (id: string, name: string) => commit(renameGroup(live.current.groups, id, name)),
    [commit],
  );

  const moveOne = useCallback(
    (id: string, direction: -1 | 1) => {
      if (!live.current.editable) return;
      const moved = moveGroup(live.current.groups, id, direction);
      // A move past an end changes nothing and saves nothing.
      if (moved.every((group, index) => group === live.current.groups[index])) return;
      commit(moved);
    },
    [commit],
  );

  const deleteOne = useCallback(
    (id: string) => {
      if (!live.current.editable) return;
      const remaining = removeGroup(live.current.groups, id);
      commit(remaining);
      onSelectGroup(selectionAfterRemoval(live.current.selectedGroupId, id, remaining));
    },
    [commit, onSelectGroup],
  );

  const shown = editable ? shownGroup(groups, selectedGroupId) : undefined;

  // After set-up or an unlock, focus would be left on nothing: it starts at the search of the
  // shown group, or at the first control of the workspace, unless a dialog has taken it already.
  const main = useRef<HTMLElement>(null);
  const screen = useRef<HTMLDivElement>(null);
  const focusPlaced = useRef(false);
  useEffect(() => {
    if (!editable || focusPlaced.current) return;
    focusPlaced.current = true;
    const focused = document.activeElement;
    if (focused && focused !== document.body && focused.isConnected) return;
    const target =
      main.current?.querySelector<HTMLElement>('input[type="search"]') ??
      screen.current?.querySelector<HTMLElement>("nav button, button:not(:disabled)");
    target?.focus();
  }, [editable]);
  useWorkspaceKeys(main, props.onLock);

  // Stable, so that an edit, which draws the workspace anew, leaves the header and the closed dialogs alone.
  const { setOpen } = dialogs;
  const openExport = useCallback(() => setOpen("export", true), [setOpen]);
  const openImport = useCallback(() => setOpen("import", true), [setOpen]);
  const openSettings = useCallback(() => setOpen("settings", true), [setOpen]);
  const settingsOpenChange = useCallback((open: boolean) => setOpen("settings", open), [setOpen]);
  const exportOpenChange = useCallback((open: boolean) => setOpen("export", open), [setOpen]);
  const importOpenChange = useCallback((open: boolean) => setOpen("import", open), [setOpen]);

  return (
    <div ref={screen} className="flex h-screen flex-col">
      <HeaderBar onExport={openExport} onImport={openImport} onSettings={openSettings} onLock={props.onLock} />
      <div className="flex min-h-0 flex-1">
        <GroupSidebar
          groups={editable ? groups : []}
          selectedId={selectedGroupId}
          editable={editable}
          onSelect={onSelectGroup}
          onAdd={addGroup}
          onRename={renameOne}
          onDelete={deleteOne}
          onMove={moveOne}
        />
        <main ref={main} className="flex min-w-0 flex-1">
          {groupsLoad.state === "loading" && <Notice status>{t("common.loading")}</Notice>}
          {groupsLoad.state === "failed" && (
            <Notice>
              <p>{FIXED_TEXT.selectGroup}</p>
              <p className="text-destructive-text">{groupsLoad.failure}</p>
            </Notice>
          )}
          {editable &&
            (shown ? (
              <TableView key={shown.id} group={shown} onUpdate={updateGroup} />
            ) : (
              <Notice>
                <p>{FIXED_TEXT.selectGroup}</p>
              </Notice>
            ))}
        </main>
      </div>
      <SettingsDialog
        open={dialogs.open.settings}
        onOpenChange={settingsOpenChange}
        settings={props.settings}
        onSaved={props.onSettingsSaved}
      />
      <ExportDialog open={dialogs.open.export} onOpenChange={exportOpenChange} />
      <ImportDialog open={dialogs.open.import} onOpenChange={importOpenChange} onImported={props.onGroupsImported} />
    </div>
  );
}

/** The workspace with the tooltips' provider: only the workspace shows tooltips, so their code stays out of the first screen's. */
export function WorkspaceScreen(props: WorkspaceProps) {
  return (
    <TooltipProvider delayDuration={300}>
      <Workspace {...props} />
    </TooltipProvider>
  );
}
