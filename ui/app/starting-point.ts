// The page's first question to the backend: where it starts. A page that a
// lock replaced takes back what the page before it kept; any other page asks
// whether a master password is set. Nothing else of the page is needed to
// ask, so the question goes out before the rest of its code is even run.
import { isMasterPasswordSet } from "../shell/commands";
import { takePageState, type KeptPageState } from "../shell/page-state";

export interface StartingPoint {
  /** What the page before this one kept, or null on the program's first page. */
  kept: Promise<KeptPageState | null>;
  /** The answer of is_master_password_set; null when a kept state already says a password is set. */
  passwordSet: Promise<boolean | null>;
}

export function askWhereToStart(): StartingPoint {
  const kept = takePageState();
  const passwordSet = kept.then((state) => (state?.passwordSet ? null : isMasterPasswordSet()));
  // Read, and a failure reported, by the root once it is drawn.
  passwordSet.catch(() => undefined);
  return { kept, passwordSet };
}
