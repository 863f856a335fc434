import type { ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import FIXED_TEXT from "../i18n/fixed-texts.json";
import { FieldError, fieldErrorProps } from "./controls/FieldError";
import { Input } from "./controls/Input";
import { Label } from "./controls/Label";

/** The backup file types the picker offers. */
export const BACKUP_FILE_TYPES = ".tessera,.zdpkg,.json";

/** The file picker of a restore or import, with the name of the chosen file under it. */
export function BackupFileField({
  id,
  file,
  disabled,
  onChange,
  error,
}: {
  id: string;
  file: { name: string } | null;
  disabled: boolean;
  onChange: (event: ChangeEvent<HTMLInputElement>) => void;
  /** What is wrong with the choice, shown under the picker and tied to it. */
  error?: string | null;
}) {
  const { t } = useTranslation();
  return (
    <div className="grid gap-2">
      <Label htmlFor={id}>{t("backup.selectFile")}</Label>
      <Input
        id={id}
        type="file"
        accept={BACKUP_FILE_TYPES}
        className="h-auto py-1.5"
        onChange={onChange}
        disabled={disabled}
        {...fieldErrorProps(id, error)}
      />
      <FieldError fieldId={id} text={error} />
      {file && (
        <p className="truncate text-xs text-muted-foreground">
          {FIXED_TEXT.selectedFile}
          {file.name}
        </p>
      )}
    </div>
  );
}
