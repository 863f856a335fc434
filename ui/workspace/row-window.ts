// Which rows of a long table are drawn. Rows all have one height, so the rows
// in and near the scrolled-to area are drawn and the rest are stood in for by
// empty space of the same height; scrolling and the browser's scroll bar
// behave as if every row were there.

export type RowSlice = { kind: "rows"; from: number; to: number } | { kind: "gap"; height: number };

export interface WindowInput {
  count: number;
  rowHeight: number;
  scrollTop: number;
  viewportHeight: number;
  /** Extra rows drawn above and below the visible area. */
  overscan: number;
  /** A row drawn wherever it is, such as the one whose cell is being edited. */
  pinned?: number | undefined;
}

export interface RowRange {
  first: number;
  /** One past the last row drawn. */
  end: number;
}

export function visibleRange({ count, rowHeight, scrollTop, viewportHeight, overscan }: WindowInput): RowRange {
  if (count <= 0 || rowHeight <= 0) return { first: 0, end: 0 };
  const top = Math.max(0, scrollTop);
  const first = Math.max(0, Math.floor(top / rowHeight) - overscan);
  const end = Math.min(count, Math.ceil((top + viewportHeight) / rowHeight) + overscan);
  return { first: Math.min(first, end), end };
}

/** The least number of rows drawn beyond either edge of the view. */
export const MIN_OVERSCAN_ROWS = 8;

/**
 * How many rows are drawn beyond either edge of the view: a whole view's worth, so that
 * the rows a scroll brings in are there already, even when the web view moves the
 * content before the page has had a turn to draw.
 */
export function overscanRows(viewportHeight: number, rowHeight: number): number {
  if (rowHeight <= 0) return MIN_OVERSCAN_ROWS;
  return Math.max(MIN_OVERSCAN_ROWS, Math.ceil(viewportHeight / rowHeight));
}

/**
 * Whether the rows drawn can stay as they are: they still hold the rows in view
 * and `ahead` more on either side (or up to the list's end). Drawing anew only
 * then keeps most scroll steps from drawing anything at all.
 */
export function drawnRowsSuffice(drawn: RowRange, inView: RowRange, ahead: number, count: number): boolean {
  if (drawn.end > count) return false;
  return drawn.first <= Math.max(0, inView.first - ahead) && drawn.end >= Math.min(count, inView.end + ahead);
}

/** The drawn rows as runs of row indexes, with the space the undrawn ones would take between them. */
export function rowSlices(range: RowRange, count: number, rowHeight: number, pinned?: number): RowSlice[] {
  const runs: Array<[number, number]> = [];
  if (range.end > range.first) runs.push([range.first, range.end]);
  if (pinned !== undefined && pinned >= 0 && pinned < count && (pinned < range.first || pinned >= range.end)) {
    runs.push([pinned, pinned + 1]);
    runs.sort((a, b) => a[0] - b[0]);
  }
  const slices: RowSlice[] = [];
  let next = 0;
  for (const [from, to] of runs) {
    if (from > next) slices.push({ kind: "gap", height: (from - next) * rowHeight });
    slices.push({ kind: "rows", from, to });
    next = to;
  }
  if (count > next) slices.push({ kind: "gap", height: (count - next) * rowHeight });
  return slices;
}
