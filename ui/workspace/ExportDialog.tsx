import { Download } from "lucide-react";
import { memo, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { exportData } from "../shell/commands";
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
import { notifyError, notifySuccess } from "../shell/toasts";
import { useFieldProblem } from "../shell/use-field-problem";
import { useStillMounted } from "../shell/use-still-mounted";
import { backupFileName, downloadText } from "./backup-file";

interface ExportDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

/** Has the backend seal every group under a password of its own and hands the file to the web view. */
export const ExportDialog = memo(function ExportDialog({ open, onOpenChange }: ExportDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-md">
        <ExportForm onDone={() => onOpenChange(false)} onCancel={() => onOpenChange(false)} />
      </DialogContent>
    </Dialog>
  );
});

// Mounted only while the dialog is open, so the passwords go with it when it closes.
function ExportForm({ onDone, onCancel }: { onDone: () => void; onCancel: () => void }) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [busy, setBusy] = useState(false);
  const { problemOf, refuse, edited } = useFieldProblem<"password" | "confirmation">();
  const stillMounted = useStillMounted();

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    if (password.length === 0) return refuse("password", t("auth.passwordRequired"));
    if (confirmation !== password) return refuse("confirmation", t("auth.passwordMismatch"));
    setBusy(true);
    try {
      const backup = await exportData(password);
      downloadText(backup, backupFileName());
      notifySuccess(t("backup.exportSuccess"));
      // A dialog closed while the call ran may have been opened afresh since; leave that one be.
      if (!stillMounted()) return;
      setPassword("");
      setConfirmation("");
      onDone();
    } catch (failure) {
      notifyError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <form className="grid gap-4" onSubmit={(event) => void submit(event)} noValidate>
      <DialogHeader>
        <DialogTitle>{t("backup.exportTitle")}</DialogTitle>
        <DialogDescription>{t("backup.exportDescription")}</DialogDescription>
      </DialogHeader>
      <PasswordField
        label={t("backup.exportPasswordPlaceholder")}
        autoComplete="new-password"
        value={password}
        onValueChange={edited(setPassword)}
        error={problemOf("password")}
        disabled={busy}
      />
      <PasswordField
        label={t("backup.exportConfirmPasswordPlaceholder")}
        autoComplete="new-password"
        value={confirmation}
        onValueChange={edited(setConfirmation)}
        error={problemOf("confirmation")}
        disabled={busy}
      />
      <DialogFooter>
        <Button variant="outline" disabled={busy} onClick={onCancel}>
          {t("common.cancel")}
        </Button>
        <Button type="submit" disabled={busy}>
          <Download aria-hidden />
          {busy ? t("common.loading") : t("backup.exportButton")}
        </Button>
      </DialogFooter>
    </form>
  );
}
