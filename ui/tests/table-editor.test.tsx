import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { i18next } from "../i18n/language";
import type { Group } from "../shell/records";
import { COPIED_MARK_MS, EMPTY_CELL, MASK } from "../workspace/CellDisplay";
import { expectToast, ja, shownToasts } from "./helpers";
import {
  accounts,
  bodyRows,
  cellAt,
  cellTitle,
  columnHeader,
  openWorkspace,
  savedLists,
  shownTable,
  UUID_V4,
} from "./workspace-helpers";

type User = Awaited<ReturnType<typeof openWorkspace>>["user"];

/** The group as the last save sent it. */
function lastSaved(backend: Awaited<ReturnType<typeof openWorkspace>>["backend"]): Group {
  const lists = savedLists(backend);
  return lists.at(-1)![0]!;
}

/** A row's button among the drawn rows, by the action and the row number its name must carry. */
function rowButton(drawnRow: number, action: string, position: number): HTMLElement {
  return within(bodyRows()[drawnRow]!).getByRole("button", {
    name: i18next.t("table.rowAction", { action, row: position }),
  });
}

async function openColumnMenu(user: User, name: string) {
  await user.click(within(columnHeader(name)).getByRole("button"));
  return screen.findByRole("menu");
}

describe("cells in display mode", () => {
  it("masks non-empty password cells with eight bullets and shows a bar for every empty cell", async () => {
    await openWorkspace([accounts()]);
    expect(shownTable()).toEqual([
      ["Mail", "alice@example.com", MASK],
      ["Bank", EMPTY_CELL, MASK],
      ["Forum", EMPTY_CELL, EMPTY_CELL],
    ]);
    expect(screen.queryByText("x")).not.toBeInTheDocument();
    expect(cellAt(0, 0)).toHaveAttribute("title", cellTitle);
  });

  it("heads the table with # and the columns in order, a lock marking the password column", async () => {
    await openWorkspace([accounts()]);
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toEqual(["#", "Site", "User", "Password"]);
    expect(columnHeader("Password").querySelector("svg.lucide-lock")).not.toBeNull();
    expect(columnHeader("Site").querySelector("svg.lucide-lock")).toBeNull();
  });

  it("counts every row in the toolbar, whatever the search shows", async () => {
    const { user } = await openWorkspace([accounts()]);
    await user.type(screen.getByRole("searchbox"), "mail");
    expect(bodyRows()).toHaveLength(1);
    expect(screen.getByText("(3 records)")).toBeInTheDocument();
  });
});

describe("copying a cell", () => {
  it.each([
    ["a plain cell", 0, 1, "alice@example.com"],
    ["a password cell, in clear", 1, 2, "p".repeat(40)],
  ])("copies %s and shows the toast and the check mark", async (_case, row, column, text) => {
    const { user } = await openWorkspace([accounts()]);
    const write = vi.spyOn(navigator.clipboard, "writeText");
    await user.click(cellAt(row, column));
    expect(write).toHaveBeenCalledWith(text);
    await expectToast("success", ja.common.copied);
    expect(cellAt(row, column).querySelector("svg.lucide-check")).not.toBeNull();
    // The check mark takes the copy icon's place.
    expect(cellAt(row, column)).not.toHaveClass("cell-copy-icon");
  });

  it("takes the check mark away once its time is up", async () => {
    const { user } = await openWorkspace([accounts()]);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    // Testing Library's user-event wrapper advances fake clocks only when it sees Jest's API.
    vi.stubGlobal("jest", { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) });
    try {
      await user.click(cellAt(0, 0));
      await act(async () => {}); // the clipboard's answer
      expect(cellAt(0, 0).querySelector("svg.lucide-check")).not.toBeNull();
      await act(async () => vi.advanceTimersByTime(COPIED_MARK_MS));
      expect(cellAt(0, 0).querySelector("svg.lucide-check")).toBeNull();
      expect(cellAt(0, 0)).toHaveClass("cell-copy-icon");
    } finally {
      vi.unstubAllGlobals();
      vi.useRealTimers();
    }
  });

  it("shows the error toast and no check mark when the clipboard refuses", async () => {
    const { user } = await openWorkspace([accounts()]);
    vi.spyOn(navigator.clipboard, "writeText").mockRejectedValue(new DOMException("denied", "NotAllowedError"));
    await user.click(cellAt(0, 0));
    await expectToast("error", ja.common.error);
    expect(cellAt(0, 0).querySelector("svg.lucide-check")).toBeNull();
  });

  it("does nothing for an empty cell", async () => {
    const { user } = await openWorkspace([accounts()]);
    const write = vi.spyOn(navigator.clipboard, "writeText");
    await user.click(cellAt(2, 2));
    expect(write).not.toHaveBeenCalled();
    expect(shownToasts()).toEqual([]);
  });
});

describe("editing a cell", () => {
  async function startEditing(row: number, column: number) {
    const view = await openWorkspace([accounts()]);
    await view.user.dblClick(cellAt(row, column));
    const input = screen.getByRole("textbox", { name: ja.table.doubleClickToEdit });
    return { ...view, input: input as HTMLInputElement };
  }

  it("opens on a double click with the clear text, focused and all selected", async () => {
    const { input } = await startEditing(1, 2);
    expect(input).toHaveValue("p".repeat(40));
    expect(input).toHaveFocus();
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 40]);
  });

  it.each([
    ["Enter", "{Enter}"],
    ["Tab", "{Tab}"],
  ])("saves a changed text, untrimmed, when %s leaves the input", async (_case, key) => {
    const { user, backend, input } = await startEditing(0, 1);
    await user.clear(input);
    await user.type(input, ` bob@example.com ${key}`);
    expect(savedLists(backend)).toHaveLength(1);
    expect(lastSaved(backend).rows[0]!.cells).toEqual({
      "c-site": "Mail",
      "c-user": " bob@example.com ",
      "c-pass": "x",
    });
    expect(cellAt(0, 1)).toHaveTextContent("bob@example.com");
  });

  it("saves on losing focus to a click elsewhere", async () => {
    const { user, backend, input } = await startEditing(2, 1);
    await user.type(input, "carol");
    await user.click(screen.getByRole("searchbox"));
    expect(lastSaved(backend).rows[2]!.cells).toEqual({
      "c-site": "Forum",
      "c-pass": "",
      "c-gone": "hidden value",
      "c-user": "carol",
    });
  });

  it("stores an emptied cell as the empty text, keeping its key", async () => {
    const { user, backend, input } = await startEditing(0, 0);
    await user.clear(input);
    await user.keyboard("{Enter}");
    expect(lastSaved(backend).rows[0]!.cells["c-site"]).toBe("");
    expect(cellAt(0, 0)).toHaveTextContent(EMPTY_CELL);
  });

  it.each([
    ["Escape after a change", "changed{Escape}"],
    ["Enter without a change", "{Enter}"],
    ["a change typed back to the stored text", "{Backspace}l{Enter}"],
  ])("sends no save on %s", async (_case, keys) => {
    const { user, backend, input } = await startEditing(0, 0);
    await user.type(input, keys, { initialSelectionStart: 4, initialSelectionEnd: 4 });
    expect(screen.queryByRole("textbox", { name: ja.table.doubleClickToEdit })).not.toBeInTheDocument();
    expect(cellAt(0, 0)).toHaveTextContent("Mail");
    expect(backend.callsOf("save_groups")).toEqual([]);
  });

  it("leaves an input method's Enter to the composition", async () => {
    const { backend, input } = await startEditing(0, 0);
    fireEvent.change(input, { target: { value: "メール" } });
    fireEvent.keyDown(input, { key: "Enter", isComposing: true });
    expect(input).toBeInTheDocument();
    expect(backend.callsOf("save_groups")).toEqual([]);
  });

  it.each([
    ["a plain cell", 0, "Mail"],
    ["a password cell", 2, "x"],
  ])("copies %s on each click of the double click, with a toast each, before editing", async (_case, column, text) => {
    const { user } = await openWorkspace([accounts()]);
    const write = vi.spyOn(navigator.clipboard, "writeText");
    await user.dblClick(cellAt(0, column));
    expect(write.mock.calls).toEqual([[text], [text]]);
    await vi.waitFor(() => expect(shownToasts()).toHaveLength(2));
    expect(shownToasts()).toEqual([
      { kind: "success", text: ja.common.copied },
      { kind: "success", text: ja.common.copied },
    ]);
    expect(screen.getByRole("textbox", { name: ja.table.doubleClickToEdit })).toHaveValue(text);
  });
});

describe("columns", () => {
  async function openAddColumn() {
    const view = await openWorkspace([accounts()]);
    await view.user.click(screen.getByRole("button", { name: ja.table.addColumn }));
    const dialog = await screen.findByRole("dialog", { name: ja.table.addColumn });
    return { ...view, dialog, name: within(dialog).getByLabelText(ja.table.columnName) };
  }

  it("adds a column with a UUID, the trimmed name and the switch's state, at the end", async () => {
    const { user, backend, dialog, name } = await openAddColumn();
    await waitFor(() => expect(name).toHaveFocus());
    expect(name).toHaveAttribute("placeholder", ja.table.columnNamePlaceholder);
    expect(dialog).toHaveTextContent("値を伏せ字表示にし、クリックでコピー可能にします");
    const toggle = within(dialog).getByRole("switch", { name: ja.table.isPassword });
    expect(toggle).not.toBeChecked();
    await user.type(name, "  PIN ");
    await user.click(toggle);
    await user.click(within(dialog).getByRole("button", { name: ja.common.add }));

    const saved = lastSaved(backend);
    expect(saved.columns.at(-1)).toEqual({ id: expect.stringMatching(UUID_V4), name: "PIN", isPassword: true });
    expect(saved.rows).toEqual(accounts().rows);
    expect(dialog).not.toBeInTheDocument();
    expect(shownTable()[0]).toEqual(["Mail", "alice@example.com", MASK, EMPTY_CELL]);
  });

  it("cannot add a blank name, by button or Enter", async () => {
    const { user, backend, dialog, name } = await openAddColumn();
    await user.type(name, "   {Enter}");
    expect(within(dialog).getByRole("button", { name: ja.common.add })).toBeDisabled();
    expect(dialog).toBeInTheDocument();
    expect(backend.callsOf("save_groups")).toEqual([]);
  });

  it.each([
    ["Site", [ja.table.moveRight, ja.table.deleteColumn]],
    ["User", [ja.table.moveLeft, ja.table.moveRight, ja.table.deleteColumn]],
    ["Password", [ja.table.moveLeft, ja.table.deleteColumn]],
  ])("the menu of column %s offers %j", async (column, entries) => {
    const { user } = await openWorkspace([accounts()]);
    const menu = await openColumnMenu(user, column);
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((item) => item.textContent),
    ).toEqual(entries);
  });

  it("offers only delete for a group's only column", async () => {
    const { user } = await openWorkspace([
      { id: "g", name: "G", columns: [{ id: "c", name: "Only", isPassword: false }], rows: [] },
    ]);
    const menu = await openColumnMenu(user, "Only");
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((item) => item.textContent),
    ).toEqual([ja.table.deleteColumn]);
  });

  it.each([
    ["User", ja.table.moveLeft, ["User", "Site", "Password"]],
    ["User", ja.table.moveRight, ["Site", "Password", "User"]],
  ])("moves column %s with %s, leaving the cells with their column", async (column, entry, order) => {
    const { user, backend } = await openWorkspace([accounts()]);
    await openColumnMenu(user, column);
    await user.click(screen.getByRole("menuitem", { name: entry }));
    expect(lastSaved(backend).columns.map((c) => c.name)).toEqual(order);
    expect(lastSaved(backend).rows).toEqual(accounts().rows);
    expect(
      screen
        .getAllByRole("columnheader")
        .slice(1)
        .map((h) => h.textContent),
    ).toEqual(order);
  });

  it("deletes a column after confirmation, with its cells in every row", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    await openColumnMenu(user, "Password");
    await user.click(screen.getByRole("menuitem", { name: ja.table.deleteColumn }));
    const dialog = await screen.findByRole("dialog", { name: ja.table.deleteColumn });
    expect(dialog).toHaveTextContent(ja.table.deleteColumnConfirm);
    await user.click(within(dialog).getByRole("button", { name: ja.common.delete }));
    const saved = lastSaved(backend);
    expect(saved.columns.map((c) => c.id)).toEqual(["c-site", "c-user"]);
    expect(saved.rows.map((r) => r.cells)).toEqual([
      { "c-site": "Mail", "c-user": "alice@example.com" },
      { "c-site": "Bank", "c-user": "" },
      { "c-site": "Forum", "c-gone": "hidden value" },
    ]);
  });

  it("keeps the column when the deletion is cancelled", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    await openColumnMenu(user, "Site");
    await user.click(screen.getByRole("menuitem", { name: ja.table.deleteColumn }));
    await user.click(await screen.findByRole("button", { name: ja.common.cancel }));
    expect(backend.callsOf("save_groups")).toEqual([]);
    expect(columnHeader("Site")).toBeInTheDocument();
  });

  it("returns to the no-columns state when the only column goes, keeping the rows", async () => {
    const only: Group = {
      id: "g",
      name: "G",
      columns: [{ id: "c", name: "Only", isPassword: false }],
      rows: [{ id: "r", cells: { c: "v" } }],
    };
    const { user, backend } = await openWorkspace([only]);
    await openColumnMenu(user, "Only");
    await user.click(screen.getByRole("menuitem", { name: ja.table.deleteColumn }));
    await user.click(await screen.findByRole("button", { name: ja.common.delete }));
    expect(screen.getByText(ja.table.emptyColumns)).toBeInTheDocument();
    expect(lastSaved(backend).rows).toEqual([{ id: "r", cells: {} }]);
    expect(screen.getByText("(1 records)")).toBeInTheDocument();
  });
});

describe("rows", () => {
  it("adds an empty row with a UUID at the end, without editing or scrolling to it", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    await user.click(screen.getByRole("button", { name: ja.table.addRow }));
    const added = lastSaved(backend).rows.at(-1)!;
    expect(added).toEqual({ id: expect.stringMatching(UUID_V4), cells: {} });
    expect(shownTable().at(-1)).toEqual([EMPTY_CELL, EMPTY_CELL, EMPTY_CELL]);
    expect(screen.queryByRole("textbox", { name: ja.table.doubleClickToEdit })).not.toBeInTheDocument();
    expect(screen.getByText("(4 records)")).toBeInTheDocument();
  });

  it("adds a row hidden by an active search, shown once the search is cleared", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    const search = screen.getByRole("searchbox");
    await user.type(search, "bank");
    await user.click(screen.getByRole("button", { name: ja.table.addRow }));
    expect(lastSaved(backend).rows).toHaveLength(4);
    expect(shownTable().map((cells) => cells[0])).toEqual(["Bank"]);
    expect(screen.getByText("(4 records)")).toBeInTheDocument();
    await user.clear(search);
    expect(bodyRows()).toHaveLength(4);
    expect(shownTable().at(-1)).toEqual([EMPTY_CELL, EMPTY_CELL, EMPTY_CELL]);
  });

  it("deletes a row at once", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    await user.click(rowButton(1, ja.table.deleteRow, 2));
    expect(lastSaved(backend).rows.map((r) => r.id)).toEqual(["r1", "r3"]);
    expect(shownTable().map((cells) => cells[0])).toEqual(["Mail", "Forum"]);
    // No question before, and no notice or undo after: a successful save shows nothing.
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shownToasts()).toEqual([]);
  });

  it("disables moving up on the first row and down on the last", async () => {
    await openWorkspace([accounts()]);
    const buttons = (row: number) => [ja.table.moveUp, ja.table.moveDown].map((name) => rowButton(row, name, row + 1));
    expect(buttons(0).map((b) => b.hasAttribute("disabled"))).toEqual([true, false]);
    expect(buttons(1).map((b) => b.hasAttribute("disabled"))).toEqual([false, false]);
    expect(buttons(2).map((b) => b.hasAttribute("disabled"))).toEqual([false, true]);
  });

  it.each([
    ["the last row up", 2, ja.table.moveUp, ["r1", "r3", "r2"]],
    ["the first row down", 0, ja.table.moveDown, ["r2", "r1", "r3"]],
  ])("moves %s", async (_case, row, button, order) => {
    const { user, backend } = await openWorkspace([accounts()]);
    await user.click(rowButton(row, button, row + 1));
    expect(lastSaved(backend).rows.map((r) => r.id)).toEqual(order);
  });

  it("moves a row past a neighbour the search hides, by the whole list", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    await user.type(screen.getByRole("searchbox"), "forum");
    expect(shownTable().map((cells) => cells[0])).toEqual(["Forum"]);
    // The buttons name the row by its place in the whole list: Forum is the third row.
    const [up, down] = [ja.table.moveUp, ja.table.moveDown].map((name) => rowButton(0, name, 3));
    expect(down).toBeDisabled();
    await user.click(up!);
    expect(lastSaved(backend).rows.map((r) => r.id)).toEqual(["r1", "r3", "r2"]);
  });
});

describe("search", () => {
  it.each([
    ["a password column's text", "ppp", ["Bank"]],
    ["capitals", "MAIL", ["Mail"]],
    ["a value under no column", "hidden", ["Forum"]],
  ])("finds rows by %s", async (_case, search, sites) => {
    const { user } = await openWorkspace([accounts()]);
    await user.type(screen.getByRole("searchbox"), search);
    expect(shownTable().map((cells) => cells[0])).toEqual(sites);
  });

  it.each([
    ["a search matching nothing", accounts(), "zzz", ja.table.noSearchResults],
    ["spaces in a group without rows", { ...accounts(), rows: [] }, "  ", ja.table.noSearchResults],
    ["an empty search in a group without rows", { ...accounts(), rows: [] }, "", ja.table.emptyRows],
  ])("shows the right text for %s", async (_case, group, search, text) => {
    const { user } = await openWorkspace([group]);
    if (search) await user.type(screen.getByRole("searchbox"), search);
    const cell = screen.getByText(text);
    expect(cell.tagName).toBe("TD");
    expect(cell).toHaveAttribute("colspan", "4");
  });
});

describe("a group without columns", () => {
  it("offers to add a column, and rows added meanwhile show once one exists", async () => {
    const { user, backend } = await openWorkspace([{ id: "g", name: "Empty", columns: [], rows: [] }]);
    expect(screen.getByText(ja.table.emptyColumns)).toBeInTheDocument();
    expect(screen.queryByRole("grid")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: ja.table.addRow }));
    expect(screen.getByText("(1 records)")).toBeInTheDocument();
    expect(lastSaved(backend).rows).toEqual([{ id: expect.stringMatching(UUID_V4), cells: {} }]);
    const addButtons = screen.getAllByRole("button", { name: ja.table.addColumn });
    await user.click(addButtons.at(-1)!);
    const dialog = await screen.findByRole("dialog", { name: ja.table.addColumn });
    await user.type(within(dialog).getByLabelText(ja.table.columnName), "Note{Enter}");
    expect(shownTable()).toEqual([[EMPTY_CELL]]);
    expect(savedLists(backend)).toHaveLength(2);
  });
});

describe("a long group", () => {
  function longGroup(count: number): Group {
    const columns = Array.from({ length: 8 }, (_, i) => ({ id: `c${i}`, name: `Column ${i}`, isPassword: i === 2 }));
    const rows = Array.from({ length: count }, (_, r) => ({
      id: `row-${r}`,
      cells: Object.fromEntries(columns.map((column, i) => [column.id, `r${r} c${i}`])),
    }));
    return { id: "long", name: "Long", columns, rows };
  }

  function scrollTo(top: number) {
    const scroller = document.querySelector("table")!.parentElement!;
    Object.defineProperty(scroller, "scrollTop", { configurable: true, value: top });
    fireEvent.scroll(scroller);
  }

  const standIns = () =>
    Array.from(document.querySelectorAll<HTMLElement>("tbody tr[aria-hidden]")).map((row) => row.style.height);

  it("draws only the rows near the view, standing in for the rest with their height", async () => {
    await openWorkspace([longGroup(5000)]);
    const drawn = bodyRows().length;
    expect(drawn).toBeGreaterThan(10);
    expect(drawn).toBeLessThan(100);
    expect(shownTable()[0]![0]).toBe("r0 c0");
    expect(standIns()).toEqual([`${(5000 - drawn) * 41}px`]);
    expect(screen.getByText("(5000 records)")).toBeInTheDocument();
  });

  it("draws the rows scrolled to and keeps the cell being edited", async () => {
    const { user } = await openWorkspace([longGroup(5000)]);
    await user.dblClick(cellAt(1, 0));
    // The whole text is selected on entering edit mode, so typing replaces it.
    await user.keyboard("typed");
    act(() => scrollTo(41 * 3000));
    const firstCells = shownTable().map((cells) => cells[0]);
    expect(firstCells).toContain("r3000 c0");
    expect(firstCells).not.toContain("r0 c0");
    expect(screen.getByRole("textbox", { name: ja.table.doubleClickToEdit })).toHaveValue("typed");
  });

  it("filters the whole group, not only the rows drawn", async () => {
    const { user } = await openWorkspace([longGroup(5000)]);
    await user.click(screen.getByRole("searchbox"));
    await user.paste("r4999 c7");
    expect(shownTable().map((cells) => cells[0])).toEqual(["r4999 c0"]);
  });

  it("saves an edit far down as one whole-vault save", async () => {
    const { user, backend } = await openWorkspace([longGroup(5000)]);
    act(() => scrollTo(41 * 4990));
    const row = bodyRows().find((tr) => tr.textContent?.includes("r4995 c0"))!;
    await user.dblClick(within(row).getAllByTitle(cellTitle)[0]!);
    await user.keyboard("edited{Enter}");
    const saved = lastSaved(backend);
    expect(saved.rows).toHaveLength(5000);
    expect(saved.rows[4995]!.cells.c0).toBe("edited");
    expect(savedLists(backend)).toHaveLength(1);
  });
});
