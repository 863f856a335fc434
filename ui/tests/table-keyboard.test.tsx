import { screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { i18next } from "../i18n/language";
import type { Group } from "../shell/records";
import { EMPTY_CELL, MASK } from "../workspace/CellDisplay";
import { expectToast, ja, shownToasts } from "./helpers";
import { accounts, bodyRows, cellAt, openWorkspace, savedLists, shownTable } from "./workspace-helpers";

function lastSaved(backend: Awaited<ReturnType<typeof openWorkspace>>["backend"]): Group {
  return savedLists(backend).at(-1)![0]!;
}

/** The drawn row and column of the focused cell, or null when focus is not on a cell. */
function focusedCell(): [number, number] | null {
  const active = document.activeElement;
  const rows = bodyRows();
  for (let row = 0; row < rows.length; row++) {
    const cells = Array.from(rows[row]!.querySelectorAll("td")).slice(1);
    const column = cells.findIndex((cell) => cell.contains(active));
    if (column >= 0) return [row, column];
  }
  return null;
}

/** Opens the accounts table with focus on one cell, as a Tab into the table and arrow keys would leave it. */
async function focusOn(row: number, column: number) {
  const view = await openWorkspace([accounts()]);
  cellAt(row, column).focus();
  return view;
}

describe("moving between cells", () => {
  it.each([
    ["ArrowRight", [0, 0], "{ArrowRight}", [0, 1]],
    ["ArrowLeft at the first column", [1, 0], "{ArrowLeft}", [1, 0]],
    ["ArrowDown twice", [0, 2], "{ArrowDown}{ArrowDown}", [2, 2]],
    ["ArrowDown at the last row", [2, 1], "{ArrowDown}", [2, 1]],
    ["ArrowUp", [2, 1], "{ArrowUp}", [1, 1]],
    ["End", [1, 0], "{End}", [1, 2]],
    ["Home", [1, 2], "{Home}", [1, 0]],
    ["Ctrl+End", [0, 1], "{Control>}{End}{/Control}", [2, 1]],
    ["Ctrl+Home", [2, 1], "{Control>}{Home}{/Control}", [0, 1]],
    ["PageDown past the end", [0, 0], "{PageDown}", [2, 0]],
  ])("%s", async (_case, [row, column], keys, expected) => {
    const { user } = await focusOn(row!, column!);
    await user.keyboard(keys);
    expect(focusedCell()).toEqual(expected);
  });

  it("gives the table one Tab stop, which follows the focused cell", async () => {
    const { user } = await focusOn(0, 0);
    await user.keyboard("{ArrowDown}{ArrowRight}");
    const stops = bodyRows().flatMap((row) =>
      Array.from(row.querySelectorAll<HTMLElement>("button")).filter((button) => button.tabIndex === 0),
    );
    expect(stops).toEqual([cellAt(1, 1)]);
    // Tab leaves the table at once instead of visiting every cell and row button.
    await user.tab();
    expect(focusedCell()).toBeNull();
    await user.tab({ shift: true });
    expect(focusedCell()).toEqual([1, 1]);
  });
});

describe("editing from the keyboard", () => {
  it("F2 edits the focused cell; Enter saves and moves down", async () => {
    const { user, backend } = await focusOn(0, 1);
    await user.keyboard("{F2}");
    const input = screen.getByRole("textbox", { name: ja.table.doubleClickToEdit });
    expect(input).toHaveFocus();
    await user.keyboard("bob{Enter}");
    expect(lastSaved(backend).rows[0]!.cells["c-user"]).toBe("bob");
    expect(focusedCell()).toEqual([1, 1]);
  });

  it("Escape leaves without saving and gives focus back to the same cell", async () => {
    const { user, backend } = await focusOn(1, 0);
    await user.keyboard("{F2}changed{Escape}");
    expect(backend.callsOf("save_groups")).toEqual([]);
    expect(cellAt(1, 0)).toHaveTextContent("Bank");
    expect(focusedCell()).toEqual([1, 0]);
  });

  it.each([
    ["Tab", "{Tab}", [0, 2]],
    ["Shift+Tab", "{Shift>}{Tab}{/Shift}", [0, 0]],
  ])("%s saves and moves along the row", async (_case, key, expected) => {
    const { user, backend } = await focusOn(0, 1);
    await user.keyboard(`{F2}carol${key}`);
    expect(lastSaved(backend).rows[0]!.cells["c-user"]).toBe("carol");
    expect(focusedCell()).toEqual(expected);
  });

  it("fills a row added from the toolbar without the mouse", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    const addRow = screen.getByRole("button", { name: ja.table.addRow });
    addRow.focus();
    await user.keyboard("{Enter}");
    // The new row takes no focus and the view stays where it was.
    expect(addRow).toHaveFocus();
    // Tab reaches the table's one stop (its first cell); Ctrl+End goes to the new last row.
    for (let tabs = 0; tabs < 20 && focusedCell() === null; tabs++) await user.tab();
    expect(focusedCell()).toEqual([0, 0]);
    await user.keyboard("{Control>}{End}{/Control}");
    expect(focusedCell()).toEqual([3, 0]);
    await user.keyboard("{F2}Shop{Tab}{F2}dave{Tab}{F2}secret{Enter}");
    expect(lastSaved(backend).rows[3]!.cells).toEqual({ "c-site": "Shop", "c-user": "dave", "c-pass": "secret" });
    expect(shownTable()[3]).toEqual(["Shop", "dave", MASK]);
  });
});

describe("copying from the keyboard", () => {
  it.each([
    ["Enter", "{Enter}"],
    ["Space", " "],
    ["Ctrl+C", "{Control>}c{/Control}"],
  ])("%s copies the focused cell's clear text once", async (_case, keys) => {
    const { user } = await focusOn(0, 2);
    const write = vi.spyOn(navigator.clipboard, "writeText");
    await user.keyboard(keys);
    expect(write.mock.calls).toEqual([["x"]]);
    await expectToast("success", ja.common.copied);
    expect(shownToasts()).toHaveLength(1);
  });
});

describe("row and column actions from a cell", () => {
  it.each([
    ["Alt+ArrowDown moves the row down", [0, 1], "{Alt>}{ArrowDown}{/Alt}", ["r2", "r1", "r3"], [1, 1]],
    ["Alt+ArrowUp moves the row up", [2, 0], "{Alt>}{ArrowUp}{/Alt}", ["r1", "r3", "r2"], [1, 0]],
    ["Ctrl+Delete deletes the row", [1, 2], "{Control>}{Delete}{/Control}", ["r1", "r3"], [1, 2]],
    ["Ctrl+Delete on the last row", [2, 0], "{Control>}{Delete}{/Control}", ["r1", "r2"], [1, 0]],
  ])("%s, focus following", async (_case, [row, column], keys, order, expected) => {
    const { user, backend } = await focusOn(row!, column!);
    await user.keyboard(keys);
    expect(lastSaved(backend).rows.map((r) => r.id)).toEqual(order);
    expect(focusedCell()).toEqual(expected);
  });

  it.each([
    ["Alt+ArrowRight", [0, 0], "{Alt>}{ArrowRight}{/Alt}", ["User", "Site", "Password"], [0, 1]],
    ["Alt+ArrowLeft", [1, 2], "{Alt>}{ArrowLeft}{/Alt}", ["Site", "Password", "User"], [1, 1]],
  ])("%s moves the column, focus following", async (_case, [row, column], keys, order, expected) => {
    const { user, backend } = await focusOn(row!, column!);
    await user.keyboard(keys);
    expect(lastSaved(backend).columns.map((c) => c.name)).toEqual(order);
    expect(focusedCell()).toEqual(expected);
  });

  it("Ctrl+Shift+Delete asks before deleting the column", async () => {
    const { user, backend } = await focusOn(0, 1);
    await user.keyboard("{Control>}{Shift>}{Delete}{/Shift}{/Control}");
    const dialog = await screen.findByRole("dialog", { name: ja.table.deleteColumn });
    await user.click(within(dialog).getByRole("button", { name: ja.common.delete }));
    expect(lastSaved(backend).columns.map((c) => c.name)).toEqual(["Site", "Password"]);
  });
});

describe("focus after a row button", () => {
  function rowButton(row: number, action: string, position: number) {
    return within(bodyRows()[row]!).getByRole("button", {
      name: i18next.t("table.rowAction", { action, row: position }),
    });
  }

  it.each([
    ["moving the second row to the top hands focus to its move-down button", 1, ja.table.moveUp, 0, ja.table.moveDown],
    ["moving the second row to the bottom hands focus to its move-up button", 1, ja.table.moveDown, 2, ja.table.moveUp],
    ["deleting a row gives focus to the next row's delete button", 0, ja.table.deleteRow, 0, ja.table.deleteRow],
  ])("%s", async (_case, row, action, drawnAfter, focusedAction) => {
    const { user } = await openWorkspace([accounts()]);
    await user.click(rowButton(row, action, row + 1));
    expect(rowButton(drawnAfter, focusedAction, drawnAfter + 1)).toHaveFocus();
  });

  it("gives focus to Add Row when the last row is deleted", async () => {
    const { user } = await openWorkspace([
      { id: "g", name: "G", columns: [{ id: "c", name: "C", isPassword: false }], rows: [{ id: "r", cells: {} }] },
    ]);
    await user.click(rowButton(0, ja.table.deleteRow, 1));
    expect(screen.getByRole("button", { name: ja.table.addRow })).toHaveFocus();
  });
});

describe("what assistive technology reads for a cell", () => {
  it.each([
    ["a plain cell by its text", 0, 1, "alice@example.com", "alice@example.com"],
    ["a password cell as hidden, not as bullets", 0, 2, ja.table.maskedCell, MASK],
    ["an empty cell as empty, not as a bar", 1, 1, ja.table.emptyCell, EMPTY_CELL],
  ])("names %s", async (_case, row, column, name, shown) => {
    await openWorkspace([accounts()]);
    expect(cellAt(row, column)).toHaveAccessibleName(name);
    expect(cellAt(row, column)).toHaveTextContent(shown);
  });

  it.each([
    [ja.table.moveUp, 2],
    [ja.table.moveDown, 1],
    [ja.table.deleteRow, 3],
  ])("names the row that %s acts on", async (action, position) => {
    await openWorkspace([accounts()]);
    const button = within(bodyRows()[position - 1]!).getByTitle(action);
    expect(button).toHaveAccessibleName(`${action}（${position}行目）`);
  });
});

describe("texts cut short", () => {
  it("offers a long group name whole on hovering, in the sidebar and over the table", async () => {
    const name = "A very long group name that no sidebar of 15rem can hold on one line";
    await openWorkspace([{ ...accounts(), name }]);
    const nav = screen.getByRole("navigation");
    expect(within(nav).getByText(name)).toHaveAttribute("title", name);
    expect(screen.getByRole("heading", { name })).toHaveAttribute("title", name);
  });

  it.each([
    ["a plain value cut by its column", 0, 1, true, "alice@example.com"],
    ["a plain value that fits", 0, 1, false, undefined],
    ["a password, never", 1, 2, true, undefined],
  ])("shows the whole of %s on hovering", async (_case, row, column, cut, expected) => {
    const { user } = await openWorkspace([accounts()]);
    const text = cellAt(row, column).querySelector("span")!;
    Object.defineProperty(text, "scrollWidth", { value: cut ? 300 : 100 });
    Object.defineProperty(text, "clientWidth", { value: 100 });
    await user.hover(text);
    if (expected === undefined) expect(text).not.toHaveAttribute("title");
    else expect(text).toHaveAttribute("title", expected);
  });
});
