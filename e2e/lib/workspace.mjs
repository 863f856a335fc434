// The workspace as a person reads it (sidebar, toolbar, table) and the
// actions a person takes there, plus the rule that turns the groups stored on
// disk into what the screen must show, so each step can be checked both ways.
import assert from "node:assert/strict";
import { storedGroups } from "./vault.mjs";
import { waitFor } from "./wait.mjs";
import { Key } from "./page.mjs";

export const MASK = "\u2022".repeat(8);
export const EMPTY_CELL = "\u2015";
export const SELECT_GROUP = "グループを選択してください";

// Runs in the page: the workspace's content, as text on screen.
const READ_WORKSPACE = `
  const visible = (el) => !!el && el.getClientRects().length > 0;
  const text = (el) => (el ? el.textContent.replace(/\\s+/g, " ").trim() : null);
  const items = [...document.querySelectorAll("nav li > button:not([aria-haspopup])")].filter(visible);
  const groups = items.map((b) => text(b));
  const selectedItem = items.find((b) => b.getAttribute("aria-current") === "true");
  const section = document.querySelector("main section[aria-label]");
  let table = null;
  if (section) {
    const heading = section.querySelector("h1");
    const count = heading ? heading.parentElement.querySelector("span") : null;
    const grid = section.querySelector("table");
    const columns = grid
      ? [...grid.querySelectorAll("thead th")].slice(1).map((th) => ({
          name: text(th.querySelector("span")),
          isPassword: !!th.querySelector("svg.lucide-lock"),
        }))
      : null;
    const rows = [];
    let notice = null;
    if (grid) {
      for (const tr of grid.querySelectorAll("tbody tr")) {
        if (tr.getAttribute("aria-hidden") === "true") continue;
        const cells = [...tr.children];
        if (cells.length === 1 && cells[0].colSpan > 1) {
          notice = text(cells[0]);
          continue;
        }
        rows.push(cells.slice(1).map((td) => {
          const input = td.querySelector("input");
          return input ? { editing: input.value } : text(td.querySelector("button span"));
        }));
      }
    } else {
      notice = text(section.querySelector("p"));
    }
    table = { name: text(heading), count: text(count), columns, rows, notice };
  }
  const main = document.querySelector("main");
  return {
    groups,
    selected: selectedItem ? text(selectedItem) : null,
    table,
    mainText: section ? null : text(main),
  };
`;

export async function readWorkspace(page) {
  return page.run(READ_WORKSPACE);
}

/** What a cell shows for its stored text. */
export function shownCell(textValue, isPassword) {
  if (textValue === "") return EMPTY_CELL;
  return isPassword ? MASK : textValue;
}

/** The rows a search shows: any cell value (password ones included) containing the lower-cased query. */
export function rowsMatching(rows, search) {
  if (search.trim() === "") return rows;
  const query = search.toLowerCase();
  return rows.filter((row) =>
    Object.values(row.cells).some((value) => value !== "" && value.toLowerCase().includes(query)),
  );
}

/** What the workspace must show for the stored `groups`, with `selectedId` selected and `search` typed. */
export function expectedWorkspace(groups, selectedId, search, language) {
  const shown = groups.find((group) => group.id === selectedId) ?? groups[0];
  if (!shown) return { groups: [], selected: null, table: null, mainText: SELECT_GROUP };
  const rows = rowsMatching(shown.rows, search);
  const emptyKey = search.length > 0 ? "noSearchResults" : "emptyRows";
  return {
    groups: groups.map((group) => group.name),
    selected: groups.some((group) => group.id === selectedId) ? shown.name : null,
    table: {
      name: shown.name,
      count: `(${shown.rows.length} records)`,
      columns: shown.columns.length
        ? shown.columns.map((column) => ({ name: column.name, isPassword: column.isPassword }))
        : null,
      rows: shown.columns.length
        ? rows.map((row) => shown.columns.map((column) => shownCell(row.cells[column.id] ?? "", column.isPassword)))
        : [],
      notice: shown.columns.length === 0 ? language.emptyColumns : rows.length === 0 ? language[emptyKey] : null,
    },
    mainText: null,
  };
}

export class Workspace {
  constructor(page) {
    this.page = page;
  }

  get t() {
    return (key, values) => this.page.t(key, values);
  }

  /** Whether this build has the full workspace (its header offers export and import). */
  async isComplete() {
    return this.page.isPresent("header button", this.t("common.export"));
  }

  async waitForLoaded() {
    await this.page.waitForScreen("unlocked");
    await waitFor(async () => {
      const shown = await readWorkspace(this.page);
      return shown.groups.length > 0 || shown.mainText === SELECT_GROUP;
    }, "the workspace's groups");
  }

  async read() {
    return readWorkspace(this.page);
  }

  async searchText() {
    return (
      (await this.page.run("const f = document.querySelector('main input[type=search]'); return f ? f.value : '';")) ??
      ""
    );
  }

  /** The id of the selected group in `groups`, by the selected item's name and place in the sidebar. */
  async selectedIdIn(groups) {
    const index = await this.page.run(
      "const items = [...document.querySelectorAll('nav li > button:not([aria-haspopup])')]; return items.findIndex((b) => b.getAttribute('aria-current') === 'true');",
    );
    return index >= 0 && groups[index] ? groups[index].id : "";
  }

  /**
   * Waits until the vault on disk (decrypted with `password`) equals what the
   * screen shows, and returns the stored groups. Saves are asynchronous, so the
   * disk may lag the screen for a moment.
   */
  async expectDiskMatchesScreen(profile, password) {
    const texts = {
      emptyColumns: this.t("table.emptyColumns"),
      emptyRows: this.t("table.emptyRows"),
      noSearchResults: this.t("table.noSearchResults"),
    };
    let last = null;
    try {
      return await waitFor(
        async () => {
          const stored = await storedGroups(profile, password);
          const screen = await this.read();
          const expected = expectedWorkspace(stored, await this.selectedIdIn(stored), await this.searchText(), texts);
          last = { screen, expected };
          assert.deepStrictEqual(screen, expected);
          return stored;
        },
        "the vault on disk to equal the screen",
        { timeout: 15_000, interval: 200 },
      );
    } catch (error) {
      if (last) assert.deepStrictEqual(last.screen, last.expected, "the screen differs from the vault on disk");
      throw error;
    }
  }

  // --- header -------------------------------------------------------------

  async headerButton(key) {
    return this.page.named("header button", this.t(key));
  }

  /** Locks from the header; the lock screen that follows is a fresh page. */
  async lock() {
    const button = await this.headerButton("common.lock");
    try {
      await this.page.click(button);
    } catch {
      // The click's answer can be lost with the page's process, which the
      // lock ends; whether the lock happened is told by the fresh page below.
    }
    await this.page.waitForFreshPage("locked");
  }

  async openSettings() {
    await this.page.click(await this.headerButton("common.settings"));
    return this.page.waitForDialog(this.t("settings.title"));
  }

  // --- sidebar ------------------------------------------------------------

  async groupItem(name) {
    return this.page.named("nav li > button:not([aria-haspopup])", name);
  }

  async selectGroup(name) {
    await this.page.click(await this.groupItem(name));
    await waitFor(async () => (await this.read()).selected === name, `the group "${name}" to be selected`);
  }

  async openAddGroup() {
    await this.page.clickButton(this.t("sidebar.addGroup"));
    return this.page.waitForDialog(this.t("sidebar.addGroup"));
  }

  async addGroup(name) {
    await this.openAddGroup();
    const field = await this.page.find("[role=dialog] input");
    await this.page.type(field, name);
    await field.sendKeys(Key.ENTER);
    await this.page.waitForNoDialog();
  }

  async openGroupMenu(name) {
    const item = await this.groupItem(name);
    await this.page.hover(item);
    const trigger = await this.page.run(
      "return arguments[0].parentElement.querySelector('[aria-haspopup=menu]');",
      item,
    );
    await this.page.click(trigger);
    await this.page.named("[role=menuitem]", this.t("sidebar.renameGroup"));
  }

  async renameGroup(name, newName) {
    await this.openGroupMenu(name);
    await this.page.clickButton(this.t("sidebar.renameGroup"));
    await this.page.waitForDialog(this.t("sidebar.renameGroup"));
    const field = await this.page.find("[role=dialog] input");
    await this.page.type(field, newName);
    await this.page.clickButton(this.t("common.save"));
    await this.page.waitForNoDialog();
  }

  /** Opens the delete question for a group (or, for the last group, brings the refusal toast). */
  async askDeleteGroup(name) {
    await this.openGroupMenu(name);
    await this.page.clickButton(this.t("sidebar.deleteGroup"));
  }

  // --- table --------------------------------------------------------------

  async addRow() {
    await this.page.clickButton(this.t("table.addRow"));
  }

  async openAddColumn() {
    await this.page.clickButton(this.t("table.addColumn"));
    return this.page.waitForDialog(this.t("table.addColumn"));
  }

  async addColumn(name, isPassword = false) {
    await this.openAddColumn();
    const field = await this.page.find("[role=dialog] input");
    await this.page.type(field, name);
    if (isPassword) await this.page.click("[role=dialog] button[role=switch]");
    await this.page.clickButton(this.t("common.add"));
    await this.page.waitForNoDialog();
  }

  async openColumnMenu(name) {
    const header = await waitFor(
      () =>
        this.page.run(
          "return [...document.querySelectorAll('thead th')].find((th) => { const s = th.querySelector('span'); return s && s.textContent.trim() === arguments[0]; }) || null;",
          name,
        ),
      `the column "${name}"`,
    );
    await this.page.hover(header);
    const trigger = await this.page.run("return arguments[0].querySelector('[aria-haspopup=menu]');", header);
    await this.page.click(trigger);
    await this.page.named("[role=menuitem]", this.t("table.deleteColumn"));
  }

  async columnMenuEntries() {
    return this.page.run("return [...document.querySelectorAll('[role=menuitem]')].map((m) => m.textContent.trim());");
  }

  async moveColumn(name, direction) {
    await this.openColumnMenu(name);
    await this.page.clickButton(this.t(direction === "left" ? "table.moveLeft" : "table.moveRight"));
  }

  /** The display button of a cell, by row and column position among the rows shown. */
  async cell(row, column) {
    return waitFor(
      () =>
        this.page.run(
          `const rows = [...document.querySelectorAll("main tbody tr")].filter((tr) => tr.getAttribute("aria-hidden") !== "true" && tr.children.length > 1);
           const tr = rows[arguments[0]];
           return tr ? tr.children[arguments[1] + 1].querySelector("button, input") : null;`,
          row,
          column,
        ),
      `the cell at row ${row}, column ${column}`,
    );
  }

  async cellInput(options = {}) {
    return waitFor(
      () => this.page.run("return document.querySelector('main tbody input');"),
      "the cell's input",
      options,
    );
  }

  /** Double-clicks a cell, types `text` over it and leaves with `how`: "enter", "escape" or "tab". */
  async editCell(row, column, text, how = "enter") {
    // On a loaded machine the two clicks can arrive further apart than a
    // double-click allows (two single clicks: two copies): the cell is then
    // double-clicked again.
    let input = null;
    for (let attempt = 1; input === null; attempt += 1) {
      await this.page.doubleClick(await this.cell(row, column));
      input = await this.cellInput({ timeout: attempt < 3 ? 5_000 : 20_000 }).catch((error) => {
        if (attempt >= 3) throw error;
        return null;
      });
    }
    await input.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    if (text.length > 0) await input.sendKeys(text);
    await input.sendKeys({ enter: Key.ENTER, escape: Key.ESCAPE, tab: Key.TAB }[how]);
    await waitFor(
      async () => !(await this.page.run("return !!document.querySelector('main tbody input');")),
      "the cell to leave edit mode",
    );
  }

  /** A row button found by its tooltip, which is the bare action (its accessible name also says which row). */
  async rowButton(row, key) {
    const label = this.t(key);
    return waitFor(
      () =>
        this.page.run(
          `const rows = [...document.querySelectorAll("main tbody tr")].filter((tr) => tr.getAttribute("aria-hidden") !== "true" && tr.children.length > 1);
           const tr = rows[arguments[0]];
           return tr ? tr.querySelector('button[title="' + arguments[1] + '"]') : null;`,
          row,
          label,
        ),
      `the ${label} button of row ${row}`,
    );
  }

  async search(text) {
    const field = await this.page.find("main input[type=search]");
    await this.page.type(field, text);
  }
}
