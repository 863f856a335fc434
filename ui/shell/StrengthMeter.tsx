import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "./controls/cn";
import { estimateStrength, STRENGTH_LABEL, type StrengthScore } from "./password-strength";

// Each step in a colour of its own, all of them 3:1 or more against the card in both themes.
const STEP_COLOUR: Record<StrengthScore, string> = {
  0: "bg-destructive-text",
  1: "bg-destructive-text",
  2: "bg-amber-600",
  3: "bg-emerald-600",
  4: "bg-emerald-600",
};

/**
 * How hard the password would be to guess, under a new master password. It only informs: the
 * form's own rules decide what may be submitted. Nothing shows while the field is empty.
 */
export function StrengthMeter({ id, password }: { id: string; password: string }) {
  const { t } = useTranslation();
  const [estimate, setEstimate] = useState<{ password: string; score: StrengthScore } | null>(null);

  useEffect(() => {
    if (password === "") return;
    let current = true;
    estimateStrength(password).then(
      (score) => current && setEstimate({ password, score }),
      // Without the estimator the form works as before, only without a meter.
      () => current && setEstimate(null),
    );
    return () => {
      current = false;
    };
  }, [password]);

  // An estimate of an earlier text stays until the new one arrives, so the meter does not flicker.
  const score = password === "" ? null : (estimate?.score ?? null);
  return (
    // A status is polite: read when the user pauses, never cutting into what the screen reader is
    // saying. No explicit aria-live: a modal layer over the form (an update offer) keeps every
    // [aria-live] element readable, and with it this form's dialog. Its height (the bar and one
    // line) is kept while empty, so the dialog does not grow under the pointer at the first key.
    <div id={id} role="status" className="grid min-h-[1.5rem] content-start gap-1">
      {score !== null && (
        <>
          <div className="grid grid-cols-5 gap-1" aria-hidden>
            {[0, 1, 2, 3, 4].map((step) => (
              <span key={step} className={cn("h-1 rounded-full", step <= score ? STEP_COLOUR[score] : "bg-muted")} />
            ))}
          </div>
          <p className="text-xs text-muted-foreground">{t("password.strength", { level: t(STRENGTH_LABEL[score]) })}</p>
        </>
      )}
    </div>
  );
}
