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
