// Reads what is on disk the way only the master password can: a copy of the
// profile's data folder goes to build/tessera-cmd (the headless command runner
// over the same backend), so the running program's files are never touched.
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { COMMAND_RUNNER } from "./paths.mjs";
import { APP_IDENTIFIER } from "./profile.mjs";

const run = promisify(execFile);

/** Runs commands against a copy of `profile`'s data folder; answers one parsed reply per command. */
export async function runCommands(profile, commands) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), "tessera-e2e-vault-"));
  try {
    fs.cpSync(profile.vaultFolder, path.join(copy, APP_IDENTIFIER), { recursive: true });
    const input = commands.map((command) => JSON.stringify(command)).join("\n") + "\n";
    const child = run(COMMAND_RUNNER, [], { env: { ...process.env, XDG_DATA_HOME: copy }, timeout: 60_000 });
    child.child.stdin.end(input);
    const { stdout } = await child;
    const replies = stdout
      .split("\n")
      .filter((line) => line.trim() !== "")
      .map((line) => JSON.parse(line));
    if (replies.length !== commands.length) {
      throw new Error(`tessera-cmd answered ${replies.length} lines to ${commands.length} commands: ${stdout}`);
    }
    return replies;
  } finally {
    fs.rmSync(copy, { recursive: true, force: true });
  }
}

/** The groups stored in the profile, decrypted with `password`; throws when the password does not open it. */
export async function storedGroups(profile, password) {
  const [verified, groups] = await runCommands(profile, [
    { cmd: "verify_master_password", args: { password } },
    { cmd: "get_groups" },
  ]);
  if (verified.ok !== true)
    throw new Error(`the stored vault does not open with that password: ${JSON.stringify(verified)}`);
  if (!("ok" in groups)) throw new Error(`get_groups failed: ${groups.err}`);
  return groups.ok;
}

/** Whether `password` is the stored master password (verify_master_password's answer). */
export async function passwordOpens(profile, password) {
  const [verified] = await runCommands(profile, [{ cmd: "verify_master_password", args: { password } }]);
  if (!("ok" in verified)) throw new Error(`verify_master_password failed: ${verified.err}`);
  return verified.ok;
}

/** settings.json as the program wrote it (plain JSON). */
export function storedSettings(profile) {
  return JSON.parse(fs.readFileSync(path.join(profile.vaultFolder, "settings.json"), "utf8"));
}

/** Runs commands on the profile's own data folder, to give a journey a vault to start from. */
export async function seedProfile(profile, commands) {
  const input = commands.map((command) => JSON.stringify(command)).join("\n") + "\n";
  const child = run(COMMAND_RUNNER, [], { env: { ...process.env, XDG_DATA_HOME: profile.data }, timeout: 60_000 });
  child.child.stdin.end(input);
  const { stdout } = await child;
  const replies = stdout
    .split("\n")
    .filter((line) => line.trim() !== "")
    .map((line) => JSON.parse(line));
  const failed = replies.find((reply) => "err" in reply);
  if (failed || replies.length !== commands.length) throw new Error(`seeding the profile failed: ${stdout}`);
  return replies.map((reply) => reply.ok);
}
