// The desktop program's WebView2 host under wine, against a stand-in runtime
// (the WebView2Loader.dll of this folder, beside a copy of tessera-test.exe).
// The stand-in reports every call the host makes; this test plays the page
// and the system through it: the order of registration and navigation, what
// is served for the entry page and its assets, the bridge as the relay the
// host injects speaks it (run here, with the envelope the page and both
// shells share), the source checks, the navigation, new-window, permission,
// download and context-menu decisions, the links the link opener reports,
// every kind of lock discarding the view for a fresh one that takes back the
// kept state, a failed page process, the window's focus, and each way the
// environment can fail to start.
//
//   node standin_test.mjs FOLDER     (WINEPREFIX and a DISPLAY set by the caller)
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const pageScripts = path.join(here, "..", "..", "..", "..", "backend", "app", "page_scripts");
const program = path.join(path.resolve(process.argv[2]), "tessera-test.exe");
const windowsPath = (file) => execFileSync("winepath", ["-w", file], { encoding: "utf8" }).trim();

const ORIGIN = "https://tessera.localhost";
const ENTRY = `${ORIGIN}/index.html`;
const POLICY =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; " +
  "base-uri 'none'; form-action 'none'; object-src 'none'; frame-src 'self'";
const SESSION_INVALID = "認証セッションが無効またはロックされています";
const BUILD_FAILURE = "アプリケーションの構築中にエラーが発生しました: ";
const RUNTIME_MISSING =
  "Microsoft Edge WebView2 ランタイムが見つかりません。ランタイムをインストールしてから、もう一度起動してください。";
const RUNTIME_ADDRESS = "https://developer.microsoft.com/microsoft-edge/webview2/";
const WM_WTSSESSION_CHANGE = 0x2b1;
const WTS_SESSION_LOCK = 7;
const PERMISSION_DENY = 2;

/** The envelope the page and both shells' relays share, as they load it. */
const envelope = new Function(
  `return (\n${fs.readFileSync(path.join(pageScripts, "relay-envelope.js"), "utf8")}\n);`,
)();

/** The failure-report folder the stand-in names, with a dump left before the start. */
const reports = fs.mkdtempSync(path.join(os.tmpdir(), "tessera-standin-reports-"));
const temporary = [reports];
const servers = [];
const startDump = path.join(reports, "before-start.dmp");
fs.writeFileSync(startDump, "page memory");

/** One start of the program with the stand-in; `fail` is "step:HRESULT". */
class Run {
  static async start({ fail = "", switches = [] } = {}) {
    const run = new Run();
    run.profile = fs.mkdtempSync(path.join(os.tmpdir(), "tessera-standin-"));
    temporary.push(run.profile);
    const server = net.createServer();
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    // Kept listening: a program the first one starts in its place connects too.
    run.incoming = [];
    server.on("connection", (socket) => {
      run.incoming.push(socket);
      run.wake();
    });
    servers.push(server);
    run.child = spawn("wine", [program, ...switches], {
      env: {
        ...process.env,
        TESSERA_WEBVIEW2_STANDIN: String(server.address().port),
        TESSERA_WEBVIEW2_STANDIN_FAIL: fail,
        TESSERA_WEBVIEW2_STANDIN_PROFILE: windowsPath(run.profile),
        TESSERA_WEBVIEW2_STANDIN_REPORTS: windowsPath(reports),
      },
      stdio: ["ignore", "ignore", "pipe"],
    });
    run.stderr = "";
    run.child.stderr.setEncoding("utf8");
    // The C runtime's text mode writes "\r\n".
    run.child.stderr.on("data", (chunk) => (run.stderr += chunk.replaceAll("\r\n", "\n")));
    run.exited = new Promise((resolve) => run.child.on("exit", (code) => resolve(code)));
    let ended = false;
    run.exited.then(() => {
      ended = true;
      run.wake();
    });
    await run.until("a connection", () => run.incoming.length > 0 || ended);
    if (run.incoming.length > 0) run.attach(run.incoming.shift());
    return run;
  }

  /** The program started in this one's place, once it has connected. */
  async successor() {
    await this.until("the program started in its place", () => this.incoming.length > 0);
    const next = new Run();
    next.attach(this.incoming.shift());
    next.stderr = "";
    next.exited = new Promise((resolve) => next.socket.on("close", () => resolve(null)));
    return next;
  }

  attach(socket) {
    this.socket = socket;
    let pending = "";
    socket.setEncoding("utf8");
    socket.on("data", (chunk) => {
      pending += chunk;
      let end;
      while ((end = pending.indexOf("\n")) >= 0) {
        const entry = JSON.parse(pending.slice(0, end));
        pending = pending.slice(end + 1);
        this.log.push(entry);
        for (const listener of this.listeners) listener(entry);
        this.wake();
      }
    });
  }

  /** Waits (a minute at most) until `ready()`. */
  async until(what, ready) {
    const deadline = Date.now() + 60_000;
    while (!ready()) {
      if (Date.now() > deadline) throw new Error(`no ${what}`);
      await new Promise((resolve) => {
        this.waiters.push(resolve);
        setTimeout(resolve, 500);
      });
    }
  }

  constructor() {
    this.log = [];
    this.listeners = [];
    this.waiters = [];
    this.pings = 0;
  }

  wake() {
    for (const waiter of this.waiters.splice(0)) waiter();
  }

  send(...fields) {
    this.socket.write(fields.map((field) => encodeURIComponent(String(field))).join("\t") + "\n");
  }

  /** The index of the first entry from `from` on that matches, waiting for it (a minute at most). */
  async next(what, matches, from = 0) {
    const deadline = Date.now() + 60_000;
    while (true) {
      const index = this.log.findIndex((entry, i) => i >= from && matches(entry));
      if (index >= 0) return index;
      if (Date.now() > deadline) {
        const tail = this.log.slice(-15).map((entry) => JSON.stringify(entry).slice(0, 300));
        throw new Error(`no ${what}; the stand-in's last reports:\n${tail.join("\n")}\nstderr: ${this.stderr}`);
      }
      await new Promise((resolve) => {
        this.waiters.push(resolve);
        setTimeout(resolve, 500);
      });
    }
  }

  /** Waits until everything the stand-in was asked before has run; the log's length then. */
  async settle() {
    const id = String(++this.pings);
    this.send("ping", id);
    await this.next("pong", (entry) => entry.event === "pong" && entry.id === id, 0);
    return this.log.length;
  }

  calls(name, from = 0) {
    return this.log.slice(from).filter((entry) => entry.call === name);
  }

  faults() {
    return this.log.filter((entry) => entry.fault !== undefined).map((entry) => entry.fault);
  }
}

/**
 * The page's sealed channel to the backend, as the page's bridge keeps one
 * per document: P-256 ECDH, HKDF-SHA256 keys per direction, counted
 * AES-256-GCM boxes (docs/bridge-protocol.md). node:crypto computes what
 * Web Crypto does in the page.
 */
class SealedChannel {
  static COUNTER = 8;
  static NONCE = 12;
  static TAG = 16;

  constructor(id, ecdh, nativeKey) {
    this.id = id;
    const native = Buffer.from(nativeKey, "base64");
    const shared = ecdh.computeSecret(native);
    const salt = Buffer.concat([ecdh.getPublicKey(), native]);
    const key = (info) => Buffer.from(crypto.hkdfSync("sha256", shared, salt, info, 32));
    this.toNative = key("tessera-bridge page to native");
    this.toPage = key("tessera-bridge native to page");
    this.sent = 0n;
    this.received = 0n;
  }

  /** The box of `text` with counter `counter` (the next one unless given), Base64. */
  box(text, counter = this.sent + 1n) {
    const head = Buffer.alloc(SealedChannel.COUNTER);
    head.writeBigUInt64BE(counter);
    const nonce = crypto.randomBytes(SealedChannel.NONCE);
    const cipher = crypto.createCipheriv("aes-256-gcm", this.toNative, nonce).setAAD(head);
    const sealed = Buffer.concat([cipher.update(text, "utf8"), cipher.final()]);
    return Buffer.concat([head, nonce, sealed, cipher.getAuthTag()]).toString("base64");
  }

  /** The next box in order, its counter taken. */
  seal(text) {
    const box = this.box(text);
    this.sent += 1n;
    return box;
  }

  /** Opens a box from the backend: it must verify and come next, or it changes nothing. */
  open(base64) {
    const box = Buffer.from(base64, "base64");
    const counter = box.readBigUInt64BE(0);
    if (counter !== this.received + 1n) throw new Error(`box ${counter} after ${this.received}`);
    const nonce = box.subarray(SealedChannel.COUNTER, SealedChannel.COUNTER + SealedChannel.NONCE);
    const decipher = crypto
      .createDecipheriv("aes-256-gcm", this.toPage, nonce)
      .setAAD(box.subarray(0, SealedChannel.COUNTER))
      .setAuthTag(box.subarray(box.length - SealedChannel.TAG));
    const body = box.subarray(SealedChannel.COUNTER + SealedChannel.NONCE, box.length - SealedChannel.TAG);
    const text = Buffer.concat([decipher.update(body), decipher.final()]).toString("utf8");
    this.received = counter;
    return text;
  }
}

/**
 * The page: the relay the host injected, run on a document of our origin
 * with `chrome.webview` reaching the stand-in. It speaks through a sealed
 * channel, opened at its first call and dropped when the session locks or
 * a new document loads, as a fresh page opens its own.
 */
class Page {
  constructor(run, relayScript) {
    this.run = run;
    this.document = new EventTarget();
    this.responses = new Map();
    this.pending = new Set();
    this.events = [];
    this.sealed = null;
    // Every text the relay handed to the host: the page's requests as they crossed.
    this.posted = [];
    const channel = new EventTarget();
    channel.postMessage = (text) => {
      this.posted.push(text);
      run.send("message", ORIGIN + "/index.html", text);
    };
    // A page whose view was closed hears nothing more.
    this.closed = false;
    run.listeners.push((entry) => {
      if (entry.call === "ICoreWebView2.Navigate") this.sealed = null;
      if (this.closed || entry.call !== "ICoreWebView2.PostWebMessageAsJson") return;
      const message = new Event("message");
      message.data = JSON.parse(entry.json);
      channel.dispatchEvent(message);
    });
    this.document.addEventListener("tessera-bridge-response", (event) => {
      const reply = JSON.parse(event.detail);
      if (!this.pending.delete(reply.id)) return;
      this.responses.set(reply.id, reply.box === undefined ? reply : { id: reply.id, ...this.opened(reply.box) });
      run.wake();
    });
    this.document.addEventListener("tessera-bridge-event", (event) => {
      const sealed = JSON.parse(event.detail);
      // Another page's channel is not ours to read; an event in the clear is
      // kept as such, for the checks to refuse.
      const ours = this.sealed !== null && sealed.channel === this.sealed.id;
      if (sealed.box !== undefined && !ours) return;
      const opened = sealed.box === undefined ? { clear: sealed } : this.opened(sealed.box);
      this.events.push(opened);
      if (opened.event === "session-locked") this.sealed = null;
      run.wake();
    });
    const window = { chrome: { webview: channel } };
    window.top = window;
    new Function("window", "location", "document", relayScript)(window, { origin: ORIGIN }, this.document);
    this.nextId = 100;
    this.nextOpenId = 900;
  }

  /** A box's text as JSON, or a failure that no check expects. */
  opened(box) {
    try {
      return JSON.parse(this.sealed.open(box));
    } catch (error) {
      return { unopened: String(error) };
    }
  }

  /** Dispatches a request's text; resolves with the page's reply. */
  async send(id, detail, what) {
    this.pending.add(id);
    this.document.dispatchEvent(new CustomEvent("tessera-bridge-request", { detail }));
    await this.run.next(`a reply to ${what}`, () => this.responses.has(id));
    return this.responses.get(id);
  }

  /** Opens the page's channel with bridge_open, the one request in the clear; its reply. */
  async open() {
    const ecdh = crypto.createECDH("prime256v1");
    const key = ecdh.generateKeys().toString("base64");
    const id = this.nextOpenId++;
    const reply = await this.send(id, JSON.stringify({ id, cmd: "bridge_open", args: { key } }), "bridge_open");
    if (reply.ok) this.sealed = new SealedChannel(reply.ok.channel, ecdh, reply.ok.key);
    return reply;
  }

  /** A sealed request's text as bridge.ts writes it, its counter taken unless `ahead`. */
  request(id, cmd, args = {}, ahead = false) {
    const text = JSON.stringify({ cmd, args });
    const box = ahead ? this.sealed.box(text) : this.sealed.seal(text);
    return JSON.stringify({ id, channel: this.sealed.id, box });
  }

  /** Sends a command sealed; resolves with the page's reply, opened. */
  async call(cmd, args = {}) {
    if (this.sealed === null) assert.ok((await this.open()).ok, "no channel opened");
    const id = this.nextId++;
    const reply = await this.send(id, this.request(id, cmd, args), cmd);
    if (cmd === "lock_app") this.sealed = null;
    return reply;
  }
}

const checks = [];
/** A check; one that `usesMain` is skipped when the main run did not start. */
function check(name, body, usesMain = true) {
  checks.push({ name, body, usesMain });
}

// ---------------------------------------------------------------------------

/** A run that reached the page, with the page's relay running. */
async function startedRun(isMain = true) {
  const run = await Run.start();
  if (isMain) main = run;
  assert.ok(run.socket, `the program ended before creating the environment: ${run.stderr}`);
  const served = await run.next("the entry page served", (e) => e.event === "WebResourceRequested" && e.uri === ENTRY);
  const scripts = run.calls("ICoreWebView2.AddScriptToExecuteOnDocumentCreated");
  assert.equal(scripts.length, 2, "the relay and the link opener for every document");
  assert.match(scripts[1].script, /L:/, "the link opener comes second");
  run.page = new Page(run, scripts[0].script);
  run.linkOpener = scripts[1].script;
  run.served = run.log[served];
  return run;
}

/**
 * After a lock at log index `from`: the old view is closed, the program waits
 * for its browser process to end (the stand-in says so only when told), and
 * only then makes a new environment and view that load `address` (the page
 * the old view showed) with the relay and the link opener. The page becomes
 * the new one.
 */
async function freshPage(run, from, address = ENTRY) {
  const closed = await run.next("the old view closed", (e) => e.call === "ICoreWebView2Controller.Close", from);
  const waited = run.log.findIndex(
    (e, i) => i >= from && i < closed && e.call === "ICoreWebView2Environment.add_BrowserProcessExited",
  );
  assert.ok(waited >= 0, "the view was closed without waiting for its browser process");
  await run.settle();
  assert.equal(
    run.calls("CreateCoreWebView2EnvironmentWithOptions", closed).length,
    0,
    "a new environment before the old browser process ended",
  );
  run.page.closed = true;
  const exited = run.log.length;
  run.send("browser-exited");
  const created = await run.next(
    "a new environment",
    (e) => e.call === "CreateCoreWebView2EnvironmentWithOptions",
    exited,
  );
  const navigated = await run.next(
    "the entry page navigated in the new view",
    (e) => e.call === "ICoreWebView2.Navigate",
    created,
  );
  assert.equal(run.log[navigated].uri, address);
  await run.next("the page served", (e) => e.event === "WebResourceRequested" && e.uri === address, navigated);
  const scripts = run.calls("ICoreWebView2.AddScriptToExecuteOnDocumentCreated", created);
  assert.equal(scripts.length, 2, "the new view lacks the relay or the link opener");
  run.page = new Page(run, scripts[0].script);
  return run.page;
}

let main;

check("the environment, then every handler and the relay script, then the entry page", async () => {
  await startedRun();
  const log = main.log;
  const first = (name) => log.findIndex((entry) => entry.call === name || entry.event === name);
  // The system calls through which the host reaches the user are the test's.
  assert.deepEqual(
    log.filter((e) => e.event === "hooked").map((e) => e.function),
    ["ShellExecuteW", "SHGetKnownFolderPath", "GetSaveFileNameW", "MessageBoxW", "TrackPopupMenuEx"],
  );
  const environment = log[first("CreateCoreWebView2EnvironmentWithOptions")];
  assert.match(environment.userDataFolder, /\\com\.mirefold\.tessera\\WebView2$/);
  assert.equal(environment.browserFolder, null);
  const navigate = first("ICoreWebView2.Navigate");
  assert.equal(log[navigate].uri, ENTRY);
  const registered = log
    .map((entry, index) => ({ entry, index }))
    .filter(({ entry }) => /^ICoreWebView2\.(add_|AddWebResourceRequestedFilter|AddScript)/.test(entry.call ?? ""));
  const names = registered.map(({ entry }) => entry.call.replace("ICoreWebView2.", ""));
  for (const needed of [
    "AddWebResourceRequestedFilter",
    "add_WebResourceRequested",
    "add_NavigationStarting",
    "add_NewWindowRequested",
    "add_PermissionRequested",
    "add_WebMessageReceived",
    "add_ContentLoading",
    "add_ProcessFailed",
    "add_DownloadStarting",
    "add_ContextMenuRequested",
    "AddScriptToExecuteOnDocumentCreated",
  ]) {
    assert.ok(names.includes(needed), `${needed} was not called`);
  }
  for (const { entry, index } of registered) assert.ok(index < navigate, `${entry.call} after Navigate`);
  // The relay exists before the page runs: navigation waits for the script's completion.
  const script = log[first("ICoreWebView2.AddScriptToExecuteOnDocumentCreated")];
  assert.equal(script.handler, true);
  assert.equal(
    log.slice(0, navigate).filter((e) => e.event === "ScriptAdded").length,
    2,
    "Navigate before the relay and the link opener were added",
  );
  const focused = log.findIndex((e, i) => i > navigate && e.call === "ICoreWebView2Controller.MoveFocus");
  assert.ok(focused > navigate, "no MoveFocus once the page was on its way");
  assert.equal(log[focused].reason, 0);
  assert.deepEqual(
    main.calls("ICoreWebView2Controller.put_IsVisible").map((e) => e.value),
    [true],
  );
  await main.settle();
  assert.equal(fs.existsSync(startDump), false, "a dump from before the start is still there");
  assert.deepEqual(
    log.filter((e) => e.call === "ICoreWebView2.AddWebResourceRequestedFilter").map((e) => [e.uri, e.context]),
    [[`${ORIGIN}/*`, 0]],
  );
  const settings = Object.fromEntries(
    log
      .filter((e) => e.call?.startsWith("ICoreWebView2Settings.put_"))
      .map((e) => [e.call.replace("ICoreWebView2Settings.put_", ""), e.value]),
  );
  assert.deepEqual(
    {
      AreDevToolsEnabled: settings.AreDevToolsEnabled,
      IsStatusBarEnabled: settings.IsStatusBarEnabled,
      IsZoomControlEnabled: settings.IsZoomControlEnabled,
      IsBuiltInErrorPageEnabled: settings.IsBuiltInErrorPageEnabled,
      AreBrowserAcceleratorKeysEnabled: settings.AreBrowserAcceleratorKeysEnabled,
      IsGeneralAutofillEnabled: settings.IsGeneralAutofillEnabled,
      IsPasswordAutosaveEnabled: settings.IsPasswordAutosaveEnabled,
    },
    {
      AreDevToolsEnabled: false,
      IsStatusBarEnabled: false,
      IsZoomControlEnabled: false,
      IsBuiltInErrorPageEnabled: true,
      AreBrowserAcceleratorKeysEnabled: false,
      IsGeneralAutofillEnabled: false,
      IsPasswordAutosaveEnabled: false,
    },
  );
});

const decoded = (entry) => Buffer.from(entry.body, "base64").toString("utf8");
const assetHeaders = (type) =>
  `Content-Type: ${type}\r\nContent-Security-Policy: ${POLICY}\r\nX-Content-Type-Options: nosniff`;

check("the entry page and its assets are served with their types, the policy and nosniff", async () => {
  const entry = main.served;
  assert.deepEqual([entry.status, entry.reason, entry.headers], [200, "OK", assetHeaders("text/html; charset=utf-8")]);
  const html = decoded(entry);
  const assets = [...html.matchAll(/(?:src|href)="\.?(\/[^"]+)"/g)].map((match) => match[1]);
  const types = { js: "text/javascript; charset=utf-8", css: "text/css; charset=utf-8", svg: "image/svg+xml" };
  const kinds = new Set();
  for (const asset of assets) {
    const kind = asset.split(".").pop();
    const from = await main.settle();
    main.send("request", ORIGIN + asset);
    const served = main.log[await main.next(asset, (e) => e.event === "WebResourceRequested", from)];
    assert.deepEqual([served.status, served.headers], [200, assetHeaders(types[kind])], asset);
    assert.ok(served.body.length > 0, `${asset} is empty`);
    kinds.add(kind);
  }
  assert.deepEqual([...kinds].sort(), ["css", "js", "svg"]);
  // Nothing else of the origin exists; the root is the entry page.
  for (const [uri, status] of [
    [`${ORIGIN}/missing.js`, 404],
    [`${ORIGIN}/assets/../../secret`, 404],
    [`${ORIGIN}/`, 200],
  ]) {
    const from = await main.settle();
    main.send("request", uri);
    const served = main.log[await main.next(uri, (e) => e.event === "WebResourceRequested", from)];
    assert.equal(served.status, status, uri);
  }
});

/** What the host posted to the page between log indexes `from` and `to`. */
const postsFrom = (run, from, to = run.log.length) =>
  run.log
    .slice(from, to)
    .filter((e) => e.call === "ICoreWebView2.PostWebMessageAsJson")
    .map((e) => JSON.parse(e.json));

check("a call crosses the bridge as R<number>: out and its reply back through the shared envelope", async () => {
  const page = main.page;
  // Only the channel's opening crosses in the clear.
  assert.deepEqual(await page.send(1, JSON.stringify({ id: 1, cmd: "get_app_version", args: {} }), "a plain call"), {
    id: 1,
    err: "the bridge takes only sealed requests (open a channel with bridge_open)",
  });
  const opened = await page.open();
  assert.ok(Number.isSafeInteger(opened.ok.channel) && opened.ok.channel > 0, JSON.stringify(opened));
  assert.equal(Buffer.from(opened.ok.key, "base64").length, 65);
  const from = main.log.length;
  const reply = await page.call("get_app_version");
  const [posted] = postsFrom(main, from);
  assert.equal(typeof posted.reply, "number");
  assert.deepEqual(Object.keys(JSON.parse(posted.text)), ["box"]);
  assert.deepEqual(JSON.parse(envelope.replyText(100, posted.text)), { id: 100, box: JSON.parse(posted.text).box });
  assert.deepEqual(reply, { id: 100, ok: "0.1.6" });
  const unknown = await page.call("no_such_command", {});
  assert.equal(unknown.id, 101);
  assert.match(unknown.err, /no_such_command/);
  assert.deepEqual(await page.call("is_master_password_set"), { id: 102, ok: false });
  assert.deepEqual(await page.call("set_master_password", { password: "correct horse" }), { id: 103, ok: null });
  const groups = await page.call("get_groups");
  assert.ok(Array.isArray(groups.ok) && groups.ok.length === 1, JSON.stringify(groups));
  // Neither the password nor an answer crossed the host in the clear.
  const crossed = [...page.posted, ...postsFrom(main, from).map((post) => post.text)];
  assert.ok(crossed.length >= 10, crossed.length);
  for (const clear of ["correct horse", "is_master_password_set", "0.1.6", "no_such_command"]) {
    assert.ok(!crossed.some((text) => text.includes(clear)), `"${clear}" crossed in the clear`);
  }
});

check("messages from another document or in another form reach no command", async () => {
  const from = await main.settle();
  // A lock_app sealed with the page's next counter: had any reached the
  // backend, the channel would be gone and the page's next call refused.
  const request = main.page.request(1, "lock_app", {}, true);
  main.send("message", "https://example.com/", `R901:${request}`);
  main.send("message", `${ORIGIN}.example.com/`, `R902:${request}`);
  for (const text of [`X903:${request}`, `R:${request}`, `R9x4:${request}`, request]) {
    main.send("message", ENTRY, text);
  }
  // Our address, but the view has moved on meanwhile.
  main.send("set-source", "https://example.com/");
  main.send("message", ENTRY, `R905:${request}`);
  main.send("set-source", ENTRY);
  const to = await main.settle();
  assert.deepEqual(postsFrom(main, from, to), []);
  // The session stayed open: none of them was lock_app.
  assert.equal((await main.page.call("get_groups")).err, undefined);
});

const WM_POWERBROADCAST = 0x218;
const LINKS = `${ORIGIN}/test/links.html`;
const PBT_APMSUSPEND = 4;

/** A root state the page hands the shell to keep, different for each lock. */
const keptState = (groupId) => ({
  passwordSet: true,
  selectedGroupId: groupId,
  dialogs: { settings: true, export: false, import: false },
  update: { checked: true, handle: null, dismissed: true },
  language: "ja",
});

check("every lock closes the view and a new one loads the page, which takes back the kept state", async () => {
  const locks = [
    [
      "the session's lock",
      "screen-locked",
      (run) => run.send("window-message", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0),
    ],
    ["suspend", "suspending", (run) => run.send("window-message", WM_POWERBROADCAST, PBT_APMSUSPEND, 0)],
    ["the page's own lock", null, (run) => run.page.call("lock_app")],
    ["a reload", "page-reloaded", (run) => run.send("navigate", ENTRY, 0)],
    ["a page of ours the view moved to", "page-reloaded", (run) => run.send("navigate", LINKS, 0), LINKS],
    [
      "the session's lock on that page",
      "screen-locked",
      (run) => run.send("window-message", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0),
      LINKS,
    ],
  ];
  for (const [what, reason, lock, address = ENTRY] of locks) {
    const page = main.page;
    assert.equal((await page.call("verify_master_password", { password: "correct horse" })).ok, true, what);
    const state = keptState(`group-${reason ?? "lock-app"}`);
    assert.deepEqual((await page.call("page_state_keep", { state })).ok, null, what);
    const events = page.events.length;
    const from = await main.settle();
    await lock(main);
    const fresh = await freshPage(main, from, address);
    if (reason !== null) {
      assert.deepEqual(page.events.slice(events), [{ event: "session-locked", rid: 0, data: { reason } }], what);
    }
    assert.equal(main.calls("ICoreWebView2Controller.Close", from).length, 1, `${what}: one view closed`);
    assert.deepEqual((await fresh.call("page_state_take")).ok, state, `${what}: the kept state`);
    assert.equal(await sessionOpen(fresh), false, `${what}: the session outlived the lock`);
    assert.deepEqual(fresh.events, [], `${what}: the fresh page was told of a lock`);
  }
});

check(
  "a lock posts the lock event to our page only, and a lock while the new view is on its way adds none",
  async () => {
    const page = main.page;
    assert.equal((await page.call("verify_master_password", { password: "correct horse" })).ok, true);
    const from = await main.settle();
    main.send("set-source", "https://example.com/");
    main.send("window-message", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
    await main.next("the old view closed", (e) => e.call === "ICoreWebView2Controller.Close", from);
    // A second lock while the old processes are still ending.
    main.send("window-message", WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    const to = await main.settle();
    assert.deepEqual(postsFrom(main, from, to), [], "posted while another page was shown");
    const fresh = await freshPage(main, from);
    await main.settle();
    assert.equal(main.calls("ICoreWebView2Controller.Close", from).length, 1);
    assert.equal(main.calls("CreateCoreWebView2EnvironmentWithOptions", from).length, 1);
    assert.equal(await sessionOpen(fresh), false);
    assert.equal((await fresh.call("verify_master_password", { password: "correct horse" })).ok, true);
  },
);

/** Sends `command` and returns the outcome the stand-in reports for `event`. */
async function decided(run, event, ...command) {
  const from = await run.settle();
  run.send(...command);
  const index = await run.next(event, (e) => e.event === event, from);
  await run.settle();
  const opened = run.calls("ShellExecuteW", from).map((e) => e.file);
  return { ...run.log[index], opened };
}

check("navigation stays on our origin and nothing leaves for the desktop, not even inside a gesture", async () => {
  for (const uri of [
    "https://example.com/a",
    "mailto:someone@example.com",
    "file:///C:/windows/win.ini",
    "javascript:alert(1)",
    "https://tessera.localhost.example.com/",
  ]) {
    for (const byUser of [1, 0]) {
      const outcome = await decided(main, "NavigationStarting", "navigate", uri, byUser);
      assert.equal(outcome.cancelled, true, uri);
      assert.deepEqual(outcome.opened, [], `${uri}, user-initiated: ${byUser}`);
    }
  }
  // Our own page is let through, as a document the host did not load: a lock.
  const from = await main.settle();
  const own = await decided(main, "NavigationStarting", "navigate", ENTRY, 0);
  assert.equal(own.cancelled, false);
  assert.equal(await sessionOpen(await freshPage(main, from)), false);
});

check("no second window, and no permission for the page", async () => {
  for (const uri of ["https://example.com/new", "file:///C:/windows/win.ini"]) {
    for (const byUser of [1, 0]) {
      const outcome = await decided(main, "NewWindowRequested", "new-window", uri, byUser);
      assert.deepEqual([outcome.handled, outcome.newWindow], [true, false], uri);
      assert.deepEqual(outcome.opened, [], `${uri}, user-initiated: ${byUser}`);
    }
  }
  for (let kind = 0; kind <= 13; ++kind) {
    const outcome = await decided(main, "PermissionRequested", "permission", kind, ENTRY);
    assert.equal(outcome.state, PERMISSION_DENY, `permission kind ${kind}`);
  }
});

/**
 * The link opener the host injected, run on a document of `origin` with the
 * view's channel reaching the stand-in; returns a click on a link, which
 * answers whether the click's default was prevented.
 */
function linkOpener(run, script, origin = ORIGIN) {
  const listeners = [];
  const channel = { postMessage: (text) => run.send("message", `${origin}/index.html`, text) };
  const window = {
    chrome: { webview: channel },
    addEventListener: (type, listener) => type === "click" && listeners.push(listener),
  };
  window.top = window;
  class Element {
    constructor(href) {
      this.href = href;
    }
    closest(selector) {
      return selector === "a[href]" ? this : null;
    }
  }
  new Function("window", "location", "document", "Element", script)(
    window,
    { origin },
    { baseURI: `${origin}/index.html` },
    Element,
  );
  return (href, init = {}) => {
    const event = {
      target: new Element(href),
      isTrusted: true,
      defaultPrevented: false,
      button: 0,
      ctrlKey: false,
      shiftKey: false,
      metaKey: false,
      altKey: false,
      ...init,
      preventDefault() {
        this.defaultPrevented = true;
      },
    };
    for (const listener of listeners) listener(event);
    return event.defaultPrevented;
  };
}

check("only a link the user clicked, as the link opener reports it, leaves for the desktop", async () => {
  const click = linkOpener(main, main.linkOpener);
  for (const [what, href, init, prevented, opened] of [
    ["a click", "https://example.com/a", {}, true, ["https://example.com/a"]],
    ["a Ctrl+click", "mailto:someone@example.com", { ctrlKey: true }, true, ["mailto:someone@example.com"]],
    ["a Shift+click", "tel:+81312345678", { shiftKey: true }, true, ["tel:+81312345678"]],
    ["a script's click", "https://example.com/b", { isTrusted: false }, true, []],
    ["an Alt+click", "https://example.com/c", { altKey: true }, false, []],
    ["a middle click", "https://example.com/d", { button: 1 }, false, []],
    ["a click the page handled", "https://example.com/e", { defaultPrevented: true }, true, []],
    ["a click on a file link", "file:///C:/windows/win.ini", {}, false, []],
    ["a click on our own page", `${ORIGIN}/index.html#top`, {}, false, []],
  ]) {
    const from = await main.settle();
    assert.equal(click(href, init), prevented, `${what}: default prevented`);
    await main.settle();
    assert.deepEqual(
      main.calls("ShellExecuteW", from).map((e) => [e.verb, e.file]),
      opened.map((file) => ["open", file]),
      what,
    );
  }
  // What a script of the page could post itself, and link messages from elsewhere.
  const from = await main.settle();
  for (const [source, text] of [
    [ENTRY, "L:file:///C:/windows/win.ini"],
    [ENTRY, "L:javascript:alert(1)"],
    [ENTRY, `L:${ORIGIN}/index.html`],
    ["https://example.com/", "L:https://example.com/x"],
  ]) {
    main.send("message", source, text);
  }
  linkOpener(main, main.linkOpener, "https://example.com")("https://example.com/y");
  await main.settle();
  assert.deepEqual(main.calls("ShellExecuteW", from), []);
});

check("a download goes where the user chooses, or nowhere", async () => {
  main.send("save-answer", "");
  let outcome = await decided(main, "DownloadStarting", "download", "C:\\Users\\me\\Downloads\\tessera_backup.tessera");
  assert.equal(outcome.cancel, true, JSON.stringify(outcome));
  const asked = main.calls("GetSaveFileNameW").at(-1);
  assert.equal(asked.suggested, "tessera_backup.tessera");
  main.send("save-answer", "C:\\chosen\\backup.tessera");
  outcome = await decided(main, "DownloadStarting", "download", "C:\\Users\\me\\Downloads\\tessera_backup.tessera");
  assert.deepEqual(
    [outcome.cancel, outcome.handled, outcome.path, outcome.deferred],
    [false, true, "C:\\chosen\\backup.tessera", true],
  );
});

check("the context menu keeps editing and selection, with separators only between kept items", async () => {
  for (const [offered, kept, handled] of [
    [
      "back:0,forward:0,reload:0,separator:3,cut:0,copy:0,paste:0,separator:3,selectAll:0,separator:3,saveAs:0,print:0,inspectElement:0",
      ["cut:0", "copy:0", "paste:0", "separator:3", "selectAll:0"],
      false,
    ],
    ["separator:3,undo:0,separator:3,separator:3,redo:0,separator:3", ["undo:0", "separator:3", "redo:0"], false],
    ["emoji:0,spellCheck:4,pasteAndMatchStyle:0", ["emoji:0", "spellCheck:4", "pasteAndMatchStyle:0"], false],
    ["back:0,separator:3,reload:0,inspectElement:0", [], true],
  ]) {
    const outcome = await decided(main, "ContextMenuRequested", "context-menu", offered);
    assert.deepEqual([outcome.items, outcome.handled], [kept, handled], offered);
  }
});

check("the page gets the keyboard when the window is activated, focused or shown", async () => {
  const moves = async (...command) => {
    const from = await main.settle();
    main.send(...command);
    const to = await main.settle();
    return main.log.slice(from, to).filter((e) => e.call === "ICoreWebView2Controller.MoveFocus");
  };
  const WM_ACTIVATE = 0x0006;
  const WM_SETFOCUS = 0x0007;
  const WM_MOVE = 0x0003;
  const trayClick = ["window-message", 0x8001, 0, 0x0001_0202];
  for (const [what, command, expected] of [
    ["activated", ["window-message", WM_ACTIVATE, 1, 0], true],
    ["activated by a click", ["window-message", WM_ACTIVATE, 2, 0], true],
    ["activated while minimised", ["window-message", WM_ACTIVATE, 0x0001_0001, 0], false],
    ["deactivated", ["window-message", WM_ACTIVATE, 0, 0], false],
    ["focused", ["window-message", WM_SETFOCUS, 0, 0], true],
    ["hidden from the tray", trayClick, false],
    ["shown from the tray", trayClick, true],
  ]) {
    const calls = await moves(...command);
    assert.equal(calls.length > 0, expected, `${what}: ${calls.length} MoveFocus calls`);
    assert.ok(
      calls.every((call) => call.reason === 0),
      what,
    );
  }
  main.send("window-message", 0x0010, 0, 0); // WM_CLOSE hides
  const shown = await moves("tray-menu", 0);
  assert.ok(shown.length > 0, "the tray menu's show item gave the page no focus");
  const from = await main.settle();
  main.send("window-message", WM_MOVE, 0, 0);
  await main.settle();
  assert.equal(main.calls("ICoreWebView2Controller.NotifyParentWindowPositionChanged", from).length, 1);
});

/** Whether the session is open, asked through the page. */
async function sessionOpen(page) {
  const answer = await page.call("get_groups");
  if (answer.err !== undefined) assert.equal(answer.err, SESSION_INVALID);
  return answer.err === undefined;
}

async function clipboardText(run) {
  const from = await run.settle();
  run.send("clipboard");
  return run.log[await run.next("the clipboard", (e) => e.event === "clipboard", from)].text;
}

/** A dump in the failure-report folder, as a crashed WebView2 process leaves one. */
function leaveDump(name) {
  fs.writeFileSync(path.join(reports, name), "page memory");
  return path.join(reports, name);
}

check("a render process that ended: session closed, copied secret taken back, page told and discarded", async () => {
  const page = main.page;
  assert.equal((await page.call("verify_master_password", { password: "correct horse" })).ok, true);
  assert.equal((await page.call("clipboard_copy_secret", { text: "s3cret" })).ok, null);
  const state = keptState("group-crashed");
  assert.equal((await page.call("page_state_keep", { state })).ok, null);
  assert.equal(await clipboardText(main), "s3cret");
  const dump = leaveDump("render.dmp");
  const events = page.events.length;
  const from = await main.settle();
  main.send("process-failed", 1);
  const fresh = await freshPage(main, from);
  assert.deepEqual(page.events.slice(events), [
    { event: "session-locked", rid: 0, data: { reason: "page-process-ended" } },
  ]);
  assert.equal(await sessionOpen(fresh), false);
  assert.deepEqual((await fresh.call("page_state_take")).ok, state);
  assert.notEqual(await clipboardText(main), "s3cret");
  assert.ok(main.calls("ICoreWebView2Environment.get_FailureReportFolderPath", from).length > 0);
  assert.equal(fs.existsSync(dump), false, "the dump outlived the failure");
});

check("an unresponsive page is left alone unless it stays so", async () => {
  const page = main.page;
  assert.equal((await page.call("verify_master_password", { password: "correct horse" })).ok, true);
  let from = await main.settle();
  const events = page.events.length;
  for (let i = 0; i < 11; ++i) main.send("process-failed", 2);
  // The page answers in between, so it is not hung: the count starts again.
  assert.equal((await page.call("get_app_version")).ok, "0.1.6");
  for (let i = 0; i < 11; ++i) main.send("process-failed", 2);
  await main.settle();
  assert.equal(page.events.length, events, "a lock after a page that answered in between");
  assert.equal(main.calls("ICoreWebView2.Navigate", from).length, 0);
  from = await main.settle();
  main.send("process-failed", 2);
  const fresh = await freshPage(main, from);
  assert.deepEqual(page.events[events].data, { reason: "page-process-ended" });
  assert.equal(await sessionOpen(fresh), false);
});

check("GPU, utility, frame, sandbox and unknown processes that ended change nothing but the dumps", async () => {
  const page = main.page;
  assert.equal((await page.call("verify_master_password", { password: "correct horse" })).ok, true);
  const events = page.events.length;
  for (const kind of [3, 4, 5, 6, 9]) {
    const dump = leaveDump(`kind-${kind}.dmp`);
    const kept = path.join(reports, "notes.txt");
    fs.writeFileSync(kept, "not a dump");
    const from = await main.settle();
    main.send("process-failed", kind);
    await main.settle();
    await main.settle(); // the dumps go in a task posted from the event
    assert.equal(main.calls("ICoreWebView2.Navigate", from).length, 0, `kind ${kind}`);
    assert.equal(fs.existsSync(dump), false, `kind ${kind} left its dump`);
    assert.equal(fs.existsSync(kept), true, `kind ${kind} removed another file`);
  }
  assert.equal(page.events.length, events);
  assert.equal(await sessionOpen(page), true);
});

check("a browser process that ended: locked, and a new environment and view take the old one's place", async () => {
  const page = main.page;
  const events = page.events.length;
  const from = await main.settle();
  main.send("process-failed", 0);
  await main.next("the lock event", () => page.events.length > events);
  assert.deepEqual(page.events[events].data, { reason: "page-process-ended" });
  const created = await main.next(
    "a new environment",
    (e) => e.call === "CreateCoreWebView2EnvironmentWithOptions",
    from,
  );
  const closed = main.log.findIndex((e, i) => i >= from && e.call === "ICoreWebView2Controller.Close");
  assert.ok(closed >= 0 && closed < created, "the old controller was not closed first");
  const served = await main.next(
    "the entry page in the new view",
    (e) => e.event === "WebResourceRequested" && e.uri === ENTRY,
    created,
  );
  const script = main.log
    .slice(created, served)
    .find((e) => e.call === "ICoreWebView2.AddScriptToExecuteOnDocumentCreated");
  assert.ok(script, "no relay in the new view");
  main.page.closed = true;
  main.page = new Page(main, script.script);
  await main.settle();
  assert.equal(main.calls("ICoreWebView2Controller.Close", from).length, 1, "the lock closed the new view too");
  assert.equal(main.calls("CreateCoreWebView2EnvironmentWithOptions", from).length, 1);
  assert.equal(await sessionOpen(main.page), false);
  assert.deepEqual((await main.page.call("get_app_version")).ok, "0.1.6");
});

check("quitting from the tray ends with 0, every stand-in call on the creating thread", async () => {
  main.send("tray-menu", 1);
  const tray = main.log[await main.next("the tray menu", (e) => e.call === "TrackPopupMenuEx")];
  assert.deepEqual(tray.items, ["Tesseraを開く", "Tesseraを終了"]);
  assert.equal(await main.exited, 0);
  assert.deepEqual(main.faults(), []);
  // Every view is closed: one for the browser process that ended, the last on quit.
  assert.equal(
    main.calls("ICoreWebView2Controller.Close").length,
    main.calls("CreateCoreWebView2EnvironmentWithOptions").length,
  );
  // Each handler's maker gave its reference back once it was registered.
  const kept = main.log.filter((e) => e.event === "released" && e.left !== 0);
  assert.deepEqual(kept, []);
  assert.ok(main.log.filter((e) => e.event === "released").length > 20);
  // Nothing the host asked for is missing from the stand-in.
  assert.deepEqual(
    main.log.filter((e) => e.implemented === false).map((e) => e.call),
    [],
  );
});

check(
  "a relaunch closes the view and starts the program again once the browser process has ended",
  async () => {
    if (main?.child.exitCode === null) {
      main.child.kill("SIGKILL");
      await main.exited;
    }
    const run = await startedRun(false);
    const from = await run.settle();
    // Never answered: the program ends.
    assert.ok((await run.page.open()).ok, "no channel opened");
    const relaunch = run.page.request(1, "relaunch_app");
    run.page.document.dispatchEvent(new CustomEvent("tessera-bridge-request", { detail: relaunch }));
    await run.next(
      "the wait for the browser process",
      (e) => e.call === "ICoreWebView2Environment.add_BrowserProcessExited",
      from,
    );
    await run.next("the view closed", (e) => e.call === "ICoreWebView2Controller.Close", from);
    await run.settle();
    assert.equal(run.child.exitCode, null, "the program ended before its browser process");
    assert.equal(run.incoming.length, 0, "the next program started before the browser process ended");
    run.send("browser-exited");
    assert.equal(await run.exited, 0, run.stderr);
    assert.deepEqual(run.faults(), []);
    const next = await run.successor();
    await next.next("the entry page in the next program", (e) => e.event === "WebResourceRequested" && e.uri === ENTRY);
    next.send("tray-menu", 1);
    await next.exited;
    assert.deepEqual(next.faults(), []);
  },
  false,
);

for (const [name, fail, cause, missing] of [
  ["access denied", "environment:0x80070005", "アクセスが拒否されました） (0x80070005)", false],
  ["an invalid state", "environment:0x8007139F", "別の設定のプログラムが使用しています (0x8007139F)", false],
  ["a full disk", "environment:0x80070070", "ディスクの空き容量が足りません (0x80070070)", false],
  ["a failure", "environment:0x80004005", "WebView2 ランタイムを開始できませんでした (0x80004005)", false],
  ["no runtime", "environment:0x80070002", RUNTIME_MISSING, true],
  ["access denied at once", "environment-call:0x80070005", "(0x80070005)", false],
  ["no runtime at once", "environment-call:0x80070002", RUNTIME_MISSING, true],
  ["no controller", "controller:0x80004005", "controller: WebView2 ランタイムを開始できませんでした", false],
]) {
  check(
    `the environment fails with ${name}: 101, and the cause on standard error`,
    async () => {
      // A program still running would take this start over as a second launch.
      if (main?.child.exitCode === null) {
        main.child.kill("SIGKILL");
        await main.exited;
      }
      const run = await Run.start({ fail });
      const status = await run.exited;
      assert.equal(status, 101, run.stderr);
      assert.ok(run.stderr.includes(BUILD_FAILURE), run.stderr);
      const boxes = run.calls("MessageBoxW");
      assert.equal(boxes.length, 1, JSON.stringify(boxes));
      const [box] = boxes;
      assert.equal(box.caption, "Tessera");
      assert.ok(run.stderr.includes(box.text), `the box says "${box.text}", standard error "${run.stderr}"`);
      assert.ok(box.text.includes(cause), box.text);
      if (missing) assert.ok(box.text.endsWith(`\n${RUNTIME_ADDRESS}`), box.text);
      assert.deepEqual(run.faults(), []);
    },
    false,
  );
}

// ---------------------------------------------------------------------------

const started = Date.now();
let failed = 0;
let ran = 0;
// STANDIN_ONLY=regex runs the first check and those whose names match (while working on one).
const only = process.env.STANDIN_ONLY ? new RegExp(process.env.STANDIN_ONLY) : null;
for (const { name, body, usesMain } of checks) {
  if (only && name !== checks[0].name && !only.test(name)) continue;
  ran += 1;
  if (usesMain && main?.page === undefined && name !== checks[0].name) {
    failed += 1;
    console.log(`SKIPPED: ${name}`);
    continue;
  }
  try {
    await body();
    console.log(`ok: ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`FAILED: ${name}\n${error.stack ?? error}`);
  }
}
if (main?.child.exitCode === null) main.child.kill();
for (const folder of temporary) fs.rmSync(folder, { recursive: true, force: true });
for (const server of servers) server.close();
console.log(
  `webview2 stand-in: ${ran - failed} of ${ran} checks passed in ${Math.round((Date.now() - started) / 1000)} s`,
);
process.exit(failed === 0 ? 0 : 1);
