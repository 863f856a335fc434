import { act, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { changeLanguage } from "../i18n/language";
import { FAILURE, fakeBackupText } from "../shell/fake-backend";
import type { Group } from "../shell/records";
import { en, expectToast, ja, MASTER, renderRoot, shownToasts, unlock } from "./helpers";
import { accounts, groupMenuButton, openWorkspace, plainGroup, savedLists, sidebarItem } from "./workspace-helpers";

const SELECT_GROUP = "グループを選択してください";

async function addGroup(user: ReturnType<typeof renderRoot>["user"], typed: string) {
  await user.click(screen.getByRole("button", { name: ja.sidebar.addGroup }));
  const dialog = await screen.findByRole("dialog", { name: ja.sidebar.addGroup });
  if (typed) await user.type(within(dialog).getByLabelText(ja.sidebar.newGroupNamePlaceholder), typed);
  return dialog;
}

describe("workspace layout", () => {
  it("has the product name and four header buttons, each with its tooltip", async () => {
    const { user } = await openWorkspace([accounts()]);
    expect(screen.getByRole("img", { name: "Tessera" })).toBeInTheDocument();
    const header = screen.getByRole("banner");
    const names = within(header)
      .getAllByRole("button")
      .map((button) => button.getAttribute("aria-label"));
    expect(names).toEqual([ja.common.export, ja.common.import, ja.common.settings, ja.common.lock]);
    await user.hover(within(header).getByRole("button", { name: ja.common.import }));
    expect(await screen.findByRole("tooltip")).toHaveTextContent(ja.common.import);
  });

  it.each([
    [ja.common.export, ja.backup.exportTitle],
    [ja.common.import, ja.backup.importTitle],
    [ja.common.settings, ja.settings.title],
  ])("the header's %s button opens its dialog", async (button, title) => {
    const { user } = await openWorkspace([accounts()]);
    await user.click(screen.getByRole("button", { name: button }));
    expect(await screen.findByRole("dialog", { name: title })).toBeInTheDocument();
  });

  it("shows the group list and the first group's table, with the selection highlighted", async () => {
    await openWorkspace([plainGroup("g1"), plainGroup("g2")]);
    expect(sidebarItem("name of g1")).toHaveAttribute("aria-current", "true");
    expect(sidebarItem("name of g2")).not.toHaveAttribute("aria-current");
    expect(screen.getByRole("heading", { name: "name of g1" })).toBeInTheDocument();
  });

  it("asks to select a group when the vault holds none", async () => {
    await openWorkspace([]);
    expect(screen.getByText(SELECT_GROUP)).toBeInTheDocument();
    expect(screen.queryByRole("grid")).not.toBeInTheDocument();
  });

  it("keeps the search of a group only until another group is shown", async () => {
    const { user } = await openWorkspace([accounts(), plainGroup("g2")]);
    await user.type(screen.getByRole("searchbox"), "mail");
    await user.click(sidebarItem("name of g2"));
    await user.click(sidebarItem("Accounts"));
    expect(screen.getByRole("searchbox")).toHaveValue("");
  });
});

describe("loading the groups", () => {
  it("shows nothing to edit and sends no save until get_groups has answered", async () => {
    const { user, backend } = renderRoot({ masterPassword: MASTER, groups: [accounts()] });
    const release = backend.holdNext("get_groups");
    await unlock(user);
    expect(screen.getByRole("status")).toHaveTextContent(ja.common.loading);
    expect(screen.getByRole("button", { name: ja.sidebar.addGroup })).toBeDisabled();
    expect(within(screen.getByRole("navigation", { name: ja.sidebar.groupsTitle })).queryAllByRole("listitem")).toEqual(
      [],
    );
    await act(async () => release());
    expect(await screen.findByRole("heading", { name: "Accounts" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: ja.sidebar.addGroup })).toBeEnabled();
    expect(backend.callsOf("save_groups")).toEqual([]);
  });

  it("shows the failure in place of the groups and lets nothing be added after a failed load", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { user, backend } = renderRoot({ masterPassword: MASTER, groups: [accounts()] });
    backend.failNext("get_groups", "I/Oエラー: data.enc");
    await unlock(user);
    await expectToast("error", "I/Oエラー: data.enc");
    const main = screen.getByRole("main");
    expect(main).toHaveTextContent(SELECT_GROUP);
    expect(main).toHaveTextContent("I/Oエラー: data.enc");
    expect(screen.getByRole("button", { name: ja.sidebar.addGroup })).toBeDisabled();
  });

  it("drops a load answered after an import replaced the groups", async () => {
    const restored = plainGroup("restored", "Restored");
    const { user, backend } = renderRoot({ masterPassword: MASTER, groups: [accounts()] });
    const release = backend.holdNext("get_groups");
    await unlock(user);
    await user.click(screen.getByRole("button", { name: ja.common.import }));
    const file = new File(["x"], "backup.tessera");
    const text = fakeBackupText("pw", [restored]);
    Object.defineProperty(file, "text", { value: () => Promise.resolve(text) });
    await user.upload(screen.getByLabelText(ja.backup.selectFile), file);
    await screen.findByText(/backup\.tessera/);
    await user.type(screen.getByLabelText(ja.backup.importPasswordPlaceholder), "pw{Enter}");
    await user.click(await screen.findByRole("button", { name: ja.backup.importConfirmButton }));
    expect(await screen.findByRole("heading", { name: "Restored" })).toBeInTheDocument();
    await act(async () => release());
    expect(screen.getByRole("heading", { name: "Restored" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Accounts" })).not.toBeInTheDocument();
  });
});

describe("saving", () => {
  it("sends the whole list once per change, in the order of the changes", async () => {
    const { user, backend } = await openWorkspace([accounts(), plainGroup("g2")]);
    const dialog = await addGroup(user, "Third{Enter}");
    await waitFor(() => expect(dialog).not.toBeInTheDocument());
    await user.click(screen.getByRole("button", { name: ja.table.addRow }));
    await user.click(sidebarItem("name of g2"));

    const lists = savedLists(backend);
    expect(lists).toHaveLength(2);
    expect(lists[0]!.map((g) => g.name)).toEqual(["Accounts", "name of g2", "Third"]);
    expect(lists[1]!.map((g) => g.name)).toEqual(["Accounts", "name of g2", "Third"]);
    expect(lists[1]![2]!.rows).toHaveLength(1);
    expect(lists[1]![0]).toEqual(accounts());
    expect(backend.storedGroups).toEqual(lists[1]);
  });

  it("keeps a change on screen when its save fails, and the next save carries it", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    backend.failNext("save_groups", FAILURE.sessionInvalid);
    await user.click(screen.getByRole("button", { name: ja.table.addRow }));
    await expectToast("error", FAILURE.sessionInvalid);
    expect(screen.getByText("(4 records)")).toBeInTheDocument();
    expect(backend.storedGroups![0]!.rows).toHaveLength(3);

    await user.click(screen.getByRole("button", { name: ja.table.addRow }));
    await waitFor(() => expect(backend.storedGroups![0]!.rows).toHaveLength(5));
  });

  it("loses an unsaved change after a lock and an unlock", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    backend.failNext("save_groups", FAILURE.sessionInvalid);
    await user.click(screen.getByRole("button", { name: ja.table.addRow }));
    await expectToast("error", FAILURE.sessionInvalid);
    await user.click(screen.getByRole("button", { name: ja.common.lock }));
    await unlock(user);
    expect(await screen.findByText("(3 records)")).toBeInTheDocument();
  });
});

describe("adding a group", () => {
  it.each([
    ["ja", ja.table.defaultColumnTitle, ja.table.defaultColumnContent],
    ["en", en.table.defaultColumnTitle, en.table.defaultColumnContent],
  ])(
    "in %s gives the default columns of that language, trims the name, saves and selects it",
    async (language, title, content) => {
      const { user, backend } = await openWorkspace([accounts()]);
      await act(() => changeLanguage(language));
      const i18n = language === "ja" ? ja : en;
      await user.click(screen.getByRole("button", { name: i18n.sidebar.addGroup }));
      const dialog = await screen.findByRole("dialog", { name: i18n.sidebar.addGroup });
      await user.type(within(dialog).getByLabelText(i18n.sidebar.newGroupNamePlaceholder), "  Work  ");
      await user.click(within(dialog).getByRole("button", { name: i18n.common.create }));

      const [list] = savedLists(backend);
      const added = list!.at(-1)!;
      expect(added.name).toBe("Work");
      expect(added.id).toMatch(/^grp-\d+-[0-9a-z]{0,5}$/);
      expect(added.columns.map((c) => [c.name, c.isPassword])).toEqual([
        [title, false],
        [content, false],
      ]);
      expect(added.columns.map((c) => c.id)).toEqual([
        expect.stringMatching(/^col-\d+-1$/),
        expect.stringMatching(/^col-\d+-2$/),
      ]);
      expect(added.rows).toEqual([]);
      expect(sidebarItem("Work")).toHaveAttribute("aria-current", "true");
      expect(screen.getByRole("heading", { name: "Work" })).toBeInTheDocument();
    },
  );

  it("keeps the default column names when the language changes later", async () => {
    const { user } = await openWorkspace([accounts()]);
    await addGroup(user, "Work{Enter}");
    await act(() => changeLanguage("en"));
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toEqual([
      "#",
      ja.table.defaultColumnTitle,
      ja.table.defaultColumnContent,
    ]);
  });

  it.each([
    ["nothing", ""],
    ["spaces only", "   "],
  ])("cannot be submitted with %s typed, by button or by Enter", async (_case, typed) => {
    const { user, backend } = await openWorkspace([accounts()]);
    const dialog = await addGroup(user, typed);
    expect(within(dialog).getByRole("button", { name: ja.common.create })).toBeDisabled();
    if (typed) await user.type(within(dialog).getByRole("textbox"), "{Enter}");
    expect(dialog).toBeInTheDocument();
    expect(backend.callsOf("save_groups")).toEqual([]);
  });

  it("focuses the field on opening and starts empty each time", async () => {
    const { user } = await openWorkspace([accounts()]);
    const dialog = await addGroup(user, "draft");
    await user.click(within(dialog).getByRole("button", { name: ja.common.cancel }));
    await user.click(screen.getByRole("button", { name: ja.sidebar.addGroup }));
    const field = within(await screen.findByRole("dialog", { name: ja.sidebar.addGroup })).getByRole("textbox");
    expect(field).toHaveValue("");
    expect(field).toHaveFocus();
  });

  it("lets the user start over from an imported backup with no groups", async () => {
    const { user, backend } = await openWorkspace([]);
    await addGroup(user, "Fresh{Enter}");
    expect(await screen.findByRole("heading", { name: "Fresh" })).toBeInTheDocument();
    expect(sidebarItem("Fresh")).toHaveAttribute("aria-current", "true");
    expect(savedLists(backend)[0]!.map((g) => g.name)).toEqual(["Fresh"]);
  });
});

describe("renaming a group", () => {
  async function openRename(name: string) {
    const view = await openWorkspace([plainGroup("g1", "First"), plainGroup("g2", "Second")]);
    await view.user.click(groupMenuButton(name));
    await view.user.click(await screen.findByRole("menuitem", { name: ja.sidebar.renameGroup }));
    const dialog = await screen.findByRole("dialog", { name: ja.sidebar.renameGroup });
    return { ...view, dialog, field: within(dialog).getByLabelText(ja.sidebar.renameGroup) };
  }

  it("starts from the current name, focused, without selecting the group", async () => {
    const { field } = await openRename("Second");
    expect(field).toHaveValue("Second");
    await waitFor(() => expect(field).toHaveFocus());
    expect(sidebarItem("First")).toHaveAttribute("aria-current", "true");
  });

  it.each([
    ["a trimmed new name", "  Renamed ", "Renamed"],
    ["the same name", "Second", "Second"],
  ])("saves %s", async (_case, typed, stored) => {
    const { user, backend, dialog, field } = await openRename("Second");
    await user.clear(field);
    await user.type(field, typed);
    await user.click(within(dialog).getByRole("button", { name: ja.common.save }));
    expect(savedLists(backend)).toEqual([[plainGroup("g1", "First"), { ...plainGroup("g2", "Second"), name: stored }]]);
    expect(sidebarItem(stored)).toBeInTheDocument();
  });

  it("cannot save a blank name", async () => {
    const { user, backend, dialog, field } = await openRename("Second");
    await user.clear(field);
    await user.type(field, "  {Enter}");
    expect(within(dialog).getByRole("button", { name: ja.common.save })).toBeDisabled();
    expect(backend.callsOf("save_groups")).toEqual([]);
  });
});

describe("deleting a group", () => {
  async function askDelete(groups: Group[], name: string) {
    const view = await openWorkspace(groups);
    await view.user.click(groupMenuButton(name));
    await view.user.click(await screen.findByRole("menuitem", { name: ja.sidebar.deleteGroup }));
    return view;
  }

  it("refuses the last group with a toast and no question", async () => {
    const { backend } = await askDelete([accounts()], "Accounts");
    await expectToast("error", ja.sidebar.cannotDeleteLastGroup);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(backend.callsOf("save_groups")).toEqual([]);
  });

  it("asks first, and Cancel, Escape or the close button change nothing", async () => {
    const { user, backend } = await askDelete([plainGroup("g1"), plainGroup("g2")], "name of g2");
    for (const close of [
      () => user.click(screen.getByRole("button", { name: ja.common.cancel })),
      () => user.keyboard("{Escape}"),
      () => user.click(screen.getByRole("button", { name: "Close" })),
    ]) {
      const dialog = await screen.findByRole("dialog", { name: ja.sidebar.deleteGroup });
      expect(dialog).toHaveTextContent(ja.sidebar.deleteGroupConfirm);
      await close();
      await waitFor(() => expect(dialog).not.toBeInTheDocument());
      await user.click(groupMenuButton("name of g2"));
      await user.click(await screen.findByRole("menuitem", { name: ja.sidebar.deleteGroup }));
    }
    expect(backend.callsOf("save_groups")).toEqual([]);
    expect(sidebarItem("name of g2")).toBeInTheDocument();
  });

  it.each([
    ["the selected group selects the first remaining one", "name of b", ["a", "c"], "name of a"],
    ["another group keeps the selection", "name of c", ["a", "b"], "name of b"],
  ])("deleting %s", async (_case, target, remaining, selectedAfter) => {
    const { user, backend } = await openWorkspace([plainGroup("a"), plainGroup("b"), plainGroup("c")]);
    await user.click(sidebarItem("name of b"));
    await user.click(groupMenuButton(target));
    await user.click(await screen.findByRole("menuitem", { name: ja.sidebar.deleteGroup }));
    await user.click(await screen.findByRole("button", { name: ja.common.delete }));
    expect(savedLists(backend).map((list) => list.map((g) => g.id))).toEqual([remaining]);
    expect(sidebarItem(selectedAfter)).toHaveAttribute("aria-current", "true");
    expect(screen.getByRole("heading", { name: selectedAfter })).toBeInTheDocument();
  });
});

describe("toasts of the sidebar", () => {
  it("shows nothing on a successful save, a group's deletion included", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    await user.click(screen.getByRole("button", { name: ja.table.addRow }));
    await waitFor(() => expect(backend.callsOf("save_groups")).toHaveLength(1));
    expect(shownToasts()).toEqual([]);
    await user.click(groupMenuButton("Accounts"));
    await user.click(await screen.findByRole("menuitem", { name: ja.sidebar.deleteGroup }));
    // The only group cannot go; with a second one it can, silently.
    await expectToast("error", ja.sidebar.cannotDeleteLastGroup);
  });

  it("deletes a group after confirming without a notice or undo", async () => {
    const { user, backend } = await openWorkspace([plainGroup("a"), plainGroup("b")]);
    await user.click(groupMenuButton("name of a"));
    await user.click(await screen.findByRole("menuitem", { name: ja.sidebar.deleteGroup }));
    await user.click(await screen.findByRole("button", { name: ja.common.delete }));
    await waitFor(() => expect(backend.callsOf("save_groups")).toHaveLength(1));
    expect(shownToasts()).toEqual([]);
  });
});
