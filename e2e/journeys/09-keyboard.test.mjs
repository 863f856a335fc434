// Journey 9: the whole of a first session with the keyboard alone. Every
// input below is a key sent to whatever has the focus; the page is only read
// (where focus is, what is shown), never clicked, hovered or pointed at.
import assert from "node:assert/strict";
import { before, test } from "node:test";
import { clipboardText, setClipboard } from "../lib/desktop.mjs";
import { LOCK_FIELD, launch, skipWithoutWorkspace } from "../lib/journey.mjs";
import { Key } from "../lib/page.mjs";
import { Profile } from "../lib/profile.mjs";
import { storedGroups } from "../lib/vault.mjs";
import { waitFor } from "../lib/wait.mjs";

const MASTER = "keyboard only 9";
const GROUP = "Keys";
let profile;
let program;
let page;

before(async () => {
  profile = new Profile("keyboard");
  program = await launch(profile, { name: "keyboard" });
  page = program.page;
  // A press of a mouse button or of the wheel is what a keyboard never sends: count them.
  // (Moves are left out: the engine may report one when the page changes under a still pointer,
  // and clicks too: Enter and Space on a button are clicks.)
  await page.waitForScreen("setup");
  await countPointerInput();
});

/** Counts the pointer input that reaches the current document (a lock brings a fresh one). */
async function countPointerInput() {
  await page.run(`window.__pointerEvents = 0;
    for (const type of ["mousedown", "mouseup", "pointerdown", "pointerup", "wheel", "contextmenu"])
      window.addEventListener(type, (event) => { if (event.isTrusted) window.__pointerEvents += 1; }, true);`);
}

// Runs in the page: what has the focus, as a person using a screen reader hears it.
const FOCUSED = `
  const el = document.activeElement;
  if (!el || el === document.body) return null;
  const labelled = el.getAttribute("aria-labelledby");
  const name = el.getAttribute("aria-label") ||
    (labelled ? labelled.split(" ").map((id) => document.getElementById(id)?.textContent ?? "").join(" ") : "") ||
    (el.labels && el.labels[0] ? el.labels[0].textContent : "") || el.textContent || el.getAttribute("placeholder") || "";
  return { tag: el.tagName.toLowerCase(), role: el.getAttribute("role"), name: name.replace(/\\s+/g, " ").trim() };
`;

async function focused() {
  return page.run(FOCUSED);
}

/** Presses Tab (or Shift+Tab) until the focused element is called `name`, as a person tabs to a control. */
async function tabTo(name, { backwards = false, limit = 40 } = {}) {
  for (let n = 0; n < limit; n += 1) {
    const now = await focused();
    if (now && now.name === name) return;
    if (backwards) await chord(Key.SHIFT, Key.TAB);
    else await page.keys(Key.TAB);
  }
  assert.fail(`Tab never reached "${name}" (last: ${JSON.stringify(await focused())})`);
}

/** A key pressed with a modifier held, released after (a chord string would also type its closing NULL key). */
async function chord(modifier, key) {
  await page.driver.actions({ async: true }).keyDown(modifier).sendKeys(key).keyUp(modifier).perform();
}

async function expectFocusName(name, what) {
  await waitFor(async () => (await focused())?.name === name, what);
}

async function typeKeys(...keys) {
  await page.keys(...keys);
}

test("set-up, a group, a row with its cells, a copy, a deletion, lock and unlock: by keyboard alone", async (t) => {
  // Set-up: the first field has the focus.
  assert.equal(await page.focusedId(), "setup-password");
  await typeKeys(MASTER, Key.TAB, MASTER, Key.ENTER);
  await page.waitForScreen("unlocked");
  if (await skipWithoutWorkspace(t, program)) return;
  await program.workspace.waitForLoaded();
  await expectFocusName(page.t("table.searchPlaceholder"), "the search to have the focus after set-up");

  // A new group, named in its dialog; focus comes back to the button that opened it.
  await tabTo(page.t("sidebar.addGroup"), { backwards: true });
  await typeKeys(Key.ENTER);
  await page.waitForDialog(page.t("sidebar.addGroup"));
  await typeKeys(GROUP, Key.ENTER);
  await page.waitForNoDialog();
  await waitFor(async () => (await program.workspace.read()).selected === GROUP, "the new group to be shown");
  await expectFocusName(page.t("sidebar.addGroup"), "focus back on Add Group");

  // A row: Add Row keeps the focus; Tab goes on into the table's one stop, its first cell.
  // F2 edits, Tab saves and moves on, Enter saves.
  await tabTo(page.t("table.addRow"));
  await typeKeys(Key.ENTER);
  await waitFor(async () => (await program.workspace.read()).table.rows.length === 1, "the new row");
  await tabTo(page.t("table.emptyCell"));
  await typeKeys(Key.F2, "Mail", Key.TAB, Key.F2, "alice", Key.ENTER);
  // A second row, its first cell filled: the third cell of the journey. Ctrl+End and Home
  // reach it from the cell the table kept as its stop.
  await tabTo(page.t("table.addRow"), { backwards: true });
  await typeKeys(Key.ENTER);
  await waitFor(async () => (await program.workspace.read()).table.rows.length === 2, "the second row");
  await tabTo("alice");
  await chord(Key.CONTROL, Key.END);
  await typeKeys(Key.HOME);
  assert.equal((await focused()).name, page.t("table.emptyCell"));
  await typeKeys(Key.F2, "Bank", Key.ENTER);
  await waitFor(
    async () =>
      JSON.stringify((await program.workspace.read()).table.rows) ===
      JSON.stringify([
        ["Mail", "alice"],
        ["Bank", "\u2015"],
      ]),
    "the three cells on screen",
  );

  // Copy: arrows to the cell, Enter copies it.
  await setClipboard("nothing copied yet");
  await typeKeys(Key.ARROW_UP, Key.ARROW_RIGHT);
  assert.equal((await focused()).name, "alice");
  const copied = await page.toastMark();
  await typeKeys(Key.ENTER);
  await page.expectToast(copied, "success", page.t("common.copied"));
  await waitFor(async () => (await clipboardText()) === "alice", "the clipboard to hold the cell");

  // Delete the second row from its cell: at once, with no question and no notice.
  await typeKeys(Key.ARROW_DOWN);
  await chord(Key.CONTROL, Key.DELETE);
  await waitFor(async () => (await program.workspace.read()).table.rows.length === 1, "the row to go");
  const stored = await waitFor(async () => {
    const groups = await storedGroups(profile, MASTER);
    const group = groups.find((g) => g.name === GROUP);
    return group && group.rows.length === 1 ? group : null;
  }, "the deletion on disk");
  const [title, content] = stored.columns.map((column) => column.id);
  assert.deepEqual(
    stored.rows.map((row) => [row.cells[title] ?? "", row.cells[content] ?? ""]),
    [["Mail", "alice"]],
  );

  // Lock from the header, unlock on the lock screen, whose field has the focus. The lock
  // brings a fresh page, whose pointer input is counted from then on.
  assert.equal(await page.run("return window.__pointerEvents;"), 0, "no pointer input reached the page");
  await tabTo(page.t("common.lock"), { backwards: true });
  await typeKeys(Key.ENTER);
  await page.waitForScreen("locked");
  await countPointerInput();
  await waitFor(
    async () => await page.run("return document.activeElement?.matches(arguments[0]);", LOCK_FIELD),
    "the lock field to have the focus",
  );
  await typeKeys(MASTER, Key.ENTER);
  await program.workspace.waitForLoaded();
  await expectFocusName(page.t("table.searchPlaceholder"), "the search to have the focus after the unlock");

  assert.equal(await page.run("return window.__pointerEvents;"), 0, "no pointer input reached the page");
});
