// A stand-in for the workspace: the header's settings and lock buttons and
// the list of groups, enough for the root's unlocked state to be whole.
import { Folder, Lock, Settings } from "lucide-react";
import { useTranslation } from "react-i18next";
import iconUrl from "../icon.svg";
import { FIXED_TEXT } from "../i18n/fixed-texts";
import { Button } from "../shell/controls/Button";
import { cn } from "../shell/controls/cn";
import { Tooltip } from "../shell/controls/Tooltip";
import type { AppSettings, Group } from "../shell/records";
import { SettingsDialog } from "../shell/SettingsDialog";

export interface WorkspaceProps {
  groups: Group[];
  onGroupsChange: (groups: Group[]) => void;
  selectedGroupId: string;
  onSelectGroup: (id: string) => void;
  settings: AppSettings;
  onSettingsSaved: (settings: AppSettings) => void;
  settingsOpen: boolean;
  onSettingsOpenChange: (open: boolean) => void;
  exportOpen: boolean;
  onExportOpenChange: (open: boolean) => void;
  importOpen: boolean;
  onImportOpenChange: (open: boolean) => void;
  onLock: () => void;
}

export function Workspace(props: WorkspaceProps) {
  const { t } = useTranslation();
  const { groups, selectedGroupId } = props;
  const shownId = groups.some((group) => group.id === selectedGroupId) ? selectedGroupId : groups[0]?.id;

  return (
    <div className="flex h-screen flex-col">
      <header className="flex h-14 shrink-0 select-none items-center justify-between border-b bg-card/80 px-4 backdrop-blur">
        <div className="flex items-center gap-2">
          <img src={iconUrl} alt={FIXED_TEXT.productName} className="h-7 w-7 rounded-md" />
          <span className="font-semibold">{FIXED_TEXT.productName}</span>
        </div>
        <div className="flex items-center gap-1">
          <Tooltip content={t("common.settings")}>
            <Button variant="ghost" size="icon" aria-label={t("common.settings")} onClick={() => props.onSettingsOpenChange(true)}>
              <Settings aria-hidden />
            </Button>
          </Tooltip>
          <div className="mx-1 h-5 w-px bg-border" aria-hidden />
          <Tooltip content={t("common.lock")}>
            <Button
              variant="ghost"
              size="icon"
              className="text-muted-foreground hover:text-foreground"
              aria-label={t("common.lock")}
              onClick={props.onLock}
            >
              <Lock aria-hidden />
            </Button>
          </Tooltip>
        </div>
      </header>
      <div className="flex min-h-0 flex-1">
        {groups.length === 0 ? (
          <p className="m-auto text-sm text-muted-foreground">{FIXED_TEXT.selectGroup}</p>
        ) : (
          <nav aria-label={t("sidebar.groupsTitle")} className="w-60 border-r bg-muted/30 p-2">
            <ul className="grid gap-1">
              {groups.map((group) => (
                <li key={group.id}>
                  <button
                    type="button"
                    aria-current={group.id === shownId ? "true" : undefined}
                    onClick={() => props.onSelectGroup(group.id)}
                    className={cn(
                      "flex w-full items-center gap-2 truncate rounded-md px-3 py-2 text-left text-sm",
                      group.id === shownId ? "bg-primary text-primary-foreground" : "text-muted-foreground hover:bg-accent",
                    )}
                  >
                    <Folder className="h-4 w-4 shrink-0" aria-hidden />
                    <span className="truncate">{group.name}</span>
                  </button>
                </li>
              ))}
            </ul>
          </nav>
        )}
      </div>
      <SettingsDialog
        open={props.settingsOpen}
        onOpenChange={props.onSettingsOpenChange}
        settings={props.settings}
        onSaved={props.onSettingsSaved}
      />
    </div>
  );
}
