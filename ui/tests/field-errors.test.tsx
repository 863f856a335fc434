import { screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next } from "../i18n/language";
import { expectToast, ja, MASTER, renderRoot, unlock } from "./helpers";
import { accounts, groupMenuButton, openWorkspace } from "./workspace-helpers";

type User = ReturnType<typeof renderRoot>["user"];

interface Form {
  user: User;
  /** The form's fields by the label they are read with. */
  fields: Record<string, HTMLElement>;
  submit: () => Promise<void>;
}

async function setupForm(): Promise<Form> {
  const { user } = renderRoot({ masterPassword: null });
  const dialog = await screen.findByRole("dialog", { name: ja.auth.setupTitle });
  return {
    user,
    fields: {
      password: within(dialog).getByLabelText(ja.auth.passwordLabel),
      confirmation: within(dialog).getByLabelText(ja.auth.confirmPasswordLabel),
    },
    submit: () => user.click(within(dialog).getByRole("button", { name: ja.auth.setPasswordButton })),
  };
}

async function restoreForm(): Promise<Form> {
  const { user } = renderRoot({ masterPassword: null });
  const dialog = await screen.findByRole("dialog", { name: ja.auth.setupTitle });
  await user.click(within(dialog).getByRole("button", { name: ja.auth.importBackupButton }));
  return {
    user,
    fields: {
      file: within(dialog).getByLabelText(ja.backup.selectFile),
      password: within(dialog).getByLabelText(ja.backup.importPasswordPlaceholder),
    },
    submit: () => user.click(within(dialog).getByRole("button", { name: ja.backup.importButton })),
  };
}

async function lockForm(): Promise<Form> {
  const { user } = renderRoot({ masterPassword: MASTER });
  const password = await screen.findByPlaceholderText(ja.auth.passwordPlaceholder);
  return {
    user,
    fields: { password },
    submit: () => user.click(screen.getByRole("button", { name: ja.auth.unlockButton })),
  };
}

async function changePasswordForm(): Promise<Form> {
  const { user } = renderRoot({ masterPassword: MASTER });
  await unlock(user);
  await user.click(screen.getByRole("button", { name: ja.common.settings }));
  await user.click(await screen.findByRole("button", { name: ja.settings.changePassword }));
  const dialog = await screen.findByRole("dialog", { name: ja.settings.changePassword });
  return {
    user,
    fields: {
      current: within(dialog).getByLabelText(ja.settings.currentPassword),
      next: within(dialog).getByLabelText(ja.settings.newPassword),
      confirmation: within(dialog).getByLabelText(ja.settings.confirmNewPassword),
    },
    submit: () => user.click(within(dialog).getByRole("button", { name: ja.settings.changePasswordButton })),
  };
}

async function importForm(): Promise<Form> {
  const { user } = await openWorkspace([accounts()]);
  await user.click(screen.getByRole("button", { name: ja.common.import }));
  const dialog = await screen.findByRole("dialog", { name: ja.backup.importTitle });
  return {
    user,
    fields: {
      file: within(dialog).getByLabelText(ja.backup.selectFile),
      password: within(dialog).getByLabelText(ja.backup.importPasswordPlaceholder),
    },
    submit: () => user.click(within(dialog).getByRole("button", { name: ja.backup.importButton })),
  };
}

async function exportForm(): Promise<Form> {
  const { user } = await openWorkspace([accounts()]);
  await user.click(screen.getByRole("button", { name: ja.common.export }));
  const dialog = await screen.findByRole("dialog", { name: ja.backup.exportTitle });
  return {
    user,
    fields: {
      password: within(dialog).getByLabelText(ja.backup.exportPasswordPlaceholder),
      confirmation: within(dialog).getByLabelText(ja.backup.exportConfirmPasswordPlaceholder),
    },
    submit: () => user.click(within(dialog).getByRole("button", { name: ja.backup.exportButton })),
  };
}

/** A chosen file whose text is ready at once (jsdom's files cannot be read). */
function readyFile(content: string): File {
  const file = new File([content], "backup.tessera");
  Object.defineProperty(file, "text", { value: () => Promise.resolve(content) });
  return file;
}

/** Fields left out stay empty. */
type Typed = Record<string, string>;

const cases: Array<[string, () => Promise<Form>, Typed, string, string]> = [
  ["set-up: no password", setupForm, {}, "password", ja.auth.passwordRequired],
  ["set-up: too short", setupForm, { password: "abc", confirmation: "abc" }, "password", ja.auth.passwordLength],
  [
    "set-up: confirmation differs",
    setupForm,
    { password: "abcd", confirmation: "abce" },
    "confirmation",
    ja.auth.passwordMismatch,
  ],
  ["restore: no file", restoreForm, { password: "pw" }, "file", ja.backup.selectFile],
  ["lock: no password", lockForm, {}, "password", ja.auth.passwordRequired],
  ["lock: wrong password", lockForm, { password: "wrong" }, "password", ja.auth.passwordInvalid],
  [
    "change: no current password",
    changePasswordForm,
    { next: "abcd", confirmation: "abcd" },
    "current",
    ja.auth.passwordRequired,
  ],
  [
    "change: new one too short",
    changePasswordForm,
    { current: MASTER, next: "abc", confirmation: "abc" },
    "next",
    ja.auth.passwordLength,
  ],
  [
    "change: confirmation differs",
    changePasswordForm,
    { current: MASTER, next: "abcd", confirmation: "abce" },
    "confirmation",
    ja.auth.passwordMismatch,
  ],
  ["import: no file", importForm, { password: "pw" }, "file", ja.backup.selectFile],
  ["export: no password", exportForm, {}, "password", ja.auth.passwordRequired],
  [
    "export: confirmation differs",
    exportForm,
    { password: "pw", confirmation: "px" },
    "confirmation",
    ja.auth.passwordMismatch,
  ],
];

describe("a refused form names the field at fault", () => {
  it.each(cases)("%s", async (_case, open, typed, faulty, text) => {
    const { user, fields, submit } = await open();
    for (const [name, value] of Object.entries(typed)) await user.type(fields[name]!, value);
    await submit();
    await expectToast("error", text);

    const field = fields[faulty]!;
    expect(field).toHaveAttribute("aria-invalid", "true");
    // First, before anything else said about the field (a strength estimate).
    expect(field).toHaveAccessibleDescription(expect.stringMatching(new RegExp(`^${text}`)));
    expect(screen.getByText(text, { selector: "p" })).toBeVisible();
    for (const [name, other] of Object.entries(fields)) {
      if (name !== faulty) expect(other, name).not.toHaveAttribute("aria-invalid");
    }

    // The next change may mend it, so the field stops saying it is wrong.
    if (field.getAttribute("type") === "file") await user.upload(field, readyFile("x"));
    else await user.type(field, "x");
    expect(field).not.toHaveAttribute("aria-invalid");
    expect(field).not.toHaveAccessibleDescription(text);
  });

  it("restore: an empty password is refused beside the password once a file is chosen", async () => {
    const { user, fields, submit } = await restoreForm();
    await user.upload(fields.file!, readyFile("{}"));
    await submit();
    await expectToast("error", ja.auth.passwordRequired);
    expect(fields.password).toHaveAccessibleDescription(ja.auth.passwordRequired);
    expect(fields.file).not.toHaveAttribute("aria-invalid");
  });
});

describe("name dialogs say why Enter on a blank name adds nothing", () => {
  it.each([
    [
      "add group",
      () => screen.getByRole("button", { name: ja.sidebar.addGroup }),
      ja.sidebar.addGroup,
      ja.sidebar.newGroupNamePlaceholder,
    ],
    [
      "add column",
      () => screen.getByRole("button", { name: ja.table.addColumn }),
      ja.table.addColumn,
      ja.table.columnName,
    ],
    ["rename group", () => groupMenuButton("Accounts"), ja.sidebar.renameGroup, ja.sidebar.renameGroup],
  ])("%s", async (action, opener, title, label) => {
    const { user, backend } = await openWorkspace([accounts()]);
    await user.click(opener());
    if (action === "rename group")
      await user.click(await screen.findByRole("menuitem", { name: ja.sidebar.renameGroup }));
    const dialog = await screen.findByRole("dialog", { name: title });
    const field = within(dialog).getByLabelText(label);
    await user.clear(field);
    await user.type(field, "   {Enter}");

    expect(dialog).toBeInTheDocument();
    expect(field).toHaveAttribute("aria-invalid", "true");
    expect(field).toHaveAccessibleDescription(i18next.t("common.nameRequired"));
    expect(backend.callsOf("save_groups")).toEqual([]);

    await user.type(field, "x");
    expect(field).not.toHaveAttribute("aria-invalid");
  });
});
