// Runs the journeys inside an X session that the caller provides (see
// scripts/test-e2e.sh): starts the desktop pieces a person's session would
// have, a window manager and a notification-area watcher, then Node's test
// runner over journeys/, one journey file at a time (they share one display,
// one clipboard and one tray), and ends everything it started.
//
//   node e2e/run.mjs [NAME_FILTER]
//
// Screenshots land in build/e2e-artifacts/ (or $TESSERA_BUILD_DIR/e2e-artifacts/).
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { ARTIFACTS, COMMAND_RUNNER, E2E_ROOT, REPO_ROOT, TEST_PROGRAM } from "./lib/paths.mjs";
import { start, stop } from "./lib/processes.mjs";
import { waitFor } from "./lib/wait.mjs";

const filter = process.argv[2] ?? "";

function fail(message) {
  console.error(`e2e: ${message}`);
  process.exit(1);
}

for (const program of [TEST_PROGRAM, COMMAND_RUNNER]) {
  if (!fs.existsSync(program)) fail(`${program} is missing; run scripts/build.sh first`);
}
if (!process.env.DISPLAY) fail("no DISPLAY: run through scripts/test-e2e.sh, which starts a virtual one");
if (!process.env.DBUS_SESSION_BUS_ADDRESS) fail("no session bus: run through scripts/test-e2e.sh (dbus-run-session)");

const journeysFolder = path.join(E2E_ROOT, "journeys");
const journeys = fs
  .readdirSync(journeysFolder)
  .filter((name) => name.endsWith(".test.mjs") && name.includes(filter))
  .sort()
  .map((name) => path.join(journeysFolder, name));
if (journeys.length === 0) fail(`no journey matches "${filter}"`);

// A full run starts the pictures afresh; a filtered one adds to them.
if (!filter) fs.rmSync(ARTIFACTS, { recursive: true, force: true });
fs.mkdirSync(ARTIFACTS, { recursive: true });
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "tessera-e2e-"));
const trayRecord = path.join(scratch, "tray-items.txt");

const windowManager = start("openbox", ["--sm-disable"], {
  env: process.env,
  logPath: path.join(scratch, "openbox.log"),
});
const trayWatcher = start("/usr/bin/python3", [path.join(REPO_ROOT, "tests", "app", "sni_watcher.py"), trayRecord], {
  env: process.env,
  logPath: path.join(scratch, "tray-watcher.log"),
});

let status;
try {
  await waitFor(
    () => execFileSync("xprop", ["-root"], { encoding: "utf8" }).includes("_NET_SUPPORTING_WM_CHECK(WINDOW)"),
    "the window manager",
  );
  await waitFor(() => fs.existsSync(`${trayRecord}.ready`), "the tray watcher");
  const runner = spawn(process.execPath, ["--test", "--test-concurrency=1", "--test-reporter=spec", ...journeys], {
    stdio: ["ignore", "inherit", "inherit"],
    env: {
      ...process.env,
      TESSERA_E2E_SCRATCH: scratch,
      TESSERA_E2E_TRAY_RECORD: trayRecord,
      TESSERA_E2E_ARTIFACTS: ARTIFACTS,
    },
  });
  status = await new Promise((resolve) => runner.on("exit", (code, signal) => resolve(code ?? (signal ? 1 : 0))));
} finally {
  await stop(trayWatcher);
  await stop(windowManager);
}
if (status === 0) fs.rmSync(scratch, { recursive: true, force: true });
else console.error(`e2e: logs and profiles kept in ${scratch}`);
console.error(`e2e: screenshots in ${ARTIFACTS}`);
process.exit(status);
