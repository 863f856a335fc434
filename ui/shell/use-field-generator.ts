import { useState, type KeyboardEvent } from "react";
import { SHOW_PASSWORD_SHORTCUT } from "./controls/PasswordField";

/** The key, in a new-password field, that opens the generator beside it. */
export const FIELD_GENERATOR_SHORTCUT = "Alt+G";

/**
 * The generator beside a form's new-password field stays out of the Tab order (Tab goes from
 * one field to the next, as the form always had it); Alt+G in the field opens it, and focus
 * comes back to the field when it closes.
 */
export function useFieldGenerator(field: { current: HTMLInputElement | null }) {
  const [open, setOpen] = useState(false);
  return {
    fieldProps: {
      "aria-keyshortcuts": `${SHOW_PASSWORD_SHORTCUT} ${FIELD_GENERATOR_SHORTCUT}`,
      onKeyDown: (event: KeyboardEvent<HTMLInputElement>) => {
        if (event.altKey && !event.ctrlKey && !event.metaKey && event.code === "KeyG") {
          event.preventDefault();
          setOpen(true);
        }
      },
    },
    generatorProps: {
      open,
      onOpenChange: setOpen,
      shortcut: FIELD_GENERATOR_SHORTCUT,
      tabIndex: -1,
      onClosed: () => field.current?.focus(),
    },
  };
}
