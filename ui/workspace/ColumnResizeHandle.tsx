import { useRef, type PointerEvent } from "react";

interface ColumnResizeHandleProps {
  /** The column's width when a drag starts. */
  startWidth: () => number;
  onResize: (width: number) => void;
}

/**
 * The strip at a header's right edge that a pointer drags to resize the
 * column. The keyboard resizes from the column's menu instead, so the strip
 * takes no focus and is hidden from assistive technology.
 */
export function ColumnResizeHandle({ startWidth, onResize }: ColumnResizeHandleProps) {
  const drag = useRef<{ x: number; width: number } | null>(null);

  function down(event: PointerEvent<HTMLDivElement>) {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    drag.current = { x: event.clientX, width: startWidth() };
  }

  function move(event: PointerEvent<HTMLDivElement>) {
    const start = drag.current;
    if (start) onResize(start.width + event.clientX - start.x);
  }

  function up(event: PointerEvent<HTMLDivElement>) {
    drag.current = null;
    event.currentTarget.releasePointerCapture(event.pointerId);
  }

  return (
    <div
      aria-hidden
      data-column-resize=""
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
      // Astride the edge between two columns; inside the last one, where reaching past the
      // table's edge would make the table scroll sideways by its width.
      className="absolute inset-y-0 -right-1 z-20 [:last-child>&]:right-0 w-2 cursor-col-resize touch-none select-none hover:bg-ring/60"
    />
  );
}
