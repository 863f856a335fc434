// A real browser for the layout check: WebKitGTK's MiniBrowser (the engine the program embeds on
// Linux) under WebKitWebDriver, showing the page built with the in-memory backend, served from a
// loopback HTTP server. Sizes are the page's own (CSS pixels of the viewport), not the window's.
// Headless Chromium under chromedriver stands in where WebKit cannot go: it can emulate forced
// colours (Windows High Contrast) through its DevTools protocol.
import fs from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { Capabilities, WebDriver } from "selenium-webdriver";
import chrome from "selenium-webdriver/chrome.js";
import http from "selenium-webdriver/http/index.js";
import { freePort, start, stop, waitForPort } from "../lib/processes.mjs";
import { WaitTimeout, waitFor, within } from "../lib/wait.mjs";

const MINI_BROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const CHROMIUM = "/usr/bin/chromium";
const CHROMEDRIVER = "/usr/bin/chromedriver";
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" };

/** Serves `folder` on a free loopback port; resolves to the server and its address. */
export async function serveFolder(folder) {
  const server = createServer((request, response) => {
    const wanted = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = path.join(folder, path.normalize(wanted === "/" ? "/index.html" : wanted));
    if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

export class Browser {
  static async start(logPath) {
    const port = await freePort();
    const driverProcess = start("WebKitWebDriver", [`--port=${port}`], { logPath });
    await waitForPort(port, "WebKitWebDriver");
    const capabilities = new Capabilities();
    capabilities.set("webkitgtk:browserOptions", { binary: MINI_BROWSER, args: ["--automation"] });
    const driver = WebDriver.createSession(
      new http.Executor(new http.HttpClient(`http://127.0.0.1:${port}`)),
      capabilities,
    );
    await within(60_000, "creating the WebDriver session", driver.getSession());
    await driver.manage().setTimeouts({ script: 60_000, pageLoad: 60_000, implicit: 0 });
    return new Browser(driverProcess, driver);
  }

  /** Headless Debian Chromium; its driver can send DevTools commands (`sendDevToolsCommand`). */
  static async startChromium(logPath) {
    const port = await freePort();
    const driverProcess = start(CHROMEDRIVER, [`--port=${port}`], { logPath });
    await waitForPort(port, "chromedriver");
    const options = new chrome.Options()
      .setChromeBinaryPath(CHROMIUM)
      // The sandbox needs user namespaces a container may not give; the page is the project's own.
      .addArguments("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--lang=ja")
      .addArguments("--window-size=1280,720");
    const driver = chrome.Driver.createSession(
      options,
      new http.Executor(new http.HttpClient(`http://127.0.0.1:${port}`)),
    );
    await within(60_000, "creating the chromedriver session", driver.getSession());
    await driver.manage().setTimeouts({ script: 60_000, pageLoad: 60_000, implicit: 0 });
    return new Browser(driverProcess, driver);
  }

  constructor(driverProcess, driver) {
    this.driverProcess = driverProcess;
    this.driver = driver;
  }

  run(script, ...args) {
    return this.driver.executeScript(script, ...args);
  }

  runAsync(script, ...args) {
    return this.driver.executeAsyncScript(script, ...args);
  }

  /** Makes the page's viewport exactly `width` × `height`, whatever the browser's own bars take. */
  async setViewport(width, height) {
    const window = this.driver.manage().window();
    const viewport = () => this.run("return [innerWidth, innerHeight];");
    const fits = async () => {
      const [innerWidth, innerHeight] = await viewport();
      return innerWidth === width && innerHeight === height;
    };
    for (let attempt = 0; attempt < 3; attempt += 1) {
      const [innerWidth, innerHeight] = await viewport();
      if (innerWidth === width && innerHeight === height) return;
      const rect = await window.getRect();
      await window.setRect({ width: rect.width + width - innerWidth, height: rect.height + height - innerHeight });
      // The window may take its new size after setRect has answered; measuring again before
      // then would resize it a second time from stale figures.
      try {
        await waitFor(fits, "the page to take the window's new size", { timeout: 5_000 });
      } catch (error) {
        if (!(error instanceof WaitTimeout)) throw error;
      }
    }
    if (await fits()) return;
    const size = await viewport();
    throw new Error(`the viewport stays ${size.join("×")}, not ${width}×${height}`);
  }

  async close() {
    try {
      await within(20_000, "ending the WebDriver session", this.driver.quit());
    } finally {
      await stop(this.driverProcess);
    }
  }
}
