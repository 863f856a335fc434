import { useMemo } from "react";
import { useTranslation } from "react-i18next";

/** The texts every row and cell of the table shows, looked up once per language rather than once per cell. */
export interface TableLabels {
  cellTitle: string;
  cellInput: string;
  copied: string;
  copyFailed: string;
  moveUp: string;
  moveDown: string;
  deleteRow: string;
  /** What a screen reader says for an empty cell and for a masked one, in place of the bar and the bullets. */
  emptyCell: string;
  maskedCell: string;
  /** A row button's name, saying which row (counted from 1 in the whole list) it acts on. */
  rowAction: (action: string, row: number) => string;
}

export function useTableLabels(): TableLabels {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  return useMemo(
    () => ({
      cellTitle: `${t("table.clickToCopy")} / ${t("table.doubleClickToEdit")}`,
      cellInput: t("table.doubleClickToEdit"),
      copied: t("common.copied"),
      copyFailed: t("common.error"),
      moveUp: t("table.moveUp"),
      moveDown: t("table.moveDown"),
      deleteRow: t("table.deleteRow"),
      emptyCell: t("table.emptyCell"),
      maskedCell: t("table.maskedCell"),
      rowAction: (action: string, row: number) => t("table.rowAction", { action, row }),
    }),
    // The language is what changes the texts, whether or not `t` is a new function then.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `language` is read by `t`, which the rule cannot see
    [t, language],
  );
}
