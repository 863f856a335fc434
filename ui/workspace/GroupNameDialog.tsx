import { useId, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../shell/controls/Button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../shell/controls/Dialog";
import { FieldError, fieldErrorProps } from "../shell/controls/FieldError";
import { Input } from "../shell/controls/Input";
import { Label } from "../shell/controls/Label";

interface GroupNameDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  fieldLabel: string;
  placeholder?: string;
  /** The field's text each time the dialog opens. */
  initialName: string;
  submitLabel: string;
  /** Receives the name trimmed at both ends, never a blank one. */
  onSubmit: (name: string) => void;
  /** Where focus goes on closing when what opened the dialog is gone. */
  returnFocus?: () => HTMLElement | null | undefined;
}

/** Asks for a group's name: the add-group and the rename dialogs. */
export function GroupNameDialog(props: GroupNameDialogProps) {
  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent className="max-w-sm" aria-describedby={undefined} fallbackFocus={props.returnFocus}>
        <NameForm {...props} />
      </DialogContent>
    </Dialog>
  );
}

// Mounted only while the dialog is open, so every opening starts from the initial name.
function NameForm({
  title,
  fieldLabel,
  placeholder,
  initialName,
  submitLabel,
  onSubmit,
  onOpenChange,
}: GroupNameDialogProps) {
  const { t } = useTranslation();
  const fieldId = useId();
  const [name, setName] = useState(initialName);
  // Enter on a blank name adds nothing (the disabled submit button keeps the form from being sent);
  // the field says why instead of nothing happening.
  const [blankRefused, setBlankRefused] = useState(false);
  const trimmed = name.trim();

  function submit(event: FormEvent) {
    event.preventDefault();
    if (trimmed === "") return setBlankRefused(true);
    onSubmit(trimmed);
    onOpenChange(false);
  }

  return (
    <form className="grid gap-4" onSubmit={submit} noValidate>
      <DialogHeader>
        <DialogTitle>{title}</DialogTitle>
      </DialogHeader>
      <div className="grid gap-2">
        <Label htmlFor={fieldId}>{fieldLabel}</Label>
        <Input
          id={fieldId}
          autoComplete="off"
          placeholder={placeholder}
          value={name}
          onChange={(event) => {
            setBlankRefused(false);
            setName(event.target.value);
          }}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !event.nativeEvent.isComposing && trimmed === "") setBlankRefused(true);
          }}
          {...fieldErrorProps(fieldId, blankRefused ? t("common.nameRequired") : null)}
        />
        <FieldError fieldId={fieldId} text={blankRefused ? t("common.nameRequired") : null} />
      </div>
      <DialogFooter>
        <Button variant="outline" onClick={() => onOpenChange(false)}>
          {t("common.cancel")}
        </Button>
        <Button type="submit" disabled={trimmed === ""}>
          {submitLabel}
        </Button>
      </DialogFooter>
    </form>
  );
}
