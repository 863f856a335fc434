// Journey 3: a click on a cell copies its clear text to the desktop's clipboard.
import assert from "node:assert/strict";
import { before, test } from "node:test";
import { sampleGroups, seedVault } from "../lib/data.mjs";
import { clipboardText, setClipboard } from "../lib/desktop.mjs";
import { launch, skipWithoutWorkspace, unlock } from "../lib/journey.mjs";
import { Profile } from "../lib/profile.mjs";
import { MASK } from "../lib/workspace.mjs";
import { waitFor } from "../lib/wait.mjs";

const MASTER = "copy journey 3";
const SENTINEL = "clipboard before the copy";
let program;
let page;
let workspace;

before(async () => {
  const profile = new Profile("copy");
  await seedVault(profile, MASTER);
  program = await launch(profile, { name: "copy" });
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
