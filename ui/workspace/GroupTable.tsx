import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { Column, Row } from "../shell/records";
import { ColumnHeader } from "./ColumnHeader";
import { TableRow, type RowHandlers } from "./TableRow";
import type { Step } from "./table-edits";
import { useTableLabels } from "./table-labels";
import { useRowWindow } from "./use-row-window";

interface GroupTableProps {
  columns: Column[];
  /** Every row of the group, for the ends of the list. */
  allRows: readonly Row[];
  /** The rows the search shows. */
  shownRows: readonly Row[];
  /** The search field's text as typed. */
  search: string;
  onMoveColumn: (index: number, step: Step) => void;
  onDeleteColumn: (column: Column) => void;
  onSetCell: (rowId: string, columnId: string, text: string) => void;
  onMoveRow: (rowId: string, step: Step) => void;
  onDeleteRow: (rowId: string) => void;
}

interface EditedCell {
  rowId: string;
  columnId: string;
}

const HEADER_CELL = "sticky top-0 z-10 bg-background shadow-[inset_0_-1px_0_hsl(var(--border))]";

/**
 * The table of one group. Only the rows in and near view are drawn, so a
 * group of thousands of rows scrolls and filters as quickly as a short one.
 */
export function GroupTable(props: GroupTableProps) {
  const { columns, allRows, shownRows, search, onMoveColumn, onDeleteColumn, onSetCell, onMoveRow, onDeleteRow } =
    props;
  const { t } = useTranslation();
  const [edited, setEdited] = useState<EditedCell | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const labels = useTableLabels();

  const positions = useMemo(() => new Map(allRows.map((row, index) => [row.id, index])), [allRows]);
  // The row being edited stays drawn when scrolled out of view, so its input keeps what was typed.
  const editedIndex = edited ? shownRows.findIndex((row) => row.id === edited.rowId) : -1;
  const { slices, firstRow } = useRowWindow(scroller, shownRows.length, editedIndex >= 0 ? editedIndex : undefined);

  const onLeaveEdit = useCallback(() => setEdited(null), []);
  const onStartEdit = useCallback((rowId: string, columnId: string) => setEdited({ rowId, columnId }), []);
  const handlers = useMemo<RowHandlers>(
    () => ({ onStartEdit, onLeaveEdit, onSetCell, onMoveRow, onDeleteRow }),
    [onStartEdit, onLeaveEdit, onSetCell, onMoveRow, onDeleteRow],
  );

  const span = columns.length + 1;
  // One flat list, so that a row keeps its element (and an open input its text)
  // when it moves from the drawn window to being drawn on its own.
  const body: ReactNode[] = [];
  let measuredRowDrawn = false;
  for (const slice of slices) {
    if (slice.kind === "gap") {
      body.push(
        <tr key={`gap:${body.length}`} aria-hidden style={{ height: slice.height }}>
          <td colSpan={span} className="p-0" />
        </tr>,
      );
      continue;
    }
    for (let index = slice.from; index < slice.to; index++) {
      const row = shownRows[index]!;
      const position = positions.get(row.id) ?? -1;
      body.push(
        <TableRow
          key={`row:${row.id}`}
          row={row}
          columns={columns}
          first={position === 0}
          last={position === allRows.length - 1}
          editingColumnId={edited?.rowId === row.id ? edited.columnId : null}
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
      <table
        className="w-full table-fixed border-collapse text-sm"
        style={{ minWidth: `${4 + columns.length * 11}rem` }}
      >
        <thead>
          <tr>
            <th
              scope="col"
              className={`${HEADER_CELL} h-10 w-16 text-center text-xs font-semibold text-muted-foreground`}
            >
              #
            </th>
            {columns.map((column, index) => (
              <th key={column.id} scope="col" className={`${HEADER_CELL} h-10 px-3 text-left text-muted-foreground`}>
                <ColumnHeader
                  column={column}
                  index={index}
                  columnCount={columns.length}
                  onMove={onMoveColumn}
                  onDelete={onDeleteColumn}
                />
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {shownRows.length === 0 ? (
            <tr>
              <td colSpan={span} className="h-40 text-center text-sm text-muted-foreground">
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
}
