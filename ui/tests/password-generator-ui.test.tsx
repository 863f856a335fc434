import { screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Group } from "../shell/records";
import { ja, MASTER, renderRoot, unlock } from "./helpers";
import { accounts, cellAt, openWorkspace, savedLists } from "./workspace-helpers";

type User = ReturnType<typeof renderRoot>["user"];

/** Opens the generator's panel from its button, sets the length and unticks the given classes. */
async function generate(user: User, scope: HTMLElement, length: string, untick: string[] = []) {
  await user.click(within(scope).getByRole("button", { name: ja.password.generate }));
  const panel = await screen.findByRole("dialog", { name: ja.password.generate });
  const field = within(panel).getByLabelText(ja.password.length);
  await user.clear(field);
  await user.type(field, length);
  for (const label of untick) await user.click(within(panel).getByLabelText(label));
  await user.click(within(panel).getByRole("button", { name: ja.password.generateButton }));
  expect(screen.queryByRole("dialog", { name: ja.password.generate })).not.toBeInTheDocument();
}

async function setupScreen() {
  const view = renderRoot({ masterPassword: null });
  const dialog = await screen.findByRole("dialog", { name: ja.auth.setupTitle });
  return {
    ...view,
    dialog,
    next: within(dialog).getByLabelText(ja.auth.passwordLabel),
    confirmation: within(dialog).getByLabelText(ja.auth.confirmPasswordLabel),
    submit: () => within(dialog).getByRole("button", { name: ja.auth.setPasswordButton }),
  };
}

async function changePasswordDialog() {
  const view = renderRoot({ masterPassword: MASTER });
  await unlock(view.user);
  await view.user.click(screen.getByRole("button", { name: ja.common.settings }));
  await view.user.click(await screen.findByRole("button", { name: ja.settings.changePassword }));
  const dialog = await screen.findByRole("dialog", { name: ja.settings.changePassword });
  await view.user.type(within(dialog).getByLabelText(ja.settings.currentPassword), MASTER);
  return {
    ...view,
    dialog,
    next: within(dialog).getByLabelText(ja.settings.newPassword),
    confirmation: within(dialog).getByLabelText(ja.settings.confirmNewPassword),
    submit: () => within(dialog).getByRole("button", { name: ja.settings.changePasswordButton }),
  };
}

describe("the generator on the new-password forms", { timeout: 20_000 }, () => {
  it.each([
    ["set-up", setupScreen, "set_master_password"],
    ["change password", changePasswordDialog, "change_master_password"],
  ])("%s: fills the password and its confirmation and shows both", async (_case, open, command) => {
    const { user, dialog, next, confirmation, submit, backend } = await open();
    await generate(user, dialog, "12", [ja.password.classSymbols]);

    const generated = (next as HTMLInputElement).value;
    expect(generated).toMatch(/^[A-Za-z0-9]{12}$/);
    expect(confirmation).toHaveValue(generated);
    for (const field of [next, confirmation]) expect(field).toHaveAttribute("type", "text");
    const toggles = within(dialog).getAllByRole("button", { name: ja.password.show });
    expect(toggles.filter((toggle) => toggle.getAttribute("aria-pressed") === "true")).toHaveLength(2);
    // The dialog stays open, and nothing is set until the user submits.
    expect(backend.callsOf(command)).toEqual([]);

    await user.click(submit());
    await expect.poll(() => backend.callsOf(command).length).toBe(1);
    expect(Object.values(backend.callsOf(command)[0]!.args)).toContain(generated);
  });

  it("opens with Alt+G in the new password, Tab going on to the confirmation; Escape closes only the panel", async () => {
    const { user, next } = await changePasswordDialog();
    next.focus();
    await user.tab();
    expect(screen.getByLabelText(ja.settings.confirmNewPassword)).toHaveFocus();
    next.focus();
    await user.keyboard("{Alt>}g{/Alt}");
    const panel = await screen.findByRole("dialog", { name: ja.password.generate });
    await waitFor(() => expect(panel).toContainElement(document.activeElement as HTMLElement));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: ja.password.generate })).not.toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: ja.settings.changePassword })).toBeInTheDocument();
    expect(next).toHaveValue("");
    await waitFor(() => expect(next).toHaveFocus());
  });

  it("offers nothing to generate when no character class is ticked", async () => {
    const { user, dialog } = await setupScreen();
    await user.click(within(dialog).getByRole("button", { name: ja.password.generate }));
    const panel = await screen.findByRole("dialog", { name: ja.password.generate });
    for (const label of [
      ja.password.classLower,
      ja.password.classUpper,
      ja.password.classDigits,
      ja.password.classSymbols,
    ])
      await user.click(within(panel).getByLabelText(label));
    expect(within(panel).getByRole("button", { name: ja.password.generateButton })).toBeDisabled();
  });
});

function lastSavedCell(backend: Awaited<ReturnType<typeof openWorkspace>>["backend"], row: number, column: string) {
  const group: Group = savedLists(backend).at(-1)![0]!;
  return group.rows[row]!.cells[column];
}

describe("the generator in a password cell's editor", { timeout: 20_000 }, () => {
  it("Alt+G opens it; the password fills the editor and Enter commits it", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    cellAt(0, 2).focus();
    await user.keyboard("{F2}");
    const editor = screen.getByRole("textbox", { name: /./ });
    expect(editor).toHaveAttribute("aria-keyshortcuts", "Alt+G");
    await user.keyboard("{Alt>}g{/Alt}");
    const panel = await screen.findByRole("dialog", { name: ja.password.generate });
    await user.click(within(panel).getByRole("button", { name: ja.password.generateButton }));

    // Still editing: the value waits in the editor until the user commits it.
    expect(editor).toHaveFocus();
    const generated = (editor as HTMLInputElement).value;
    expect(generated).toHaveLength(20);
    expect(savedLists(backend)).toEqual([]);
    await user.keyboard("{Enter}");
    await expect.poll(() => savedLists(backend).length).toBe(1);
    expect(lastSavedCell(backend, 0, "c-pass")).toBe(generated);
  });

  it("Escape in the panel goes back to the editor with the text unchanged", async () => {
    const { user, backend } = await openWorkspace([accounts()]);
    cellAt(0, 2).focus();
    await user.keyboard("{F2}");
    const editor = screen.getByRole("textbox", { name: /./ });
    await user.click(screen.getByRole("button", { name: ja.password.generate }));
    expect(await screen.findByRole("dialog", { name: ja.password.generate })).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: ja.password.generate })).not.toBeInTheDocument();
    expect(editor).toHaveFocus();
    expect(editor).toHaveValue("x");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("textbox", { name: /./ })).not.toBeInTheDocument();
    expect(savedLists(backend)).toEqual([]);
  });

  it("is not offered in a plain cell's editor", async () => {
    const { user } = await openWorkspace([accounts()]);
    cellAt(0, 0).focus();
    await user.keyboard("{F2}");
    expect(screen.getByRole("textbox", { name: /./ })).toHaveFocus();
    expect(screen.queryByRole("button", { name: ja.password.generate })).not.toBeInTheDocument();
    await user.keyboard("{Alt>}g{/Alt}");
    expect(screen.queryByRole("dialog", { name: ja.password.generate })).not.toBeInTheDocument();
  });
});
