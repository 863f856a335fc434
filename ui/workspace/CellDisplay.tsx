import { Check } from "lucide-react";
import { useEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from "react";
import { copySecretText } from "../shell/clipboard";
import { cn } from "../shell/controls/cn";
import { notifyError, notifySuccess } from "../shell/toasts";
import { CELL_SHORTCUTS, cellCommand } from "./cell-keys";
import { CellTooltip } from "./CellTooltip";
import type { TableLabels } from "./table-labels";

/** What a non-empty password cell shows, whatever the length of its text. */
export const MASK = "\u2022".repeat(8);
/** What an empty cell shows. */
export const EMPTY_CELL = "\u2015";
export const COPIED_MARK_MS = 1500;

interface CellDisplayProps {
  text: string;
  masked: boolean;
  columnIndex: number;
  /** True for the one cell of the table that Tab reaches. */
  tabStop: boolean;
  labels: TableLabels;
  onEdit: () => void;
  onKeyDown: (event: KeyboardEvent<HTMLButtonElement>) => void;
  onFocus: () => void;
}

/**
 * A cell in display mode: a click (or Enter, Space, Ctrl+C) copies its clear
 * text, a double click or F2 edits it. A value cut short shows whole under
 * the cell while the keyboard's focus is on it, never a masked one.
 */
export function CellDisplay({
  text,
  masked,
  columnIndex,
  tabStop,
  labels,
  onEdit,
  onKeyDown,
  onFocus,
}: CellDisplayProps) {
  const [copied, setCopied] = useState(false);
  const [fullText, setFullText] = useState<string | undefined>(undefined);
  // The cell showing its whole value under it, while the keyboard's focus is on it; null otherwise.
  const [focusTip, setFocusTip] = useState<HTMLElement | null>(null);
  const byPointer = useRef(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const empty = text === "";

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  async function copy() {
    if (text === "") return;
    try {
      await copySecretText(text);
    } catch {
      notifyError(labels.copyFailed);
      return;
    }
    setCopied(true);
    notifySuccess(labels.copied);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setCopied(false);
    }, COPIED_MARK_MS);
    timers.current.add(timer);
  }

  // Each click copies, the two of a double click too: no delay tells one from the other.
  function onClick() {
    void copy();
  }

  function keyDown(event: KeyboardEvent<HTMLButtonElement>) {
    const kind = cellCommand(event)?.kind;
    if (kind === "copy") {
      event.preventDefault();
      void copy();
      return;
    }
    if (event.key === "Escape" && focusTip) {
      setFocusTip(null);
      return;
    }
    onKeyDown(event);
  }

  // A value cut short by the column's width is shown whole on hovering it; never a password.
  function offerFullText(element: HTMLElement) {
    setFullText(!masked && isCut(element) ? text : undefined);
  }

  // ...and under the cell while it has the keyboard's focus. A click's focus has the hover title already.
  function focused(event: FocusEvent<HTMLButtonElement>) {
    const shown = event.currentTarget.querySelector("span");
    if (!byPointer.current && !masked && text !== "" && shown && isCut(shown)) setFocusTip(event.currentTarget);
    byPointer.current = false;
    onFocus();
  }

  return (
    <button
      type="button"
      title={labels.cellTitle}
      tabIndex={tabStop ? 0 : -1}
      data-column-index={columnIndex}
      aria-label={empty ? labels.emptyCell : masked ? labels.maskedCell : undefined}
      aria-keyshortcuts={CELL_SHORTCUTS}
      onClick={onClick}
      onDoubleClick={onEdit}
      onKeyDown={keyDown}
      onPointerDown={() => (byPointer.current = true)}
      onFocus={focused}
      onBlur={() => {
        byPointer.current = false;
        setFocusTip(null);
      }}
      className={cn(
        // The right padding keeps the place of the copy icon and the check mark, drawn over it only when shown,
        // so that neither moves the text.
        "relative flex h-8 w-full min-w-0 cursor-pointer select-none items-center rounded-md pl-2 pr-[1.875rem] text-left font-mono text-sm",
        "hover:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
        !copied && "cell-copy-icon",
      )}
    >
      <span
        title={fullText}
        onPointerEnter={(event) => offerFullText(event.currentTarget)}
        className={cn("min-w-0 flex-1 truncate", empty && "italic text-muted-foreground")}
      >
        {empty ? EMPTY_CELL : masked ? MASK : text}
      </span>
      {copied && (
        <Check
          className="absolute right-2 top-1/2 h-3.5 w-3.5 -translate-y-1/2 text-green-700 dark:text-green-500"
          aria-hidden
        />
      )}
      {focusTip && <CellTooltip anchor={focusTip} text={text} />}
    </button>
  );
}

function isCut(element: HTMLElement): boolean {
  return element.scrollWidth > element.clientWidth;
}
