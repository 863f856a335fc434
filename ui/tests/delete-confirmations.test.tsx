import { screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Group } from "../shell/records";
import { ja } from "./helpers";
import { columnHeader, groupMenuButton, openWorkspace, plainGroup } from "./workspace-helpers";

type User = Awaited<ReturnType<typeof openWorkspace>>["user"];

const long = "とても長いグループ名".repeat(8);
const withColumns: Group = {
  id: "g-named",
  name: long,
  columns: [
    { id: "c1", name: "Site <b>", isPassword: false },
    { id: "c2", name: "パスワード", isPassword: true },
  ],
  rows: [],
};

async function askGroup(user: User, name: string) {
  await user.click(groupMenuButton(name));
  await user.click(await screen.findByRole("menuitem", { name: ja.sidebar.deleteGroup }));
  return screen.findByRole("dialog", { name: ja.sidebar.deleteGroup });
}

async function askColumn(user: User, name: string) {
  await user.click(within(columnHeader(name)).getByRole("button"));
  await user.click(await screen.findByRole("menuitem", { name: ja.table.deleteColumn }));
  return screen.findByRole("dialog", { name: ja.table.deleteColumn });
}

describe("a deletion's question names what it deletes", () => {
  it.each([
    ["a group", (user: User) => askGroup(user, long), ja.sidebar.deleteGroupConfirm, long],
    ["another group", (user: User) => askGroup(user, "name of g2"), ja.sidebar.deleteGroupConfirm, "name of g2"],
    ["a column", (user: User) => askColumn(user, "Site <b>"), ja.table.deleteColumnConfirm, "Site <b>"],
    ["a masked column", (user: User) => askColumn(user, "パスワード"), ja.table.deleteColumnConfirm, "パスワード"],
  ])("for %s, beside the unchanged question", async (_case, ask, question, name) => {
    const { user } = await openWorkspace([withColumns, plainGroup("g2")]);
    const dialog = await ask(user);
    expect(within(dialog).getByText(name, { exact: true })).toBeInTheDocument();
    // The name is part of the dialog's description, read out with the question.
    const description = document.getElementById(dialog.getAttribute("aria-describedby")!);
    expect(description?.textContent).toBe(question + name);
  });
});
