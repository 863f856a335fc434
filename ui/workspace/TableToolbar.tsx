import { Columns3, Plus, Search } from "lucide-react";
import { useEffect, useState, type Ref } from "react";
import { useTranslation } from "react-i18next";
import FIXED_TEXT from "../i18n/fixed-texts.json";
import { Button } from "../shell/controls/Button";
import { Input } from "../shell/controls/Input";
import { isBlankSearch } from "./row-filter";
import { SEARCH_SHORTCUT } from "./use-workspace-keys";

interface TableToolbarProps {
  name: string;
  /** Every row of the group, whatever the search shows. */
  rowCount: number;
  /** The rows the search shows. */
  shownCount: number;
  search: string;
  onSearchChange: (search: string) => void;
  onAddColumn: () => void;
  onAddRow: () => void;
  addRowRef?: Ref<HTMLButtonElement>;
  /** The heading's id, by which the table is named. */
  headingId: string;
}

// How long the count waits for the typing to pause before it is read out, so that a screen reader
// says the count of the search typed rather than of every letter on the way.
export const MATCH_ANNOUNCE_DELAY_MS = 400;

export function TableToolbar(props: TableToolbarProps) {
  const { name, rowCount, shownCount, search, onSearchChange, onAddColumn, onAddRow, addRowRef, headingId } = props;
  const { t } = useTranslation();
  const searching = !isBlankSearch(search);
  const matches = searching ? t("table.searchMatches", { shown: shownCount, total: rowCount }) : "";
  // The live region stays in the page and changes only when the count does: a region put in anew,
  // or written again with the same text, would be read out again.
  const [announced, setAnnounced] = useState("");
  useEffect(() => {
    const timer = setTimeout(() => setAnnounced(matches), MATCH_ANNOUNCE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [matches]);
  return (
    // The heading takes what the tools leave, and never less than a few characters: below the
    // smallest window (a large screen scaled to 125 % or 150 %) the tools narrow first, the two
    // buttons keeping only their icons and their names for assistive technology and hovering.
    <div className="flex h-14 shrink-0 items-center justify-between gap-4 border-b bg-card/80 px-4 backdrop-blur">
      <div className="flex min-w-[8rem] flex-1 items-baseline gap-2">
        <h1 id={headingId} className="min-w-[3rem] max-w-[20rem] truncate text-lg font-bold" title={name}>
          {name}
        </h1>
        <span className="shrink-0 font-mono text-xs text-muted-foreground">
          ({rowCount}
          {FIXED_TEXT.recordsSuffix}
        </span>
        {searching && (
          <span className="shrink-0 font-mono text-xs font-semibold text-foreground" aria-hidden>
            {shownCount} / {rowCount}
          </span>
        )}
        <span className="sr-only" aria-live="polite" aria-atomic="true" data-testid="search-matches">
          {announced}
        </span>
      </div>
      <div className="flex w-full min-w-0 max-w-[16rem] items-center justify-end gap-2 lg:max-w-[28rem]">
        <div className="relative w-full max-w-[20rem]">
          <Search
            className="pointer-events-none absolute left-2.5 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground"
            aria-hidden
          />
          <Input
            type="search"
            aria-keyshortcuts={SEARCH_SHORTCUT}
            aria-label={t("table.searchPlaceholder")}
            placeholder={t("table.searchPlaceholder")}
            autoComplete="off"
            spellCheck={false}
            className="h-8 pl-8 text-sm"
            value={search}
            onChange={(event) => onSearchChange(event.target.value)}
          />
        </div>
        <Button
          variant="outline"
          size="sm"
          className="shrink-0 max-lg:w-8 max-lg:px-0"
          title={t("table.addColumn")}
          onClick={onAddColumn}
        >
          <Columns3 aria-hidden />
          <span className="max-lg:sr-only">{t("table.addColumn")}</span>
        </Button>
        <Button
          ref={addRowRef}
          size="sm"
          className="shrink-0 max-lg:w-8 max-lg:px-0"
          title={t("table.addRow")}
          onClick={onAddRow}
        >
          <Plus aria-hidden />
          <span className="max-lg:sr-only">{t("table.addRow")}</span>
        </Button>
      </div>
    </div>
  );
}
