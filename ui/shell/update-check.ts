import { useCallback, useEffect, useRef, useState } from "react";
import { checkForUpdate, releaseUpdate, type UpdateHandle } from "./update-client";

export interface UpdateCheck {
  /** The offered update, or null when none is offered or it was dismissed. */
  pending: UpdateHandle | null;
  /** Releases the offer; it stays away until the page loads again. */
  dismiss: () => void;
}

/** Asks once per page load whether a newer version is offered. */
export function useUpdateCheck(): UpdateCheck {
  const [handle, setHandle] = useState<UpdateHandle | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const asked = useRef(false);

  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    checkForUpdate().then(
      (offer) => setHandle(offer),
      (failure: unknown) => console.debug("Update check skipped:", failure),
    );
  }, []);

  const dismiss = useCallback(() => {
    if (handle) releaseUpdate(handle).catch(() => {});
    setDismissed(true);
  }, [handle]);

  return { pending: dismissed ? null : handle, dismiss };
}
