import { KeyRound } from "lucide-react";
import { useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { changeMasterPassword } from "./commands";
import { Button } from "./controls/Button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "./controls/Dialog";
import { PasswordField } from "./controls/PasswordField";
import { NewPasswordFields } from "./NewPasswordFields";
import { errorText } from "./error-text";
import { newPasswordProblem } from "./password-rules";
import { notifyError, notifySuccess } from "./toasts";
import { useFieldProblem } from "./use-field-problem";

interface ChangePasswordDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

/** Keeps what was typed while closed; the state goes only with the workspace (a lock). */
export function ChangePasswordDialog({ open, onOpenChange }: ChangePasswordDialogProps) {
  const { t } = useTranslation();
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  // A generated password shows in both fields, so it can be read and kept before it is set.
  const [nextShown, setNextShown] = useState(false);
  const [confirmationShown, setConfirmationShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const { problemOf, refuse, edited } = useFieldProblem<"current" | "next" | "confirmation">();
  const currentField = useRef<HTMLInputElement>(null);
  const newField = useRef<HTMLInputElement>(null);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    const broken = current.length === 0 ? "auth.passwordRequired" : newPasswordProblem(next, confirmation);
    if (broken) {
      const field = current.length === 0 ? "current" : broken === "auth.passwordMismatch" ? "confirmation" : "next";
      return refuse(field, t(broken));
    }
    setBusy(true);
    try {
      await changeMasterPassword(current, next);
      notifySuccess(t("settings.passwordChangedSuccess"));
      setCurrent("");
      setNext("");
      setConfirmation("");
      setNextShown(false);
      setConfirmationShown(false);
      onOpenChange(false);
    } catch (failure) {
      notifyError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          currentField.current?.focus();
        }}
      >
        <DialogHeader>
          <DialogTitle>{t("settings.changePassword")}</DialogTitle>
          <DialogDescription>{t("settings.changePassword")}</DialogDescription>
        </DialogHeader>
        <form className="grid gap-4" onSubmit={(event) => void submit(event)} noValidate>
          <PasswordField
            id="curr-pwd"
            ref={currentField}
            label={t("settings.currentPassword")}
            autoComplete="current-password"
            value={current}
            onValueChange={edited(setCurrent)}
            error={problemOf("current")}
            disabled={busy}
          />
          <NewPasswordFields
            passwordRef={newField}
            busy={busy}
            password={{
              id: "new-pwd",
              label: t("settings.newPassword"),
              value: next,
              onValueChange: edited(setNext),
              error: problemOf("next"),
              shown: nextShown,
              onShownChange: setNextShown,
            }}
            confirmation={{
              id: "new-pwd-confirm",
              label: t("settings.confirmNewPassword"),
              value: confirmation,
              onValueChange: edited(setConfirmation),
              error: problemOf("confirmation"),
              shown: confirmationShown,
              onShownChange: setConfirmationShown,
            }}
          />
          <DialogFooter>
            <Button variant="outline" disabled={busy} onClick={() => onOpenChange(false)}>
              {t("common.cancel")}
            </Button>
            <Button type="submit" disabled={busy}>
              <KeyRound aria-hidden />
              {busy ? t("common.loading") : t("settings.changePasswordButton")}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
