/** The id of the text that explains what is wrong with the field of this id. */
export function fieldErrorId(fieldId: string): string {
  return `${fieldId}-error`;
}

/**
 * What is wrong with a field, shown under it. The field names it in aria-describedby; it is not a
 * live region itself, since the error notice already announces the same text once.
 */
export function FieldError({ fieldId, text }: { fieldId: string; text: string | null | undefined }) {
  if (!text) return null;
  return (
    <p id={fieldErrorId(fieldId)} className="text-xs font-medium text-destructive-text">
      {text}
    </p>
  );
}

/** The attributes that tie a field to its error while there is one. */
export function fieldErrorProps(fieldId: string, text: string | null | undefined) {
  return text ? { "aria-invalid": true as const, "aria-describedby": fieldErrorId(fieldId) } : {};
}

/** Joins the ids a field is described by, leaving out absent ones; undefined when none is left. */
export function describedBy(...ids: Array<string | null | undefined | false>): string | undefined {
  return ids.filter(Boolean).join(" ") || undefined;
}
