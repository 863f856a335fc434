// What a key pressed on a table cell asks for. Kept apart from the components
// so the whole keyboard model reads as one table and is tested as one.

export type CellCommand =
  | { kind: "move"; rows: number; columns: number }
  | { kind: "rowEdge"; edge: "first" | "last" }
  | { kind: "columnEdge"; edge: "first" | "last" }
  | { kind: "edit" }
  | { kind: "copy" }
  | { kind: "moveRow"; step: -1 | 1 }
  | { kind: "moveColumn"; step: -1 | 1 }
  | { kind: "deleteRow" }
  | { kind: "deleteColumn" }
  | { kind: "resizeColumn"; step: -1 | 1 };

/** Rows that Page Up and Page Down jump over. */
export const PAGE_ROWS = 10;

interface KeyLike {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** The command for a key on a cell in display mode, or null for keys the cell leaves alone (Enter, Space, Tab...). */
export function cellCommand(event: KeyLike): CellCommand | null {
  const { key, altKey, shiftKey } = event;
  const control = event.ctrlKey || event.metaKey;
  if (altKey && !control && !shiftKey) {
    if (key === "ArrowUp") return { kind: "moveRow", step: -1 };
    if (key === "ArrowDown") return { kind: "moveRow", step: 1 };
    if (key === "ArrowLeft") return { kind: "moveColumn", step: -1 };
    if (key === "ArrowRight") return { kind: "moveColumn", step: 1 };
    return null;
  }
  if (altKey && shiftKey && !control) {
    if (key === "ArrowLeft") return { kind: "resizeColumn", step: -1 };
    if (key === "ArrowRight") return { kind: "resizeColumn", step: 1 };
    return null;
  }
  if (altKey) return null;
  if (control && !shiftKey && key.toLowerCase() === "c") return { kind: "copy" };
  if (control && key === "Delete") return shiftKey ? { kind: "deleteColumn" } : { kind: "deleteRow" };
  if (shiftKey) return null;
  if (control) {
    if (key === "Home") return { kind: "rowEdge", edge: "first" };
    if (key === "End") return { kind: "rowEdge", edge: "last" };
    return null;
  }
  switch (key) {
    case "ArrowUp":
      return { kind: "move", rows: -1, columns: 0 };
    case "ArrowDown":
      return { kind: "move", rows: 1, columns: 0 };
    case "ArrowLeft":
      return { kind: "move", rows: 0, columns: -1 };
    case "ArrowRight":
      return { kind: "move", rows: 0, columns: 1 };
    case "PageUp":
      return { kind: "move", rows: -PAGE_ROWS, columns: 0 };
    case "PageDown":
      return { kind: "move", rows: PAGE_ROWS, columns: 0 };
    case "Home":
      return { kind: "columnEdge", edge: "first" };
    case "End":
      return { kind: "columnEdge", edge: "last" };
    case "F2":
      return { kind: "edit" };
    default:
      return null;
  }
}

/** The shortcuts a cell announces (aria-keyshortcuts), in the order of the help text. */
export const CELL_SHORTCUTS =
  "F2 Enter Space Control+C Alt+ArrowUp Alt+ArrowDown Alt+ArrowLeft Alt+ArrowRight Control+Delete Control+Shift+Delete Alt+Shift+ArrowLeft Alt+Shift+ArrowRight";

export interface CellPosition {
  row: number;
  column: number;
}

/** Where a command's movement lands, kept inside a table of `rows` × `columns`. */
export function movedPosition(
  from: CellPosition,
  command: CellCommand,
  rows: number,
  columns: number,
): CellPosition | null {
  const clamp = (value: number, count: number) => Math.max(0, Math.min(count - 1, value));
  if (rows <= 0 || columns <= 0) return null;
  switch (command.kind) {
    case "move":
      return { row: clamp(from.row + command.rows, rows), column: clamp(from.column + command.columns, columns) };
    case "rowEdge":
      return { row: command.edge === "first" ? 0 : rows - 1, column: from.column };
    case "columnEdge":
      return { row: from.row, column: command.edge === "first" ? 0 : columns - 1 };
    default:
      return null;
  }
}
