import type { RefObject } from "react";
import { PasswordField } from "./controls/PasswordField";
import { PasswordGenerator } from "./PasswordGenerator";
import { StrengthMeter } from "./StrengthMeter";
import { useFieldGenerator } from "./use-field-generator";

/** One of the two fields: its id, texts, value and whether it shows in clear. */
export interface NewPasswordField {
  id: string;
  label: string;
  placeholder?: string;
  value: string;
  /** Already wrapped by the form's own edit handling (a change clears a refusal). */
  onValueChange: (text: string) => void;
  error: string | null;
  shown: boolean;
  onShownChange: (shown: boolean) => void;
}

interface NewPasswordFieldsProps {
  password: NewPasswordField;
  confirmation: NewPasswordField;
  passwordRef: RefObject<HTMLInputElement | null>;
  busy: boolean;
}

/**
 * A new master password as the set-up screen and the password change ask
 * for it: the field with its generator and strength line, then the
 * confirmation. A generated password fills both fields and shows them in
 * clear, so that it can be read before it is kept.
 */
export function NewPasswordFields({ password, confirmation, passwordRef, busy }: NewPasswordFieldsProps) {
  const generator = useFieldGenerator(passwordRef);
  const strengthId = `${password.id}-strength`;

  function fillGenerated(generated: string) {
    password.onValueChange(generated);
    confirmation.onValueChange(generated);
    password.onShownChange(true);
    confirmation.onShownChange(true);
  }

  return (
    <>
      <PasswordField
        ref={passwordRef}
        id={password.id}
        label={password.label}
        placeholder={password.placeholder}
        autoComplete="new-password"
        value={password.value}
        onValueChange={password.onValueChange}
        error={password.error}
        shown={password.shown}
        onShownChange={password.onShownChange}
        aria-describedby={password.value ? strengthId : undefined}
        {...generator.fieldProps}
        addon={<PasswordGenerator {...generator.generatorProps} disabled={busy} onGenerate={fillGenerated} />}
        disabled={busy}
      />
      <StrengthMeter id={strengthId} password={password.value} />
      <PasswordField
        id={confirmation.id}
        label={confirmation.label}
        placeholder={confirmation.placeholder}
        autoComplete="new-password"
        value={confirmation.value}
        onValueChange={confirmation.onValueChange}
        error={confirmation.error}
        shown={confirmation.shown}
        onShownChange={confirmation.onShownChange}
        disabled={busy}
      />
    </>
  );
}
