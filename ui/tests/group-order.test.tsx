import { screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next } from "../i18n/language";
import { moveGroup } from "../workspace/group-list";
import { ja } from "./helpers";
import { groupMenuButton, openWorkspace, plainGroup, savedLists, sidebarItem } from "./workspace-helpers";

const ids = (groups: Array<{ id: string }>) => groups.map((group) => group.id);

describe("moveGroup", () => {
  const list = ["a", "b", "c"].map((id) => plainGroup(id));
  it.each<[string, string, -1 | 1, string[]]>([
    ["down from the top", "a", 1, ["b", "a", "c"]],
    ["up from the bottom", "c", -1, ["a", "c", "b"]],
    ["up from the middle", "b", -1, ["b", "a", "c"]],
    ["up past the top", "a", -1, ["a", "b", "c"]],
    ["down past the bottom", "c", 1, ["a", "b", "c"]],
    ["a group that is not there", "x", 1, ["a", "b", "c"]],
  ])("%s", (_case, id, direction, expected) => {
    const moved = moveGroup(list, id, direction);
    expect(ids(moved)).toEqual(expected);
    expect(moved).not.toBe(list);
    expect(ids(list)).toEqual(["a", "b", "c"]);
  });
});

const NAMES = ["One", "Two", "Three"];
const openThree = () => openWorkspace(NAMES.map((name) => plainGroup(name.toLowerCase(), name)));

function sidebarOrder(): string[] {
  const nav = screen.getByRole("navigation", { name: i18next.t("sidebar.groupsTitle") });
  return within(nav)
    .getAllByRole("listitem")
    .map((item) => item.querySelector("button")!.textContent ?? "");
}

describe("reordering groups in the sidebar", () => {
  it.each([
    ["Alt+Down", "One", "{Alt>}{ArrowDown}{/Alt}", ["Two", "One", "Three"]],
    ["Alt+Up", "Three", "{Alt>}{ArrowUp}{/Alt}", ["One", "Three", "Two"]],
    ["Alt+Down twice", "One", "{Alt>}{ArrowDown}{ArrowDown}{/Alt}", ["Two", "Three", "One"]],
  ])("%s moves the focused group, saves the order and keeps focus on it", async (_case, name, keys, order) => {
    const { user, backend } = await openThree();
    sidebarItem(name).focus();
    await user.keyboard(keys);
    expect(sidebarOrder()).toEqual(order);
    expect(sidebarItem(name)).toHaveFocus();
    expect(
      savedLists(backend)
        .at(-1)!
        .map((group) => group.name),
    ).toEqual(order);
  });

  it.each([
    ["Alt+Up on the first group", "One", "{Alt>}{ArrowUp}{/Alt}"],
    ["Alt+Down on the last group", "Three", "{Alt>}{ArrowDown}{/Alt}"],
    ["a plain arrow", "Two", "{ArrowDown}"],
  ])("%s changes nothing and saves nothing", async (_case, name, keys) => {
    const { user, backend } = await openThree();
    sidebarItem(name).focus();
    await user.keyboard(keys);
    expect(sidebarOrder()).toEqual(NAMES);
    expect(savedLists(backend)).toEqual([]);
  });

  it("keeps the group menu to its two entries", async () => {
    const { user } = await openThree();
    await user.click(groupMenuButton("Two"));
    const menu = await screen.findByRole("menu");
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((item) => item.textContent),
    ).toEqual([ja.sidebar.renameGroup, ja.sidebar.deleteGroup]);
  });
});
