// The table's search. The text is matched as typed (only a blank search
// counts as none), against every value a row holds: masked cells and values
// under keys that name no column as well.
import type { Row } from "../shell/records";

/** True when the search narrows nothing: empty, or white space only. */
export function isBlankSearch(search: string): boolean {
  return search.trim() === "";
}

// Values are joined by a line break, which a search field never holds (it
// keeps one line), so that no match can run from one value into the next.
const SEPARATOR = "\n";

// Rows are replaced, never changed, when edited, so each row's lower-cased
// text can be kept for as long as the row itself lives...
const rowTexts = new WeakMap<Row, string>();

function textOf(row: Row): string {
  let text = rowTexts.get(row);
  if (text === undefined) {
    text = Object.values(row.cells)
      .filter((value) => typeof value === "string" && value !== "")
      .map((value) => value.toLowerCase())
      .join(SEPARATOR);
    rowTexts.set(row, text);
  }
  return text;
}

/** The lower-cased text of a whole list of rows, and where each row's part of it starts. */
interface SearchIndex {
  text: string;
  /** starts[i] is the offset of row i's text; starts[rows.length] is one past the end. */
  starts: Int32Array;
}

// ...and likewise each list of rows (a new list after every edit) gets its
// index once, which every keystroke of a search then scans in one pass.
const indexes = new WeakMap<readonly Row[], SearchIndex>();

function indexOf(rows: readonly Row[]): SearchIndex {
  let index = indexes.get(rows);
  if (!index) {
    const texts = rows.map(textOf);
    const starts = new Int32Array(rows.length + 1);
    let offset = 0;
    texts.forEach((text, i) => {
      starts[i] = offset;
      offset += text.length + SEPARATOR.length;
    });
    starts[rows.length] = offset;
    index = { text: texts.join(SEPARATOR), starts };
    indexes.set(rows, index);
  }
  return index;
}

/** The row whose part of the index holds `offset`: the last start at or before it. */
function rowAt(starts: Int32Array, offset: number, from: number): number {
  let low = from;
  let high = starts.length - 2;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle]! <= offset) low = middle;
    else high = middle - 1;
  }
  return low;
}

/** The rows the search shows, in the group's order. */
export function filterRows(rows: readonly Row[], search: string): readonly Row[] {
  if (isBlankSearch(search)) return rows;
  const query = search.toLowerCase();
  if (query.includes(SEPARATOR)) {
    // Only a text set by a script holds one; it is matched value by value.
    return rows.filter((row) =>
      Object.values(row.cells).some(
        (value) => typeof value === "string" && value !== "" && value.toLowerCase().includes(query),
      ),
    );
  }
  const { text, starts } = indexOf(rows);
  const matched = new Uint8Array(rows.length);
  let row = 0;
  for (let at = text.indexOf(query); at >= 0;) {
    row = rowAt(starts, at, row);
    matched[row] = 1;
    // One match is enough for a row: go on from the next row's start.
    at = row + 1 < rows.length ? text.indexOf(query, starts[row + 1]) : -1;
  }
  return rows.filter((_candidate, i) => matched[i] === 1);
}
