import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { FieldError, fieldErrorProps } from "../shell/controls/FieldError";
import { Input } from "../shell/controls/Input";
import { Label } from "../shell/controls/Label";

/** A name a dialog asks for: kept as typed, handed on trimmed, never blank. */
export function useRequiredName(initialName: string) {
  const [name, setName] = useState(initialName);
  // Enter on a blank name submits nothing (the disabled submit button keeps the form from being
  // sent); the field says why instead of nothing happening.
  const [blankRefused, setBlankRefused] = useState(false);
  return {
    name,
    trimmed: name.trim(),
    blankRefused,
    change(text: string) {
      setBlankRefused(false);
      setName(text);
    },
    refuseBlank() {
      setBlankRefused(true);
    },
  };
}

type RequiredName = ReturnType<typeof useRequiredName>;

/** The labelled field of a required name, with the refusal of a blank one under it. */
export function NameField({ label, placeholder, state }: { label: string; placeholder?: string; state: RequiredName }) {
  const { t } = useTranslation();
  const id = useId();
  const problem = state.blankRefused ? t("common.nameRequired") : null;
  return (
    <div className="grid gap-2">
      <Label htmlFor={id}>{label}</Label>
      <Input
        id={id}
        autoComplete="off"
        placeholder={placeholder}
        value={state.name}
        onChange={(event) => state.change(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.nativeEvent.isComposing && state.trimmed === "") state.refuseBlank();
        }}
        {...fieldErrorProps(id, problem)}
      />
      <FieldError fieldId={id} text={problem} />
    </div>
  );
}
