import { act, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { changeLanguage } from "../i18n/language";
import { accounts, cellAt, openWorkspace } from "./workspace-helpers";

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
