import { KeyRound, Settings } from "lucide-react";
import { memo, useState } from "react";
import { useTranslation } from "react-i18next";
import { changeLanguage } from "../i18n/language";
import { ChangePasswordDialog } from "./ChangePasswordDialog";
import { saveSettings } from "./commands";
import { Button } from "./controls/Button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "./controls/Dialog";
import { Input } from "./controls/Input";
import { Label } from "./controls/Label";
import { Select } from "./controls/Select";
import { Separator } from "./controls/Separator";
import { Switch } from "./controls/Switch";
import { errorText } from "./error-text";
import type { AppSettings, ThemeChoice } from "./records";
import { MAX_AUTO_LOCK_MINUTES, MIN_AUTO_LOCK_MINUTES, parseAutoLockMinutes } from "./settings-rules";
import { applyTheme, isThemeChoice, storeTheme, storedTheme } from "./theme";
import { notifyError, notifySuccess } from "./toasts";

interface SettingsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  settings: AppSettings;
  onSaved: (settings: AppSettings) => void;
}

function shownTheme(working: AppSettings): ThemeChoice {
  return storedTheme() ?? (isThemeChoice(working.theme) ? working.theme : "system");
}

/**
 * Edits a working copy of the settings. Theme and language take effect the
 * moment they are picked; the rest only when saved.
 */
export const SettingsDialog = memo(function SettingsDialog({
  open,
  onOpenChange,
  settings,
  onSaved,
}: SettingsDialogProps) {
  const { t } = useTranslation();
  const [working, setWorking] = useState<AppSettings>(settings);
  const [minutesText, setMinutesText] = useState(String(settings.auto_lock_time));
  const [theme, setTheme] = useState<ThemeChoice>(() => shownTheme(settings));
  const [saving, setSaving] = useState(false);
  const [changingPassword, setChangingPassword] = useState(false);

  // A fresh working copy each time the dialog opens, and again when the settings
  // change while it is open (a save). Taken while rendering, so no stale frame shows.
  const [copiedFrom, setCopiedFrom] = useState<AppSettings | null>(null);
  const source = open ? settings : null;
  if (source !== copiedFrom) {
    setCopiedFrom(source);
    if (source) {
      setWorking({ ...source });
      setMinutesText(String(source.auto_lock_time));
      setTheme(shownTheme(source));
    }
  }

  function pickTheme(value: string) {
    if (!isThemeChoice(value)) return;
    applyTheme(value);
    storeTheme(value);
    setTheme(value);
    setWorking((copy) => ({ ...copy, theme: value }));
  }

  function pickLanguage(code: string) {
    void changeLanguage(code);
    setWorking((copy) => ({ ...copy, language: code }));
  }

  /** Takes the typed minutes into the working copy, or puts the last good value back. */
  function commitMinutes(): AppSettings {
    const minutes = parseAutoLockMinutes(minutesText);
    const next = minutes === null ? working : { ...working, auto_lock_time: minutes };
    setWorking(next);
    setMinutesText(String(next.auto_lock_time));
    return next;
  }

  async function save() {
    const toSave = commitMinutes();
    setSaving(true);
    try {
      await saveSettings(toSave);
      onSaved(toSave);
      notifySuccess(t("common.success"));
      onOpenChange(false);
    } catch (failure) {
      notifyError(errorText(failure));
    } finally {
      setSaving(false);
    }
  }

  return (
    <>
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent aria-describedby={undefined}>
          <DialogHeader>
            <DialogTitle className="flex items-center gap-2">
              <Settings className="h-5 w-5" aria-hidden />
              {t("settings.title")}
            </DialogTitle>
          </DialogHeader>

          <section className="grid gap-4" aria-labelledby="settings-appearance">
            <h3 id="settings-appearance" className="text-sm font-medium text-muted-foreground">
              {t("settings.appearance")}
            </h3>
            <div className="flex items-center justify-between gap-4">
              <Label htmlFor="theme-select">{t("settings.theme")}</Label>
              <Select
                id="theme-select"
                className="w-48"
                value={theme}
                onValueChange={pickTheme}
                options={[
                  { value: "system", label: t("settings.themeSystem") },
                  { value: "light", label: t("settings.themeLight") },
                  { value: "dark", label: t("settings.themeDark") },
                ]}
              />
            </div>
            <div className="flex items-center justify-between gap-4">
              <Label htmlFor="language-select">{t("settings.language")}</Label>
              <Select
                id="language-select"
                className="w-48"
                value={working.language}
                onValueChange={pickLanguage}
                options={[
                  { value: "ja", label: t("settings.languageJa") },
                  { value: "en", label: t("settings.languageEn") },
                ]}
              />
            </div>
          </section>

          <Separator />

          <section className="grid gap-4" aria-labelledby="settings-security">
            <h3 id="settings-security" className="text-sm font-medium text-muted-foreground">
              {t("settings.security")}
            </h3>
            <div className="flex items-center justify-between gap-4">
              <div className="grid gap-1">
                <Label htmlFor="auto-lock-switch">{t("settings.autoLock")}</Label>
                <p id="auto-lock-description" className="text-xs text-muted-foreground">
                  {t("settings.autoLockDescription")}
                </p>
              </div>
              <Switch
                id="auto-lock-switch"
                aria-describedby="auto-lock-description"
                checked={working.auto_lock_enabled}
                onCheckedChange={(enabled) => setWorking((copy) => ({ ...copy, auto_lock_enabled: enabled }))}
              />
            </div>
            {working.auto_lock_enabled && (
              <div className="flex items-center justify-between gap-4">
                <Label htmlFor="auto-lock-time">{t("settings.autoLockTime")}</Label>
                <Input
                  id="auto-lock-time"
                  type="number"
                  inputMode="numeric"
                  min={MIN_AUTO_LOCK_MINUTES}
                  max={MAX_AUTO_LOCK_MINUTES}
                  className="w-24 text-center"
                  value={minutesText}
                  onChange={(event) => setMinutesText(event.target.value)}
                  onBlur={commitMinutes}
                />
              </div>
            )}
            <Button variant="outline" className="w-full" onClick={() => setChangingPassword(true)}>
              <KeyRound aria-hidden />
              {t("settings.changePassword")}
            </Button>
          </section>

          <DialogFooter>
            <Button variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
              {t("common.cancel")}
            </Button>
            <Button disabled={saving} onClick={() => void save()}>
              {saving ? t("common.loading") : t("common.save")}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
      {/* Outside the settings dialog's content, so what was typed survives closing either dialog. */}
      <ChangePasswordDialog open={changingPassword} onOpenChange={setChangingPassword} />
    </>
  );
});
