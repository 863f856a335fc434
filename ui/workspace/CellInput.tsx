import { useLayoutEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from "react";
import { isInGeneratorPanel, PasswordGenerator } from "../shell/PasswordGenerator";
import type { CellLeave } from "./TableRow";

/** Opens the password generator from a password cell's editor. */
export const GENERATOR_SHORTCUT = "Alt+G";

interface CellInputProps {
  /** The cell's stored text, which the input starts from. */
  stored: string;
  /** What assistive technology reads for the input. */
  label: string;
  /** Called with the edit text when it differs from the stored text. */
  onCommit: (text: string) => void;
  /** Called once, when edit mode ends either way, with the way it ended. */
  onLeave: (how: CellLeave) => void;
  /** A password cell's editor offers the password generator beside the input. */
  generator?: boolean;
}

/**
 * A cell in edit mode: leaving it saves a changed text, Escape leaves without saving.
 * Enter leaves for the cell below and Tab for the next one, as in a spreadsheet.
 */
export function CellInput({ stored, label, onCommit, onLeave, generator = false }: CellInputProps) {
  const [text, setText] = useState(stored);
  const [generating, setGenerating] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  // Set once edit mode has ended, and when the input goes away with its table
  // (a lock, another group): a blur that follows must not save anything.
  const left = useRef(false);

  useLayoutEffect(() => {
    left.current = false;
    input.current?.focus();
    input.current?.select();
    return () => {
      left.current = true;
    };
  }, []);

  function leave(how: CellLeave) {
    if (left.current) return;
    left.current = true;
    if (how !== "cancel" && text !== stored) onCommit(text);
    onLeave(how);
  }

  function onKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    // Keys that end an input method's composition belong to it, not to the cell.
    if (event.nativeEvent.isComposing) return;
    if (generator && event.altKey && event.code === "KeyG") {
      event.preventDefault();
      event.stopPropagation();
      setGenerating(true);
      return;
    }
    const how: CellLeave | null =
      event.key === "Enter"
        ? "commit"
        : event.key === "Escape"
          ? "cancel"
          : event.key === "Tab"
            ? event.shiftKey
              ? "previous"
              : "next"
            : null;
    if (!how) return;
    event.preventDefault();
    // Escape stays with the cell: a dialog around the table must not close on it.
    event.stopPropagation();
    leave(how);
  }

  function onBlur(event: FocusEvent<HTMLInputElement>) {
    // Focus gone into the generator's panel is still part of this edit.
    if (isInGeneratorPanel(event.relatedTarget)) return;
    leave("blur");
  }

  // The generated password fills the input; the user still commits it as any edit (Enter, Tab, a click away).
  function afterGenerator() {
    const active = document.activeElement;
    if (!active || active === document.body || isInGeneratorPanel(active)) input.current?.focus();
    else leave("blur");
  }

  const field = (
    <input
      ref={input}
      type="text"
      aria-label={label}
      autoComplete="off"
      spellCheck={false}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onBlur={onBlur}
      aria-keyshortcuts={generator ? GENERATOR_SHORTCUT : undefined}
      onKeyDown={onKeyDown}
      className="h-8 w-full rounded-md border border-ring bg-background px-2 font-mono text-sm shadow-sm focus-visible:outline-none focus-visible:ring-1 focus-visible:ring-ring"
    />
  );
  if (!generator) return field;
  return (
    <div className="flex items-center gap-1">
      {field}
      <PasswordGenerator
        className="h-8 w-8"
        shortcut={GENERATOR_SHORTCUT}
        open={generating}
        onOpenChange={setGenerating}
        onGenerate={setText}
        onClosed={afterGenerator}
      />
    </div>
  );
}
