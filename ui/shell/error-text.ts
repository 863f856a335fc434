function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

/**
 * The text an error toast shows for a failed call. The backend fails with a
 * ready-made (Japanese) message, which must reach the user unchanged whatever
 * wrapper it arrives in.
 */
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "string") return failure;
  if (isRecord(failure) && typeof failure.message === "string") return failure.message;
  if (isRecord(failure) && typeof failure.error === "string") return failure.error;
  try {
    return String(failure);
  } catch {
    // An object without a prototype has no way to become text by itself.
    return Object.prototype.toString.call(failure);
  }
}
