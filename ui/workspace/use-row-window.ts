import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { flushSync } from "react-dom";
import { drawnRowsSuffice, overscanRows, rowSlices, visibleRange, type RowSlice } from "./row-window";

/** A row's height before one has been measured: a 2rem cell, its padding and the row's border. */
const ESTIMATED_ROW_HEIGHT = 41;
/** Stands in for the visible height while the container has none (not laid out yet). */
const FALLBACK_VIEWPORT_HEIGHT = 800;

interface Viewport {
  /** The scroll offset the drawn rows were chosen for. */
  top: number;
  height: number;
}

function rangeFor(viewport: Viewport, count: number, rowHeight: number, overscan: number) {
  const viewportHeight = viewport.height > 0 ? viewport.height : FALLBACK_VIEWPORT_HEIGHT;
  return visibleRange({ count, rowHeight, scrollTop: viewport.top, viewportHeight, overscan });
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
  // What the scroll handler compares against: the window as last drawn.
  const drawn = useRef({ viewport, count, rowHeight });
  useLayoutEffect(() => {
    drawn.current = { viewport, count, rowHeight };
  });

  useEffect(() => {
    const element = container.current;
    if (!element) return;
    const read = (now: boolean) => {
      const { viewport: last, count: rows, rowHeight: height } = drawn.current;
      const next = { top: element.scrollTop, height: element.clientHeight };
      if (next.height === last.height) {
        const overscan = overscanRows(next.height, height);
        const inView = rangeFor({ ...next, height: next.height || FALLBACK_VIEWPORT_HEIGHT }, rows, height, 0);
        if (drawnRowsSuffice(rangeFor(last, rows, height, overscan), inView, Math.ceil(overscan / 2), rows)) return;
      }
      drawn.current = { ...drawn.current, viewport: next };
      // Drawn before the frame that shows the scroll is painted, never a frame later.
      if (now) flushSync(() => setViewport(next));
      else setViewport(next);
    };
    read(false);
    const onScroll = () => read(true);
    element.addEventListener("scroll", onScroll, { passive: true });
    const observer = new ResizeObserver(() => {
      measureAgain.current = true;
      read(true);
    });
    observer.observe(element);
    return () => {
      element.removeEventListener("scroll", onScroll);
      observer.disconnect();
    };
  }, [container]);

  // After every render, since a row to measure may have just appeared; the flag ends the chain.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- no list on purpose: see above
  useLayoutEffect(() => {
    if (!measureAgain.current || !firstRow.current) return;
    const measured = firstRow.current.getBoundingClientRect().height;
    if (measured <= 0) return;
    measureAgain.current = false;
    if (Math.abs(measured - rowHeight) > 0.5) setRowHeight(measured);
  });

  const overscan = overscanRows(viewport.height > 0 ? viewport.height : FALLBACK_VIEWPORT_HEIGHT, rowHeight);
  const range = rangeFor(viewport, count, rowHeight, overscan);
  const slices: RowSlice[] = rowSlices(range, count, rowHeight, pinned);
  return { slices, firstRow };
}
