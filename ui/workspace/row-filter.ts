// The table's search. The text is matched as typed (only a blank search
// counts as none), against every value a row holds: masked cells and values
// under keys that name no column as well.
import type { Row } from "../shell/records";

/** True when the search narrows nothing: empty, or white space only. */
export function isBlankSearch(search: string): boolean {
  return search.trim() === "";
}

// Rows are replaced, never changed, when edited, so each row's lower-cased
// values can be kept for as long as the row itself lives.
const loweredValues = new WeakMap<Row, string[]>();

function valuesOf(row: Row): string[] {
  let values = loweredValues.get(row);
  if (!values) {
    values = Object.values(row.cells)
      .filter((value) => typeof value === "string" && value !== "")
      .map((value) => value.toLowerCase());
    loweredValues.set(row, values);
  }
  return values;
}

/**
 * The rows the search shows, in the group's order. Rows named in `kept` (added
 * while this search stands) show whatever they hold, so a new row never
 * vanishes behind the filter it was added under.
 */
export function filterRows(rows: readonly Row[], search: string, kept?: ReadonlySet<string>): readonly Row[] {
  if (isBlankSearch(search)) return rows;
  const query = search.toLowerCase();
  return rows.filter((row) => kept?.has(row.id) || valuesOf(row).some((value) => value.includes(query)));
}
