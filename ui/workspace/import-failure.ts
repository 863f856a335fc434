// Which text an error toast shows when a backup cannot be imported.

/** The backend refuses with one of these words when its vault is locked. */
const LOCKED_MARKERS = ["Unauthorized", "未認証"] as const;

export function isLockedVaultFailure(message: string): boolean {
  return LOCKED_MARKERS.some((marker) => message.includes(marker));
}
