// The parts of the desktop around the page: the window manager, native
// windows (the program's own, the save dialog), pictures of them, the
// clipboard, and the notification area with its menu, reached the way the
// desktop reaches them (X11 through xdotool, xprop and xclip, D-Bus through
// gdbus and a test tray watcher).
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { ARTIFACTS, TRAY_RECORD, TRAY_WATCHER } from "./paths.mjs";
import { run, runCaptured, start, stop } from "./processes.mjs";
import { WaitTimeout, waitFor } from "./wait.mjs";

// --- the window manager ------------------------------------------------------

const windowManagerRunning = async () => (await run("xprop", ["-root"])).includes("_NET_SUPPORTING_WM_CHECK(WINDOW)");

/**
 * Starts openbox on the display and waits until it manages it. On a loaded
 * machine openbox has been seen to miss its start-up; one more try is cheaper
 * than a failed suite.
 */
export async function startWindowManager(logPath) {
  for (let attempt = 0; attempt < 3; attempt += 1) {
    const manager = start("openbox", ["--sm-disable"], { env: process.env, logPath: `${logPath}.${attempt}` });
    try {
      await waitFor(windowManagerRunning, "the window manager", { timeout: 60_000 });
      return manager;
    } catch {
      await stop(manager);
    }
  }
  throw new Error(`the window manager did not start (see ${logPath}.*)`);
}

// --- windows ---------------------------------------------------------------

async function searchWindows(title, onlyVisible) {
  try {
    const options = onlyVisible ? ["--onlyvisible"] : [];
    return (await run("xdotool", ["search", ...options, "--name", `^${title}$`])).split(/\s+/).filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

/** Visible X11 windows whose title is exactly `title`. */
export async function visibleWindows(title) {
  return searchWindows(title, true);
}

/** X11 windows whose title is exactly `title`, mapped or not. */
export async function allWindows(title) {
  return searchWindows(title, false);
}

/** A window's property as xprop prints it ("WM_STATE", "_NET_WM_NAME", "WM_NORMAL_HINTS"...). */
export async function windowProperty(window, name) {
  return run("xprop", ["-id", window, name]);
}

/** A window's [width, height] as the X server has it. */
export async function windowSize(window) {
  const values = {};
  for (const line of (await run("xwininfo", ["-id", window])).split("\n")) {
    const [key, ...rest] = line.trim().split(":");
    values[key] = rest.join(":").trim();
  }
  return [Number(values.Width), Number(values.Height)];
}

/**
 * Activates a window, closes it as a person does, with Alt+F4 (the window
 * manager asks it to close), and waits until `closed` holds. A window that has
 * only just appeared can be active before the window manager takes it as the
 * focused one, and then the key closes nothing (seen once in a CI run, right
 * after the first start of a session): the key is pressed again, a few times
 * at most, so a program that ignores the request still fails.
 */
export async function closeWithAltF4(window, closed, what) {
  const presses = 4;
  for (let press = 1; ; press += 1) {
    await run("xdotool", ["windowactivate", "--sync", window]);
    await run("xdotool", ["key", "--clearmodifiers", "alt+F4"]);
    try {
      return await waitFor(closed, what, { timeout: 5_000 });
    } catch (error) {
      if (!(error instanceof WaitTimeout) || press === presses) throw error;
    }
  }
}

/** Keeps a picture of a window (or of the whole screen: "root") as ARTIFACTS/NAME.png. */
export async function windowScreenshot(window, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, `${name}.png`);
  await run("import", ["-window", window, file]);
  return file;
}

/**
 * The standard deviation of a picture's grey levels: about 0 for a blank page
 * or a lone loading line, well above 0.05 for a drawn screen.
 */
export async function pictureSpread(file) {
  return Number.parseFloat(
    await run("convert", [file, "-colorspace", "gray", "-format", "%[fx:standard_deviation]", "info:"]),
  );
}

/** A drawn screen, as opposed to a blank page or a lone loading line. */
export const DRAWN_SPREAD = 0.05;

/** Waits until a window shows a drawn page; its last picture stays as ARTIFACTS/NAME.png. */
export async function waitForDrawnWindow(window, name) {
  await waitFor(
    async () => (await pictureSpread(await windowScreenshot(window, name))) > DRAWN_SPREAD,
    "the page to be drawn",
    { timeout: 60_000, interval: 500 },
  );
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
  return run("xclip", ["-o", "-selection", "clipboard"], { timeout: 10_000 });
}

/**
 * What the X clipboard offers in the form `target` ("TARGETS" lists the
 * forms), or null when nobody holds the clipboard or that form is not offered.
 */
export async function clipboardOffer(target = "UTF8_STRING") {
  const result = await runCaptured("xclip", ["-o", "-selection", "clipboard", "-t", target], { timeout: 5_000 });
  return result.status === 0 ? result.stdout : null;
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

function recordedItems(record) {
  try {
    return fs.readFileSync(record, "utf8").split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

/**
 * A notification area for the session bus: a test StatusNotifierWatcher that
 * claims a tray host is present and lists, in `record`, the bus name of each
 * item that registers with it.
 */
export class TrayWatcher {
  static async start(record, logPath) {
    const watcher = new TrayWatcher(
      record,
      start("/usr/bin/python3", [TRAY_WATCHER, record], { env: process.env, logPath }),
    );
    try {
      await waitFor(() => fs.existsSync(`${record}.ready`), "the tray watcher");
    } catch (error) {
      await watcher.stop();
      throw error;
    }
    return watcher;
  }

  constructor(record, process) {
    this.record = record;
    this.process = process;
  }

  /** The bus names registered so far, in order. */
  items() {
    return recordedItems(this.record);
  }

  async stop() {
    await stop(this.process);
  }
}

// The watcher that the journeys' run shares (started by run.mjs).

export function trayItemCount() {
  return recordedItems(TRAY_RECORD).length;
}

/** The bus name of the first tray item registered after `countBefore` items. */
export async function waitForTrayItem(countBefore) {
  return waitFor(() => recordedItems(TRAY_RECORD)[countBefore] ?? null, "the program's tray item");
}

/** One D-Bus method call on the session bus, answered as gdbus prints it. */
export async function gdbus(destination, objectPath, method, ...args) {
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

/** A left click on the tray icon, as the notification area reports it. */
export async function activateTrayItem(busName) {
  await gdbus(busName, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "0", "0");
}
