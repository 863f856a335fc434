import { screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { notifySuccess } from "../shell/toasts";
import { ja, MASTER, renderRoot, unlock } from "./helpers";
import {
  accounts,
  cellAt,
  columnHeader,
  groupMenuButton,
  openWorkspace,
  plainGroup,
  sidebarItem,
} from "./workspace-helpers";

const search = () => screen.getByRole("searchbox");

describe("focus when a screen changes", () => {
  it("starts at the search after an unlock", async () => {
    const { user } = renderRoot({ masterPassword: MASTER, groups: [accounts()] });
    await unlock(user);
    await waitFor(() => expect(search()).toHaveFocus());
  });

  it("starts at the search after set-up", async () => {
    const { user } = renderRoot({ masterPassword: null });
    await user.type(await screen.findByLabelText(ja.auth.passwordLabel), "abcd");
    await user.type(screen.getByLabelText(ja.auth.confirmPasswordLabel), "abcd{Enter}");
    await waitFor(() => expect(search()).toHaveFocus());
  });
});

describe("focus when a dialog opened from a menu closes", () => {
  async function openGroupMenuEntry(entry: string, groups = [plainGroup("g1"), plainGroup("g2")]) {
    const view = await openWorkspace(groups);
    await view.user.click(groupMenuButton("name of g2"));
    await view.user.click(await screen.findByRole("menuitem", { name: entry }));
    return { ...view, dialog: await screen.findByRole("dialog") };
  }

  it.each([
    ["Escape", "{Escape}"],
    ["cancelling", null],
  ])("gives it back to the group's menu button after %s in the rename dialog", async (_case, key) => {
    const { user, dialog } = await openGroupMenuEntry(ja.sidebar.renameGroup);
    if (key) await user.keyboard(key);
    else await user.click(within(dialog).getByRole("button", { name: ja.common.cancel }));
    await waitFor(() => expect(groupMenuButton("name of g2")).toHaveFocus());
  });

  it("gives it back to the renamed group's menu button after saving", async () => {
    const { user, dialog } = await openGroupMenuEntry(ja.sidebar.renameGroup);
    await user.type(within(dialog).getByRole("textbox"), "{Control>}a{/Control}Renamed{Enter}");
    await waitFor(() => expect(groupMenuButton("Renamed")).toHaveFocus());
  });

  it.each([
    ["cancelled, to the group's menu button", ja.common.cancel, () => groupMenuButton("name of g2")],
    ["confirmed, to the group selected then", ja.common.delete, () => sidebarItem("name of g1")],
  ])("after the delete-group question is %s", async (_case, answer, expected) => {
    const { user, dialog } = await openGroupMenuEntry(ja.sidebar.deleteGroup);
    await user.click(within(dialog).getByRole("button", { name: answer }));
    await waitFor(() => expect(expected()).toHaveFocus());
  });

  it.each([
    [
      "cancelled, to the column's menu button",
      ja.common.cancel,
      () => within(columnHeader("User")).getByRole("button"),
    ],
    ["confirmed, to the table's cell", ja.common.delete, () => cellAt(0, 0)],
  ])("after the delete-column question is %s", async (_case, answer, expected) => {
    const { user } = await openWorkspace([accounts()]);
    await user.click(within(columnHeader("User")).getByRole("button"));
    await user.click(await screen.findByRole("menuitem", { name: ja.table.deleteColumn }));
    const dialog = await screen.findByRole("dialog");
    await user.click(within(dialog).getByRole("button", { name: answer }));
    await waitFor(() => expect(expected()).toHaveFocus());
  });
});

describe("notices and the Tab order", () => {
  it("lets Tab go on past a notice instead of bouncing back", async () => {
    const { user } = await openWorkspace([accounts()]);
    notifySuccess("saved");
    const notice = await screen.findByText("saved");
    const item = notice.closest<HTMLElement>("[data-sonner-toast]")!;
    // Reached by Tab from the table's cell, as the notice comes after it in the page.
    cellAt(0, 0).focus();
    item.focus();
    await user.tab();
    expect(item).not.toHaveFocus();
    expect(document.activeElement).not.toBe(cellAt(0, 0));
  });
});
