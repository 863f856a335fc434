// The table editor's edits. Each builds a new group from the one it is given
// (which may still be on its way to the backend, so it is never changed) or
// answers null when the edit would change nothing.
import type { Column, Group, Row } from "../shell/records";

export type Step = -1 | 1;

/** A cell's text; a row without a key for the column holds the empty text. */
export function cellText(row: Row, columnId: string): string {
  // Own keys only: a column id such as "constructor" must not find what every object inherits.
  return Object.hasOwn(row.cells, columnId) ? (row.cells[columnId] ?? "") : "";
}

export function addColumn(group: Group, column: Column): Group {
  return { ...group, columns: [...group.columns, column] };
}

/** Removes the column and its cells from every row. */
export function deleteColumn(group: Group, columnId: string): Group {
  return {
    ...group,
    columns: group.columns.filter((column) => column.id !== columnId),
    rows: group.rows.map((row) =>
      Object.hasOwn(row.cells, columnId)
        ? { ...row, cells: Object.fromEntries(Object.entries(row.cells).filter(([key]) => key !== columnId)) }
        : row,
    ),
  };
}

function swapped<T>(items: readonly T[], index: number, step: Step): T[] | null {
  const target = index + step;
  if (index < 0 || index >= items.length || target < 0 || target >= items.length) return null;
  const copy = [...items];
  [copy[index], copy[target]] = [copy[target]!, copy[index]!];
  return copy;
}

/** Swaps the column at `index` with its neighbour; cells are keyed by column id, so rows stay as they are. */
export function moveColumn(group: Group, index: number, step: Step): Group | null {
  const columns = swapped(group.columns, index, step);
  return columns && { ...group, columns };
}

export function addRow(group: Group, rowId: string): Group {
  return { ...group, rows: [...group.rows, { id: rowId, cells: {} }] };
}

export function deleteRow(group: Group, rowId: string): Group | null {
  const rows = group.rows.filter((row) => row.id !== rowId);
  return rows.length === group.rows.length ? null : { ...group, rows };
}

/** Swaps the row with its neighbour in the whole list, whatever the search hides. */
export function moveRow(group: Group, rowId: string, step: Step): Group | null {
  const rows = swapped(
    group.rows,
    group.rows.findIndex((row) => row.id === rowId),
    step,
  );
  return rows && { ...group, rows };
}

/** Sets one cell, keeping the row's other keys (those of no column included). */
export function setCell(group: Group, rowId: string, columnId: string, text: string): Group | null {
  const index = group.rows.findIndex((row) => row.id === rowId);
  if (index < 0) return null;
  const rows = [...group.rows];
  const row = rows[index]!;
  // A computed key, so that even "__proto__" becomes an ordinary own key.
  rows[index] = { ...row, cells: { ...row.cells, [columnId]: text } };
  return { ...group, rows };
}
