// Journey 2: groups and their tables, edited as a person edits them. After
// every step the vault on disk, decrypted with the master password, must
// equal what the screen shows.
import assert from "node:assert/strict";
import { before, test } from "node:test";
import { text } from "../lib/catalogue.mjs";
import { sampleGroups, seedVault } from "../lib/data.mjs";
import { launch, skipWithoutWorkspace, unlock } from "../lib/journey.mjs";
import { Key } from "../lib/page.mjs";
import { Profile } from "../lib/profile.mjs";
import { storedGroups } from "../lib/vault.mjs";
import { EMPTY_CELL, MASK } from "../lib/workspace.mjs";
import { waitFor } from "../lib/wait.mjs";

const MASTER = "tables journey 2";
const GROUP = "Web accounts";
let profile;
let program;
let page;
let workspace;

before(async () => {
  profile = new Profile("tables");
  await seedVault(profile, MASTER);
  program = await launch(profile, { name: "tables" });
  page = program.page;
  workspace = program.workspace;
  await page.waitForScreen("locked");
  await unlock(page, MASTER);
  await workspace.waitForLoaded();
});

const check = () => workspace.expectDiskMatchesScreen(profile, MASTER);
const shownGroup = async (name) => (await storedGroups(profile, MASTER)).find((group) => group.name === name);

test("the seeded vault shows as stored", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await check();
  await workspace.selectGroup("Empty");
  assert.equal((await workspace.read()).table.notice, page.t("table.emptyColumns"));
  await page.screenshot("table-no-columns-ja-light");
  await workspace.selectGroup("Mail");
  await check();
  await page.screenshot("workspace-ja-light");
});

test("adding a group: a blank name cannot be submitted, spaces are trimmed, default columns are Japanese", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await workspace.openAddGroup();
  const field = await page.find("[role=dialog] input");
  assert.equal(
    await page.run("return document.activeElement === arguments[0];", field),
    true,
    "the name field has the focus",
  );
  await page.type(field, "   ");
  const create = await page.button(page.t("common.create"));
  assert.equal(await create.isEnabled(), false, "Create is disabled for a blank name");
  await page.press(field, Key.ENTER);
  assert.ok(await page.dialog(), "Enter with a blank name does nothing");
  await page.type(field, `  ${GROUP}  `);
  await page.screenshot("add-group-ja-light");
  await page.press(field, Key.ENTER);
  await page.waitForNoDialog();

  const shown = await workspace.read();
  assert.equal(shown.selected, GROUP, "the new group is selected");
  assert.deepEqual(
    shown.table.columns.map((column) => column.name),
    [text("ja", "table.defaultColumnTitle"), text("ja", "table.defaultColumnContent")],
  );
  assert.equal(shown.table.notice, page.t("table.emptyRows"));
  const stored = await check();
  assert.equal(stored.at(-1).name, GROUP, "stored trimmed, at the end of the list");
  assert.equal(stored.length, sampleGroups().length + 1);
});

test("renaming a group", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await workspace.renameGroup(GROUP, "Temporary name");
  assert.ok((await workspace.read()).groups.includes("Temporary name"));
  await check();
  await workspace.openGroupMenu("Temporary name");
  await page.screenshot("group-menu-ja-light");
  await page.clickButton(page.t("sidebar.renameGroup"));
  await page.waitForDialog(page.t("sidebar.renameGroup"));
  assert.equal(
    await page.run("return document.querySelector('[role=dialog] input').value;"),
    "Temporary name",
    "the field starts with the name",
  );
  await page.screenshot("rename-group-ja-light");
  await page.type("[role=dialog] input", GROUP);
  await page.clickButton(page.t("common.save"));
  await page.waitForNoDialog();
  await check();
});

test("adding a password column and rows, and editing cells: Enter and Tab save, Escape cancels", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await workspace.openAddColumn();
  await page.type("[role=dialog] input", "Password");
  await page.click("[role=dialog] button[role=switch]");
  await page.screenshot("add-column-ja-light");
  await page.clickButton(page.t("common.add"));
  await page.waitForNoDialog();
  let shown = await workspace.read();
  assert.deepEqual(shown.table.columns.at(-1), { name: "Password", isPassword: true });
  await check();

  for (let n = 0; n < 3; n += 1) await workspace.addRow();
  shown = await workspace.read();
  assert.equal(shown.table.count, "(3 records)");
  assert.deepEqual(
    shown.table.rows,
    Array.from({ length: 3 }, () => [EMPTY_CELL, EMPTY_CELL, EMPTY_CELL]),
  );
  await check();

  const edits = [
    [0, 0, "GitHub", "enter"],
    [0, 1, "dev account", "tab"],
    [0, 2, "gh-Secret-1", "enter"],
    [1, 0, "Mail server", "enter"],
    [1, 2, "imap-pass", "enter"],
    [2, 0, "Zeta", "enter"],
  ];
  for (const [row, column, typed, how] of edits) {
    await workspace.editCell(row, column, typed, how);
  }
  shown = await workspace.read();
  assert.deepEqual(shown.table.rows, [
    ["GitHub", "dev account", MASK],
    ["Mail server", EMPTY_CELL, MASK],
    ["Zeta", EMPTY_CELL, EMPTY_CELL],
  ]);
  await check();
  const stored = await shownGroup(GROUP);
  const password = stored.columns[2].id;
  assert.deepEqual(
    stored.rows.map((row) => row.cells[password] ?? ""),
    ["gh-Secret-1", "imap-pass", ""],
    "masked cells hold the clear text",
  );

  // Edit mode shows the clear text of a masked cell.
  await page.doubleClick(await workspace.cell(0, 2));
  const input = await workspace.cellInput();
  assert.equal(await page.run("return arguments[0].value;", input), "gh-Secret-1");
  await page.screenshot("cell-editing-ja-light");
  // Text typed in the same call as the chord would arrive with Control still
  // held under WebKitWebDriver ("L" would then be Ctrl+L, the lock key).
  await input.sendKeys(Key.chord(Key.CONTROL, "a"));
  await input.sendKeys("SHOULD NOT BE SAVED", Key.ESCAPE);
  await waitFor(
    async () => !(await page.run("return !!document.querySelector('main tbody input');")),
    "edit mode to end",
  );
  assert.deepEqual((await shownGroup(GROUP)).rows, stored.rows, "Escape saved nothing");
  await check();
});

test("moving rows and columns; the ends cannot move further", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  assert.equal(await (await workspace.rowButton(0, "table.moveUp")).isEnabled(), false, "the first row cannot move up");
  assert.equal(
    await (await workspace.rowButton(2, "table.moveDown")).isEnabled(),
    false,
    "the last row cannot move down",
  );
  await page.click(await workspace.rowButton(2, "table.moveUp"));
  await waitFor(async () => (await workspace.read()).table.rows[1][0] === "Zeta", "Zeta to move up");
  await check();

  await workspace.openColumnMenu(text("ja", "table.defaultColumnTitle"));
  assert.deepEqual(
    await workspace.columnMenuEntries(),
    [page.t("table.moveRight"), page.t("table.deleteColumn")],
    "the first column's menu",
  );
  await page.screenshot("column-menu-ja-light");
  await page.keys(Key.ESCAPE);
  await workspace.openColumnMenu("Password");
  assert.deepEqual(
    await workspace.columnMenuEntries(),
    [page.t("table.moveLeft"), page.t("table.deleteColumn")],
    "the last column's menu",
  );
  await page.clickButton(page.t("table.moveLeft"));
  await waitFor(async () => (await workspace.read()).table.columns[1].name === "Password", "the column to move left");
  await check();
});

test("search: any case, password cells included, spaces alone show all, the count stays the total", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  const cases = [
    { typed: "GITHUB", rows: ["GitHub"] },
    { typed: "PASS", rows: ["Mail server"] }, // only the masked cell holds it
    { typed: "   ", rows: ["GitHub", "Zeta", "Mail server"] },
    { typed: "account ", rows: [] }, // a trailing space takes part
    { typed: "no such text", rows: [] },
  ];
  for (const { typed, rows } of cases) {
    await workspace.search(typed);
    const shown = await waitFor(async () => {
      const now = await workspace.read();
      return JSON.stringify(now.table.rows.map((row) => row[0])) === JSON.stringify(rows) ? now : null;
    }, `the rows for "${typed}"`);
    assert.equal(shown.table.count, "(3 records)", `"${typed}": the count is the total`);
    if (rows.length === 0) assert.equal(shown.table.notice, page.t("table.noSearchResults"));
    await check();
  }
  await page.screenshot("search-no-results-ja-light");
  await workspace.search("");
});

test("deleting a row at once, and a column after confirming", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await page.click(await workspace.rowButton(1, "table.deleteRow"));
  await waitFor(async () => (await workspace.read()).table.count === "(2 records)", "the row to go");
  assert.deepEqual(
    (await workspace.read()).table.rows.map((row) => row[0]),
    ["GitHub", "Mail server"],
  );
  await check();

  const content = text("ja", "table.defaultColumnContent");
  await workspace.openColumnMenu(content);
  await page.clickButton(page.t("table.deleteColumn"));
  await page.waitForDialog(page.t("table.deleteColumn"));
  assert.ok((await page.dialogText()).includes(page.t("table.deleteColumnConfirm")));
  await page.screenshot("delete-column-confirm-ja-light");
  await page.clickButton(page.t("common.cancel"));
  await page.waitForNoDialog();
  assert.ok(
    (await workspace.read()).table.columns.some((column) => column.name === content),
    "Cancel keeps the column",
  );

  await workspace.openColumnMenu(content);
  await page.clickButton(page.t("table.deleteColumn"));
  await page.waitForDialog(page.t("table.deleteColumn"));
  await page.clickButton(page.t("common.delete"));
  await page.waitForNoDialog();
  const stored = await check();
  const group = stored.find((candidate) => candidate.name === GROUP);
  assert.deepEqual(
    group.columns.map((column) => column.name),
    [text("ja", "table.defaultColumnTitle"), "Password"],
  );
  const remaining = new Set(group.columns.map((column) => column.id));
  for (const row of group.rows) {
    assert.ok(
      Object.keys(row.cells).every((key) => remaining.has(key)),
      "no row keeps a cell of the deleted column",
    );
  }
});

test("deleting groups after confirming: another group keeps the selection, the selected one moves it to the first", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await workspace.askDeleteGroup("Empty");
  await page.waitForDialog(page.t("sidebar.deleteGroup"));
  assert.ok((await page.dialogText()).includes(page.t("sidebar.deleteGroupConfirm")));
  await page.screenshot("delete-group-confirm-ja-light");
  await page.clickButton(page.t("common.delete"));
  await page.waitForNoDialog();
  assert.equal((await workspace.read()).selected, GROUP);
  await check();

  await workspace.askDeleteGroup(GROUP);
  await page.waitForDialog(page.t("sidebar.deleteGroup"));
  await page.clickButton(page.t("common.delete"));
  await page.waitForNoDialog();
  const shown = await workspace.read();
  assert.deepEqual(shown.groups, ["Mail", "銀行"]);
  assert.equal(shown.selected, "Mail");
  await check();
});

test("a group added while the UI is English gets English default columns", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await workspace.openSettings();
  await page.choose("language-select", page.t("settings.languageEn"));
  page.language = "en";
  await page.clickButton(page.t("common.cancel"));
  await page.waitForNoDialog();
  await workspace.addGroup("English group");
  assert.deepEqual(
    (await workspace.read()).table.columns.map((column) => column.name),
    [text("en", "table.defaultColumnTitle"), text("en", "table.defaultColumnContent")],
  );
  await check();
  await workspace.selectGroup("Mail");
  assert.deepEqual(
    (await workspace.read()).table.columns.map((column) => column.name),
    ["Service", "Password"],
    "switching language renames nothing",
  );
});
