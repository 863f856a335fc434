import { memo, type Ref } from "react";
import type { Column, Row } from "../shell/records";
import { CellDisplay } from "./CellDisplay";
import { CellInput } from "./CellInput";
import { RowActions } from "./RowActions";
import { cellText, type Step } from "./table-edits";
import type { TableLabels } from "./table-labels";

export interface RowHandlers {
  onStartEdit: (rowId: string, columnId: string) => void;
  onLeaveEdit: () => void;
  onSetCell: (rowId: string, columnId: string, text: string) => void;
  onMoveRow: (rowId: string, step: Step) => void;
  onDeleteRow: (rowId: string) => void;
}

interface TableRowProps {
  row: Row;
  columns: Column[];
  first: boolean;
  last: boolean;
  /** The column of this row's cell in edit mode, if any. */
  editingColumnId: string | null;
  handlers: RowHandlers;
  labels: TableLabels;
  rowRef?: Ref<HTMLTableRowElement>;
}

/** One row: its actions, then its cells in column order. Drawn anew only when something of its own changes. */
export const TableRow = memo(function TableRow({
  row,
  columns,
  first,
  last,
  editingColumnId,
  handlers,
  labels,
  rowRef,
}: TableRowProps) {
  return (
    <tr ref={rowRef} className="group/row border-b transition-colors hover:bg-muted/40">
      <td className="w-16 p-1">
        <RowActions
          first={first}
          last={last}
          labels={labels}
          onMoveUp={() => handlers.onMoveRow(row.id, -1)}
          onMoveDown={() => handlers.onMoveRow(row.id, 1)}
          onDelete={() => handlers.onDeleteRow(row.id)}
        />
      </td>
      {columns.map((column) => {
        const text = cellText(row, column.id);
        return (
          <td key={column.id} className="p-1">
            {editingColumnId === column.id ? (
              <CellInput
                stored={text}
                label={labels.cellInput}
                onCommit={(edited) => handlers.onSetCell(row.id, column.id, edited)}
                onLeave={handlers.onLeaveEdit}
              />
            ) : (
              <CellDisplay
                text={text}
                masked={column.isPassword}
                labels={labels}
                onEdit={() => handlers.onStartEdit(row.id, column.id)}
              />
            )}
          </td>
        );
      })}
    </tr>
  );
});
