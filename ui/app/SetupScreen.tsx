import { FileUp, KeyRound, Lock } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import FIXED_TEXT from "../i18n/fixed-texts.json";
import { BackupFileField } from "../shell/BackupFileField";
import { importData, setMasterPassword } from "../shell/commands";
import { Button } from "../shell/controls/Button";
import { cn } from "../shell/controls/cn";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../shell/controls/Dialog";
import { PasswordField } from "../shell/controls/PasswordField";
import { NewPasswordFields } from "../shell/NewPasswordFields";
import { Separator } from "../shell/controls/Separator";
import { errorText } from "../shell/error-text";
import { newPasswordProblem } from "../shell/password-rules";
import { notifyError, notifySuccess } from "../shell/toasts";
import { useBackupFile } from "../shell/use-backup-file";
import { useFieldProblem } from "../shell/use-field-problem";

type Mode = "set-password" | "restore";

const keepOpen = (event: Event) => event.preventDefault();

/** First run: set a master password, or restore a backup whose password becomes it. */
export function SetupScreen({ onSuccess }: { onSuccess: () => void }) {
  const { t } = useTranslation();
  const [mode, setMode] = useState<Mode>("set-password");
  const [busy, setBusy] = useState(false);
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  // A generated password shows in both fields, so it can be read and kept before it is set.
  const [passwordShown, setPasswordShown] = useState(false);
  const [confirmationShown, setConfirmationShown] = useState(false);
  const [restorePassword, setRestorePassword] = useState("");
  // A cancelled picker leaves no file chosen here.
  const { file, choose: chooseFile } = useBackupFile("clears");
  const { problemOf, refuse, edited } = useFieldProblem<"password" | "confirmation" | "file" | "restore-password">();
  const passwordField = useRef<HTMLInputElement>(null);
  const restorePasswordField = useRef<HTMLInputElement>(null);

  // The other form is only hidden, so its first field exists; focus it once it shows.
  useEffect(() => {
    (mode === "set-password" ? passwordField : restorePasswordField).current?.focus();
  }, [mode]);

  async function submitPassword(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    const broken = newPasswordProblem(password, confirmation);
    if (broken) return refuse(broken === "auth.passwordMismatch" ? "confirmation" : "password", t(broken));
    setBusy(true);
    try {
      await setMasterPassword(password);
      notifySuccess(t("common.success"));
      onSuccess();
    } catch (failure) {
      notifyError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }

  async function submitRestore(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    if (file?.text == null) return refuse("file", t("backup.selectFile"));
    if (restorePassword.length === 0) return refuse("restore-password", t("auth.passwordRequired"));
    setBusy(true);
    try {
      await importData(restorePassword, file.text);
      notifySuccess(t("backup.importSuccess"));
      onSuccess();
    } catch (failure) {
      notifyError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog open>
      <DialogContent
        closable={false}
        className="max-w-md"
        onEscapeKeyDown={keepOpen}
        onPointerDownOutside={keepOpen}
        onInteractOutside={keepOpen}
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          passwordField.current?.focus();
        }}
      >
        <DialogHeader className="items-center text-center">
          <div className="mb-2 flex h-12 w-12 items-center justify-center rounded-full bg-primary/10 text-primary">
            <Lock className="h-6 w-6" aria-hidden />
          </div>
          <DialogTitle>{t("auth.setupTitle")}</DialogTitle>
          <DialogDescription>{t("auth.setupDescription")}</DialogDescription>
        </DialogHeader>

        {/* Both forms stay mounted, so switching modes keeps what was typed and the chosen file. */}
        <form
          className={cn(mode === "set-password" ? "grid" : "hidden", "gap-4")}
          hidden={mode !== "set-password"}
          onSubmit={(event) => void submitPassword(event)}
          noValidate
        >
          <NewPasswordFields
            passwordRef={passwordField}
            busy={busy}
            password={{
              id: "setup-password",
              label: t("auth.passwordLabel"),
              placeholder: t("auth.passwordPlaceholder"),
              value: password,
              onValueChange: edited(setPassword),
              error: problemOf("password"),
              shown: passwordShown,
              onShownChange: setPasswordShown,
            }}
            confirmation={{
              id: "setup-confirm-password",
              label: t("auth.confirmPasswordLabel"),
              placeholder: t("auth.confirmPasswordPlaceholder"),
              value: confirmation,
              onValueChange: edited(setConfirmation),
              error: problemOf("confirmation"),
              shown: confirmationShown,
              onShownChange: setConfirmationShown,
            }}
          />
          <Button type="submit" className="w-full" disabled={busy}>
            <KeyRound aria-hidden />
            {busy ? t("common.loading") : t("auth.setPasswordButton")}
          </Button>
          <Separator label={FIXED_TEXT.or} />
          <Button variant="outline" className="w-full" disabled={busy} onClick={() => edited(setMode)("restore")}>
            <FileUp aria-hidden />
            {t("auth.importBackupButton")}
          </Button>
        </form>

        <form
          className={cn(mode === "restore" ? "grid" : "hidden", "gap-4")}
          hidden={mode !== "restore"}
          onSubmit={(event) => void submitRestore(event)}
          noValidate
        >
          <BackupFileField
            id="setup-backup-file"
            file={file}
            disabled={busy}
            onChange={edited(chooseFile)}
            error={problemOf("file")}
          />
          <PasswordField
            ref={restorePasswordField}
            id="import-pwd"
            label={t("backup.importPasswordPlaceholder")}
            autoComplete="off"
            value={restorePassword}
            onValueChange={edited(setRestorePassword)}
            error={problemOf("restore-password")}
            disabled={busy}
          />
          <div className="grid grid-cols-2 gap-2">
            <Button variant="outline" disabled={busy} onClick={() => edited(setMode)("set-password")}>
              {t("common.cancel")}
            </Button>
            <Button type="submit" disabled={busy}>
              {busy ? t("common.loading") : t("backup.importButton")}
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
