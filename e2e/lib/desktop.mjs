// The parts of the desktop around the page: native windows (the save dialog),
// the clipboard, and the notification area's menu, reached the way the
// desktop reaches them (X11 through xdotool and xclip, D-Bus through gdbus).
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { ARTIFACTS, TRAY_RECORD } from "./paths.mjs";
import { waitFor } from "./wait.mjs";

const execFileP = promisify(execFile);

async function run(command, args, timeout = 30_000) {
  const { stdout } = await execFileP(command, args, { timeout, encoding: "utf8" });
  return stdout;
}

/** Visible X11 windows whose title is exactly `title`. */
export async function visibleWindows(title) {
  try {
    return (await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`])).split(/\s+/).filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

export async function windowScreenshot(window, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, `${name}.png`);
  await run("import", ["-window", window, file]);
  return file;
}

/**
 * The program's save dialog (GTK's file chooser, titled in Japanese): waits
 * for it, keeps a picture of it, and accepts the folder and name it offers.
 * The profile points the documents folder, where the dialog opens, at the
 * test's downloads folder.
 */
export async function acceptSaveDialog(pictureName) {
  const [dialog] = await waitFor(
    async () => {
      const found = await visibleWindows("ファイルを保存");
      return found.length ? found : null;
    },
    "the save dialog",
    { timeout: 30_000 },
  );
  if (pictureName) {
    // The chooser fills its file list after mapping; give it a moment to draw before the picture.
    await waitFor(
      async () => (await run("xwininfo", ["-id", dialog])).includes("IsViewable"),
      "the dialog to be drawn",
    );
    await windowScreenshot(dialog, pictureName);
  }
  await run("xdotool", ["windowactivate", "--sync", dialog]);
  await run("xdotool", ["key", "--clearmodifiers", "Return"]);
  await waitFor(async () => (await visibleWindows("ファイルを保存")).length === 0, "the save dialog to close");
}

/** The text on the X clipboard (the CLIPBOARD selection). */
export async function clipboardText() {
  return run("xclip", ["-o", "-selection", "clipboard"], 10_000);
}

/** Puts a text on the X clipboard, so that a later read proves a copy replaced it. */
export async function setClipboard(text) {
  await new Promise((resolve, reject) => {
    // xclip forks a server for the selection, which ends after one paste (the
    // suite's next read) or with the display; its output is not ours to wait for.
    const child = spawn("xclip", ["-i", "-selection", "clipboard", "-loops", "1"], {
      stdio: ["pipe", "ignore", "ignore"],
    });
    child.on("error", reject);
    child.on("exit", resolve);
    child.stdin.end(text);
  });
}

// --- the notification area ---------------------------------------------------

function trayItems() {
  try {
    return fs.readFileSync(TRAY_RECORD, "utf8").split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

export function trayItemCount() {
  return trayItems().length;
}

/** The bus name of the first tray item registered after `countBefore` items. */
export async function waitForTrayItem(countBefore) {
  return waitFor(() => trayItems()[countBefore] ?? null, "the program's tray item");
}

async function gdbus(destination, objectPath, method, ...args) {
  return run("gdbus", ["call", "--session", "-d", destination, "-o", objectPath, "-m", method, ...args]);
}

/** The tray menu's items as [id, label]. */
export async function trayMenu(busName) {
  const layout = await gdbus(busName, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []");
  return layout
    .split("<(")
    .slice(1)
    .map((chunk) => [Number.parseInt(chunk.split(",", 1)[0], 10), chunk.split("'label': <'")[1]?.split("'>")[0]]);
}

export async function clickTrayMenu(busName, label) {
  const entry = (await trayMenu(busName)).find(([, text]) => text === label);
  if (!entry) throw new Error(`the tray menu has no "${label}": ${JSON.stringify(await trayMenu(busName))}`);
  await gdbus(busName, "/MenuBar", "com.canonical.dbusmenu.Event", "--", String(entry[0]), "clicked", "<int32 0>", "0");
}
