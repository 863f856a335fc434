import { Columns3, Plus, Search } from "lucide-react";
import type { Ref } from "react";
import { useTranslation } from "react-i18next";
import FIXED_TEXT from "../i18n/fixed-texts.json";
import { Button } from "../shell/controls/Button";
import { Input } from "../shell/controls/Input";

interface TableToolbarProps {
  name: string;
  /** Every row of the group, whatever the search shows. */
  rowCount: number;
  search: string;
  onSearchChange: (search: string) => void;
  onAddColumn: () => void;
  onAddRow: () => void;
  addRowRef?: Ref<HTMLButtonElement>;
  /** False while the group has no column, where a new row would have no cell to show. */
  canAddRow: boolean;
}

export function TableToolbar(props: TableToolbarProps) {
  const { name, rowCount, search, onSearchChange, onAddColumn, onAddRow, addRowRef, canAddRow } = props;
  const { t } = useTranslation();
  return (
    <div className="flex h-14 shrink-0 items-center justify-between gap-4 border-b bg-card/80 px-4 backdrop-blur">
      <div className="flex min-w-0 items-baseline gap-2">
        <h1 className="min-w-0 max-w-[20rem] truncate text-lg font-bold" title={name}>
          {name}
        </h1>
        <span className="shrink-0 font-mono text-xs text-muted-foreground">
          ({rowCount}
          {FIXED_TEXT.recordsSuffix}
        </span>
      </div>
      <div className="flex w-full max-w-[28rem] items-center justify-end gap-2">
        <div className="relative w-full max-w-[20rem]">
          <Search
            className="pointer-events-none absolute left-2.5 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground"
            aria-hidden
          />
          <Input
            type="search"
            aria-label={t("table.searchPlaceholder")}
            placeholder={t("table.searchPlaceholder")}
            autoComplete="off"
            spellCheck={false}
            className="h-8 pl-8 text-sm"
            value={search}
            onChange={(event) => onSearchChange(event.target.value)}
          />
        </div>
        <Button variant="outline" size="sm" className="shrink-0" onClick={onAddColumn}>
          <Columns3 aria-hidden />
          {t("table.addColumn")}
        </Button>
        <Button ref={addRowRef} size="sm" className="shrink-0" disabled={!canAddRow} onClick={onAddRow}>
          <Plus aria-hidden />
          {t("table.addRow")}
        </Button>
      </div>
    </div>
  );
}
