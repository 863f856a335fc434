// The page as a person sees it: what screen is up, which texts and toasts
// show, and real input (pointer and keyboard through WebDriver) to change it.
import fs from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import { text as catalogueText } from "./catalogue.mjs";
import { ARTIFACTS } from "./paths.mjs";
import { waitFor } from "./wait.mjs";

// Runs in the page: notes every toast the moment it appears, so a journey can
// ask for "the toast that followed this action" even after it has faded.
const RECORD_TOASTS = `
  if (window.__e2eToasts) return;
  const seen = new WeakSet();
  const log = [];
  window.__e2eToasts = log;
  const note = (node) => {
    if (!(node instanceof Element)) return;
    const toasts = node.matches("[data-sonner-toast]") ? [node] : [...node.querySelectorAll("[data-sonner-toast]")];
    for (const toast of toasts) {
      if (seen.has(toast)) continue;
      seen.add(toast);
      const title = toast.querySelector("[data-title]");
      log.push({ type: toast.getAttribute("data-type"), text: (title ? title.textContent : toast.textContent).trim() });
    }
  };
  new MutationObserver((changes) => {
    for (const change of changes) change.addedNodes.forEach(note);
  }).observe(document.body, { childList: true, subtree: true });
  note(document.body);
`;

// Runs in the page: which of the root's screens is up.
const SCREEN_OF_DOCUMENT = `
  const visible = (el) => !!el && el.getClientRects().length > 0;
  if (visible(document.querySelector("#setup-password")) || visible(document.querySelector("#import-pwd"))) return "setup";
  if (visible(document.querySelector("#lock-title"))) return "locked";
  if (visible(document.querySelector("header img[alt='Tessera']"))) return "unlocked";
  const status = document.querySelector("main [role=status]");
  if (visible(status)) return "checking";
  return "none";
`;
const CURRENT_SCREEN = `return (() => { ${SCREEN_OF_DOCUMENT} })();`;

// Runs in the page: notes each change of screen, so a journey can tell which
// screens came and went between two looks (the lock screen must never flash
// between setup and the workspace, for instance).
const RECORD_SCREENS = `
  if (window.__e2eScreens) return;
  const current = () => { ${SCREEN_OF_DOCUMENT} };
  const log = [current()];
  window.__e2eScreens = log;
  new MutationObserver(() => {
    const now = current();
    if (now !== log[log.length - 1]) log.push(now);
  }).observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["hidden", "class"] });
`;

// Runs in the page: the visible element that a person would call by `name`
// (its label for assistive technology, else its text), among `selector`.
const FIND_BY_NAME = `
  const [selector, name, exact] = arguments;
  const visible = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
  const nameOf = (el) => (el.getAttribute("aria-label") || el.textContent || "").replace(/\\s+/g, " ").trim();
  const matches = [...document.querySelectorAll(selector)].filter((el) => visible(el) &&
    (exact ? nameOf(el) === name : nameOf(el).includes(name)));
  return matches.length > 0 ? matches[matches.length - 1] : null;
`;

// Runs in the page: one request through the page's relay to the backend,
// sealed as the UI's own bridge seals it (docs/bridge-protocol.md), on a
// channel of the harness's own that the document keeps (a lock replaces the
// document, and with it the channel, which the shell forgets at every lock).
// Answered with the reply and the events that came before it (an update's
// download progress, for one), or, when asked not to wait, once it is sent.
const BRIDGE_CALL = `
  const [cmd, args, waitForReply] = arguments;
  const done = arguments[arguments.length - 1];
  const subtle = crypto.subtle;
  const utf8 = new TextEncoder();
  const PIECE = 3 * 8192;
  const toBase64 = (bytes) => {
    const pieces = [];
    for (let i = 0; i < bytes.length; i += PIECE) {
      pieces.push(btoa(String.fromCharCode.apply(null, bytes.subarray(i, i + PIECE))));
    }
    return pieces.join("");
  };
  const fromBase64 = (text) => {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };
  const counterBytes = (counter) => {
    const bytes = new Uint8Array(8);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, Math.floor(counter / 2 ** 32));
    view.setUint32(4, counter >>> 0);
    return bytes;
  };

  const makeBridge = () => {
    const bridge = { nextId: 900000000, waiting: new Map(), answered: new Map(), events: [], refused: 0, opening: null,
      channel: null, incoming: Promise.resolve(), outgoing: Promise.resolve() };
    const open = async (boxText) => {
      const channel = bridge.channel;
      const box = fromBase64(boxText);
      const view = new DataView(box.buffer);
      const counter = view.getUint32(0) * 2 ** 32 + view.getUint32(4);
      if (!channel || box.length < 36 || counter !== channel.accepted + 1) return null;
      try {
        const plain = await subtle.decrypt({ name: "AES-GCM", iv: box.subarray(8, 20), additionalData: box.subarray(0, 8) },
          channel.toPage, box.subarray(20));
        channel.accepted = counter;
        return JSON.parse(new TextDecoder().decode(plain));
      } catch {
        return null;
      }
    };
    const later = (step) => { bridge.incoming = bridge.incoming.then(step).catch(() => {}); };
    document.addEventListener("tessera-bridge-response", (event) => {
      const reply = JSON.parse(event.detail);
      const call = bridge.waiting.get(reply.id);
      if (!call) return;
      if (typeof reply.box === "string" && call.sealed) {
        later(async () => {
          const answer = await open(reply.box);
          if (answer === null) return void bridge.refused++;
          bridge.waiting.delete(reply.id);
          call.answer({ id: reply.id, ...answer });
        });
        return;
      }
      bridge.waiting.delete(reply.id);
      if (call.sealed && "err" in reply) bridge.opening = null;
      if (call.sealed && !("err" in reply)) return call.answer({ id: reply.id, err: "an answer in the clear: " + event.detail });
      call.answer(reply);
    });
    document.addEventListener("tessera-bridge-event", (event) => {
      const message = JSON.parse(event.detail);
      if (!bridge.channel || message.channel !== bridge.channel.id) return;
      later(async () => {
        const text = await open(message.box);
        if (text === null) bridge.refused++;
        else bridge.events.push(text);
      });
    });
    return bridge;
  };
  const bridge = window.__e2eBridge || (window.__e2eBridge = makeBridge());

  const ask = (text, id, sealed) => {
    const answer = new Promise((resolve) => bridge.waiting.set(id, { sealed, answer: resolve }));
    // Kept for a call sent without waiting: the test reads it later by its id.
    answer.then((reply) => bridge.answered.set(id, reply));
    document.dispatchEvent(new CustomEvent("tessera-bridge-request", { detail: text }));
    return answer;
  };
  const openChannel = async () => {
    const curve = { name: "ECDH", namedCurve: "P-256" };
    const pair = await subtle.generateKey(curve, false, ["deriveBits"]);
    const pagePoint = new Uint8Array(await subtle.exportKey("raw", pair.publicKey));
    const id = bridge.nextId++;
    const reply = await ask(JSON.stringify({ id, cmd: "bridge_open", args: { key: toBase64(pagePoint) } }), id, false);
    if (!reply.ok) throw new Error("bridge_open: " + JSON.stringify(reply));
    const nativePoint = fromBase64(reply.ok.key);
    const nativeKey = await subtle.importKey("raw", nativePoint, curve, false, []);
    const shared = new Uint8Array(await subtle.deriveBits({ name: "ECDH", public: nativeKey }, pair.privateKey, 256));
    const secret = await subtle.importKey("raw", shared, "HKDF", false, ["deriveKey"]);
    shared.fill(0);
    const salt = new Uint8Array(130);
    salt.set(pagePoint);
    salt.set(nativePoint, 65);
    const key = (info, usage) => subtle.deriveKey({ name: "HKDF", hash: "SHA-256", salt, info: utf8.encode(info) },
      secret, { name: "AES-GCM", length: 256 }, false, [usage]);
    bridge.channel = { id: reply.ok.channel, sent: 0, accepted: 0,
      toNative: await key("tessera-bridge page to native", "encrypt"),
      toPage: await key("tessera-bridge native to page", "decrypt") };
    return bridge.channel;
  };
  const opened = () => {
    if (!bridge.opening) {
      bridge.opening = openChannel();
      // The channel's first boxes can follow its opening at once: they wait for its keys.
      const keysReady = bridge.opening.catch(() => { bridge.opening = null; });
      bridge.incoming = bridge.incoming.then(() => keysReady);
    }
    return bridge.opening;
  };

  bridge.outgoing = bridge.outgoing.then(async () => {
    try {
      const channel = await opened();
      const id = bridge.nextId++;
      const counter = ++channel.sent;
      const head = counterBytes(counter);
      const nonce = crypto.getRandomValues(new Uint8Array(12));
      const sealed = new Uint8Array(await subtle.encrypt({ name: "AES-GCM", iv: nonce, additionalData: head },
        channel.toNative, utf8.encode(JSON.stringify({ cmd, args }))));
      const box = new Uint8Array(20 + sealed.length);
      box.set(head);
      box.set(nonce, 8);
      box.set(sealed, 20);
      const eventsBefore = bridge.events.length;
      const text = '{"id":' + id + ',"channel":' + channel.id + ',"box":"' + toBase64(box) + '"}';
      const reply = ask(text, id, true);
      if (!waitForReply) return done(id);
      reply.then((answer) => done({ reply: answer, events: bridge.events.slice(eventsBefore) }));
    } catch (error) {
      done({ reply: { id: 0, err: "the harness's bridge failed: " + String((error && error.message) || error) }, events: [] });
    }
  });
`;

export class Page {
  constructor(program) {
    this.program = program;
    /** The UI language the journey expects; switched by the journeys that switch it. */
    this.language = "ja";
    // Every lock ends the page's process and the shell loads the page again:
    // the screens and toasts that earlier documents recorded, as last read.
    this.pastScreens = [];
    this.lastScreens = [];
    this.pastToasts = [];
    this.lastToasts = [];
  }

  t(key, values) {
    return catalogueText(this.language, key, values);
  }

  /** The program's current WebDriver session: each lock ends one, and the next call opens another. */
  get driver() {
    return this.program.driver;
  }

  async #reaching(call) {
    try {
      return await call();
    } catch (error) {
      if (error?.name !== "NoSuchSessionError") throw error;
      await this.program.reconnect();
      return call();
    }
  }

  async run(script, ...args) {
    return this.#reaching(() => this.driver.executeScript(script, ...args));
  }

  /** Runs an asynchronous script, which ends by calling its last argument with its answer. */
  async runAsync(script, ...args) {
    return this.#reaching(() => this.driver.executeAsyncScript(script, ...args));
  }

  /** Sends one command through the page's relay: `{ reply, events }`, the reply with its `id`. */
  async bridge(cmd, args = {}) {
    return this.runAsync(BRIDGE_CALL, cmd, args, true);
  }

  /** Sends one command through the page's relay without waiting for its answer; answers the call's id. */
  async send(cmd, args = {}) {
    return this.runAsync(BRIDGE_CALL, cmd, args, false);
  }

  /** The reply to a call sent earlier (`send` gave its id), once it has come, or null. */
  async answerTo(id) {
    return this.run("const reply = window.__e2eBridge.answered.get(arguments[0]); return reply ?? null;", id);
  }

  /** The bridge events this document has heard so far. */
  async heardEvents() {
    return this.run("return window.__e2eBridge.events;");
  }

  /** Sends one command and answers its reply without the `id`: `{ ok }` or `{ err }`. */
  async command(cmd, args = {}) {
    const reply = { ...(await this.bridge(cmd, args)).reply };
    delete reply.id;
    return reply;
  }

  async url() {
    return this.#reaching(() => this.driver.getCurrentUrl());
  }

  /**
   * Loads `url` in the view and waits until its document is complete. The
   * shell ends the process of any document it did not load itself and loads
   * that address again in a fresh one, which can take the load's answer (and
   * the session) with it.
   */
  async navigate(url) {
    const before = this.program.webProcessIds();
    try {
      await this.driver.get(url);
    } catch {
      // Told below by the process.
    }
    await waitFor(
      () => !this.program.webProcessIds().some((pid) => before.includes(pid)),
      `the process of ${url} to be replaced`,
      { timeout: 30_000 },
    );
    await waitFor(
      async () => (await this.url()).startsWith(url) && (await this.run("return document.readyState === 'complete';")),
      `the page ${url}`,
    );
  }

  async waitForStart() {
    await waitFor(async () => (await this.url()).startsWith("tessera://localhost/"), "the entry page", {
      timeout: 30_000,
    });
    await waitFor(
      () => this.run("return document.readyState === 'complete' && !!document.getElementById('root')?.firstChild;"),
      "the page's first screen",
      { timeout: 30_000 },
    );
    await this.run(RECORD_TOASTS);
    await this.run(RECORD_SCREENS);
  }

  /**
   * The recorders of the document now shown, installed again when a lock
   * (or a reload) replaced the document; what the one before recorded is
   * carried over as last read.
   */
  async #records() {
    const read = () =>
      this.run("return window.__e2eScreens ? [window.__e2eScreens.slice(), window.__e2eToasts.slice()] : null;");
    let records = await read();
    if (!records) {
      this.pastScreens = this.#screensSoFar();
      this.pastToasts = [...this.pastToasts, ...this.lastToasts];
      this.lastScreens = [];
      this.lastToasts = [];
      await this.run(RECORD_TOASTS);
      await this.run(RECORD_SCREENS);
      records = await read();
    }
    [this.lastScreens, this.lastToasts] = records;
    return records;
  }

  #screensSoFar() {
    const joined = [];
    for (const screen of [...this.pastScreens, ...this.lastScreens]) {
      // A fresh document starts on the loading text, or on nothing at all.
      if (joined.length > 0 && (screen === "checking" || screen === "none")) continue;
      if (screen !== joined[joined.length - 1]) joined.push(screen);
    }
    return joined;
  }

  /**
   * Waits until a lock has replaced the page with a fresh one (a new
   * document, whose process never held the session) showing `screen`.
   */
  async waitForFreshPage(screen = "locked", timeout = 30_000) {
    await waitFor(
      () => this.run("return !window.__e2eScreens && document.readyState === 'complete';"),
      "a fresh page after the lock",
      { timeout },
    );
    await this.waitForScreen(screen, timeout);
    await this.#records();
  }

  /**
   * The screens seen since the page started, in order, without repeats. The
   * loading text that every start shows first is left out: whether it was
   * still up when the recording began is a matter of timing.
   */
  async screenHistory() {
    await this.#records();
    const seen = this.#screensSoFar();
    return seen[0] === "checking" ? seen.slice(1) : seen;
  }

  /**
   * What a fresh copy of the page shows before the backend answers: the page
   * is loaded again in a frame over the window, where the shell's relay (top
   * frame only) never answers its calls, so it stays on its first screen.
   * Returns that screen's name and text; the frame stays until `closeFreshPage`.
   */
  async openFreshPage() {
    await this.run(`
      const frame = document.createElement("iframe");
      frame.id = "e2e-fresh-page";
      frame.title = "Tessera";
      frame.src = "/index.html";
      frame.style.cssText = "position:fixed;inset:0;width:100vw;height:100vh;border:0;z-index:2147483647";
      document.body.append(frame);
    `);
    return waitFor(
      () =>
        this.run(`
          const doc = document.getElementById("e2e-fresh-page")?.contentDocument;
          if (!doc || doc.readyState !== "complete" || !doc.getElementById("root")?.firstChild) return null;
          const screen = (function () { const document = arguments[0]; ${SCREEN_OF_DOCUMENT} })(doc);
          return { screen, text: doc.body.innerText.trim(), theme: [...doc.documentElement.classList] };
        `),
      "the fresh page's first screen",
    );
  }

  async closeFreshPage() {
    await this.run("document.getElementById('e2e-fresh-page')?.remove();");
  }

  /** Loads the page afresh, as the program does at start (the backend keeps its state). */
  async reload() {
    await this.navigate("tessera://localhost/index.html");
    await this.waitForStart();
  }

  /** Puts a theme in the page's theme store and loads the page again, as a restart would. */
  async reloadWithTheme(theme) {
    await this.run("localStorage.setItem('theme', arguments[0]);", theme);
    await this.reload();
  }

  /** "checking", "setup", "locked", "unlocked" or "none". */
  async screen() {
    return this.run(CURRENT_SCREEN);
  }

  async waitForScreen(name, timeout = 20_000) {
    await waitFor(async () => (await this.screen()) === name, `the ${name} screen`, { timeout });
  }

  // --- toasts -------------------------------------------------------------

  /** A mark in the toast record: `toastsSince(mark)` lists what came after it. */
  async toastMark() {
    const [, toasts] = await this.#records();
    return this.pastToasts.length + toasts.length;
  }

  async toastsSince(mark) {
    const [, toasts] = await this.#records();
    return [...this.pastToasts, ...toasts].slice(mark);
  }

  /** Waits for a toast of `type` ("success" or "error") with `text` after `mark`. */
  async expectToast(mark, type, text, timeout = 20_000) {
    return waitFor(
      async () => (await this.toastsSince(mark)).find((toast) => toast.type === type && toast.text === text),
      `a ${type} toast "${text}"`,
      { timeout },
    ).catch(async (error) => {
      throw new Error(`${error.message}; toasts since: ${JSON.stringify(await this.toastsSince(mark))}`);
    });
  }

  // --- finding things -----------------------------------------------------

  async find(css) {
    return this.driver.findElement(By.css(css));
  }

  async findAll(css) {
    return this.driver.findElements(By.css(css));
  }

  /** Waits for the visible element among `selector` that is called `name`. */
  async named(selector, name, { exact = true, timeout = 10_000 } = {}) {
    return waitFor(() => this.run(FIND_BY_NAME, selector, name, exact), `"${name}" (${selector})`, { timeout });
  }

  async button(name, options) {
    return this.named("button, [role=menuitem], [role=option]", name, options);
  }

  async isPresent(selector, name) {
    return !!(await this.run(FIND_BY_NAME, selector, name, true));
  }

  async visibleText(css = "body") {
    return this.run("const el = document.querySelector(arguments[0]); return el ? el.innerText : '';", css);
  }

  /** The open dialog (the topmost), or null. */
  async dialog() {
    return this.run(
      "const all = document.querySelectorAll('[role=dialog], [role=alertdialog]'); return all.length ? all[all.length - 1] : null;",
    );
  }

  async dialogText() {
    return this.run(
      "const all = document.querySelectorAll('[role=dialog], [role=alertdialog]'); return all.length ? all[all.length - 1].innerText : null;",
    );
  }

  async waitForDialog(title, timeout = 10_000) {
    return waitFor(
      () =>
        this.run(
          `const all = [...document.querySelectorAll('[role=dialog], [role=alertdialog]')];
           return all.find((d) => { const h = d.querySelector('h2'); return h && h.textContent.trim() === arguments[0]; }) || null;`,
          title,
        ),
      `the dialog "${title}"`,
      { timeout },
    );
  }

  async waitForNoDialog(timeout = 10_000) {
    await waitFor(
      () => this.run("return document.querySelectorAll('[role=dialog], [role=alertdialog]').length === 0;"),
      "the dialogs to close",
      {
        timeout,
      },
    );
  }

  async focusedId() {
    return this.run("return document.activeElement ? document.activeElement.id : null;");
  }

  async value(css) {
    return this.run("const el = document.querySelector(arguments[0]); return el ? el.value : null;", css);
  }

  // --- input --------------------------------------------------------------

  /**
   * Waits for the page's running animations (a dialog sliding in, a notice
   * fading out) to end, as a person waits for things to stop moving before
   * aiming at them. Endless animations (a spinner) are not waited for.
   */
  async settle() {
    await this.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const running = document.getAnimations().filter((a) => a.playState === "running" && a.effect &&
        a.effect.getComputedTiming().endTime !== Infinity);
      if (running.length === 0) return done(true);
      const settled = Promise.all(running.map((a) => a.finished.catch(() => {})));
      Promise.race([settled, new Promise((r) => setTimeout(r, 2000))]).then(() =>
        requestAnimationFrame(() => requestAnimationFrame(() => done(true))));
    `);
  }

  /**
   * Clicks like a person: when something still lies over the target (a dialog
   * or a menu on its way out), waits for it to go and clicks then.
   */
  async click(element) {
    const target = typeof element === "string" ? await this.find(element) : element;
    await this.settle();
    try {
      await waitFor(
        async () => {
          try {
            await target.click();
            return true;
          } catch (error) {
            if (error.name === "ElementClickInterceptedError" || error.name === "ElementNotInteractableError") {
              // A notice over the target waits out its 4 seconds only while the pointer is elsewhere.
              await this.driver.actions({ async: true }).move({ x: 2, y: 700 }).perform();
              throw error;
            }
            throw Object.assign(error, { fatal: true });
          }
        },
        "the target to take the click",
        { timeout: 10_000, interval: 100, rethrow: (error) => error.fatal },
      );
    } catch (error) {
      const where = await this.run(
        `const r = arguments[0].getBoundingClientRect();
         const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
         return { target: arguments[0].outerHTML.slice(0, 200), box: [r.x, r.y, r.width, r.height], above: top ? top.outerHTML.slice(0, 300) : null };`,
        target,
      ).catch(() => null);
      const picture = await this.screenshot(`failed-click-${Date.now()}`).catch(() => null);
      throw new Error(`${error.message}; ${JSON.stringify(where)}; picture: ${picture}`, { cause: error });
    }
  }

  async clickButton(name, options) {
    await this.click(await this.button(name, options));
  }

  /** Replaces a field's text the way a person does: select all, then type. */
  async type(element, text) {
    const field = typeof element === "string" ? await this.find(element) : element;
    await this.click(field);
    await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    if (text.length > 0) await field.sendKeys(text);
  }

  async press(element, ...keys) {
    const target = typeof element === "string" ? await this.find(element) : element;
    await target.sendKeys(...keys);
  }

  /** Keys to whatever has the focus. */
  async keys(...keys) {
    const pages = this.program.webProcessIds();
    try {
      await this.driver
        .actions({ async: true })
        .sendKeys(...keys)
        .perform();
    } catch (error) {
      // A key that locks ends the page's process while the driver is still
      // performing the keys, and the driver answers a bare error: the keys
      // did their work when that process is gone (the next call that finds
      // the session ended opens a new one on the fresh page).
      if (!(await this.#pageProcessReplaced(pages))) throw error;
    }
  }

  async #pageProcessReplaced(before) {
    const replaced = () => {
      const now = this.program.webProcessIds();
      return before.some((pid) => !now.includes(pid));
    };
    return waitFor(replaced, "the page's process to end", { timeout: 10_000 }).then(
      () => true,
      () => false,
    );
  }

  async hover(element) {
    await this.settle();
    await this.driver.actions({ async: true }).move({ origin: element }).perform();
  }

  async doubleClick(element) {
    await this.settle();
    await this.driver.actions({ async: true }).doubleClick(element).perform();
  }

  /** Picks `label` in the drop-down whose trigger is `#id`. */
  async choose(id, label) {
    await this.click(`#${id}`);
    const option = await this.named("[role=option]", label);
    await this.click(option);
    await waitFor(() => this.run("return !document.querySelector('[role=listbox]');"), "the drop-down to close");
  }

  /** The text a drop-down's trigger shows. */
  async chosen(id) {
    return this.run("return document.getElementById(arguments[0]).textContent.trim();", id);
  }

  /** Every text a person can see or hear on the page: text nodes, labels, placeholders and titles. */
  async shownTexts() {
    return this.run(`
      const texts = new Set();
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      while (walker.nextNode()) {
        const node = walker.currentNode;
        const parent = node.parentElement;
        if (!parent || parent.closest("[aria-hidden=true], script, style")) continue;
        if (parent.getClientRects().length === 0 || parent.closest("[data-sonner-toaster]")) continue;
        const value = node.textContent.replace(/\\s+/g, " ").trim();
        if (value) texts.add(value);
      }
      for (const el of document.querySelectorAll("[aria-label], [placeholder], [title]")) {
        if (el.getClientRects().length === 0 || el.closest("[data-sonner-toaster]")) continue;
        for (const name of ["aria-label", "placeholder", "title"]) {
          const value = el.getAttribute(name);
          if (value) texts.add(value.trim());
        }
      }
      return [...texts];
    `);
  }

  // --- appearance ---------------------------------------------------------

  /** The root element's theme class, its color-scheme and the page background's colour. */
  async appearance() {
    return this.run(`
      const root = document.documentElement;
      return {
        classes: [...root.classList].filter((c) => c === "light" || c === "dark"),
        colorScheme: root.style.colorScheme,
        background: getComputedStyle(document.body).backgroundColor,
        language: root.lang,
      };
    `);
  }

  /** Saves the viewport as build/e2e-artifacts/NAME.png. */
  async screenshot(name) {
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    // The picture shows the resting state, not a dialog or a notice on its way in.
    await this.settle();
    const data = await this.driver.takeScreenshot();
    const file = path.join(ARTIFACTS, `${name}.png`);
    fs.writeFileSync(file, Buffer.from(data, "base64"));
    return file;
  }
}

export { Key };
