import { screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next, LANGUAGE_CACHE_KEY } from "../i18n/language";
import { FAILURE } from "../shell/fake-backend";
import type { AppSettings } from "../shell/records";
import { parseAutoLockMinutes } from "../shell/settings-rules";
import { THEME_STORE_KEY } from "../shell/theme";
import { en, expectToast, ja, MASTER, renderRoot, unlock } from "./helpers";

const SAVED: AppSettings = { theme: "system", language: "ja", auto_lock_enabled: true, auto_lock_time: 5 };

async function openSettings(settings: AppSettings = SAVED) {
  const view = renderRoot({ masterPassword: MASTER, settings });
  await unlock(view.user);
  await view.user.click(screen.getByRole("button", { name: i18next.t("common.settings") }));
  const dialog = await screen.findByRole("dialog", { name: i18next.t("settings.title") });
  return { ...view, dialog };
}

async function pick(user: ReturnType<typeof renderRoot>["user"], label: string, option: string) {
  await user.click(screen.getByRole("combobox", { name: label }));
  await user.click(await screen.findByRole("option", { name: option }));
}

describe("auto-lock minutes rule", () => {
  it.each([
    ["15", 15],
    ["1", 1],
    ["59", 59],
    ["2.7", 2],
    ["07", 7],
    ["0", null],
    ["60", null],
    ["", null],
    ["abc", null],
    ["-5", null],
  ])("%j reads as %s", (text, expected) => {
    expect(parseAutoLockMinutes(text)).toBe(expected);
  });
});

describe("settings dialog", () => {
  it("shows the saved settings and labels every control", async () => {
    const { dialog } = await openSettings({ ...SAVED, auto_lock_time: 12 });
    const inDialog = within(dialog);
    expect(inDialog.getByRole("combobox", { name: ja.settings.theme })).toHaveTextContent(ja.settings.themeSystem);
    expect(inDialog.getByRole("combobox", { name: ja.settings.language })).toHaveTextContent(ja.settings.languageJa);
    expect(inDialog.getByRole("switch", { name: ja.settings.autoLock })).toBeChecked();
    expect(inDialog.getByLabelText(ja.settings.autoLockTime)).toHaveValue(12);
    expect(inDialog.getByRole("button", { name: "Close" })).toBeInTheDocument();
  });

  it.each([
    ["0", 5],
    ["60", 5],
    ["", 5],
    ["15", 15],
    ["2.7", 2],
  ])("typing %j in the minutes field and saving sends %i", async (typed, sent) => {
    const { user, backend } = await openSettings();
    const field = screen.getByLabelText(ja.settings.autoLockTime);
    await user.clear(field);
    if (typed) await user.type(field, typed);
    await user.tab();
    expect(field).toHaveValue(sent);
    await user.click(screen.getByRole("button", { name: ja.common.save }));
    await expectToast("success", ja.common.success);
    expect(backend.callsOf("save_settings")).toEqual([
      { cmd: "save_settings", args: { settings: { ...SAVED, auto_lock_time: sent } } },
    ]);
    expect(screen.queryByRole("dialog", { name: ja.settings.title })).not.toBeInTheDocument();
  });

  it("hides the minutes field when auto-lock is off and saves the last minutes unchanged", async () => {
    const { user, backend } = await openSettings({ ...SAVED, auto_lock_time: 7 });
    await user.click(screen.getByRole("switch", { name: ja.settings.autoLock }));
    expect(screen.queryByLabelText(ja.settings.autoLockTime)).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: ja.common.save }));
    await expectToast("success", ja.common.success);
    expect(backend.settings).toEqual({ ...SAVED, auto_lock_enabled: false, auto_lock_time: 7 });
  });

  it("keeps the dialog and the working copy open when saving fails", async () => {
    const { user, backend } = await openSettings();
    backend.failNext("save_settings", "I/Oエラー: read-only");
    await user.click(screen.getByRole("switch", { name: ja.settings.autoLock }));
    await user.click(screen.getByRole("button", { name: ja.common.save }));
    await expectToast("error", "I/Oエラー: read-only");
    expect(screen.getByRole("dialog", { name: ja.settings.title })).toBeInTheDocument();
    expect(screen.getByRole("switch", { name: ja.settings.autoLock })).not.toBeChecked();
    expect(screen.getByRole("button", { name: ja.common.save })).toBeEnabled();
  });

  it("applies and stores a picked theme at once, and keeps it after Cancel", async () => {
    const { user, backend } = await openSettings();
    await pick(user, ja.settings.theme, ja.settings.themeDark);
    expect(document.documentElement).toHaveClass("dark");
    expect(document.documentElement.style.colorScheme).toBe("dark");
    expect(localStorage.getItem(THEME_STORE_KEY)).toBe("dark");
    await user.click(screen.getByRole("button", { name: ja.common.cancel }));
    expect(screen.queryByRole("dialog", { name: ja.settings.title })).not.toBeInTheDocument();
    expect(document.documentElement).toHaveClass("dark");
    expect(backend.callsOf("save_settings")).toEqual([]);
    expect(backend.settings.theme).toBe("system");
  });

  it("shows the stored theme rather than the saved one", async () => {
    localStorage.setItem(THEME_STORE_KEY, "light");
    await openSettings({ ...SAVED, theme: "dark" });
    expect(screen.getByRole("combobox", { name: ja.settings.theme })).toHaveTextContent(ja.settings.themeLight);
  });

  it("switches the language at once; after Cancel the UI stays English but the dialog shows the saved language", async () => {
    const { user, backend } = await openSettings();
    await pick(user, ja.settings.language, ja.settings.languageEn);
    expect(await screen.findByRole("dialog", { name: en.settings.title })).toBeInTheDocument();
    expect(localStorage.getItem(LANGUAGE_CACHE_KEY)).toBe("en");
    await user.click(screen.getByRole("button", { name: en.common.cancel }));
    expect(backend.callsOf("save_settings")).toEqual([]);
    await user.click(screen.getByRole("button", { name: en.common.settings }));
    const dialog = await screen.findByRole("dialog", { name: en.settings.title });
    expect(within(dialog).getByRole("combobox", { name: en.settings.language })).toHaveTextContent("日本語");
  });

  it("saves a picked language with the rest of the working copy", async () => {
    const { user, backend } = await openSettings();
    await pick(user, ja.settings.language, ja.settings.languageEn);
    await user.click(screen.getByRole("button", { name: en.common.save }));
    await expectToast("success", en.common.success);
    expect(backend.settings).toEqual({ ...SAVED, language: "en" });
  });

  it("can be reached, used and left by keyboard, giving focus back to the header button", async () => {
    const { user, backend } = await openSettings();
    await user.keyboard("{Escape}");
    const opener = screen.getByRole("button", { name: ja.common.settings });
    await waitFor(() => expect(opener).toHaveFocus());
    await user.keyboard("{Enter}");
    const dialog = await screen.findByRole("dialog", { name: ja.settings.title });
    for (let step = 0; step < 12; step += 1) {
      await user.tab();
      expect(dialog).toContainElement(document.activeElement as HTMLElement);
    }
    screen.getByRole("switch", { name: ja.settings.autoLock }).focus();
    await user.keyboard(" ");
    screen.getByRole("button", { name: ja.common.save }).focus();
    await user.keyboard("{Enter}");
    await expectToast("success", ja.common.success);
    expect(backend.settings.auto_lock_enabled).toBe(false);
    await waitFor(() => expect(opener).toHaveFocus());
  });

  it("discards unsaved changes when closed with Escape", async () => {
    const { user, backend } = await openSettings();
    await user.click(screen.getByRole("switch", { name: ja.settings.autoLock }));
    await user.keyboard("{Escape}");
    await user.click(screen.getByRole("button", { name: ja.common.settings }));
    await screen.findByRole("dialog", { name: ja.settings.title });
    expect(screen.getByRole("switch", { name: ja.settings.autoLock })).toBeChecked();
    expect(backend.callsOf("save_settings")).toEqual([]);
  });
});

describe("change-password dialog", () => {
  async function openChangePassword() {
    const view = await openSettings();
    await view.user.click(screen.getByRole("button", { name: ja.settings.changePassword }));
    const dialog = await screen.findByRole("dialog", { name: ja.settings.changePassword });
    await waitFor(() => expect(within(dialog).getByLabelText(ja.settings.currentPassword)).toHaveFocus());
    return { ...view, dialog };
  }

  async function fill(
    user: ReturnType<typeof renderRoot>["user"],
    current: string,
    next: string,
    confirmation: string,
  ) {
    if (current) await user.type(screen.getByLabelText(ja.settings.currentPassword), current);
    if (next) await user.type(screen.getByLabelText(ja.settings.newPassword), next);
    if (confirmation) await user.type(screen.getByLabelText(ja.settings.confirmNewPassword), confirmation);
  }

  it.each([
    ["an empty current password", "", "abcd", "abcd", ja.auth.passwordRequired],
    ["an empty new password", MASTER, "", "", ja.auth.passwordRequired],
    ["a three-character new password", MASTER, "abc", "abc", ja.auth.passwordLength],
    ["a differing confirmation", MASTER, "abcd", "abce", ja.auth.passwordMismatch],
  ])("refuses %s without asking the backend", async (_case, current, next, confirmation, message) => {
    const { user, backend } = await openChangePassword();
    await fill(user, current, next, confirmation);
    await user.click(screen.getByRole("button", { name: ja.settings.changePasswordButton }));
    await expectToast("error", message);
    expect(backend.callsOf("change_master_password")).toEqual([]);
  });

  it("changes the password, empties the fields and closes over the still open settings", async () => {
    const { user, backend } = await openChangePassword();
    await fill(user, MASTER, "new one", "new one{Enter}");
    await expectToast("success", ja.settings.passwordChangedSuccess);
    expect(backend.callsOf("change_master_password")).toEqual([
      { cmd: "change_master_password", args: { currentPassword: MASTER, newPassword: "new one" } },
    ]);
    expect(backend.masterPassword).toBe("new one");
    expect(screen.queryByRole("dialog", { name: ja.settings.changePassword })).not.toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: ja.settings.title })).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: ja.settings.changePassword }));
    expect(await screen.findByLabelText(ja.settings.currentPassword)).toHaveValue("");
  });

  it("keeps the fields when the backend refuses, and lets four spaces through to it", async () => {
    const { user } = await openChangePassword();
    await fill(user, "wrong", "    ", "    {Enter}");
    await expectToast("error", FAILURE.emptyNewPassword);
    expect(screen.getByLabelText(ja.settings.currentPassword)).toHaveValue("wrong");
    expect(screen.getByLabelText(ja.settings.newPassword)).toHaveValue("    ");
  });

  it("keeps what was typed when the dialog is closed", async () => {
    const { user } = await openChangePassword();
    await fill(user, "typed", "", "");
    await user.click(
      within(screen.getByRole("dialog", { name: ja.settings.changePassword })).getByRole("button", {
        name: ja.common.cancel,
      }),
    );
    await user.click(screen.getByRole("button", { name: ja.settings.changePassword }));
    expect(await screen.findByLabelText(ja.settings.currentPassword)).toHaveValue("typed");
  });
});
