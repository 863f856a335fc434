// What every journey file shares: one program per profile, always closed;
// explicit skips for pieces a build does not have yet.
import { after } from "node:test";
import { Key } from "./page.mjs";
import { Program } from "./program.mjs";
import { Workspace } from "./workspace.mjs";

const open = new Set();
after(async () => {
  for (const program of open) await program.close();
});

/** Starts the program on `profile`; it is closed when the file's tests end, if the journey has not closed it. */
export async function launch(profile, options = {}) {
  const program = await Program.start(profile, options);
  open.add(program);
  const close = program.close.bind(program);
  program.close = async () => {
    open.delete(program);
    await close();
  };
  program.workspace = new Workspace(program.page);
  return program;
}

export const WORKSPACE_MISSING =
  "the workspace (ui/workspace: group sidebar actions, table editor, backup dialogs) is not in this build";

/**
 * Skips the calling test, naming the missing piece, when the running build
 * lacks the full workspace. Returns true when the test must stop there.
 */
export async function skipWithoutWorkspace(t, program) {
  if (await program.workspace.isComplete()) return false;
  t.skip(WORKSPACE_MISSING);
  return true;
}

// The lock screen's password field, and unlocking through it as a person does.
export const LOCK_FIELD = "main form input[type=password]";

export async function unlock(page, password) {
  await page.type(LOCK_FIELD, password);
  await page.press(LOCK_FIELD, Key.ENTER);
}
