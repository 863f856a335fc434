import type { FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../shell/controls/Button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../shell/controls/Dialog";
import { NameField, useRequiredName } from "./NameField";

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
  const name = useRequiredName(initialName);

  function submit(event: FormEvent) {
    event.preventDefault();
    if (name.trimmed === "") return name.refuseBlank();
    onSubmit(name.trimmed);
    onOpenChange(false);
  }

  return (
    <form className="grid gap-4" onSubmit={submit} noValidate>
      <DialogHeader>
        <DialogTitle>{title}</DialogTitle>
      </DialogHeader>
      <NameField label={fieldLabel} placeholder={placeholder} state={name} />
      <DialogFooter>
        <Button variant="outline" onClick={() => onOpenChange(false)}>
          {t("common.cancel")}
        </Button>
        <Button type="submit" disabled={name.trimmed === ""}>
          {submitLabel}
        </Button>
      </DialogFooter>
    </form>
  );
}
