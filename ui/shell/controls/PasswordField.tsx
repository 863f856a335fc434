import { useId, type InputHTMLAttributes, type Ref } from "react";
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
}

/** A masked input with its label, wired to each other by id (one of its own unless given). */
export function PasswordField({
  id,
  label,
  placeholder = label,
  labelHidden = false,
  onValueChange,
  ref,
  ...input
}: PasswordFieldProps) {
  const ownId = useId();
  const fieldId = id ?? ownId;
  const field = (
    <Input
      ref={ref}
      id={fieldId}
      type="password"
      placeholder={placeholder}
      aria-label={labelHidden ? label : undefined}
      onChange={(event) => onValueChange(event.target.value)}
      {...input}
    />
  );
  if (labelHidden) return field;
  return (
    <div className="grid gap-2">
      <Label htmlFor={fieldId}>{label}</Label>
      {field}
    </div>
  );
}
