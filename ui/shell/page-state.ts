// What the page hands the shell to keep while it lives. Every lock ends the
// page's process (whatever it held of the password and the cells goes with
// it) and the shell loads the page again in a fresh one, which takes this
// back and starts where the old page stood, on the lock screen: the same
// group selected, the same dialogs to reopen, the update offer as it was,
// the same language. It never holds a secret.
import { invoke } from "./bridge";
import type { UpdateHandle } from "./update-client";

export interface KeptUpdate {
  /** The update check answered (with an offer or with none). */
  checked: boolean;
  handle: UpdateHandle | null;
  dismissed: boolean;
  /** Its download and install were under way: the next page follows them instead of offering again. */
  installing: boolean;
}

export interface KeptPageState {
  passwordSet: boolean;
  selectedGroupId: string;
  dialogs: { settings: boolean; export: boolean; import: boolean };
  update: KeptUpdate;
  language: string;
}

export const keepPageState = (state: KeptPageState) => invoke<null>("page_state_keep", { state });

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

function isHandle(value: unknown): value is UpdateHandle {
  return (
    isRecord(value) &&
    typeof value.rid === "number" &&
    typeof value.version === "string" &&
    typeof value.currentVersion === "string" &&
    typeof value.notes === "string"
  );
}

/** The state the page before this one kept, or null on the program's first page (or a shape it cannot trust). */
export function readKeptPageState(value: unknown): KeptPageState | null {
  if (!isRecord(value) || typeof value.passwordSet !== "boolean" || typeof value.selectedGroupId !== "string") {
    return null;
  }
  const { dialogs, update, language } = value;
  if (!isRecord(dialogs) || !isRecord(update) || typeof language !== "string") return null;
  const flag = (key: string) => dialogs[key] === true;
  const handle = isHandle(update.handle) ? update.handle : null;
  return {
    passwordSet: value.passwordSet,
    selectedGroupId: value.selectedGroupId,
    dialogs: { settings: flag("settings"), export: flag("export"), import: flag("import") },
    update: {
      checked: update.checked === true,
      handle,
      dismissed: update.dismissed === true,
      installing: update.installing === true,
    },
    language,
  };
}

export async function takePageState(): Promise<KeptPageState | null> {
  try {
    return readKeptPageState(await invoke<unknown>("page_state_take"));
  } catch {
    // A shell that keeps nothing: the page starts as on the program's first start.
    return null;
  }
}
