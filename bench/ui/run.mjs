// The page's figures, each beside its goal: start-up against MiniBrowser, the
// page with a large vault under a CPU slowdown, and the bundle. Run through
// scripts/bench-ui.sh, which gives it a virtual display and a session bus of
// its own; never run by the tests.
//
//   node bench/ui/run.mjs --poller PATH [--only startup,page,bundle] [--rounds N]
//                         [--rows N] [--slowdown F]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";
import { startWindowManager } from "../../e2e/lib/desktop.mjs";
import { stop } from "../../e2e/lib/processes.mjs";
import { measureBundle } from "./bundle.mjs";
import { measurePage } from "./page.mjs";
import { measureStartup } from "./startup.mjs";

const { values } = parseArgs({
  options: {
    poller: { type: "string" },
    only: { type: "string", default: "startup,page,bundle" },
    rounds: { type: "string", default: "7" },
    rows: { type: "string", default: "5000" },
    slowdown: { type: "string", default: "4" },
  },
});
const parts = new Set(values.only.split(","));
if (!process.env.DISPLAY || !process.env.DBUS_SESSION_BUS_ADDRESS) {
  console.error("bench-ui: run through scripts/bench-ui.sh (a virtual display and a session bus)");
  process.exit(1);
}

// The e2e library keeps its profiles and logs under this folder.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "tessera-bench-ui-"));
process.env.TESSERA_E2E_SCRATCH = scratch;
process.env.TESSERA_E2E_ARTIFACTS = path.join(scratch, "pictures");

const manager = await startWindowManager(path.join(scratch, "openbox.log"));
let status = 0;
try {
  let firstScreen = null;
  if (parts.has("startup")) {
    const { lines } = await measureStartup({ poller: values.poller, rounds: Number(values.rounds) });
    console.log(lines.join("\n"));
    console.log();
  }
  if (parts.has("page")) {
    const result = await measurePage({ rows: Number(values.rows), factor: Number(values.slowdown) });
    firstScreen = result.firstScreen;
    console.log(result.lines.join("\n"));
    console.log();
  }
  if (parts.has("bundle")) console.log(measureBundle(firstScreen).lines.join("\n"));
} catch (error) {
  console.error(`bench-ui: ${error.stack ?? error}`);
  console.error(`bench-ui: logs and profiles kept in ${scratch}`);
  status = 1;
} finally {
  await stop(manager);
}
if (status === 0) fs.rmSync(scratch, { recursive: true, force: true });
process.exit(status);
