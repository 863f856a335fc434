import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { rowSlices, visibleRange, type RowSlice } from "./row-window";

/** A row's height before one has been measured: a 2rem cell, its padding and the row's border. */
const ESTIMATED_ROW_HEIGHT = 41;
/** Stands in for the visible height while the container has none (not laid out yet). */
const FALLBACK_VIEWPORT_HEIGHT = 800;
const OVERSCAN_ROWS = 8;

interface Viewport {
  /** The scroll offset, rounded down to a whole row, so that scrolling within a row draws nothing anew. */
  top: number;
  height: number;
}

/**
 * Follows the scrolling of `container` and answers which of `count` rows to
 * draw. `firstRow` is to be attached to the first drawn row, whose height is
 * taken as every row's.
 */
export function useRowWindow(container: RefObject<HTMLElement | null>, count: number, pinned?: number) {
  const [rowHeight, setRowHeight] = useState(ESTIMATED_ROW_HEIGHT);
  const [viewport, setViewport] = useState<Viewport>({ top: 0, height: 0 });
  const firstRow = useRef<HTMLTableRowElement | null>(null);
  // Measuring forces a layout, so it is done only at first and after the
  // container's size changed (a zoom, which also changes the rows' height).
  const measureAgain = useRef(true);

  useEffect(() => {
    const element = container.current;
    if (!element) return;
    const read = () => {
      // The listeners are set up again whenever the height changes, so it is current here.
      const top = Math.floor(element.scrollTop / rowHeight) * rowHeight;
      const height = element.clientHeight;
      setViewport((last) => (last.top === top && last.height === height ? last : { top, height }));
    };
    read();
    element.addEventListener("scroll", read, { passive: true });
    const observer = new ResizeObserver(() => {
      measureAgain.current = true;
      read();
    });
    observer.observe(element);
    return () => {
      element.removeEventListener("scroll", read);
      observer.disconnect();
    };
  }, [container, rowHeight]);

  // After every render, since a row to measure may have just appeared; the flag ends the chain.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- no list on purpose: see above
  useLayoutEffect(() => {
    if (!measureAgain.current || !firstRow.current) return;
    const measured = firstRow.current.getBoundingClientRect().height;
    if (measured <= 0) return;
    measureAgain.current = false;
    if (Math.abs(measured - rowHeight) > 0.5) setRowHeight(measured);
  });

  const range = visibleRange({
    count,
    rowHeight,
    scrollTop: viewport.top,
    viewportHeight: viewport.height > 0 ? viewport.height : FALLBACK_VIEWPORT_HEIGHT,
    overscan: OVERSCAN_ROWS,
  });
  const slices: RowSlice[] = rowSlices(range, count, rowHeight, pinned);
  return { slices, firstRow };
}
