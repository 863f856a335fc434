// One run of the test program (build/tessera-test --automation) under
// WebKitWebDriver, for one profile. The driver starts the program through a
// small wrapper that records its exit status; each run gets its own driver,
// since the driver hands its own environment (the profile's) to the program.
import fs from "node:fs";
import { Capabilities, WebDriver } from "selenium-webdriver";
import http from "selenium-webdriver/http/index.js";
import { Page } from "./page.mjs";
import { PROGRAM_WRAPPER, TEST_PROGRAM } from "./paths.mjs";
import { descendants, freePort, readLog, start, stop, waitForPort } from "./processes.mjs";
import { waitFor, within } from "./wait.mjs";

export const ENTRY_URL = "tessera://localhost/index.html";
/** The version the build announces (the window title, get_app_version, an update's current version). */
export const PROGRAM_VERSION = "0.1.6";
let runs = 0;

export class Program {
  /**
   * Starts the program on `profile` and waits until its page has drawn its
   * first screen. `executable` runs another copy of the test program (one an
   * update may replace); `args` come after --automation.
   */
  static async start(profile, { name = "program", env = {}, args = [], executable = TEST_PROGRAM } = {}) {
    runs += 1;
    const label = `${name}-${runs}`;
    const program = new Program(profile, label);
    try {
      await program.#launch(env, args, executable);
    } catch (error) {
      await program.close();
      throw new Error(
        `${error.message}\n--- program log (${program.logPath}) ---\n${readLog(program.logPath).slice(-4000)}`,
        {
          cause: error,
        },
      );
    }
    return program;
  }

  constructor(profile, label) {
    this.profile = profile;
    this.label = label;
    this.logPath = profile.log(label);
    this.exitFile = `${profile.root}/${label}.exit`;
    this.inspectorFile = `${profile.root}/${label}.inspector`;
    this.driverProcess = null;
    // The driver that reaches the running program again after a lock ended
    // the first driver's session with the page's process.
    this.reachingDriver = null;
    this.driver = null;
    this.page = null;
  }

  async #launch(env, args, executable) {
    const port = await freePort();
    const environment = this.profile.environment({
      ...env,
      TESSERA_E2E_PROGRAM: executable,
      TESSERA_E2E_EXIT_FILE: this.exitFile,
      TESSERA_E2E_INSPECTOR_FILE: this.inspectorFile,
    });
    this.environment = environment;
    this.driverProcess = start("WebKitWebDriver", [`--port=${port}`], { env: environment, logPath: this.logPath });
    await waitForPort(port, "WebKitWebDriver");
    await this.#openSession(port, { binary: PROGRAM_WRAPPER, args: ["--automation", ...args] });
    this.page = new Page(this);
    await this.page.waitForStart();
  }

  async #openSession(port, browserOptions) {
    const capabilities = new Capabilities();
    capabilities.set("webkitgtk:browserOptions", browserOptions);
    const executor = new http.Executor(new http.HttpClient(`http://127.0.0.1:${port}`));
    const driver = WebDriver.createSession(executor, capabilities);
    await within(60_000, "creating the WebDriver session", driver.getSession());
    this.driver = driver;
    await driver.manage().setTimeouts({ script: 60_000, pageLoad: 60_000, implicit: 0 });
  }

  /**
   * A new WebDriver session with the running program, once a lock ended the
   * page's process and the session that drove it.
   */
  async reconnect() {
    const target = fs.readFileSync(this.inspectorFile, "utf8").trim();
    if (!target) throw new Error("the program was started without an inspector address");
    if (this.reachingDriver) await stop(this.reachingDriver);
    const port = await freePort();
    this.reachingDriver = start("WebKitWebDriver", [`--port=${port}`, `--target=${target}`], {
      env: this.environment,
      logPath: this.logPath,
    });
    await waitForPort(port, "WebKitWebDriver");
    await this.#openSession(port, {});
  }

  /** The pids of the program's web processes (the page's, and any other WebKit starts). */
  webProcessIds() {
    if (!this.driverProcess) return [];
    return descendants(this.driverProcess.pid)
      .filter(({ name }) => name.startsWith("WebKitWebProces"))
      .map(({ pid }) => pid);
  }

  /** Whether the program has ended, and with which status (null while it runs). */
  exitStatus() {
    try {
      return fs.readFileSync(this.exitFile, "utf8").trim();
    } catch {
      return null;
    }
  }

  /** Waits for the program to end by itself (the tray's quit) and returns its exit status. */
  async waitForExit(timeout = 30_000) {
    return waitFor(() => this.exitStatus(), "the program to end", { timeout });
  }

  /** Ends the session (which closes the program) and the driver. Safe to call twice. */
  async close() {
    if (this.driver) {
      const driver = this.driver;
      this.driver = null;
      try {
        await within(20_000, "ending the WebDriver session", driver.quit());
      } catch {
        // The program may already be gone (quit from the tray); the driver is stopped below.
      }
    }
    if (this.reachingDriver) {
      const reachingDriver = this.reachingDriver;
      this.reachingDriver = null;
      await stop(reachingDriver);
    }
    if (this.driverProcess) {
      const driverProcess = this.driverProcess;
      this.driverProcess = null;
      await stop(driverProcess);
    }
  }
}
