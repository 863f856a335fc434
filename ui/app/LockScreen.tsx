import { Lock, LockOpen } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { verifyMasterPassword } from "../shell/commands";
import { Button } from "../shell/controls/Button";
import { PasswordField } from "../shell/controls/PasswordField";
import { errorText } from "../shell/error-text";
import { notifyError } from "../shell/toasts";
import { useFieldProblem } from "../shell/use-field-problem";

interface LockScreenProps {
  onUnlock: () => void;
  /** Told whether the field holds text, so that nothing opens over it while a password is typed. */
  onTyping?: (typing: boolean) => void;
}

export function LockScreen({ onUnlock, onTyping }: LockScreenProps) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const { problemOf, refuse, edited } = useFieldProblem<"password">();
  const field = useRef<HTMLInputElement>(null);

  const typing = password.length > 0;
  useEffect(() => onTyping?.(typing), [typing, onTyping]);
  useEffect(() => () => onTyping?.(false), [onTyping]);

  // Disabling the field while busy drops its focus; give it back for the next try.
  useEffect(() => {
    if (!busy) field.current?.focus();
  }, [busy]);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    if (password.length === 0) return refuse("password", t("auth.passwordRequired"));
    setBusy(true);
    try {
      if (await verifyMasterPassword(password)) onUnlock();
      else refuse("password", t("auth.passwordInvalid"));
    } catch (failure) {
      notifyError(errorText(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <main className="flex min-h-screen items-center justify-center bg-background p-4">
      <section
        aria-labelledby="lock-title"
        className="w-full max-w-sm rounded-lg border bg-card p-6 text-card-foreground shadow-lg"
      >
        <div className="flex flex-col items-center gap-2 text-center">
          <div className="mb-2 flex h-12 w-12 items-center justify-center rounded-full bg-primary/10 text-primary">
            <Lock className="h-6 w-6" aria-hidden />
          </div>
          <h1 id="lock-title" className="text-2xl font-bold tracking-tight">
            {t("auth.lockScreenTitle")}
          </h1>
          <p className="text-sm text-muted-foreground">{t("auth.lockScreenDescription")}</p>
        </div>
        <form className="mt-6 grid gap-4" onSubmit={(event) => void submit(event)} noValidate>
          <PasswordField
            ref={field}
            label={t("auth.passwordPlaceholder")}
            labelHidden
            autoComplete="current-password"
            className="text-center"
            value={password}
            onValueChange={edited(setPassword)}
            error={problemOf("password")}
            disabled={busy}
          />
          <Button type="submit" className="w-full" disabled={busy}>
            <LockOpen aria-hidden />
            {busy ? t("common.loading") : t("auth.unlockButton")}
          </Button>
        </form>
      </section>
    </main>
  );
}
