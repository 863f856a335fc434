import { screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Group } from "../shell/records";
import { MASK } from "../workspace/CellDisplay";
import { ja } from "./helpers";
import { accounts, cellAt, openWorkspace, savedLists } from "./workspace-helpers";

/** Accounts with the password column first, so that a password cell names its row. */
function passwordsFirst(): Group {
  const group = accounts();
  return { ...group, columns: [group.columns[2]!, group.columns[0]!, group.columns[1]!] };
}

describe("the table as one grid", () => {
  it("is a grid named by the group's heading, with rows, column headers, row headers and cells", async () => {
    await openWorkspace([accounts()]);
    const grid = screen.getByRole("grid", { name: "Accounts" });
    expect(grid).toHaveAttribute("aria-rowcount", "4");
    // Named by the column alone, whatever its menu button says.
    expect(
      within(grid)
        .getAllByRole("columnheader")
        .map((header) => header.getAttribute("aria-label") ?? "#"),
    ).toEqual(["#", "Site", "User", "Password"]);
    expect(within(grid).getByRole("columnheader", { name: "Site" })).toBeInTheDocument();
    const rows = within(grid).getAllByRole("row");
    expect(rows.map((row) => row.getAttribute("aria-rowindex"))).toEqual(["1", "2", "3", "4"]);
    expect(within(rows[1]!).getByRole("rowheader")).toHaveTextContent("Mail");
    expect(within(rows[1]!).getAllByRole("gridcell")).toHaveLength(3);
  });

  it("names a row by a password cell's masked form, never its clear text", async () => {
    await openWorkspace([passwordsFirst()]);
    const header = within(screen.getAllByRole("row")[2]!).getByRole("rowheader");
    // The row of "x": its name is the bullets or the catalogue's word for a masked value.
    expect(header).toHaveAccessibleName(new RegExp(`^(${MASK}|${ja.table.maskedCell})$`));
    expect(within(screen.getAllByRole("row")[3]!).getByRole("rowheader").textContent).not.toContain("p");
  });

  it("keeps the column menus out of the Tab order: one Tab from the search reaches the first cell", async () => {
    const { user } = await openWorkspace([accounts()]);
    for (const header of screen.getAllByRole("columnheader").slice(1))
      expect(within(header).getByRole("button")).toHaveAttribute("tabindex", "-1");
    await user.click(screen.getByRole("searchbox"));
    await user.tab();
    await user.tab();
    await user.tab();
    expect(document.activeElement).toBe(cellAt(0, 0));
  });

  it("leaves the notification region without the library's English name", async () => {
    await openWorkspace([accounts()]);
    const region = document.querySelector("section[aria-live]");
    expect(region).not.toBeNull();
    expect(region!.getAttribute("aria-label") ?? "").not.toMatch(/Notifications|alt\+T/);
  });
});

describe("workspace keys", () => {
  it("Ctrl+F puts focus in the search, with its text selected; both keys are announced", async () => {
    const { user } = await openWorkspace([accounts()]);
    const search = screen.getByRole<HTMLInputElement>("searchbox");
    await user.type(search, "Ba");
    cellAt(0, 0).focus();
    await user.keyboard("{Control>}f{/Control}");
    expect(document.activeElement).toBe(search);
    expect([search.selectionStart, search.selectionEnd]).toEqual([0, 2]);
    expect(search).toHaveAttribute("aria-keyshortcuts", "Control+F");
    expect(screen.getByRole("button", { name: ja.common.lock })).toHaveAttribute("aria-keyshortcuts", "Control+L");
  });

  it("Ctrl+F leaves an open dialog's focus where it is", async () => {
    const { user } = await openWorkspace([accounts()]);
    await user.click(screen.getByRole("button", { name: ja.common.export }));
    const dialog = await screen.findByRole("dialog");
    const focused = document.activeElement;
    expect(dialog).toContainElement(focused as HTMLElement);
    await user.keyboard("{Control>}f{/Control}");
    expect(document.activeElement).toBe(focused);
  });

  it("Ctrl+L ends a cell's edit, saving it, and then locks", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    await user.dblClick(cellAt(0, 0));
    await user.keyboard("Post");
    await user.keyboard("{Control>}l{/Control}");
    expect(await screen.findByRole("heading", { name: ja.auth.lockScreenTitle })).toBeInTheDocument();
    expect(savedLists(backend).at(-1)![0]!.rows[0]!.cells["c-site"]).toBe("Post");
    const calls = backend.calls.map((call) => call.cmd);
    expect(calls.lastIndexOf("save_groups")).toBeLessThan(calls.lastIndexOf("lock_app"));
  });
});
