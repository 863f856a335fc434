import { Upload } from "lucide-react";
import { memo, useId, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { importData } from "../shell/commands";
import { Button } from "../shell/controls/Button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../shell/controls/Dialog";
import { PasswordField } from "../shell/controls/PasswordField";
import { errorText } from "../shell/error-text";
import type { Group } from "../shell/records";
import { BackupFileField } from "../shell/BackupFileField";
import { notifyError, notifySuccess } from "../shell/toasts";
import { useFieldProblem } from "../shell/use-field-problem";
import { useBackupFile } from "../shell/use-backup-file";
import { useStillMounted } from "../shell/use-still-mounted";
import { ConfirmDialog, type ConfirmRequest } from "./ConfirmDialog";
import { isLockedVaultFailure } from "./import-failure";

interface ImportDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Receives the groups the backend restored and has already stored. */
  onImported: (groups: Group[]) => void;
}

/** Replaces every group of the vault with those of a backup file, after asking. */
export const ImportDialog = memo(function ImportDialog({ open, onOpenChange, onImported }: ImportDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-md">
        <ImportForm onImported={onImported} onClose={() => onOpenChange(false)} />
      </DialogContent>
    </Dialog>
  );
});

// Mounted only while the dialog is open, so the password and the file go with it when it closes.
function ImportForm({ onImported, onClose }: { onImported: ImportDialogProps["onImported"]; onClose: () => void }) {
  const { t } = useTranslation();
  const fileId = useId();
  const [password, setPassword] = useState("");
  // A cancelled picker leaves the earlier choice standing here.
  const { file, choose: chooseFile, clear: clearFile } = useBackupFile("keeps");
  const [busy, setBusy] = useState(false);
  const { problemOf, refuse, edited } = useFieldProblem<"file" | "password">();
  const [question, setQuestion] = useState<ConfirmRequest | null>(null);
  const stillMounted = useStillMounted();

  function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    // An empty file counts as none here, as one still being read does.
    if (!file?.text) return refuse("file", t("backup.selectFile"));
    if (password.length === 0) return refuse("password", t("auth.passwordRequired"));
    const rawContent = file.text;
    setQuestion({
      title: t("backup.importConfirmTitle"),
      description: t("backup.importConfirmDescription"),
      confirmLabel: t("backup.importConfirmButton"),
      cancelLabel: t("common.cancel"),
      destructive: true,
      onConfirm: () => void runImport(password, rawContent),
    });
  }

  async function runImport(importPassword: string, rawContent: string) {
    setBusy(true);
    try {
      const restored = await importData(importPassword, rawContent);
      notifySuccess(t("backup.importSuccess"));
      onImported(restored);
      // A dialog closed while the call ran may have been opened afresh since; leave that one be.
      if (!stillMounted()) return;
      setPassword("");
      clearFile();
      onClose();
    } catch (failure) {
      const message = errorText(failure);
      notifyError(isLockedVaultFailure(message) ? t("backup.importLockedError") : message);
    } finally {
      setBusy(false);
    }
  }

  return (
    <>
      <form className="grid gap-4" onSubmit={submit} noValidate>
        <DialogHeader>
          <DialogTitle>{t("backup.importTitle")}</DialogTitle>
          <DialogDescription>{t("backup.importDescription")}</DialogDescription>
        </DialogHeader>
        <p className="rounded-md border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-xs text-amber-700 dark:text-amber-400">
          {t("backup.importWarning")}
        </p>
        <BackupFileField
          id={fileId}
          file={file}
          disabled={busy}
          onChange={edited(chooseFile)}
          error={problemOf("file")}
        />
        <PasswordField
          label={t("backup.importPasswordPlaceholder")}
          autoComplete="off"
          value={password}
          onValueChange={edited(setPassword)}
          error={problemOf("password")}
          disabled={busy}
        />
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button type="submit" variant="destructive" disabled={busy}>
            <Upload aria-hidden />
            {busy ? t("common.loading") : t("backup.importButton")}
          </Button>
        </DialogFooter>
      </form>
      <ConfirmDialog request={question} onClose={() => setQuestion(null)} />
    </>
  );
}
