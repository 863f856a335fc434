import { Eye, EyeOff } from "lucide-react";
import { useId, useState, type InputHTMLAttributes, type KeyboardEvent, type ReactNode, type Ref } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "./cn";
import { describedBy, FieldError, fieldErrorId } from "./FieldError";
import { Input } from "./Input";
import { Label } from "./Label";

type InputProps = InputHTMLAttributes<HTMLInputElement>;

interface PasswordFieldProps extends Omit<InputProps, "type" | "value" | "onChange" | "placeholder" | "autoComplete"> {
  label: string;
  /** The hint in the empty field; the label when not given. */
  placeholder?: string;
  /** A form of one field draws no label; assistive technology still reads it. */
  labelHidden?: boolean;
  /** What the browser may offer to fill in, said by every password field on purpose. */
  autoComplete: "current-password" | "new-password" | "off";
  value: string;
  onValueChange: (value: string) => void;
  ref?: Ref<HTMLInputElement>;
  /** What is wrong with the field, shown under it and tied to it; none when empty. */
  error?: string | null;
  /** Whether the text shows, for a caller that reveals it itself (a generated password); kept inside when absent. */
  shown?: boolean;
  onShownChange?: (shown: boolean) => void;
  /** Drawn beside the field, inside its row: a control that works on the field (a generator). */
  addon?: ReactNode;
}

/** The field's own key for showing or hiding what was typed (the button is outside the Tab order). */
export const SHOW_PASSWORD_SHORTCUT = "Alt+F8";

/**
 * A masked input with its label, wired to each other by id (one of its own unless given), a button
 * that shows or hides what was typed, and a warning while Caps Lock is on. The button stays out of
 * the Tab order, so Tab goes from one field of a form to the next as it always has; from the
 * keyboard, Alt+F8 in the field does the same.
 */
export function PasswordField({
  id,
  label,
  placeholder = label,
  labelHidden = false,
  onValueChange,
  ref,
  className,
  onKeyDown,
  onKeyUp,
  onBlur,
  disabled,
  error,
  shown: shownFromCaller,
  onShownChange,
  addon,
  ...input
}: PasswordFieldProps) {
  const { t } = useTranslation();
  const ownId = useId();
  const fieldId = id ?? ownId;
  const capsId = `${fieldId}-caps`;
  const [shownHere, setShownHere] = useState(false);
  const shown = shownFromCaller ?? shownHere;
  const setShown = (next: boolean) => {
    setShownHere(next);
    onShownChange?.(next);
  };
  const [capsLock, setCapsLock] = useState(false);
  // The key events carry the lock's state, whichever key was pressed; Caps Lock itself reports the state it leaves.
  const readCapsLock = (event: KeyboardEvent<HTMLInputElement>) => {
    if (typeof event.getModifierState === "function") setCapsLock(event.getModifierState("CapsLock"));
  };
  const descriptions = describedBy(error && fieldErrorId(fieldId), input["aria-describedby"], capsLock && capsId);
  const field = (
    <div className="grid gap-1">
      <div className="flex items-center gap-2">
        <div className="relative min-w-0 flex-1">
          <Input
            ref={ref}
            id={fieldId}
            type={shown ? "text" : "password"}
            placeholder={placeholder}
            aria-label={labelHidden ? label : undefined}
            onChange={(event) => onValueChange(event.target.value)}
            aria-keyshortcuts={SHOW_PASSWORD_SHORTCUT}
            onKeyDown={(event) => {
              readCapsLock(event);
              if (event.altKey && !event.ctrlKey && !event.metaKey && event.key === "F8") {
                event.preventDefault();
                setShown(!shown);
                return;
              }
              onKeyDown?.(event);
            }}
            onKeyUp={(event) => {
              readCapsLock(event);
              onKeyUp?.(event);
            }}
            onBlur={(event) => {
              setCapsLock(false);
              onBlur?.(event);
            }}
            disabled={disabled}
            spellCheck={false}
            className={cn("pr-10", className)}
            {...input}
            aria-describedby={descriptions}
            aria-invalid={error ? true : undefined}
          />
          <button
            type="button"
            tabIndex={-1}
            className={cn(
              "absolute inset-y-0 right-0 flex w-9 items-center justify-center rounded-r-md text-muted-foreground",
              "hover:text-foreground focus-visible:outline-none focus-visible:ring-1 focus-visible:ring-ring",
              "disabled:cursor-not-allowed disabled:opacity-50",
            )}
            aria-label={t("password.show")}
            aria-pressed={shown}
            aria-controls={fieldId}
            disabled={disabled}
            onClick={() => setShown(!shown)}
          >
            {shown ? <EyeOff aria-hidden className="size-4" /> : <Eye aria-hidden className="size-4" />}
          </button>
        </div>
        {addon}
      </div>
      <FieldError fieldId={fieldId} text={error} />
      {capsLock && (
        <p id={capsId} role="status" className="text-xs font-medium text-destructive-text">
          {t("password.capsLockOn")}
        </p>
      )}
    </div>
  );
  if (labelHidden) return field;
  return (
    <div className="grid gap-2">
      <Label htmlFor={fieldId}>{label}</Label>
      {field}
    </div>
  );
}
