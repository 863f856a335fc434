import { screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { changeLanguage } from "../i18n/language";
import { FAILURE, fakeBackupText, starterGroups } from "../shell/fake-backend";
import { en, expectToast, ja, renderRoot } from "./helpers";

async function setupForm() {
  const view = renderRoot({ masterPassword: null });
  await screen.findByRole("dialog", { name: ja.auth.setupTitle });
  return view;
}

const passwordField = () => screen.getByLabelText(ja.auth.passwordLabel);
const confirmField = () => screen.getByLabelText(ja.auth.confirmPasswordLabel);
const restoreField = () => screen.getByLabelText(ja.backup.importPasswordPlaceholder);
const fileField = () => screen.getByLabelText(ja.backup.selectFile);

function backupOf(password: string): string {
  return fakeBackupText(password, [{ id: "restored", name: "Restored", columns: [], rows: [] }]);
}

/** A file whose text is ready at once. */
function readyFile(content: string, name: string): File {
  const file = new File([content], name);
  Object.defineProperty(file, "text", { value: () => Promise.resolve(content) });
  return file;
}

/** A file whose text arrives only when the test says so. */
function slowFile(name: string) {
  let deliver!: (text: string) => void;
  const text = new Promise<string>((resolve) => (deliver = resolve));
  const file = new File(["ignored"], name);
  Object.defineProperty(file, "text", { value: () => text });
  return { file, deliver };
}

describe("setup screen, set-password mode", () => {
  it("focuses the password field and cannot be dismissed", async () => {
    const { user } = await setupForm();
    await waitFor(() => expect(passwordField()).toHaveFocus());
    await user.keyboard("{Escape}");
    expect(screen.getByRole("dialog", { name: ja.auth.setupTitle })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Close" })).not.toBeInTheDocument();
  });

  it.each([
    ["an empty password", "", "", ja.auth.passwordRequired],
    ["an empty password before the length rule", "", "abc", ja.auth.passwordRequired],
    ["three characters", "abc", "abc", ja.auth.passwordLength],
    ["a short password before the confirmation", "abc", "xyz", ja.auth.passwordLength],
    ["a differing confirmation", "abcd", "abce", ja.auth.passwordMismatch],
  ])("refuses %s without asking the backend", async (_case, password, confirmation, message) => {
    const { user, backend } = await setupForm();
    if (password) await user.type(passwordField(), password);
    if (confirmation) await user.type(confirmField(), confirmation);
    await user.click(screen.getByRole("button", { name: ja.auth.setPasswordButton }));
    await expectToast("error", message);
    expect(backend.callsOf("set_master_password")).toEqual([]);
  });

  it("sets a four-character password and goes straight to the workspace", async () => {
    const { user, backend } = await setupForm();
    await user.type(passwordField(), "abcd");
    await user.type(confirmField(), "abcd{Enter}");
    await expectToast("success", ja.common.success);
    expect(await screen.findByRole("button", { name: starterGroups()[0]!.name })).toBeInTheDocument();
    expect(backend.callsOf("set_master_password")).toEqual([
      { cmd: "set_master_password", args: { password: "abcd" } },
    ]);
    expect(screen.queryByRole("heading", { name: ja.auth.lockScreenTitle })).not.toBeInTheDocument();
  });

  it("lets four spaces through to the backend, whose refusal shows", async () => {
    const { user } = await setupForm();
    await user.type(passwordField(), "    ");
    await user.type(confirmField(), "    {Enter}");
    await expectToast("error", FAILURE.emptyPassword);
    expect(screen.getByRole("dialog", { name: ja.auth.setupTitle })).toBeInTheDocument();
    expect(passwordField()).toHaveValue("    ");
  });

  it("disables everything and reads loading while the call runs", async () => {
    const { user, backend } = await setupForm();
    const release = backend.holdNext("set_master_password");
    await user.type(passwordField(), "abcd");
    await user.type(confirmField(), "abcd{Enter}");
    expect(await screen.findByRole("button", { name: ja.common.loading })).toBeDisabled();
    expect(passwordField()).toBeDisabled();
    expect(confirmField()).toBeDisabled();
    expect(screen.getByRole("button", { name: ja.auth.importBackupButton })).toBeDisabled();
    release();
    await screen.findByRole("button", { name: ja.common.lock });
  });

  it("shows the fixed rule text in English too", async () => {
    await changeLanguage("en");
    renderRoot({
      masterPassword: null,
      settings: { theme: "system", language: "en", auto_lock_enabled: true, auto_lock_time: 5 },
    });
    await screen.findByRole("dialog", { name: en.auth.setupTitle });
    expect(screen.getByText("または")).toBeInTheDocument();
  });
});

describe("setup screen, restore mode", () => {
  async function restoreMode() {
    const view = await setupForm();
    await view.user.click(screen.getByRole("button", { name: ja.auth.importBackupButton }));
    await waitFor(() => expect(restoreField()).toHaveFocus());
    return view;
  }

  it("asks for a file first, then for the password", async () => {
    const { user, backend } = await restoreMode();
    await user.type(restoreField(), "pw");
    await user.click(screen.getByRole("button", { name: ja.backup.importButton }));
    await expectToast("error", ja.backup.selectFile);

    await user.clear(restoreField());
    await user.upload(fileField(), readyFile(backupOf("pw"), "vault.tessera"));
    await screen.findByText("選択中: vault.tessera");
    await user.click(screen.getByRole("button", { name: ja.backup.importButton }));
    await expectToast("error", ja.auth.passwordRequired);
    expect(backend.callsOf("import_data")).toEqual([]);
  });

  it("restores a backup, whose password becomes the master password", async () => {
    const { user, backend } = await restoreMode();
    const raw = backupOf("backup pw");
    await user.upload(fileField(), readyFile(raw, "vault.tessera"));
    await screen.findByText("選択中: vault.tessera");
    await user.type(restoreField(), "backup pw{Enter}");
    await expectToast("success", ja.backup.importSuccess);
    expect(await screen.findByRole("button", { name: "Restored" })).toBeInTheDocument();
    expect(backend.callsOf("import_data")).toEqual([
      { cmd: "import_data", args: { importPassword: "backup pw", rawContent: raw } },
    ]);
    expect(backend.masterPassword).toBe("backup pw");
  });

  it("shows the backend's refusal of a wrong backup password", async () => {
    const { user } = await restoreMode();
    await user.upload(fileField(), readyFile(backupOf("right"), "vault.tessera"));
    await screen.findByText("選択中: vault.tessera");
    await user.type(restoreField(), "wrong{Enter}");
    await expectToast("error", FAILURE.passwordMismatch);
    expect(restoreField()).toHaveValue("wrong");
  });

  it("always sends the text of the file whose name is shown", async () => {
    const { user, backend } = await restoreMode();
    const first = slowFile("first.tessera");
    const second = slowFile("second.json");
    await user.upload(fileField(), first.file);
    await user.upload(fileField(), second.file);
    second.deliver(backupOf("pw"));
    await screen.findByText("選択中: second.json");
    first.deliver("text of the first file");
    await user.type(restoreField(), "pw{Enter}");
    await expectToast("success", ja.backup.importSuccess);
    expect(backend.callsOf("import_data")[0]!.args.rawContent).toBe(backupOf("pw"));
  });

  it("does not send a file that is still being read", async () => {
    const { user, backend } = await restoreMode();
    const pending = slowFile("big.tessera");
    await user.upload(fileField(), pending.file);
    await screen.findByText("選択中: big.tessera");
    await user.type(restoreField(), "pw{Enter}");
    await expectToast("error", ja.backup.selectFile);
    expect(backend.callsOf("import_data")).toEqual([]);
  });

  it("reports a file that cannot be read", async () => {
    const { user } = await restoreMode();
    const broken = new File(["x"], "broken.tessera");
    Object.defineProperty(broken, "text", { value: () => Promise.reject(new Error("NotReadableError")) });
    await user.upload(fileField(), broken);
    await expectToast("error", ja.common.error);
  });

  it("offers only backup file types", async () => {
    await restoreMode();
    expect(fileField()).toHaveAttribute("accept", ".tessera,.zdpkg,.json");
  });

  it("keeps what was typed and chosen in both modes when switching back and forth", async () => {
    const { user } = await setupForm();
    await user.type(passwordField(), "first");
    await user.click(screen.getByRole("button", { name: ja.auth.importBackupButton }));
    await user.upload(fileField(), readyFile("{}", "kept.tessera"));
    await user.type(restoreField(), "restore");
    await user.click(screen.getByRole("button", { name: ja.common.cancel }));
    await waitFor(() => expect(passwordField()).toHaveFocus());
    expect(passwordField()).toHaveValue("first");
    await user.click(screen.getByRole("button", { name: ja.auth.importBackupButton }));
    expect(restoreField()).toHaveValue("restore");
    expect(screen.getByText("選択中: kept.tessera")).toBeInTheDocument();
  });
});
