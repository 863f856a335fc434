import {
  memo,
  useCallback,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
} from "react";
import { useTranslation } from "react-i18next";
import type { Column, Row } from "../shell/records";
import { cellCommand, movedPosition } from "./cell-keys";
import { ColumnHeader } from "./ColumnHeader";
import { ColumnResizeHandle } from "./ColumnResizeHandle";
import { clampColumnWidth, COLUMN_STEP_PX, DEFAULT_COLUMN_PX, type ColumnWidths } from "./column-widths";
import { TableRow, type CellLeave, type RowAction, type RowHandlers } from "./TableRow";
import type { Step } from "./table-edits";
import { useTableLabels } from "./table-labels";
import { useRowWindow } from "./use-row-window";

interface GroupTableProps {
  /** The id of the heading that names the table. */
  labelledBy: string;
  columns: Column[];
  /** Every row of the group, for the ends of the list. */
  allRows: readonly Row[];
  /** The rows the search shows. */
  shownRows: readonly Row[];
  /** The search the shown rows answer (it may trail the field's text while the page is busy). */
  search: string;
  onMoveColumn: (index: number, step: Step) => void;
  onDeleteColumn: (column: Column, menuButton: HTMLElement | null) => void;
  /** The widths the user has set, by column id; none until a column is resized. */
  columnWidths: ColumnWidths;
  onColumnWidths: (widths: ColumnWidths) => void;
  onSetCell: (rowId: string, columnId: string, text: string) => void;
  onMoveRow: (rowId: string, step: Step) => void;
  onDeleteRow: (rowId: string) => void;
  /** Where focus goes when the table has no cell left to take it. */
  onFocusOutside: () => void;
}

interface EditedCell {
  rowId: string;
  columnId: string;
}

/** The cell that takes the table's one Tab stop; the row by id, so it follows moves, and by index for deletions. */
interface ActiveCell {
  rowId: string;
  rowIndex: number;
  column: number;
}

type FocusTarget = { rowId: string; column: number } | { rowId: string; action: RowAction };

/** The row-actions column's width (w-16). */
const ACTIONS_COLUMN_PX = 64;

const HEADER_CELL = "sticky top-0 z-10 bg-background shadow-[inset_0_-1px_0_hsl(var(--border))]";

/**
 * The table of one group. Only the rows in and near view are drawn, so a
 * group of thousands of rows scrolls and filters as quickly as a short one.
 * The cells form one grid for the keyboard: a single Tab stop, arrow keys
 * between cells, F2 to edit, and keys for the row and column actions.
 */
export const GroupTable = memo(function GroupTable(props: GroupTableProps) {
  const { columns, allRows, shownRows, search } = props;
  const { t } = useTranslation();
  const [edited, setEdited] = useState<EditedCell | null>(null);
  const [active, setActive] = useState<ActiveCell | null>(null);
  // Where focus goes after the render that the same action causes (a move, a deletion, an arrow key).
  const focusRequest = useRef<FocusTarget | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const labels = useTableLabels();

  // What the stable handlers below read; rows are drawn anew only when something of their own changes.
  const live = useRef({ props, active, edited });
  useLayoutEffect(() => {
    live.current = { props, active, edited };
  });

  // The active cell, resolved against the rows shown now: a row gone (deleted, filtered out)
  // hands its place to the row now at its index.
  const activeIndex = useMemo(() => {
    if (!active || shownRows.length === 0) return shownRows.length > 0 ? 0 : -1;
    const byId = shownRows.findIndex((row) => row.id === active.rowId);
    return byId >= 0 ? byId : Math.min(active.rowIndex, shownRows.length - 1);
  }, [active, shownRows]);
  const activeColumn = active ? Math.min(active.column, columns.length - 1) : 0;

  // Without a search a row's place is its index; the map is made only when a search hides rows.
  const searching = shownRows !== allRows;
  const positions = useMemo(
    () => (searching ? new Map(allRows.map((row, index) => [row.id, index])) : null),
    [allRows, searching],
  );
  // The row being edited, or else the one holding focus, stays drawn when scrolled out of view,
  // so an input keeps what was typed and a focused cell keeps its focus.
  const editedIndex = edited ? shownRows.findIndex((row) => row.id === edited.rowId) : -1;
  const pinned = editedIndex >= 0 ? editedIndex : activeIndex >= 0 ? activeIndex : undefined;
  const { slices, firstRow } = useRowWindow(scroller, shownRows.length, pinned);

  const focusCell = useCallback((rowIndex: number, column: number) => {
    const rows = live.current.props.shownRows;
    const row = rows[rowIndex];
    if (!row) return;
    setActive({ rowId: row.id, rowIndex, column });
    focusRequest.current = { rowId: row.id, column };
  }, []);

  // After every render: the request is taken by the first one that follows it.
  useLayoutEffect(() => {
    const target = focusRequest.current;
    if (!target) return;
    focusRequest.current = null;
    const table = scroller.current;
    const row = table?.querySelector<HTMLElement>(`tr[data-row-id="${CSS.escape(target.rowId)}"]`);
    let element: HTMLElement | null | undefined = null;
    if (row && "column" in target) {
      element = row.querySelector<HTMLElement>(`[data-column-index="${target.column}"]`);
    } else if (row && "action" in target) {
      const wanted = row.querySelector<HTMLButtonElement>(`button[data-row-action="${target.action}"]`);
      // A move to either end disables its own button: the other move button takes focus instead.
      element =
        wanted && !wanted.disabled
          ? wanted
          : row.querySelector<HTMLButtonElement>(
              'button[data-row-action="up"]:not(:disabled), button[data-row-action="down"]:not(:disabled)',
            );
    }
    if (element) {
      element.focus({ preventScroll: true });
      element.scrollIntoView({ block: "nearest", inline: "nearest" });
    } else if (live.current.props.shownRows.length === 0) {
      live.current.props.onFocusOutside();
    }
  });

  // Stable, as every handler the rows get: starting or ending an edit draws only the rows it touches.
  const onLeaveEdit = useCallback(
    (how: CellLeave) => {
      const cell = live.current.edited;
      // Ended already: a second call (the blur that follows Enter) must not move focus again.
      live.current.edited = null;
      setEdited(null);
      if (!cell || how === "blur") return;
      const { shownRows: rows, columns: cols } = live.current.props;
      const rowIndex = rows.findIndex((row) => row.id === cell.rowId);
      const column = cols.findIndex((col) => col.id === cell.columnId);
      if (rowIndex < 0 || column < 0) return;
      const moves: Record<Exclude<CellLeave, "blur">, [number, number]> = {
        cancel: [0, 0],
        commit: [1, 0],
        next: [0, 1],
        previous: [0, -1],
      };
      const [down, right] = moves[how];
      const clamp = (value: number, count: number) => Math.max(0, Math.min(count - 1, value));
      focusCell(clamp(rowIndex + down, rows.length), clamp(column + right, cols.length));
    },
    [focusCell],
  );
  const onStartEdit = useCallback((rowId: string, columnId: string) => setEdited({ rowId, columnId }), []);

  const onCellFocus = useCallback((rowId: string, column: number) => {
    const rowIndex = live.current.props.shownRows.findIndex((row) => row.id === rowId);
    setActive((last) =>
      last && last.rowId === rowId && last.column === column && last.rowIndex === rowIndex
        ? last
        : { rowId, rowIndex, column },
    );
  }, []);

  const onRowAction = useCallback((rowId: string, action: RowAction, from: "button" | "cell") => {
    const { shownRows: rows, onMoveRow, onDeleteRow } = live.current.props;
    const rowIndex = rows.findIndex((row) => row.id === rowId);
    const column = live.current.active?.column ?? 0;
    if (action === "delete") {
      onDeleteRow(rowId);
      // Focus stays at the same place: the row that takes the deleted one's index.
      const next = rows[rowIndex + 1] ?? rows[rowIndex - 1];
      if (!next) {
        setActive(null);
        live.current.props.onFocusOutside();
        return;
      }
      setActive({ rowId: next.id, rowIndex: Math.max(0, Math.min(rowIndex, rows.length - 2)), column });
      focusRequest.current = from === "cell" ? { rowId: next.id, column } : { rowId: next.id, action };
      return;
    }
    onMoveRow(rowId, action === "up" ? -1 : 1);
    // The moved row's element may be put back into the document, which drops its focus.
    focusRequest.current = from === "cell" ? { rowId, column } : { rowId, action };
  }, []);

  // A first resize fixes every column at the width it has on screen, so that only the one resized changes.
  const headerRow = useRef<HTMLTableRowElement>(null);
  const widthOf = useCallback((columnId: string) => {
    const set = live.current.props.columnWidths.get(columnId);
    if (set !== undefined) return set;
    const header = headerRow.current?.querySelector<HTMLElement>(`th[data-column-id="${CSS.escape(columnId)}"]`);
    return Math.round(header?.getBoundingClientRect().width ?? 0) || DEFAULT_COLUMN_PX;
  }, []);
  const onResizeColumn = useCallback(
    (columnId: string, width: number) => {
      const { columns: cols, onColumnWidths } = live.current.props;
      const next = new Map(cols.map((column) => [column.id, widthOf(column.id)]));
      next.set(columnId, clampColumnWidth(width));
      onColumnWidths(next);
    },
    [widthOf],
  );
  const onStepColumn = useCallback(
    (column: Column, step: Step) => onResizeColumn(column.id, widthOf(column.id) + step * COLUMN_STEP_PX),
    [onResizeColumn, widthOf],
  );

  const onCellKeyDown = useCallback(
    (rowId: string, column: number, event: ReactKeyboardEvent<HTMLElement>) => {
      const command = cellCommand(event);
      if (!command || command.kind === "copy") return;
      const { shownRows: rows, columns: cols, onMoveColumn, onDeleteColumn } = live.current.props;
      const rowIndex = rows.findIndex((row) => row.id === rowId);
      if (rowIndex < 0) return;
      event.preventDefault();
      switch (command.kind) {
        case "edit":
          setEdited({ rowId, columnId: cols[column]!.id });
          return;
        case "moveRow":
          onRowAction(rowId, command.step < 0 ? "up" : "down", "cell");
          return;
        case "deleteRow":
          onRowAction(rowId, "delete", "cell");
          return;
        case "moveColumn": {
          const target = column + command.step;
          if (target < 0 || target >= cols.length) return;
          onMoveColumn(column, command.step);
          focusCell(rowIndex, target);
          return;
        }
        case "deleteColumn":
          onDeleteColumn(cols[column]!, event.currentTarget);
          return;
        case "resizeColumn":
          onStepColumn(cols[column]!, command.step);
          return;
        default: {
          const next = movedPosition({ row: rowIndex, column }, command, rows.length, cols.length);
          if (next) focusCell(next.row, next.column);
        }
      }
    },
    [focusCell, onRowAction, onStepColumn],
  );

  const { onSetCell } = props;
  const handlers = useMemo<RowHandlers>(
    () => ({ onStartEdit, onLeaveEdit, onSetCell, onRowAction, onCellKeyDown, onCellFocus }),
    [onStartEdit, onLeaveEdit, onSetCell, onRowAction, onCellKeyDown, onCellFocus],
  );

  const span = columns.length + 1;
  const { columnWidths } = props;
  const sized = columnWidths.size > 0;
  const widthPx = (column: Column) => columnWidths.get(column.id) ?? DEFAULT_COLUMN_PX;
  const tableStyle = sized
    ? { width: ACTIONS_COLUMN_PX + columns.reduce((sum, column) => sum + widthPx(column), 0) }
    : { minWidth: `${4 + columns.length * 11}rem` };
  // One flat list, so that a row keeps its element (and an open input its text)
  // when it moves from the drawn window to being drawn on its own.
  const body: ReactNode[] = [];
  let measuredRowDrawn = false;
  for (const slice of slices) {
    if (slice.kind === "gap") {
      body.push(
        <tr key={`gap:${body.length}`} aria-hidden role="presentation" style={{ height: slice.height }}>
          <td colSpan={span} role="presentation" className="p-0" />
        </tr>,
      );
      continue;
    }
    for (let index = slice.from; index < slice.to; index++) {
      const row = shownRows[index]!;
      const position = positions ? (positions.get(row.id) ?? -1) : index;
      body.push(
        <TableRow
          key={`row:${row.id}`}
          row={row}
          position={position}
          columns={columns}
          first={position === 0}
          last={position === allRows.length - 1}
          editingColumnId={edited?.rowId === row.id ? edited.columnId : null}
          rowIndex={index}
          tabStopColumn={index === activeIndex ? activeColumn : null}
          handlers={handlers}
          labels={labels}
          rowRef={measuredRowDrawn ? undefined : firstRow}
        />,
      );
      measuredRowDrawn = true;
    }
  }

  return (
    <div ref={scroller} className="min-h-0 flex-1 overflow-auto">
      {/* One grid for the keyboard and for assistive technology alike: the cells take the arrow
          keys, one of them the Tab stop, and each row is named by its first column's cell. */}
      <table
        role="grid"
        aria-labelledby={props.labelledBy}
        aria-rowcount={Math.max(shownRows.length, 1) + 1}
        aria-colcount={columns.length + 1}
        className={`${sized ? "" : "w-full "}table-fixed border-collapse text-sm`}
        style={tableStyle}
      >
        <thead role="rowgroup">
          <tr ref={headerRow} role="row" aria-rowindex={1}>
            <th
              scope="col"
              role="columnheader"
              className={`${HEADER_CELL} h-10 w-16 text-center text-xs font-semibold text-muted-foreground`}
            >
              #
            </th>
            {columns.map((column, index) => (
              <th
                key={column.id}
                scope="col"
                role="columnheader"
                // Named by the column alone: the menu button inside has a name of its own.
                aria-label={column.name}
                data-column-id={column.id}
                style={sized ? { width: widthPx(column) } : undefined}
                className={`${HEADER_CELL} h-10 px-3 text-left text-muted-foreground`}
              >
                <ColumnHeader
                  column={column}
                  index={index}
                  columnCount={columns.length}
                  onMove={props.onMoveColumn}
                  onDelete={props.onDeleteColumn}
                />
                <ColumnResizeHandle
                  startWidth={() => widthOf(column.id)}
                  onResize={(width) => onResizeColumn(column.id, width)}
                />
              </th>
            ))}
          </tr>
        </thead>
        <tbody role="rowgroup">
          {shownRows.length === 0 ? (
            <tr role="row" aria-rowindex={2}>
              <td colSpan={span} role="gridcell" className="h-40 text-center text-sm text-muted-foreground">
                {search.length > 0 ? t("table.noSearchResults") : t("table.emptyRows")}
              </td>
            </tr>
          ) : (
            body
          )}
        </tbody>
      </table>
    </div>
  );
});
