// Runs one suite of desktop tests inside an X session that the caller
// provides (see scripts/test-gui.sh and scripts/test-e2e.sh): starts the
// desktop pieces a person's session would have, then Node's test runner over
// the suite's folder, one file at a time (they share one display, one
// clipboard and one session bus), and ends everything it started.
//
//   node e2e/run.mjs SUITE [FILTER]
//
// SUITE is "desktop" (desktop/: the shell itself, its window, tray, page
// policy, updates and packaging; the tests start their own tray watcher, since
// one of them needs a session without a tray) or "journeys" (journeys/: what a
// person does, with one tray watcher for the whole run). FILTER keeps the
// files whose name contains it; when no file name contains it, it picks the
// tests by name instead. Screenshots land in build/gui-artifacts/ and
// build/e2e-artifacts/ (under $TESSERA_BUILD_DIR when set).
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { TrayWatcher, startWindowManager } from "./lib/desktop.mjs";
import { BUILD_DIR, COMMAND_RUNNER, E2E_ROOT, RELEASE_PROGRAM, TEST_PROGRAM } from "./lib/paths.mjs";
import { stop } from "./lib/processes.mjs";

const SUITES = {
  desktop: { folder: "desktop", programs: [RELEASE_PROGRAM, TEST_PROGRAM], artifacts: "gui-artifacts", tray: false },
  journeys: { folder: "journeys", programs: [TEST_PROGRAM, COMMAND_RUNNER], artifacts: "e2e-artifacts", tray: true },
};

function fail(message) {
  console.error(`e2e: ${message}`);
  process.exit(1);
}

const [suiteName, filter = ""] = process.argv.slice(2);
const suite = SUITES[suiteName];
if (!suite) fail(`name a suite: ${Object.keys(SUITES).join(" or ")}`);
for (const program of suite.programs) {
  if (!fs.existsSync(program)) fail(`${program} is missing; run scripts/build.sh first`);
}
if (!process.env.DISPLAY) fail("no DISPLAY: run through scripts/test-gui.sh or scripts/test-e2e.sh, which start one");
if (!process.env.DBUS_SESSION_BUS_ADDRESS)
  fail("no session bus: run through scripts/test-gui.sh or scripts/test-e2e.sh");

const folder = path.join(E2E_ROOT, suite.folder);
const files = fs.readdirSync(folder).filter((name) => name.endsWith(".test.mjs"));
const chosen = files.filter((name) => name.includes(filter));
const byTestName = chosen.length === 0;
const testFiles = (byTestName ? files : chosen).sort().map((name) => path.join(folder, name));
const runnerOptions = byTestName ? [`--test-name-pattern=${filter}`] : [];

// A full run starts the pictures afresh; a filtered one adds to them.
const artifacts = path.resolve(process.env.TESSERA_E2E_ARTIFACTS ?? path.join(BUILD_DIR, suite.artifacts));
if (!filter) fs.rmSync(artifacts, { recursive: true, force: true });
fs.mkdirSync(artifacts, { recursive: true });
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), `tessera-${suite.folder}-`));
const trayRecord = path.join(scratch, "tray-items.txt");

const started = [];
let status;
try {
  started.push(await startWindowManager(path.join(scratch, "openbox.log")));
  if (suite.tray) started.push(await TrayWatcher.start(trayRecord, path.join(scratch, "tray-watcher.log")));
  const runner = spawn(
    process.execPath,
    ["--test", "--test-concurrency=1", "--test-reporter=spec", ...runnerOptions, ...testFiles],
    {
      stdio: ["ignore", "inherit", "inherit"],
      env: {
        ...process.env,
        TESSERA_E2E_SCRATCH: scratch,
        TESSERA_E2E_TRAY_RECORD: suite.tray ? trayRecord : "",
        TESSERA_E2E_ARTIFACTS: artifacts,
      },
    },
  );
  status = await new Promise((resolve) => runner.on("exit", (code, signal) => resolve(code ?? (signal ? 1 : 0))));
} catch (error) {
  console.error(`e2e: ${error.message}`);
  status = 1;
} finally {
  for (const piece of started.reverse()) await (piece instanceof TrayWatcher ? piece.stop() : stop(piece));
}
if (status === 0) fs.rmSync(scratch, { recursive: true, force: true });
else console.error(`e2e: logs and profiles kept in ${scratch}`);
console.error(`e2e: screenshots in ${artifacts}`);
process.exit(status);
