export const MIN_AUTO_LOCK_MINUTES = 1;
export const MAX_AUTO_LOCK_MINUTES = 59;

/**
 * The minutes typed in the auto-lock field, read from their leading digits
 * ("2.7" is 2), or null when they are not an allowed timeout.
 */
export function parseAutoLockMinutes(text: string): number | null {
  const minutes = Number.parseInt(text, 10);
  if (!Number.isInteger(minutes)) return null;
  if (minutes < MIN_AUTO_LOCK_MINUTES || minutes > MAX_AUTO_LOCK_MINUTES) return null;
  return minutes;
}
