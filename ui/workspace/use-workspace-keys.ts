import { useEffect, useRef, type RefObject } from "react";

/** The keys the workspace answers wherever focus is, as aria-keyshortcuts names them. */
export const SEARCH_SHORTCUT = "Control+F";
export const LOCK_SHORTCUT = "Control+L";

type WorkspaceKey = "search" | "lock";

/** Which workspace key an event is: Ctrl (or ⌘) with F or L and no other modifier. */
export function workspaceKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return null;
  const key = event.key.toLowerCase();
  return key === "f" ? "search" : key === "l" ? "lock" : null;
}

/**
 * Ctrl+F puts focus in the shown table's search, unless a dialog holds it; Ctrl+L locks at once,
 * as the header's button does: whatever has focus loses it first, so that a cell being edited
 * ends (and saves a change) before the lock, exactly as the click on the button would end it.
 */
export function useWorkspaceKeys(container: RefObject<HTMLElement | null>, onLock: () => void): void {
  const lock = useRef(onLock);
  useEffect(() => {
    lock.current = onLock;
  });
  useEffect(() => {
    function onKeyDown(event: KeyboardEvent) {
      const kind: WorkspaceKey | null = workspaceKey(event);
      if (!kind || event.defaultPrevented) return;
      if (kind === "lock") {
        event.preventDefault();
        const focused = document.activeElement;
        if (focused instanceof HTMLElement) focused.blur();
        lock.current();
        return;
      }
      // A dialog keeps the keyboard: the table behind it is not reachable until it closes.
      if (document.querySelector('[role="dialog"], [role="alertdialog"]')) return;
      const search = container.current?.querySelector<HTMLInputElement>('input[type="search"]');
      if (!search) return;
      event.preventDefault();
      search.focus();
      search.select();
    }
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [container]);
}
