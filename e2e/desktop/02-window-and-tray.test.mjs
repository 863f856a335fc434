// The release program's window, tray icon and activation under openbox: what
// closing does with and without a notification area, the tray item's image,
// tooltip and menu, and a second launch handing over to the first.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import {
  TrayWatcher,
  activateTrayItem,
  allWindows,
  clickTrayMenu,
  closeWithAltF4,
  gdbus,
  trayMenu,
  visibleWindows,
  waitForDrawnWindow,
  windowProperty,
  windowSize,
} from "../lib/desktop.mjs";
import { RELEASE_PROGRAM } from "../lib/paths.mjs";
import {
  descendants,
  freePort,
  isRunning,
  portIsOpen,
  readLog,
  run,
  runCaptured,
  start,
  stop,
} from "../lib/processes.mjs";
import { Profile } from "../lib/profile.mjs";
import { PROGRAM_VERSION } from "../lib/program.mjs";
import { waitFor, within } from "../lib/wait.mjs";

const TITLE = `Tessera v${PROGRAM_VERSION}`;
const NO_TRAY_WARNING = "通知領域（トレイ）が見つかりません";
const SHOW = "Tesseraを開く";
const QUIT = "Tesseraを終了";

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Starts build/tessera on the profile and waits for its window. */
async function startRelease(t, profile, name, extra = {}) {
  const log = profile.log(name);
  const program = start(RELEASE_PROGRAM, [], { env: profile.environment(extra), logPath: log });
  t.after(() => stop(program));
  const [window] = await waitFor(async () => {
    const found = await visibleWindows(TITLE);
    return found.length ? found : null;
  }, "the Tessera window");
  return { program, window, log };
}

/** A second launch of the release program on the same profile, which must hand over and end. */
async function launchAgain(profile) {
  return runCaptured(RELEASE_PROGRAM, [], { env: profile.environment() });
}

const windowState = (window) => windowProperty(window, "WM_STATE");
const shown = async () => (await visibleWindows(TITLE)).length > 0;

/** The running tessera processes started on this profile (its home is in their environment). */
async function tesseraProcessesOf(profile) {
  const { stdout } = await runCaptured("pgrep", ["-x", "tessera"]);
  return stdout.split(/\s+/).filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${profile.home}`);
    } catch {
      return false; // gone meanwhile, or not a process
    }
  });
}

test("without a tray, closing minimises and a second launch restores", async (t) => {
  const profile = new Profile("no-tray");
  const { program, window, log } = await startRelease(t, profile, "no-tray");
  await closeWithAltF4(
    window,
    async () => (await windowState(window)).includes("Iconic"),
    "the window to be minimised",
  );
  assert.ok(isRunning(program), "closing the window ended the program");
  const second = await launchAgain(profile);
  assert.equal(second.status, 0, `the second launch ended with ${second.status}`);
  await waitFor(async () => (await windowState(window)).includes("Normal"), "the window to be restored");
  await stop(program);
  const warnings = readLog(log).split(NO_TRAY_WARNING).length - 1;
  assert.equal(warnings, 1, `the missing tray was reported ${warnings} times, not once`);
});

test("window, tray, close, activation and quit", async (t) => {
  const profile = new Profile("tray");
  const watcher = await TrayWatcher.start(path.join(profile.root, "tray-items.txt"), profile.log("watcher"));
  t.after(() => watcher.stop());
  const inspectorPorts = [await freePort(), await freePort()];
  const { program, window, log } = await startRelease(t, profile, "tray", {
    WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPorts[0]}`,
    WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPorts[1]}`,
  });

  // Title, opening size and minimum size.
  assert.ok((await windowProperty(window, "_NET_WM_NAME")).includes(`"${TITLE}"`), "the window title");
  assert.ok(
    (await windowProperty(window, "WM_NORMAL_HINTS")).includes("program specified minimum size: 1280 by 720"),
    "the minimum size hint",
  );
  assert.deepEqual(await windowSize(window), [1280, 720], "the opening size");
  await run("xdotool", ["windowsize", window, "640", "400"]);
  await pause(500);
  const [width, height] = await windowSize(window);
  assert.ok(width >= 1280 && height >= 720, `the window shrank to ${width}x${height}`);
  // The page is drawn, by a web process inside the bubblewrap sandbox.
  await waitForDrawnWindow(window, "release-window");
  const sandboxes = descendants(program.pid).filter(({ name }) => name === "bwrap");
  const sandboxed = sandboxes.flatMap((sandbox) => descendants(sandbox.pid).map(({ name }) => name));
  // Command names are cut to 15 characters.
  assert.ok(
    sandboxed.some((name) => name.startsWith("WebKitWebProc")),
    `no web process inside bwrap: ${sandboxed}`,
  );

  // The inspector variables were dropped: no port opened.
  for (const port of inspectorPorts) assert.equal(await portIsOpen(port), false, `an inspector port ${port} is open`);

  // The tray item: registered, its tooltip, image and menu.
  const busName = `org.kde.StatusNotifierItem-${program.pid}-1`;
  await waitFor(() => watcher.items().includes(busName), "the tray registration");
  const properties = await gdbus(
    busName,
    "/StatusNotifierItem",
    "org.freedesktop.DBus.Properties.GetAll",
    "org.kde.StatusNotifierItem",
  );
  assert.ok(
    properties.includes("'ToolTip': <('', @a(iiay) [], 'Tessera', '')>"),
    `the tooltip: ${properties.slice(0, 400)}`,
  );
  assert.ok(
    properties.includes("'ItemIsMenu': <false>") && properties.includes("'Menu': <objectpath '/MenuBar'>"),
    "the menu properties",
  );
  const pixmap = await gdbus(
    busName,
    "/StatusNotifierItem",
    "org.freedesktop.DBus.Properties.Get",
    "org.kde.StatusNotifierItem",
    "IconPixmap",
  );
  assert.ok(pixmap.startsWith("(<[(32, 32, [byte "), `the icon image: ${pixmap.slice(0, 60)}`);
  assert.equal(pixmap.split("0x").length - 1, 32 * 32 * 4, "the icon image has 32x32 ARGB pixels");
  assert.deepEqual(
    (await trayMenu(busName)).map(([, label]) => label),
    [SHOW, QUIT],
    "the menu items",
  );

  // Close hides while a tray exists; the process stays.
  await closeWithAltF4(window, async () => !(await shown()), "the window to hide");
  assert.ok(isRunning(program), "closing the window ended the program");

  // A left click (Activate) toggles.
  await activateTrayItem(busName);
  await waitFor(shown, "the window to come back on a tray click");
  await activateTrayItem(busName);
  await waitFor(async () => !(await shown()), "the window to hide on a second tray click");

  // A second launch hands over and brings the hidden window back.
  const second = await launchAgain(profile);
  assert.equal(second.status, 0, `the second launch ended with ${second.status}: ${second.stderr}`);
  await waitFor(shown, "the second launch to show the window");
  assert.deepEqual(await tesseraProcessesOf(profile), [String(program.pid)], "the tessera processes");
  assert.equal((await allWindows(TITLE)).length, 1, "a second window appeared");

  // The menu's show item, then quit.
  await activateTrayItem(busName);
  await waitFor(async () => !(await shown()), "the window to hide");
  await clickTrayMenu(busName, SHOW);
  await waitFor(shown, "the show item to bring the window back");
  await clickTrayMenu(busName, QUIT);
  const status = await within(30_000, "the program to quit", program.exited);
  assert.equal(status, 0, `quit ended with status ${status}`);
  assert.ok(!readLog(log).includes(NO_TRAY_WARNING), "a tray was present but reported missing");
});
