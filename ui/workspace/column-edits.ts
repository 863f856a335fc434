// Edits of a column's own fields. Cells are keyed by the column's id, so
// neither a new name nor the masked flag touches a row.
import type { Group } from "../shell/records";

export function renameColumn(group: Group, columnId: string, name: string): Group | null {
  const column = group.columns.find((each) => each.id === columnId);
  if (!column || column.name === name) return null;
  return { ...group, columns: group.columns.map((each) => (each === column ? { ...each, name } : each)) };
}

export function setColumnMasked(group: Group, columnId: string, isPassword: boolean): Group | null {
  const column = group.columns.find((each) => each.id === columnId);
  if (!column || column.isPassword === isPassword) return null;
  return { ...group, columns: group.columns.map((each) => (each === column ? { ...each, isPassword } : each)) };
}
