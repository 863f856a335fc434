import { KeyRound } from "lucide-react";
import { useRef, useState, type FormEvent, type Ref } from "react";
import { useTranslation } from "react-i18next";
import { changeMasterPassword } from "./commands";
import { Button } from "./controls/Button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "./controls/Dialog";
import { Input } from "./controls/Input";
import { Label } from "./controls/Label";
import { errorText } from "./error-text";
import { newPasswordProblem } from "./password-rules";
import { notifyError, notifySuccess } from "./toasts";

interface ChangePasswordDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

interface PasswordFieldProps {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  disabled: boolean;
  autoComplete: string;
  inputRef?: Ref<HTMLInputElement>;
}

function PasswordField({ id, label, value, onChange, disabled, autoComplete, inputRef }: PasswordFieldProps) {
  return (
    <div className="grid gap-2">
      <Label htmlFor={id}>{label}</Label>
      <Input
        ref={inputRef}
        id={id}
        type="password"
        autoComplete={autoComplete}
        placeholder={label}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        disabled={disabled}
      />
    </div>
  );
}

/** Keeps what was typed while closed; the state goes only with the workspace (a lock). */
export function ChangePasswordDialog({ open, onOpenChange }: ChangePasswordDialogProps) {
  const { t } = useTranslation();
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [busy, setBusy] = useState(false);
  const currentField = useRef<HTMLInputElement>(null);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    const problem = current.length === 0 ? "auth.passwordRequired" : newPasswordProblem(next, confirmation);
    if (problem) return notifyError(t(problem));
    setBusy(true);
    try {
      await changeMasterPassword(current, next);
      notifySuccess(t("settings.passwordChangedSuccess"));
      setCurrent("");
      setNext("");
      setConfirmation("");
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
        <form className="grid gap-4" onSubmit={submit} noValidate>
          <PasswordField
            id="curr-pwd"
            inputRef={currentField}
            label={t("settings.currentPassword")}
            autoComplete="current-password"
            value={current}
            onChange={setCurrent}
            disabled={busy}
          />
          <PasswordField
            id="new-pwd"
            label={t("settings.newPassword")}
            autoComplete="new-password"
            value={next}
            onChange={setNext}
            disabled={busy}
          />
          <PasswordField
            id="new-pwd-confirm"
            label={t("settings.confirmNewPassword")}
            autoComplete="new-password"
            value={confirmation}
            onChange={setConfirmation}
            disabled={busy}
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
