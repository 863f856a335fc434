import { act, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { changeLanguage } from "../i18n/language";
import { MASK } from "../workspace/CellDisplay";
import { forgetColumnWidths } from "../workspace/column-widths";
import { accounts, bodyRows, cellAt, columnHeader, openWorkspace, plainGroup, sidebarItem } from "./workspace-helpers";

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

describe("what a column and a masked cell do not offer", () => {
  it("a masked cell has no control that shows its value, and no key does", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    const cell = bodyRows()[0]!.querySelectorAll("td")[3]!;
    expect(within(cell).getAllByRole("button")).toEqual([cellAt(0, 2)]);
    cellAt(0, 2).focus();
    for (const keys of [
      "{Control>}{Shift>}h{/Shift}{/Control}",
      "{Control>}{Shift>}m{/Shift}{/Control}",
      "{Shift>}{F2}{/Shift}",
    ]) {
      await user.keyboard(keys);
    }
    expect(cellAt(0, 2)).toHaveTextContent(MASK);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(backend.callsOf("save_groups")).toEqual([]);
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

  const WIDEN = "{Alt>}{Shift>}{ArrowRight}{/Shift}{/Alt}";
  const NARROW = "{Alt>}{Shift>}{ArrowLeft}{/Shift}{/Alt}";

  it.each([
    ["Alt+Shift+Right once", [WIDEN], ["176px", "208px", "176px"]],
    ["Alt+Shift+Right twice", [WIDEN, WIDEN], ["176px", "240px", "176px"]],
    ["twice wider, then Alt+Shift+Left", [WIDEN, WIDEN, NARROW], ["176px", "208px", "176px"]],
    ["Alt+Shift+Left, never below the least width", [NARROW, NARROW], ["176px", "176px", "176px"]],
  ])("%s on a cell sets its column's width, focus staying; nothing is saved", async (_case, keys, expected) => {
    const { user, backend } = await openWorkspace([accounts()]);
    expect(widths()).toEqual(["", "", ""]);
    cellAt(0, 1).focus();
    for (const key of keys) await user.keyboard(key);
    expect(widths()).toEqual(expected);
    expect(cellAt(0, 1)).toHaveFocus();
    const table = screen.getByRole("grid");
    expect(table.style.width).toBe(`${64 + expected.reduce((sum, width) => sum + parseInt(width, 10), 0)}px`);
    expect(backend.callsOf("save_groups")).toEqual([]);
  });

  it.each([
    ["wider", 60, "236px"],
    ["narrower, never below the least width", -40, "176px"],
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
    cellAt(0, 0).focus();
    await user.keyboard(WIDEN);
    await user.click(sidebarItem("Other"));
    await screen.findByRole("heading", { name: "Other" });
    expect(widths()).toEqual([""]);
    await user.click(sidebarItem("Accounts"));
    await screen.findByRole("heading", { name: "Accounts" });
    expect(widths()).toEqual(["208px", "176px", "176px"]);
  });
});
