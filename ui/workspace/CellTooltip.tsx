import { useLayoutEffect, useState, type CSSProperties } from "react";
import { createPortal } from "react-dom";

interface CellTooltipProps {
  /** The cell it stands under. */
  anchor: HTMLElement;
  text: string;
}

const GAP_PX = 4;
const MARGIN_PX = 8;

/**
 * A cut-short value shown whole under its cell while the cell has the
 * keyboard's focus (a hover title does not appear for the keyboard). It is
 * hidden from assistive technology: the cell's own name already reads the
 * whole value, and saying it twice would only lengthen every move.
 */
export function CellTooltip({ anchor, text }: CellTooltipProps) {
  const [place, setPlace] = useState<CSSProperties | null>(null);

  // Measured once drawn and again on every scroll: the table scrolls the cell into view after focusing it.
  useLayoutEffect(() => {
    function measure() {
      const box = anchor.getBoundingClientRect();
      setPlace({
        top: box.bottom + GAP_PX,
        left: box.left,
        maxWidth: Math.max(box.width, window.innerWidth - box.left - MARGIN_PX),
      });
    }
    measure();
    window.addEventListener("scroll", measure, true);
    window.addEventListener("resize", measure);
    return () => {
      window.removeEventListener("scroll", measure, true);
      window.removeEventListener("resize", measure);
    };
  }, [anchor]);

  return createPortal(
    <div
      aria-hidden
      data-cell-tooltip=""
      style={{ position: "fixed", ...place, visibility: place ? "visible" : "hidden" }}
      className="pointer-events-none z-50 whitespace-pre-wrap break-all rounded-md bg-primary px-3 py-1.5 font-mono text-xs text-primary-foreground shadow"
    >
      {text}
    </div>,
    document.body,
  );
}
