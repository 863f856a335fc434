import { act, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { i18next } from "../i18n/language";
import { FAILURE, starterGroups } from "../shell/fake-backend";
import type { Group } from "../shell/records";
import { screenOf, selectionAfterLoad } from "../app/Root";
import { en, expectToast, ja, MASTER, renderRoot, unlock } from "./helpers";

const group = (id: string): Group => ({ id, name: `name of ${id}`, columns: [], rows: [] });

describe("screen choice", () => {
  it.each([
    [null, false, "checking"],
    [null, true, "checking"],
    [false, false, "setup"],
    [true, false, "locked"],
    [true, true, "unlocked"],
  ] as const)("password set %s, unlocked %s: %s", (set, unlocked, screen) => {
    expect(screenOf(set, unlocked)).toBe(screen);
  });
});

describe("selection after loading groups", () => {
  const list = [group("a"), group("b")];
  it.each([
    ["keeps a group that is still there", "b", list, "b"],
    ["moves to the first group when it is gone", "gone", list, "a"],
    ["moves to the first group when nothing was selected", "", list, "a"],
    ["stays as it was when the list is empty", "gone", [], "gone"],
  ])("%s", (_case, selected, groups, expected) => {
    expect(selectionAfterLoad(selected, groups)).toBe(expected);
  });
});

describe("start-up", () => {
  it("shows the loading text, then asks whether a password is set and then the settings", async () => {
    const { backend } = renderRoot({ masterPassword: null });
    const release = backend.holdNext("is_master_password_set");
    expect(screen.getByRole("status")).toHaveTextContent(ja.common.loading);
    release();
    await screen.findByRole("dialog", { name: ja.auth.setupTitle });
    await waitFor(() => expect(backend.calls.map((call) => call.cmd)).toContain("get_settings"));
    const order = backend.calls
      .map((call) => call.cmd)
      .filter((cmd) => cmd !== "update_check" && !cmd.startsWith("page_state_"));
    expect(order).toEqual(["is_master_password_set", "get_settings"]);
  });

  it("shows the lock screen, with its field focused, when a master password exists", async () => {
    renderRoot({ masterPassword: MASTER });
    expect(await screen.findByRole("heading", { name: ja.auth.lockScreenTitle })).toBeInTheDocument();
    await waitFor(() => expect(screen.getByPlaceholderText(ja.auth.passwordPlaceholder)).toHaveFocus());
  });

  it("switches to the language of the saved settings", async () => {
    renderRoot({
      masterPassword: MASTER,
      settings: { theme: "system", language: "en", auto_lock_enabled: true, auto_lock_time: 5 },
    });
    expect(await screen.findByRole("heading", { name: en.auth.lockScreenTitle })).toBeInTheDocument();
    expect(i18next.language).toBe("en");
  });

  it("keeps the loading text and shows the failure when the first call fails", async () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    const { backend } = renderRoot();
    backend.failNext("is_master_password_set", "I/Oエラー: permission denied");
    await expectToast("error", "I/Oエラー: permission denied");
    expect(screen.getByRole("status")).toHaveTextContent(ja.common.loading);
    expect(consoleError).toHaveBeenCalledWith("初期化エラー:", expect.any(Error));
  });

  it("keeps the initial settings when get_settings fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { backend } = renderRoot({
      masterPassword: MASTER,
      settings: { theme: "dark", language: "en", auto_lock_enabled: false, auto_lock_time: 9 },
    });
    backend.failNext("get_settings", "データフォーマットが無効です: 設定ファイルの解析に失敗しました: x");
    await expectToast("error", "データフォーマットが無効です: 設定ファイルの解析に失敗しました: x");
    expect(screen.getByRole("heading", { name: ja.auth.lockScreenTitle })).toBeInTheDocument();
  });
});

describe("lock screen", () => {
  it("refuses an empty password without asking the backend", async () => {
    const { user, backend } = renderRoot({ masterPassword: MASTER });
    await user.click(await screen.findByRole("button", { name: ja.auth.unlockButton }));
    await expectToast("error", ja.auth.passwordRequired);
    expect(backend.callsOf("verify_master_password")).toEqual([]);
  });

  it("keeps the typed text and the lock screen after a wrong password", async () => {
    const { user } = renderRoot({ masterPassword: MASTER });
    const field = await screen.findByPlaceholderText(ja.auth.passwordPlaceholder);
    await user.type(field, "wrong{Enter}");
    await expectToast("error", ja.auth.passwordInvalid);
    expect(field).toHaveValue("wrong");
    expect(screen.getByRole("heading", { name: ja.auth.lockScreenTitle })).toBeInTheDocument();
  });

  it("shows a failed call's text and leaves the field usable", async () => {
    const { user, backend } = renderRoot({ masterPassword: MASTER });
    backend.failNext("verify_master_password", "I/Oエラー: auth.json");
    const field = await screen.findByPlaceholderText(ja.auth.passwordPlaceholder);
    await user.type(field, `${MASTER}{Enter}`);
    await expectToast("error", "I/Oエラー: auth.json");
    expect(field).toBeEnabled();
    expect(field).toHaveValue(MASTER);
  });

  it("disables the form and reads loading while the call runs", async () => {
    const { user, backend } = renderRoot({ masterPassword: MASTER });
    const release = backend.holdNext("verify_master_password");
    const field = await screen.findByPlaceholderText(ja.auth.passwordPlaceholder);
    await user.type(field, `${MASTER}{Enter}`);
    const busyButton = await screen.findByRole("button", { name: ja.common.loading });
    expect(busyButton).toBeDisabled();
    expect(field).toBeDisabled();
    release();
    await screen.findByRole("button", { name: ja.common.lock });
  });
});

describe("unlock, load and lock", () => {
  it("unlocks into the workspace with the stored groups", async () => {
    const { user } = renderRoot({ masterPassword: MASTER, groups: [group("g1"), group("g2")] });
    await unlock(user);
    expect(await screen.findByRole("button", { name: "name of g1" })).toHaveAttribute("aria-current", "true");
  });

  it("shows the workspace without groups and the failure when get_groups fails", async () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    const { user, backend } = renderRoot({ masterPassword: MASTER });
    backend.failNext("get_groups", FAILURE.sessionInvalid);
    await unlock(user);
    await expectToast("error", FAILURE.sessionInvalid);
    expect(screen.getByText("グループを選択してください")).toBeInTheDocument();
    expect(consoleError).toHaveBeenCalledWith("グループ取得失敗:", expect.any(Error));
  });

  it("locks: calls lock_app, drops the groups and shows the lock screen", async () => {
    const { user, backend } = renderRoot({ masterPassword: MASTER });
    await unlock(user);
    await screen.findByRole("button", { name: starterGroups()[0]!.name });
    await user.click(screen.getByRole("button", { name: ja.common.lock }));
    await screen.findByRole("heading", { name: ja.auth.lockScreenTitle });
    expect(backend.callsOf("lock_app")).toHaveLength(1);
    expect(backend.sessionOpen).toBe(false);
    expect(screen.queryByText(starterGroups()[0]!.name)).not.toBeInTheDocument();
  });

  it("shows the lock screen, without asking again, when the backend locks on its own", async () => {
    const { user, backend } = renderRoot({ masterPassword: MASTER });
    await unlock(user);
    await screen.findByRole("button", { name: starterGroups()[0]!.name });
    act(() => backend.lockOnItsOwn("suspending"));
    await screen.findByRole("heading", { name: ja.auth.lockScreenTitle });
    expect(backend.callsOf("lock_app")).toEqual([]);
    expect(screen.queryByText(starterGroups()[0]!.name)).not.toBeInTheDocument();
    await unlock(user);
    await screen.findByRole("button", { name: starterGroups()[0]!.name });
  });

  it("locks all the same when lock_app fails", async () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    const { user, backend } = renderRoot({ masterPassword: MASTER });
    await unlock(user);
    backend.failNext("lock_app", "その他のエラー: x");
    await user.click(screen.getByRole("button", { name: ja.common.lock }));
    await screen.findByRole("heading", { name: ja.auth.lockScreenTitle });
    expect(consoleError).toHaveBeenCalledWith("ロック処理エラー:", expect.any(Error));
  });

  it("selects the same group again after a lock and an unlock, or the first when it is gone", async () => {
    const { user, backend } = renderRoot({ masterPassword: MASTER, groups: [group("a"), group("b"), group("c")] });
    await unlock(user);
    await user.click(await screen.findByRole("button", { name: "name of b" }));
    await user.click(screen.getByRole("button", { name: ja.common.lock }));
    await unlock(user);
    expect(await screen.findByRole("button", { name: "name of b" })).toHaveAttribute("aria-current", "true");

    await user.click(screen.getByRole("button", { name: ja.common.lock }));
    backend.storedGroups = [group("c"), group("a")];
    await unlock(user);
    expect(await screen.findByRole("button", { name: "name of c" })).toHaveAttribute("aria-current", "true");
  });

  it("drops groups that arrive after the vault was locked", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { user, backend } = renderRoot({ masterPassword: MASTER, groups: [group("late")] });
    const release = backend.holdNext("get_groups");
    await unlock(user);
    await user.click(screen.getByRole("button", { name: ja.common.lock }));
    await screen.findByRole("heading", { name: ja.auth.lockScreenTitle });
    await act(async () => release());
    backend.failNext("get_groups", FAILURE.sessionInvalid);
    await unlock(user);
    await expectToast("error", FAILURE.sessionInvalid);
    expect(screen.queryByRole("button", { name: "name of late" })).not.toBeInTheDocument();
  });
});
