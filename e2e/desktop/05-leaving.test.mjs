// The session closes whenever the page that opened it is gone or the user
// leaves the machine: a reload or any new document, the end of the web
// process, the desktop's screen lock (a screensaver turning on, logind's Lock
// for our session) and logind's announcement of sleep. The page then shows
// its lock screen. logind lives on the system bus, which a test run does not
// have: the test program listens for it on the test's own session bus
// (--system-bus), with XDG_SESSION_ID naming its session. There, a stand-in
// logind answers the program's hold on sleep (e2e/bin/fake-logind.py).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { sampleGroups, seedVault } from "../lib/data.mjs";
import { clipboardOffer } from "../lib/desktop.mjs";
import { launch, unlock } from "../lib/journey.mjs";
import { CONTEXT_MENU_PROBE, FAKE_LOGIND, RELEASE_PROGRAM } from "../lib/paths.mjs";
import { descendants, run, runCaptured, start, stop } from "../lib/processes.mjs";
import { Profile } from "../lib/profile.mjs";
import { waitFor } from "../lib/wait.mjs";

const MASTER = "leaving the machine";
const SESSION_ID = "c7";
const SESSION_TEXT = "認証セッションが無効またはロックされています";
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function unlockAndCheck(page) {
  await page.waitForScreen("locked");
  await unlock(page, MASTER);
  await page.waitForScreen("unlocked");
  assert.ok("ok" in (await page.command("get_groups")), "the session is open");
}

async function expectSessionClosed(page, what) {
  await page.waitForScreen("locked");
  assert.deepEqual(await page.command("get_groups"), { err: SESSION_TEXT }, `the session after ${what}`);
}

/** One signal on the test's session bus, as `gdbus emit` sends it. */
function emit(objectPath, signal, ...args) {
  return run("gdbus", ["emit", "--session", "--object-path", objectPath, "--signal", signal, ...args]);
}

test("a new document or an ended web process closes the session", async (t) => {
  const profile = new Profile("leaving-page");
  await seedVault(profile, MASTER);
  // A copy that stays for ten minutes unless a lock takes it back.
  const program = await launch(profile, { name: "leaving-page", args: ["--clipboard-seconds=600"] });
  t.after(() => program.close());
  const { page, workspace } = program;

  await unlockAndCheck(page);
  await page.reload();
  await expectSessionClosed(page, "a reload");

  // WebDriver ends its session with the web process, so what shows that the
  // vault's session closed is the secret the lock takes back from the clipboard.
  await unlockAndCheck(page);
  await workspace.waitForLoaded();
  const [mail] = sampleGroups();
  await page.click(await workspace.cell(0, 1));
  const copied = mail.rows[0].cells[mail.columns[1].id];
  await waitFor(async () => (await clipboardOffer()) === copied, "the copied password on the clipboard");
  const webProcesses = descendants(program.driverProcess.pid).filter(({ name }) => name.startsWith("WebKitWebProces"));
  assert.ok(webProcesses.length > 0, "no web process found");
  for (const { pid } of webProcesses) process.kill(pid, "SIGKILL");
  // A read that meets the clipboard changing hands may go unanswered; the next one is.
  await waitFor(async () => (await clipboardOffer("TARGETS")) === null, "the clipboard to be taken back", {
    timeout: 60_000,
  });
  await pause(1_000);
  assert.equal(program.exitStatus(), null, "the program ended with its page");
});

test("the screen lock and going to sleep lock the vault; other signals do not", async (t) => {
  const profile = new Profile("leaving-desktop");
  await seedVault(profile, MASTER);
  const program = await launch(profile, {
    name: "leaving-desktop",
    env: { XDG_SESSION_ID: SESSION_ID },
    args: [`--system-bus=${process.env.DBUS_SESSION_BUS_ADDRESS}`],
  });
  t.after(() => program.close());
  const { page } = program;
  const ownSession = `/org/freedesktop/login1/session/${SESSION_ID}`;

  // Nothing here means leaving: the vault stays open.
  await unlockAndCheck(page);
  await emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.ActiveChanged", "false");
  await emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager.PrepareForSleep", "false");
  await emit("/org/freedesktop/login1/session/c8", "org.freedesktop.login1.Session.Lock");
  await emit(ownSession, "org.freedesktop.login1.Session.Unlock");
  await pause(1_500);
  assert.equal(await page.screen(), "unlocked", "a signal that is not leaving locked the page");
  assert.ok("ok" in (await page.command("get_groups")), "a signal that is not leaving closed the session");

  const leaving = [
    ["/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.ActiveChanged", "true"],
    ["/org/gnome/ScreenSaver", "org.gnome.ScreenSaver.ActiveChanged", "true"],
    [ownSession, "org.freedesktop.login1.Session.Lock"],
    ["/org/freedesktop/login1", "org.freedesktop.login1.Manager.PrepareForSleep", "true"],
  ];
  for (const [index, [objectPath, signal, ...args]] of leaving.entries()) {
    if (index > 0) await unlockAndCheck(page);
    await emit(objectPath, signal, ...args);
    await expectSessionClosed(page, signal);
  }
});

/** The stand-in logind's record of sleep locks taken and given back. */
function sleepLockEvents(record) {
  try {
    return fs
      .readFileSync(record, "utf8")
      .split("\n")
      .filter(Boolean)
      .map((line) => JSON.parse(line));
  } catch {
    return [];
  }
}

test("going to sleep waits for the lock: the sleep is held until the page's process is gone, and again on waking", async (t) => {
  const profile = new Profile("sleep-delay");
  await seedVault(profile, MASTER);
  const record = path.join(profile.root, "logind.jsonl");
  const logind = start("/usr/bin/python3", [FAKE_LOGIND, record], { logPath: profile.log("fake-logind") });
  t.after(() => stop(logind));
  await waitFor(() => fs.existsSync(`${record}.ready`), "the stand-in logind");
  const program = await launch(profile, {
    name: "sleep-delay",
    env: { XDG_SESSION_ID: SESSION_ID },
    args: [`--system-bus=${process.env.DBUS_SESSION_BUS_ADDRESS}`],
  });
  t.after(() => program.close());
  const { page } = program;
  const events = () => sleepLockEvents(record);
  const taken = () => events().filter(({ event }) => event === "inhibit");
  const released = () => events().filter(({ event }) => event === "released");

  await waitFor(() => taken().length === 1, "the sleep held from the start");
  const [first] = taken();
  assert.deepEqual(
    { what: first.what, who: first.who, mode: first.mode },
    { what: "sleep", who: "Tessera", mode: "delay" },
  );
  assert.notEqual(first.why, "", "no reason shown beside the hold");

  await unlockAndCheck(page);
  const webProcesses = descendants(program.driverProcess.pid).filter(({ name }) => name.startsWith("WebKitWebProces"));
  assert.ok(webProcesses.length > 0, "no web process found");
  // Unlocking and using the vault leave the hold in place.
  assert.deepEqual(released(), [], "the sleep was let go while the vault was open");

  await emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager.PrepareForSleep", "true");
  await waitFor(() => released().length === 1, "the sleep let go once the vault locked", { timeout: 60_000 });
  const [letGo] = released();
  assert.equal(letGo.lock, first.lock);
  // What the stand-in saw at the moment the hold ended: the page that held
  // the session runs no more (gone, exiting or killed).
  const stillRunning = webProcesses.filter(({ pid }) => letGo.running.includes(pid));
  assert.deepEqual(stillRunning, [], "the sleep was let go while the old page's process still ran");
  await expectSessionClosed(page, "going to sleep");
  assert.equal(taken().length, 1, "the sleep was held again before waking");

  await emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager.PrepareForSleep", "false");
  await waitFor(() => taken().length === 2, "the sleep held again on waking");
  await pause(1_000);
  assert.equal(released().length, 1, "the new hold was let go while awake");
});

// Reload, Back, Forward and the like would bring the lock screen back over an
// open session; the release program's menu keeps editing items only. The
// menu is read through the accessibility tree after a real right-click.
test("the release program's context menu offers no navigation", async (t) => {
  const profile = new Profile("context-menu");
  const program = start(RELEASE_PROGRAM, [], { env: profile.environment(), logPath: profile.log("context-menu") });
  t.after(() => stop(program));
  const probe = async (target) => {
    const { status, stdout, stderr } = await runCaptured("/usr/bin/python3", [CONTEXT_MENU_PROBE, "tessera", target], {
      env: profile.environment(),
    });
    assert.equal(status, 0, `the menu probe failed: ${stderr}`);
    return JSON.parse(stdout).items;
  };
  const navigation = /reload|back|forward|stop|open|download|save|inspect|source|print|再読み込み|戻る|進む|中止|開く/i;

  const onField = await probe("field");
  // The probe sees a menu where one is shown: a field's editing items.
  assert.ok(onField.includes("Paste") || onField.includes("貼り付け"), `the field's menu: ${onField}`);
  assert.deepEqual(
    onField.filter((item) => navigation.test(item)),
    [],
    "navigation items in the field's menu",
  );
  const onPage = await probe("page");
  assert.deepEqual(
    onPage.filter((item) => navigation.test(item)),
    [],
    "navigation items in the page's menu",
  );
});
