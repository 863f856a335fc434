import { screen, within } from "@testing-library/react";
import { expect, vi } from "vitest";
import { i18next } from "../i18n/language";
import type { FakeBackend } from "../shell/fake-backend";
import type { Group } from "../shell/records";
import { ja, MASTER, renderRoot, unlock, type RenderOptions } from "./helpers";

export const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

/** A group with a password column, an empty cell, a missing key and a key that names no column. */
export function accounts(): Group {
  return {
    id: "grp-accounts",
    name: "Accounts",
    columns: [
      { id: "c-site", name: "Site", isPassword: false },
      { id: "c-user", name: "User", isPassword: false },
      { id: "c-pass", name: "Password", isPassword: true },
    ],
    rows: [
      { id: "r1", cells: { "c-site": "Mail", "c-user": "alice@example.com", "c-pass": "x" } },
      { id: "r2", cells: { "c-site": "Bank", "c-user": "", "c-pass": "p".repeat(40) } },
      { id: "r3", cells: { "c-site": "Forum", "c-pass": "", "c-gone": "hidden value" } },
    ],
  };
}

export function plainGroup(id: string, name = `name of ${id}`): Group {
  return { id, name, columns: [{ id: `${id}-col`, name: "Col", isPassword: false }], rows: [] };
}

/** Unlocks a vault holding `groups` and waits until they have been loaded. */
export async function openWorkspace(groups: Group[], options: RenderOptions = {}) {
  const view = renderRoot({ masterPassword: MASTER, groups, ...options });
  await unlock(view.user);
  await vi.waitFor(() => expect(screen.queryByRole("status")).not.toBeInTheDocument());
  return view;
}

/** The lists sent with save_groups, in the order they were sent. */
export function savedLists(backend: FakeBackend): Group[][] {
  return backend.callsOf("save_groups").map((call) => call.args.groups as Group[]);
}

/** A group's item in the sidebar; found under an open dialog too, which hides the rest from assistive technology. */
export function sidebarItem(name: string): HTMLElement {
  const nav = screen.getByRole("navigation", { name: i18next.t("sidebar.groupsTitle"), hidden: true });
  return within(nav).getByRole("button", { name, hidden: true });
}

/** The menu button beside a sidebar item. */
export function groupMenuButton(name: string): HTMLElement {
  const item = sidebarItem(name).closest("li")!;
  return within(item).getByRole("button", {
    name: i18next.t("common.namedAction", {
      action: `${i18next.t("sidebar.renameGroup")} / ${i18next.t("sidebar.deleteGroup")}`,
      name,
    }),
  });
}

/** The table's body rows as drawn, without the stand-ins for rows out of view. */
export function bodyRows(): HTMLElement[] {
  return Array.from(document.querySelectorAll<HTMLElement>("tbody tr:not([aria-hidden])"));
}

/** The display button, or edit input, of a cell by row and column position among the drawn rows. */
export function cellAt(row: number, column: number): HTMLElement {
  const cell = bodyRows()[row]?.querySelectorAll("td")[column + 1];
  if (!cell) throw new Error(`no cell at row ${row}, column ${column}`);
  return cell.querySelector<HTMLElement>("button, input")!;
}

/** The texts of the drawn rows' cells, row by row. */
export function shownTable(): string[][] {
  return bodyRows().map((row) =>
    Array.from(row.querySelectorAll("td"))
      .slice(1)
      .map((cell) => cell.textContent ?? ""),
  );
}

export function columnHeader(name: string): HTMLElement {
  return screen.getAllByRole("columnheader").find((header) => header.textContent === name)!;
}

export const cellTitle = `${ja.table.clickToCopy} / ${ja.table.doubleClickToEdit}`;
