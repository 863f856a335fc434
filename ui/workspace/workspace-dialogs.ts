import { useCallback, useMemo, useState } from "react";

export type WorkspaceDialog = "settings" | "export" | "import";

/** Which of the workspace's dialogs are open, and the one way to open or close them. */
export interface WorkspaceDialogs {
  open: Readonly<Record<WorkspaceDialog, boolean>>;
  setOpen: (dialog: WorkspaceDialog, open: boolean) => void;
}

const ALL_CLOSED: WorkspaceDialogs["open"] = { settings: false, export: false, import: false };

/**
 * The workspace's dialog flags. The workspace goes away with a lock, so the
 * root keeps this hook instead: a dialog open when the vault locked shows
 * again after the next unlock.
 */
export function useWorkspaceDialogs(): WorkspaceDialogs {
  const [open, setFlags] = useState(ALL_CLOSED);
  const setOpen = useCallback((dialog: WorkspaceDialog, value: boolean) => {
    setFlags((flags) => (flags[dialog] === value ? flags : { ...flags, [dialog]: value }));
  }, []);
  return useMemo(() => ({ open, setOpen }), [open, setOpen]);
}
