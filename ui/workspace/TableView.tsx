import { Columns3 } from "lucide-react";
import { useCallback, useDeferredValue, useId, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../shell/controls/Button";
import type { Column, Group } from "../shell/records";
import { AddColumnDialog } from "./AddColumnDialog";
import { ConfirmDialog, type ConfirmRequest } from "./ConfirmDialog";
import { useColumnWidths } from "./column-widths";
import { GroupTable } from "./GroupTable";
import { newRecordId } from "./ids";
import { filterRows } from "./row-filter";
import { TableToolbar } from "./TableToolbar";
import { addColumn, addRow, deleteColumn, deleteRow, moveColumn, moveRow, setCell, type Step } from "./table-edits";

interface TableViewProps {
  group: Group;
  /** Receives the whole changed group, once per edit. */
  onUpdate: (group: Group) => void;
}

/**
 * Shows one group and edits it. It keeps only what is passing (the search,
 * its dialogs, the cell being edited); every edit goes out as a new group.
 */
export function TableView({ group, onUpdate }: TableViewProps) {
  const { t } = useTranslation();
  const [search, setSearch] = useState("");
  const [addingColumn, setAddingColumn] = useState(false);
  const [question, setQuestion] = useState<ConfirmRequest | null>(null);
  const [columnWidths, setColumnWidths] = useColumnWidths(group.id);
  const addRowButton = useRef<HTMLButtonElement>(null);
  const headingId = useId();

  // The group as last edited, so that two edits in quick succession build on each other
  // even before the first has come back as a new prop.
  const latest = useRef(group);
  useLayoutEffect(() => {
    latest.current = group;
  });
  const apply = useCallback(
    (edit: (current: Group) => Group | null) => {
      const next = edit(latest.current);
      if (!next) return;
      latest.current = next;
      onUpdate(next);
    },
    [onUpdate],
  );

  const onAddColumn = useCallback(
    (name: string, isPassword: boolean) =>
      apply((current) => addColumn(current, { id: newRecordId(), name, isPassword })),
    [apply],
  );
  const onMoveColumn = useCallback(
    (index: number, step: Step) => apply((current) => moveColumn(current, index, step)),
    [apply],
  );
  const section = useRef<HTMLElement>(null);
  const onDeleteColumn = useCallback(
    (column: Column, opener: HTMLElement | null) =>
      setQuestion({
        title: t("table.deleteColumn"),
        description: t("table.deleteColumnConfirm"),
        subject: column.name,
        onConfirm: () => apply((current) => deleteColumn(current, column.id)),
        // The column's own menu button goes with it: the table's focused cell, or the first column's menu, takes focus.
        returnFocus: () =>
          opener?.isConnected
            ? opener
            : (section.current?.querySelector<HTMLElement>('tbody button[tabindex="0"]') ??
              section.current?.querySelector<HTMLElement>("thead button") ??
              section.current?.querySelector<HTMLElement>("button")),
      }),
    [apply, t],
  );
  const onAddRow = useCallback(() => {
    const id = newRecordId();
    apply((current) => addRow(current, id));
  }, [apply]);
  const onSearchChange = useCallback((text: string) => {
    setSearch(text);
  }, []);
  // At once, with no question and no undo; like every edit, a successful save shows nothing.
  const onDeleteRow = useCallback((rowId: string) => apply((current) => deleteRow(current, rowId)), [apply]);
  const onMoveRow = useCallback(
    (rowId: string, step: Step) => apply((current) => moveRow(current, rowId, step)),
    [apply],
  );
  const onSetCell = useCallback(
    (rowId: string, columnId: string, text: string) => apply((current) => setCell(current, rowId, columnId, text)),
    [apply],
  );

  // The field shows each keystroke at once; the table follows in a render of its own that a
  // newer keystroke may interrupt, so typing never waits for a search through every row.
  const shownSearch = useDeferredValue(search);
  const shownRows = useMemo(() => filterRows(group.rows, shownSearch), [group.rows, shownSearch]);
  const focusAddRow = useCallback(() => addRowButton.current?.focus(), []);

  return (
    <section ref={section} aria-label={group.name} className="flex min-w-0 flex-1 flex-col">
      <TableToolbar
        name={group.name}
        rowCount={group.rows.length}
        shownCount={shownRows.length}
        search={search}
        onSearchChange={onSearchChange}
        onAddColumn={() => setAddingColumn(true)}
        onAddRow={onAddRow}
        addRowRef={addRowButton}
        headingId={headingId}
      />
      {group.columns.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-4 p-8 text-center">
          <p className="text-sm text-muted-foreground">{t("table.emptyColumns")}</p>
          <Button onClick={() => setAddingColumn(true)}>
            <Columns3 aria-hidden />
            {t("table.addColumn")}
          </Button>
        </div>
      ) : (
        <GroupTable
          labelledBy={headingId}
          columns={group.columns}
          allRows={group.rows}
          shownRows={shownRows}
          search={shownSearch}
          onFocusOutside={focusAddRow}
          onMoveColumn={onMoveColumn}
          onDeleteColumn={onDeleteColumn}
          columnWidths={columnWidths}
          onColumnWidths={setColumnWidths}
          onSetCell={onSetCell}
          onMoveRow={onMoveRow}
          onDeleteRow={onDeleteRow}
        />
      )}
      <AddColumnDialog open={addingColumn} onOpenChange={setAddingColumn} onAdd={onAddColumn} />
      <ConfirmDialog request={question} onClose={() => setQuestion(null)} />
    </section>
  );
}
