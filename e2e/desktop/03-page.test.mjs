// The page inside the test program, through WebDriver: the bridge to the
// backend, the content policy and its content types, frames, links that leave
// the program only through the desktop's handler, and downloads saved where
// the user chooses.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import { DRAWN_SPREAD, pictureSpread, visibleWindows, windowScreenshot } from "../lib/desktop.mjs";
import { launch } from "../lib/journey.mjs";
import { run } from "../lib/processes.mjs";
import { PROGRAM_VERSION } from "../lib/program.mjs";
import { Profile } from "../lib/profile.mjs";
import { ForeignServer } from "../lib/servers.mjs";
import { waitFor } from "../lib/wait.mjs";

const CSP =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; " +
  "base-uri 'none'; form-action 'none'; object-src 'none'; frame-src 'self'";
const TEST_PAGES = "tessera://localhost/test";

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** A data attribute of the page's body (or of a frame's), or null. */
function bodyData(page, key, frame = null) {
  const target = frame === null ? "document" : `document.querySelector(${JSON.stringify(frame)}).contentDocument`;
  return page.run(`const d = ${target}; return d && d.body ? d.body.dataset[${JSON.stringify(key)}] || null : null;`);
}

test("bridge, policy, frames and links", async (t) => {
  const profile = new Profile("page", { recordLinks: true });
  const foreign = await ForeignServer.start();
  t.after(() => foreign.close());
  const program = await launch(profile, { name: "page" });
  t.after(() => program.close());
  const { page } = program;

  // The bridge: commands by name, failures as text, nothing else.
  const bridgeCases = [
    { cmd: "get_app_version", expected: { ok: PROGRAM_VERSION } },
    { cmd: "is_master_password_set", expected: { ok: false } },
    { cmd: "format_disk", expected: { err: "unknown command `format_disk`" } },
  ];
  for (const { cmd, expected } of bridgeCases) {
    assert.deepEqual(await page.command(cmd), expected, cmd);
  }
  let failure = await page.command("save_groups", { groups: 5 });
  assert.ok(
    (failure.err ?? "").includes("groups") && failure.err.includes("save_groups"),
    `save_groups: ${JSON.stringify(failure)}`,
  );
  failure = await page.command("update_download_and_install", {});
  assert.ok((failure.err ?? "").includes("rid"), `update_download_and_install without rid: ${JSON.stringify(failure)}`);
  const seen = await page.run(
    "return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessera);",
  );
  assert.equal(seen, "undefined", "the page's own world sees the native handler");

  // Served from memory under the policy, with exact content types.
  const headers = await page.runAsync(`
    const done = arguments[arguments.length - 1];
    const names = ["content-type", "content-security-policy", "x-content-type-options"];
    const page = await fetch("/index.html");
    const script = document.querySelector("script[type=module]");
    const bundle = await fetch(script.getAttribute("src"));
    const iconLink = new URL(document.querySelector("link[rel=icon]").href).pathname;
    const icon = await fetch("/icon.svg");
    let missing = "served";
    try { await fetch("/no-such-file.js"); } catch (error) { missing = "refused"; }
    done({
      page: names.map((n) => page.headers.get(n)),
      bundle: bundle.headers.get("content-type"),
      iconLink,
      icon: icon.headers.get("content-type"),
      missing,
    });
  `);
  assert.deepEqual(headers.page, ["text/html; charset=utf-8", CSP, "nosniff"], "the page's headers");
  assert.ok(headers.bundle.startsWith("text/javascript"), `script type: ${headers.bundle}`);
  assert.equal(headers.iconLink, "/icon.svg", "the page's icon");
  assert.equal(headers.icon, "image/svg+xml", "the icon's type");
  assert.equal(headers.missing, "refused", "an unknown path was served");
  await waitFor(
    async () => (await pictureSpread(await page.screenshot("webdriver-entry-page"))) > DRAWN_SPREAD,
    "the entry page to be drawn",
    { timeout: 60_000, interval: 500 },
  );

  // An inline script and eval are refused; the page's own file runs.
  await page.navigate(`${TEST_PAGES}/csp-probe.html`);
  await waitFor(async () => (await bodyData(page, "external")) === "true", "the probe's script");
  assert.equal(await bodyData(page, "inline"), "false", "an inline script ran");
  assert.equal(await bodyData(page, "eval"), "false", "eval ran");

  // A frame has no relay and no handler: its request is never answered.
  await page.navigate(`${TEST_PAGES}/frame.html`);
  await waitFor(async () => (await bodyData(page, "asked", "#child")) === "true", "the frame's request");
  await pause(1_500);
  assert.equal(await bodyData(page, "answered", "#child"), null, "the bridge answered a frame");
  assert.equal(await bodyData(page, "handlerVisible", "#child"), "false", "a frame sees the native handler");
  // A foreign frame is refused by the policy; a foreign navigation by the shell.
  const violation = await page.runAsync(
    `const [url] = arguments; const done = arguments[arguments.length - 1];
     document.addEventListener("securitypolicyviolation", (e) => done(e.blockedURI), { once: true });
     const frame = document.createElement("iframe");
     frame.src = url;
     document.body.append(frame);`,
    foreign.url("/frame"),
  );
  assert.ok(violation.startsWith(foreign.url("")), `blocked: ${violation}`);
  await page.run("location.href = arguments[0];", foreign.url("/navigation"));
  await pause(1_500);
  assert.equal(await page.url(), `${TEST_PAGES}/frame.html`, "the view moved");
  assert.deepEqual(foreign.requests, [], "the foreign server was asked");
  assert.deepEqual(profile.recordedLinks(), [], "a scripted navigation was handed to the desktop");

  // Links leave the program only through the desktop's handler.
  await page.navigate(`${TEST_PAGES}/links.html`);
  for (const refused of ["#file", "#handled", "#inside"]) await page.click(refused);
  await page.click("#blank");
  await waitFor(() => profile.recordedLinks().includes("https://example.test/blank"), "the _blank link");
  for (const link of ["#plain", "#mail", "#tel", "#open"]) await page.click(link);
  // The page's own script clicks a _blank link and submits a _blank form, on
  // loading and inside the user's click on a button, and opens a window
  // inside the user's click (#open): none of it leaves.
  await page.click("#script-click");
  const modified = await page.find("#modified");
  await page.driver
    .actions()
    .keyDown(Key.CONTROL)
    .move({ origin: modified })
    .press()
    .release()
    .keyUp(Key.CONTROL)
    .perform();
  await page.driver.actions().clear();
  const expected = [
    "https://example.test/blank",
    "https://example.test/plain",
    "mailto:someone@example.test",
    "tel:+810000000",
    "https://example.test/modified",
  ];
  await waitFor(
    () => expected.every((link) => profile.recordedLinks().includes(link)),
    `the links ${expected.join(", ")}`,
  );
  await pause(1_000);
  assert.deepEqual(profile.recordedLinks().sort(), [...expected].sort(), "the links handed to the desktop");
  const url = await page.url();
  assert.ok(url.startsWith(`${TEST_PAGES}/links.html`), `the view moved to ${url}`);
});

function filesBelow(root) {
  return fs
    .readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => path.join(entry.parentPath, entry.name));
}

test("page downloads are saved where the user chooses", async (t) => {
  const profile = new Profile("download");
  const target = path.join(profile.root, "chosen", "backup.tessera");
  fs.mkdirSync(path.dirname(target));
  const umask = process.umask(0o022);
  t.after(() => process.umask(umask));
  const program = await launch(profile, { name: "download" });
  t.after(() => program.close());
  const { page } = program;
  await page.navigate(`${TEST_PAGES}/download.html`);
  await page.click("#save");
  const [dialog] = await waitFor(async () => {
    const found = await visibleWindows("ファイルを保存");
    return found.length ? found : null;
  }, "the save dialog");
  await windowScreenshot(dialog, "save-dialog");
  await run("xdotool", ["windowactivate", "--sync", dialog]);
  await run("xdotool", ["key", "--clearmodifiers", "ctrl+a"]);
  await run("xdotool", ["type", "--delay", "5", target]);
  await run("xdotool", ["key", "Return"]);
  // A backup is for its owner only, though the program was started under a
  // 022 umask: every mode the file is seen with, from its first moment, is 0600.
  const modesSeen = new Set();
  await waitFor(
    () => {
      if (!fs.existsSync(target)) return false;
      const { mode, size } = fs.statSync(target);
      modesSeen.add((mode & 0o777).toString(8));
      return size > 0;
    },
    "the saved file",
    { interval: 1 },
  );
  assert.equal(fs.readFileSync(target, "utf8"), '{"backup": "テスト"}', "the saved file's contents");
  modesSeen.add((fs.statSync(target).mode & 0o777).toString(8));
  assert.deepEqual([...modesSeen], ["600"], "the saved file's modes");
  // Nothing went to a default downloads folder (everything of the program's lives under the profile).
  const copies = filesBelow(profile.root).filter((file) => path.basename(file).startsWith("tessera_backup_"));
  assert.deepEqual(copies, [], "a copy was saved unasked");
});
