import { useCallback, useRef, useState } from "react";
import type { KeptUpdate } from "./page-state";
import { checkForUpdate, releaseUpdate, type UpdateHandle } from "./update-client";

export interface UpdateCheck {
  /** The offered update, or null when none is offered or it was dismissed. */
  pending: UpdateHandle | null;
  /** Releases the offer; it stays away until the program starts again. */
  dismiss: () => void;
  /**
   * Asks once whether a newer version is offered, or takes the answer the
   * page before this one had (a lock reloads the page; it does not ask again).
   */
  start: (kept: KeptUpdate | null) => void;
  /** What a page loaded after this one takes over. */
  kept: KeptUpdate;
  /** The page before this one was installing the offer when a lock ended it: this page follows that install. */
  resumeInstall: boolean;
  /** Tells whether the offer's download and install are under way. */
  setInstalling: (installing: boolean) => void;
}

const NOT_CHECKED: KeptUpdate = { checked: false, handle: null, dismissed: false, installing: false };

export function useUpdateCheck(): UpdateCheck {
  const [kept, setKept] = useState<KeptUpdate>(NOT_CHECKED);
  const [resumeInstall, setResumeInstall] = useState(false);
  const asked = useRef(false);

  const start = useCallback((before: KeptUpdate | null) => {
    if (asked.current) return;
    asked.current = true;
    if (before?.checked) {
      setKept(before);
      setResumeInstall(before.installing && before.handle !== null && !before.dismissed);
      return;
    }
    checkForUpdate().then(
      (offer) => setKept({ checked: true, handle: offer, dismissed: false, installing: false }),
      (failure: unknown) => {
        console.debug("Update check skipped:", failure);
        // An answer all the same: the pages after a lock do not ask again.
        setKept({ checked: true, handle: null, dismissed: false, installing: false });
      },
    );
  }, []);

  const setInstalling = useCallback((installing: boolean) => {
    setKept((current) => (current.installing === installing ? current : { ...current, installing }));
  }, []);

  const dismiss = useCallback(() => {
    if (kept.handle && !kept.dismissed) releaseUpdate(kept.handle).catch(() => {});
    setKept((current) => ({ ...current, dismissed: true }));
  }, [kept]);

  return { pending: kept.dismissed ? null : kept.handle, dismiss, start, kept, resumeInstall, setInstalling };
}
