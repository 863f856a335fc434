// Journey 3: a click on a cell copies its clear text to the desktop's
// clipboard, marked as a secret for clipboard managers, and the program takes
// it back after a while, on lock and on quit (unless something else replaced
// it). The test program's --clipboard-seconds sets the while.
import assert from "node:assert/strict";
import { before, test } from "node:test";
import { sampleGroups, seedVault } from "../lib/data.mjs";
import { clipboardOffer, clipboardText, setClipboard } from "../lib/desktop.mjs";
import { launch, skipWithoutWorkspace, unlock } from "../lib/journey.mjs";
import { Profile } from "../lib/profile.mjs";
import { MASK } from "../lib/workspace.mjs";
import { waitFor } from "../lib/wait.mjs";

const MASTER = "copy journey 3";
const SENTINEL = "clipboard before the copy";
const HINT = "x-kde-passwordManagerHint";
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const clipboardEmpty = async () => (await clipboardOffer("TARGETS")) === null;
let program;
let page;
let workspace;

before(async () => {
  const profile = new Profile("copy");
  await seedVault(profile, MASTER);
  // A copy stays ten minutes here, so that only a lock or quitting takes it back.
  program = await launch(profile, { name: "copy", args: ["--clipboard-seconds=600"] });
  page = program.page;
  workspace = program.workspace;
  await page.waitForScreen("locked");
  await unlock(page, MASTER);
  await workspace.waitForLoaded();
});

const checkMarkShown = (cell) => page.run("return !!arguments[0].querySelector('svg.lucide-check');", cell);

test("a click copies the clear text, also of a masked cell, with a toast and a passing check mark", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  const [mail] = sampleGroups();
  const cases = [
    { row: 0, column: 0, shown: "mail.example", copied: mail.rows[0].cells[mail.columns[0].id] },
    { row: 0, column: 1, shown: MASK, copied: mail.rows[0].cells[mail.columns[1].id] },
  ];
  for (const { row, column, shown, copied } of cases) {
    await setClipboard(SENTINEL);
    await waitFor(async () => (await clipboardText()) === SENTINEL, "the sentinel on the clipboard");
    const cell = await workspace.cell(row, column);
    assert.equal((await workspace.read()).table.rows[row][column], shown);
    const mark = await page.toastMark();
    await page.click(cell);
    await page.expectToast(mark, "success", page.t("common.copied"));
    assert.equal(await checkMarkShown(cell), true, "the check mark replaces the copy icon");
    await waitFor(async () => (await clipboardText()) === copied, `the clipboard to hold "${copied}"`, {
      timeout: 10_000,
    });
    if (column === 1) await page.screenshot("copied-ja-light");
    // The mark goes after a moment, whether the pointer stays or not.
    await waitFor(async () => !(await checkMarkShown(cell)), "the check mark to go", { timeout: 10_000 });
  }
});

test("a click on an empty cell copies nothing and shows no toast", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await setClipboard(SENTINEL);
  await waitFor(async () => (await clipboardText()) === SENTINEL, "the sentinel on the clipboard");
  // Row 1 of the Mail group has an empty password.
  const cell = await workspace.cell(1, 1);
  const mark = await page.toastMark();
  await page.click(cell);
  // A copy would have shown its toast by the time the next one arrives; make one to know.
  await page.click(await workspace.cell(1, 0));
  await page.expectToast(mark, "success", page.t("common.copied"));
  assert.equal((await page.toastsSince(mark)).length, 1, "only the second click brought a toast");
  assert.equal(await checkMarkShown(cell), false);
  await waitFor(async () => (await clipboardText()) === "backup mail", "the second cell's text on the clipboard");
});

/** Copies the Mail group's first password and waits until the clipboard holds it. */
async function copyPassword(someWorkspace, somePage) {
  const [mail] = sampleGroups();
  const copied = mail.rows[0].cells[mail.columns[1].id];
  const mark = await somePage.toastMark();
  await somePage.click(await someWorkspace.cell(0, 1));
  await somePage.expectToast(mark, "success", somePage.t("common.copied"));
  await waitFor(async () => (await clipboardOffer()) === copied, "the password on the clipboard", { timeout: 10_000 });
}

test("the copy tells clipboard managers that it is a secret", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await copyPassword(workspace, page);
  const targets = (await clipboardOffer("TARGETS")).split("\n");
  assert.ok(targets.includes(HINT) && targets.includes("UTF8_STRING"), `offered: ${targets.join(", ")}`);
  assert.equal(await clipboardOffer(HINT), "secret");
});

const LIFETIME_SECONDS = 5;

test("the copy goes after its time, unless another program replaced it", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  const profile = new Profile("copy-expiry");
  await seedVault(profile, MASTER);
  // Long enough that the copy is seen on the clipboard on a busy machine, short enough to wait for.
  const shortLived = await launch(profile, { name: "copy-expiry", args: [`--clipboard-seconds=${LIFETIME_SECONDS}`] });
  t.after(() => shortLived.close());
  await shortLived.page.waitForScreen("locked");
  await unlock(shortLived.page, MASTER);
  await shortLived.workspace.waitForLoaded();

  await copyPassword(shortLived.workspace, shortLived.page);
  await waitFor(clipboardEmpty, "the copied password to go", { timeout: 60_000 });

  // Another program's text after ours stays: only our own text is taken back.
  await copyPassword(shortLived.workspace, shortLived.page);
  await setClipboard(SENTINEL);
  await pause((LIFETIME_SECONDS + 2) * 1000);
  assert.equal(await clipboardText(), SENTINEL, "the program took back another program's text");
});

test("a lock takes the copy back before its time", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await copyPassword(workspace, page);
  await workspace.lock();
  await page.waitForScreen("locked");
  // A read that meets the clipboard changing hands may go unanswered; the next one is.
  await waitFor(clipboardEmpty, "the clipboard to be taken back", { timeout: 60_000 });
  await unlock(page, MASTER);
  await workspace.waitForLoaded();
});

test("quitting takes the copy back", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await copyPassword(workspace, page);
  await program.close();
  await waitFor(clipboardEmpty, "the clipboard to be taken back", { timeout: 60_000 });
});
