import { memo, type KeyboardEvent, type Ref } from "react";
import type { Column, Row } from "../shell/records";
import { CellDisplay } from "./CellDisplay";
import { CellInput } from "./CellInput";
import { RowActions } from "./RowActions";
import { cellText } from "./table-edits";
import type { TableLabels } from "./table-labels";

export type RowAction = "up" | "down" | "delete";

/** How edit mode ended: a click elsewhere, Escape, Enter, Tab or Shift+Tab. */
export type CellLeave = "blur" | "cancel" | "commit" | "next" | "previous";

export interface RowHandlers {
  onStartEdit: (rowId: string, columnId: string) => void;
  onLeaveEdit: (how: CellLeave) => void;
  onSetCell: (rowId: string, columnId: string, text: string) => void;
  onRowAction: (rowId: string, action: RowAction, from: "button" | "cell") => void;
  onCellKeyDown: (rowId: string, column: number, event: KeyboardEvent<HTMLElement>) => void;
  onCellFocus: (rowId: string, column: number) => void;
}

interface TableRowProps {
  row: Row;
  /** The row's place in the whole list, whatever the search hides. */
  position: number;
  /** The row's place among the rows shown. */
  rowIndex: number;
  columns: Column[];
  first: boolean;
  last: boolean;
  /** The column of this row's cell in edit mode, if any. */
  editingColumnId: string | null;
  /** The column whose cell is the table's Tab stop, when it is in this row. */
  tabStopColumn: number | null;
  handlers: RowHandlers;
  labels: TableLabels;
  rowRef?: Ref<HTMLTableRowElement>;
}

/** One row: its actions, then its cells in column order. Drawn anew only when something of its own changes. */
export const TableRow = memo(function TableRow({
  row,
  position,
  rowIndex,
  columns,
  first,
  last,
  editingColumnId,
  tabStopColumn,
  handlers,
  labels,
  rowRef,
}: TableRowProps) {
  return (
    <tr
      ref={rowRef}
      data-row-id={row.id}
      role="row"
      aria-rowindex={rowIndex + 2}
      className="group/row border-b hover:bg-muted/40"
    >
      <td role="gridcell" className="w-16 p-1">
        <RowActions
          position={position}
          first={first}
          last={last}
          labels={labels}
          onAction={(action) => handlers.onRowAction(row.id, action, "button")}
        />
      </td>
      {columns.map((column, index) => {
        const text = cellText(row, column.id);
        return (
          // The first column's cell names the row; a password cell's name is its masked form.
          <td key={column.id} role={index === 0 ? "rowheader" : "gridcell"} className="p-1">
            {editingColumnId === column.id ? (
              <CellInput
                stored={text}
                label={labels.cellInput}
                onCommit={(edited) => handlers.onSetCell(row.id, column.id, edited)}
                onLeave={handlers.onLeaveEdit}
                generator={column.isPassword}
              />
            ) : (
              <CellDisplay
                text={text}
                masked={column.isPassword}
                columnIndex={index}
                tabStop={tabStopColumn === index}
                labels={labels}
                onEdit={() => handlers.onStartEdit(row.id, column.id)}
                onKeyDown={(event) => handlers.onCellKeyDown(row.id, index, event)}
                onFocus={() => handlers.onCellFocus(row.id, index)}
              />
            )}
          </td>
        );
      })}
    </tr>
  );
});
