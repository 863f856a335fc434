import { act, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { changeLanguage } from "../i18n/language";
import type { Group } from "../shell/records";
import { EMPTY_CELL, MASK } from "../workspace/CellDisplay";
import { forgetColumnWidths } from "../workspace/column-widths";
import { en, ja, shownToasts, unlock } from "./helpers";
import {
  accounts,
  bodyRows,
  cellAt,
  columnHeader,
  openWorkspace,
  plainGroup,
  savedLists,
  shownTable,
  sidebarItem,
} from "./workspace-helpers";

type View = Awaited<ReturnType<typeof openWorkspace>>;

function lastSaved(backend: View["backend"]): Group {
  return savedLists(backend).at(-1)![0]!;
}

function menuButtonOf(column: string): HTMLElement {
  return within(columnHeader(column)).getByRole("button");
}

async function openColumnMenu(user: View["user"], column: string) {
  await user.click(menuButtonOf(column));
  return screen.findByRole("menu");
}

/** The polite live region that reads the search's count out. */
function matchRegion(): HTMLElement {
  return screen.getByTestId("search-matches");
}

/** The count shown beside the record count, or null while no search is active. */
function shownCount(): string | null {
  const label = screen.getByText((_text, node) => node?.textContent === "(3 records)" && node.tagName === "SPAN");
  const next = label.nextElementSibling;
  return next && next.getAttribute("aria-hidden") === "true" ? next.textContent : null;
}

describe("the search's count", () => {
  it.each([
    ["no search", "", null, ""],
    ["spaces only, which narrow nothing", "   ", null, ""],
    ["a match in one row", "mail", "1 / 3", "3 件中 1 件が一致"],
    ["a match in a masked cell", "ppp", "1 / 3", "3 件中 1 件が一致"],
    ["matches in two rows", "o", "2 / 3", "3 件中 2 件が一致"],
    ["no match", "zzz", "0 / 3", "3 件中 0 件が一致"],
  ])("%s", async (_case, typed, count, announced) => {
    const { user } = await openWorkspace([accounts()]);
    if (typed) await user.type(screen.getByRole("searchbox"), typed);
    expect(shownCount()).toBe(count);
    await waitFor(() => expect(matchRegion()).toHaveTextContent(announced, { normalizeWhitespace: true }));
    expect(matchRegion()).toHaveAttribute("aria-live", "polite");
  });

  it.each([
    ["ja", "3 件中 1 件が一致"],
    ["en", "1 of 3 records match"],
  ])("is read out in %s", async (language, announced) => {
    const { user } = await openWorkspace([accounts()]);
    await act(() => changeLanguage(language));
    await user.type(screen.getByRole("searchbox"), "bank");
    await waitFor(() => expect(matchRegion()).toHaveTextContent(announced));
  });

  it("reads a count out once, not again while it stays the same", async () => {
    const { user } = await openWorkspace([accounts()]);
    const search = screen.getByRole("searchbox");
    await user.type(search, "mai");
    await waitFor(() => expect(matchRegion()).toHaveTextContent("3 件中 1 件が一致"));
    const region = matchRegion();
    const changes: MutationRecord[] = [];
    const observer = new MutationObserver((records) => changes.push(...records));
    observer.observe(region, { childList: true, characterData: true, subtree: true, attributes: true });
    // More letters with the same count, and an edit of a shown cell: the page draws again, the region stays.
    await user.type(search, "l");
    cellAt(0, 1).focus();
    await user.keyboard("{F2}bob{Enter}");
    await act(() => new Promise((resolve) => setTimeout(resolve, 600)));
    observer.disconnect();
    expect(matchRegion()).toBe(region);
    expect(changes).toEqual([]);
    // A new count is read out.
    await user.clear(search);
    await user.type(search, "o");
    await waitFor(() => expect(matchRegion()).toHaveTextContent("3 件中 2 件が一致"));
  });
});

describe("renaming a column", () => {
  it("renames from the column menu, saves, and gives focus back to the menu button", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    await openColumnMenu(user, "User");
    await user.click(screen.getByRole("menuitem", { name: ja.table.renameColumn }));
    const dialog = await screen.findByRole("dialog", { name: ja.table.renameColumn });
    const field = within(dialog).getByLabelText(ja.table.columnName);
    expect(field).toHaveValue("User");
    await user.clear(field);
    await user.type(field, "  Login  {Enter}");
    expect(dialog).not.toBeInTheDocument();
    const saved = lastSaved(backend);
    expect(saved.columns).toEqual([
      { id: "c-site", name: "Site", isPassword: false },
      { id: "c-user", name: "Login", isPassword: false },
      { id: "c-pass", name: "Password", isPassword: true },
    ]);
    expect(saved.rows).toEqual(accounts().rows);
    expect(menuButtonOf("Login")).toHaveFocus();
    expect(menuButtonOf("Login")).toHaveAccessibleName(expect.stringContaining("Login"));
  });

  it.each([
    ["the same name", "{Enter}"],
    ["cancelled with Escape", "Other{Escape}"],
    ["a blank name", "{Control>}a{/Control}{Backspace}   {Enter}"],
  ])("saves nothing for %s", async (_case, keys) => {
    const { user, backend } = await openWorkspace([accounts()]);
    await openColumnMenu(user, "Site");
    await user.click(screen.getByRole("menuitem", { name: ja.table.renameColumn }));
    await screen.findByRole("dialog", { name: ja.table.renameColumn });
    await user.keyboard(keys);
    expect(backend.callsOf("save_groups")).toEqual([]);
  });

  it("Shift+F2 on a cell renames its column, and focus comes back to the cell", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    cellAt(1, 2).focus();
    await user.keyboard("{Shift>}{F2}{/Shift}");
    const dialog = await screen.findByRole("dialog", { name: ja.table.renameColumn });
    expect(within(dialog).getByLabelText(ja.table.columnName)).toHaveValue("Password");
    await user.keyboard("{Control>}a{/Control}PIN{Enter}");
    expect(lastSaved(backend).columns.map((c) => c.name)).toEqual(["Site", "User", "PIN"]);
    expect(cellAt(1, 2)).toHaveFocus();
  });
});

describe("masking a column", () => {
  it.each([
    ["unmasks a password column", "Password", true, ["x", "p".repeat(40), EMPTY_CELL]],
    ["masks a plain column", "User", false, [MASK, EMPTY_CELL, EMPTY_CELL]],
  ])("%s from the column menu, saves, and gives focus back to the menu button", async (_case, column, was, shown) => {
    const { user, backend } = await openWorkspace([accounts()]);
    const menu = await openColumnMenu(user, column);
    const entry = within(menu).getByRole("menuitemcheckbox", { name: ja.table.isPassword });
    expect(entry).toHaveAttribute("aria-checked", String(was));
    await user.click(entry);
    const saved = lastSaved(backend);
    expect(saved.columns.find((c) => c.name === column)!.isPassword).toBe(!was);
    expect(saved.rows).toEqual(accounts().rows);
    const index = saved.columns.findIndex((c) => c.name === column);
    expect(shownTable().map((row) => row[index])).toEqual(shown);
    await waitFor(() => expect(menuButtonOf(column)).toHaveFocus());
  });

  it("Ctrl+Shift+M on a cell switches its column's masking, focus staying on the cell", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    cellAt(0, 2).focus();
    await user.keyboard("{Control>}{Shift>}m{/Shift}{/Control}");
    expect(lastSaved(backend).columns[2]!.isPassword).toBe(false);
    expect(cellAt(0, 2)).toHaveTextContent("x");
    expect(cellAt(0, 2)).toHaveFocus();
    await user.keyboard("{Control>}{Shift>}m{/Shift}{/Control}");
    expect(lastSaved(backend).columns[2]!.isPassword).toBe(true);
    expect(cellAt(0, 2)).toHaveTextContent(MASK);
    expect(savedLists(backend)).toHaveLength(2);
  });
});

describe("showing a masked value in place", () => {
  function eyeOf(row: number, column: number): HTMLElement | null {
    return bodyRows()[row]!.querySelectorAll("td")[column + 1]!.querySelector("button[aria-pressed]");
  }

  it.each([
    ["ja", ja.table.revealValue],
    ["en", en.table.revealValue],
  ])("offers an eye button, named in %s, on masked cells that hold a value only", async (language, name) => {
    await openWorkspace([accounts()]);
    await act(() => changeLanguage(language));
    const eyes = bodyRows().map((_row, index) => [0, 1, 2].map((column) => eyeOf(index, column) !== null));
    expect(eyes).toEqual([
      [false, false, true],
      [false, false, true],
      [false, false, false],
    ]);
    const eye = eyeOf(0, 2)!;
    expect(eye).toHaveAccessibleName(name);
    expect(eye).toHaveAttribute("aria-pressed", "false");
    // Outside the Tab order: the table keeps its single Tab stop.
    expect(eye.tabIndex).toBe(-1);
    expect(cellAt(0, 2).contains(eye)).toBe(false);
  });

  it("shows the value on a click without copying it, and masks it again when the pointer leaves", async () => {
    const { user } = await openWorkspace([accounts()]);
    const write = vi.spyOn(navigator.clipboard, "writeText");
    await user.hover(cellAt(1, 2));
    await user.click(eyeOf(1, 2)!);
    expect(cellAt(1, 2)).toHaveTextContent("p".repeat(40));
    expect(cellAt(1, 2)).toHaveAccessibleName("p".repeat(40));
    expect(eyeOf(1, 2)).toHaveAttribute("aria-pressed", "true");
    expect(write).not.toHaveBeenCalled();
    expect(shownToasts()).toEqual([]);
    await user.unhover(eyeOf(1, 2)!.parentElement!);
    expect(cellAt(1, 2)).toHaveTextContent(MASK);
    expect(cellAt(1, 2)).toHaveAccessibleName(ja.table.maskedCell);
  });

  it.each([
    ["an arrow key moves on", "{ArrowLeft}"],
    ["Tab leaves the table", "{Tab}"],
    ["the same key again", "{Control>}{Shift>}h{/Shift}{/Control}"],
    ["its column is unmasked and masked again", "{Control>}{Shift>}mm{/Shift}{/Control}"],
  ])("Ctrl+Shift+H shows the focused cell's value; it is masked again when %s", async (_case, keys) => {
    const { user } = await openWorkspace([accounts()]);
    cellAt(0, 2).focus();
    await user.keyboard("{Control>}{Shift>}h{/Shift}{/Control}");
    expect(cellAt(0, 2)).toHaveTextContent("x");
    expect(cellAt(0, 2)).toHaveFocus();
    await user.keyboard(keys);
    expect(cellAt(0, 2)).toHaveTextContent(MASK);
  });

  it("leaves a plain cell as it is on Ctrl+Shift+H", async () => {
    const { user } = await openWorkspace([accounts()]);
    cellAt(0, 1).focus();
    await user.keyboard("{Control>}{Shift>}h{/Shift}{/Control}");
    expect(shownTable()[0]).toEqual(["Mail", "alice@example.com", MASK]);
    expect(cellAt(0, 1)).toHaveFocus();
  });

  it("is masked again after a lock", async () => {
    const { user } = await openWorkspace([accounts()]);
    cellAt(0, 2).focus();
    await user.keyboard("{Control>}{Shift>}h{/Shift}{/Control}");
    expect(cellAt(0, 2)).toHaveTextContent("x");
    await user.click(screen.getByRole("button", { name: ja.common.lock }));
    await unlock(user);
    await waitFor(() => expect(shownTable()[0]).toEqual(["Mail", "alice@example.com", MASK]));
  });
});

describe("a cut-short value under the focused cell", () => {
  /** Makes the shown text of a cell measure as cut short, or as fitting, as a narrow column would. */
  function measure(row: number, column: number, cut: boolean) {
    const text = cellAt(row, column).querySelector("span")!;
    Object.defineProperty(text, "scrollWidth", { value: cut ? 300 : 100 });
    Object.defineProperty(text, "clientWidth", { value: 100 });
  }

  function tooltip(): HTMLElement | null {
    return document.querySelector("[data-cell-tooltip]");
  }

  it.each([
    ["a plain value cut by its column", [0, 0], "{ArrowRight}", [0, 1], true, "alice@example.com"],
    ["a plain value that fits", [0, 0], "{ArrowRight}", [0, 1], false, null],
    ["a password, never", [0, 1], "{ArrowRight}", [0, 2], true, null],
    ["an empty cell, never", [0, 1], "{ArrowDown}", [1, 1], true, null],
  ])("shows %s whole when the keyboard reaches it", async (_case, from, keys, to, cut, expected) => {
    const { user } = await openWorkspace([accounts()]);
    measure(to[0]!, to[1]!, cut);
    cellAt(from[0]!, from[1]!).focus();
    await user.keyboard(keys);
    expect(cellAt(to[0]!, to[1]!)).toHaveFocus();
    expect(tooltip()?.textContent ?? null).toBe(expected);
    if (expected !== null) expect(tooltip()).toHaveAttribute("aria-hidden", "true");
  });

  it.each([
    ["Escape", "{Escape}", [0, 1]],
    ["moving on", "{ArrowDown}", [1, 1]],
  ])("goes away on %s", async (_case, keys, focusAfter) => {
    const { user } = await openWorkspace([accounts()]);
    measure(0, 1, true);
    cellAt(0, 0).focus();
    await user.keyboard("{ArrowRight}");
    expect(tooltip()).toHaveTextContent("alice@example.com");
    await user.keyboard(keys);
    expect(tooltip()).toBeNull();
    expect(cellAt(focusAfter[0]!, focusAfter[1]!)).toHaveFocus();
  });

  it("does not show for a click, which has the hover title", async () => {
    const { user } = await openWorkspace([accounts()]);
    measure(0, 1, true);
    await user.click(cellAt(0, 1));
    expect(cellAt(0, 1)).toHaveFocus();
    expect(tooltip()).toBeNull();
  });
});

describe("resizing a column", () => {
  beforeEach(() => forgetColumnWidths());

  /** The header widths in pixels, "#" left out; empty while no column has been resized. */
  function widths(): string[] {
    return screen
      .getAllByRole("columnheader")
      .slice(1)
      .map((header) => header.style.width);
  }

  it.each([
    ["Widen once", [ja.table.widenColumn], ["176px", "208px", "176px"]],
    ["Widen twice", [ja.table.widenColumn, ja.table.widenColumn], ["176px", "240px", "176px"]],
    [
      "Widen twice, then Narrow",
      [ja.table.widenColumn, ja.table.widenColumn, ja.table.narrowColumn],
      ["176px", "208px", "176px"],
    ],
    ["Narrow down past the least width", Array<string>(5).fill(ja.table.narrowColumn), ["176px", "80px", "176px"]],
  ])("%s from the column menu, which stays open; nothing is saved", async (_case, entries, expected) => {
    const { user, backend } = await openWorkspace([accounts()]);
    expect(widths()).toEqual(["", "", ""]);
    const menu = await openColumnMenu(user, "User");
    for (const entry of entries) await user.click(within(menu).getByRole("menuitem", { name: entry }));
    expect(menu).toBeInTheDocument();
    expect(widths()).toEqual(expected);
    const table = screen.getByRole("table");
    expect(table.style.width).toBe(`${64 + expected.reduce((sum, width) => sum + parseInt(width, 10), 0)}px`);
    expect(backend.callsOf("save_groups")).toEqual([]);
  });

  it("reaches the entries from the keyboard alone", async () => {
    const { user } = await openWorkspace([accounts()]);
    menuButtonOf("Site").focus();
    await user.keyboard("{Enter}");
    const menu = await screen.findByRole("menu");
    const widen = within(menu).getByRole("menuitem", { name: ja.table.widenColumn });
    while (document.activeElement !== widen) await user.keyboard("{ArrowDown}");
    await user.keyboard("{Enter}{Enter}{Escape}");
    expect(widths()[0]).toBe("240px");
    await waitFor(() => expect(menuButtonOf("Site")).toHaveFocus());
  });

  it.each([
    ["wider", 60, "236px"],
    ["narrower", -40, "136px"],
    ["no narrower than the least width", -500, "80px"],
  ])("drags the header's edge %s", async (_case, by, expected) => {
    const { user } = await openWorkspace([accounts()]);
    const handle = columnHeader("Password").querySelector<HTMLElement>("[data-column-resize]")!;
    expect(handle).toHaveAttribute("aria-hidden", "true");
    await user.pointer([
      { keys: "[MouseLeft>]", target: handle, coords: { clientX: 600 } },
      { target: handle, coords: { clientX: 600 + by } },
      { keys: "[/MouseLeft]", target: handle, coords: { clientX: 600 + by } },
    ]);
    expect(widths()).toEqual(["176px", "176px", expected]);
  });

  it("keeps each group's widths while another group is shown", async () => {
    const { user } = await openWorkspace([accounts(), plainGroup("g2", "Other")]);
    await openColumnMenu(user, "Site");
    await user.click(screen.getByRole("menuitem", { name: ja.table.widenColumn }));
    await user.keyboard("{Escape}");
    await user.click(sidebarItem("Other"));
    await screen.findByRole("heading", { name: "Other" });
    expect(widths()).toEqual([""]);
    await user.click(sidebarItem("Accounts"));
    await screen.findByRole("heading", { name: "Accounts" });
    expect(widths()).toEqual(["208px", "176px", "176px"]);
  });
});
