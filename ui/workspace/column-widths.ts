// Column widths the user has set by dragging or from a cell's keys. They
// belong to the screen, not to the vault: kept per group for as long as the
// program runs, never saved.
import { useCallback, useSyncExternalStore } from "react";

/** The width a column has before it is resized: the least the table gives it. */
export const DEFAULT_COLUMN_PX = 176;
/** Never narrower than the table's least column width (11rem). */
export const MIN_COLUMN_PX = DEFAULT_COLUMN_PX;
export const MAX_COLUMN_PX = 960;
/** How much one press of a widen or narrow key changes a width. */
export const COLUMN_STEP_PX = 32;

export type ColumnWidths = ReadonlyMap<string, number>;

const NONE: ColumnWidths = new Map();
const byGroup = new Map<string, ColumnWidths>();
const listeners = new Set<() => void>();

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function clampColumnWidth(width: number): number {
  return Math.round(Math.max(MIN_COLUMN_PX, Math.min(MAX_COLUMN_PX, width)));
}

/** The widths set for a group's columns (none until one is resized), and the setter. */
export function useColumnWidths(groupId: string): [ColumnWidths, (widths: ColumnWidths) => void] {
  const widths = useSyncExternalStore(subscribe, () => byGroup.get(groupId) ?? NONE);
  const setWidths = useCallback(
    (next: ColumnWidths) => {
      byGroup.set(groupId, next);
      listeners.forEach((listener) => listener());
    },
    [groupId],
  );
  return [widths, setWidths];
}

/** Forgets every width set, as a new start of the program would. */
export function forgetColumnWidths(): void {
  byGroup.clear();
  listeners.forEach((listener) => listener());
}
