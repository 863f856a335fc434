import { useId, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import FIXED_TEXT from "../i18n/fixed-texts.json";
import { Button } from "../shell/controls/Button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../shell/controls/Dialog";
import { Label } from "../shell/controls/Label";
import { Switch } from "../shell/controls/Switch";
import { NameField, useRequiredName } from "./NameField";

interface AddColumnDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Receives the name trimmed at both ends, never a blank one. */
  onAdd: (name: string, isPassword: boolean) => void;
}

export function AddColumnDialog({ open, onOpenChange, onAdd }: AddColumnDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-sm" aria-describedby={undefined}>
        <ColumnForm onAdd={onAdd} onClose={() => onOpenChange(false)} />
      </DialogContent>
    </Dialog>
  );
}

// Mounted only while the dialog is open: every opening starts with an empty name and the switch off.
function ColumnForm({ onAdd, onClose }: { onAdd: AddColumnDialogProps["onAdd"]; onClose: () => void }) {
  const { t } = useTranslation();
  const name = useRequiredName("");
  const switchId = useId();
  const explanationId = useId();
  const [isPassword, setIsPassword] = useState(false);

  function submit(event: FormEvent) {
    event.preventDefault();
    if (name.trimmed === "") return name.refuseBlank();
    onAdd(name.trimmed, isPassword);
    onClose();
  }

  return (
    <form className="grid gap-4" onSubmit={submit} noValidate>
      <DialogHeader>
        <DialogTitle>{t("table.addColumn")}</DialogTitle>
      </DialogHeader>
      <NameField label={t("table.columnName")} placeholder={t("table.columnNamePlaceholder")} state={name} />
      <div className="flex items-center justify-between gap-4 rounded-lg border p-3">
        <div className="grid gap-1">
          <Label htmlFor={switchId}>{t("table.isPassword")}</Label>
          <p id={explanationId} className="text-xs text-muted-foreground">
            {FIXED_TEXT.passwordColumnExplanation}
          </p>
        </div>
        <Switch id={switchId} aria-describedby={explanationId} checked={isPassword} onCheckedChange={setIsPassword} />
      </div>
      <DialogFooter>
        <Button variant="outline" onClick={onClose}>
          {t("common.cancel")}
        </Button>
        <Button type="submit" disabled={name.trimmed === ""}>
          {t("common.add")}
        </Button>
      </DialogFooter>
    </form>
  );
}
