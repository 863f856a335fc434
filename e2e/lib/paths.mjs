// Where the suite finds the programs and leaves its pictures.
import path from "node:path";
import { fileURLToPath } from "node:url";

export const E2E_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const REPO_ROOT = path.resolve(E2E_ROOT, "..");
export const BUILD_DIR = path.resolve(REPO_ROOT, process.env.TESSERA_BUILD_DIR ?? "build");
/** The program as released: no command line, no test pages. */
export const RELEASE_PROGRAM = path.join(BUILD_DIR, "tessera");
/** The same program with its test switches (--automation, --test-ca, --update-*) and test pages. */
export const TEST_PROGRAM = path.join(BUILD_DIR, "tessera-test");
export const COMMAND_RUNNER = path.join(BUILD_DIR, "tessera-cmd");
export const PROGRAM_WRAPPER = path.join(E2E_ROOT, "bin", "program-under-test.sh");
/** A test StatusNotifierWatcher (Python with GObject introspection), since Node has no D-Bus service API of its own. */
export const TRAY_WATCHER = path.join(E2E_ROOT, "bin", "sni-watcher.py");
/** A stand-in for logind's sleep locks (Inhibit with a pipe), in Python for the same reason. */
export const FAKE_LOGIND = path.join(E2E_ROOT, "bin", "fake-logind.py");
export const CONTEXT_MENU_PROBE = path.join(E2E_ROOT, "bin", "context-menu.py");
export const ARTIFACTS = path.resolve(process.env.TESSERA_E2E_ARTIFACTS ?? path.join(BUILD_DIR, "e2e-artifacts"));
/** Set by run.mjs: a scratch folder for this run, removed when the run passes. */
export const SCRATCH = process.env.TESSERA_E2E_SCRATCH ?? "";
/** Set by run.mjs: the file in which the test tray watcher lists registered items. */
export const TRAY_RECORD = process.env.TESSERA_E2E_TRAY_RECORD ?? "";
