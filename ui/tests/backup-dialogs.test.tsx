import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FAILURE, fakeBackupText } from "../shell/fake-backend";
import type { Group } from "../shell/records";
import { expectToast, ja, MASTER, renderRoot, unlock } from "./helpers";
import { accounts, openWorkspace, plainGroup, sidebarItem } from "./workspace-helpers";

interface Download {
  name: string;
  url: string;
  inDocument: boolean;
  blob: Blob;
}

/** Catches what the export hands to the web view: jsdom neither makes object URLs nor downloads. */
function catchDownloads() {
  const blobs = new Map<string, Blob>();
  const downloads: Download[] = [];
  let next = 0;
  const revoked: string[] = [];
  Object.defineProperty(URL, "createObjectURL", {
    configurable: true,
    value: (blob: Blob) => {
      const url = `blob:test/${next++}`;
      blobs.set(url, blob);
      return url;
    },
  });
  Object.defineProperty(URL, "revokeObjectURL", { configurable: true, value: (url: string) => revoked.push(url) });
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push({ name: this.download, url: this.href, inDocument: this.isConnected, blob: blobs.get(this.href)! });
  });
  return { downloads, revoked };
}

function readText(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    // readAsText leaves a string as the result.
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error ?? new Error("the blob could not be read"));
    reader.readAsText(blob);
  });
}

afterEach(() => {
  Reflect.deleteProperty(URL, "createObjectURL");
  Reflect.deleteProperty(URL, "revokeObjectURL");
});

async function openExport() {
  const view = await openWorkspace([accounts()]);
  await view.user.click(screen.getByRole("button", { name: ja.common.export }));
  const dialog = await screen.findByRole("dialog", { name: ja.backup.exportTitle });
  return {
    ...view,
    dialog,
    password: within(dialog).getByLabelText(ja.backup.exportPasswordPlaceholder),
    confirmation: within(dialog).getByLabelText(ja.backup.exportConfirmPasswordPlaceholder),
    submit: () => view.user.click(within(dialog).getByRole("button", { name: ja.backup.exportButton })),
  };
}

describe("export dialog", () => {
  it("describes itself and focuses the password field, both fields masked with their placeholders", async () => {
    const { dialog, password, confirmation } = await openExport();
    expect(dialog).toHaveTextContent(ja.backup.exportDescription);
    await waitFor(() => expect(password).toHaveFocus());
    expect(password).toHaveAttribute("type", "password");
    expect(password).toHaveAttribute("placeholder", ja.backup.exportPasswordPlaceholder);
    expect(confirmation).toHaveAttribute("type", "password");
    expect(confirmation).toHaveAttribute("placeholder", ja.backup.exportConfirmPasswordPlaceholder);
  });

  it.each([
    ["both fields empty", "", "", ja.auth.passwordRequired],
    ["only the confirmation typed", "", "a", ja.auth.passwordRequired],
    ["a differing confirmation", "secret", "secreT", ja.auth.passwordMismatch],
    ["a confirmation differing by a space", "secret", "secret ", ja.auth.passwordMismatch],
  ])("refuses %s without asking the backend, keeping what was typed", async (_case, typed, confirmed, message) => {
    const { user, backend, dialog, password, confirmation, submit } = await openExport();
    if (typed) await user.type(password, typed);
    if (confirmed) await user.type(confirmation, confirmed);
    await submit();
    await expectToast("error", message);
    expect(backend.callsOf("export_data")).toEqual([]);
    expect([password, confirmation].map((field) => (field as HTMLInputElement).value)).toEqual([typed, confirmed]);
    expect(dialog).toBeInTheDocument();
  });

  it("exports with a one-character password, downloads the backup and closes", async () => {
    const { downloads, revoked } = catchDownloads();
    const { user, backend, dialog, password, confirmation } = await openExport();
    await user.type(password, "a");
    await user.type(confirmation, "a{Enter}");
    await expectToast("success", ja.backup.exportSuccess);

    expect(backend.callsOf("export_data")).toEqual([{ cmd: "export_data", args: { exportPassword: "a" } }]);
    expect(downloads).toHaveLength(1);
    const [download] = downloads;
    expect(download!.name).toMatch(/^tessera_backup_\d{4}-\d{2}-\d{2}\.tessera$/);
    expect(download!.inDocument).toBe(true);
    expect(download!.blob.type).toBe("application/json");
    expect(await readText(download!.blob)).toBe(fakeBackupText("a", [accounts()]));
    expect(revoked).toEqual([download!.url]);
    expect(document.querySelector("a[download]")).toBeNull();
    expect(dialog).not.toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: ja.common.export }));
    const again = await screen.findByRole("dialog", { name: ja.backup.exportTitle });
    expect(within(again).getByLabelText(ja.backup.exportPasswordPlaceholder)).toHaveValue("");
  });

  it("names the file by the UTC date, the day before in Japan in the early morning", async () => {
    const { downloads } = catchDownloads();
    const zone = process.env.TZ;
    process.env.TZ = "Asia/Tokyo";
    try {
      const { user, password, confirmation } = await openExport();
      vi.useFakeTimers({ toFake: ["Date"] });
      vi.setSystemTime(new Date("2026-12-15T23:30:00Z"));
      expect(new Date().getDate()).toBe(16); // 08:30 on the 16th in Tokyo
      await user.type(password, "pw");
      await user.type(confirmation, "pw{Enter}");
      await expectToast("success", ja.backup.exportSuccess);
      expect(downloads.map((d) => d.name)).toEqual(["tessera_backup_2026-12-15.tessera"]);
    } finally {
      vi.useRealTimers();
      process.env.TZ = zone;
    }
  });

  it("shows the backend's failure and stays open with both fields", async () => {
    const { downloads } = catchDownloads();
    const { user, backend, dialog, password, confirmation } = await openExport();
    backend.failNext("export_data", FAILURE.sessionInvalid);
    await user.type(password, "pw");
    await user.type(confirmation, "pw{Enter}");
    await expectToast("error", FAILURE.sessionInvalid);
    expect(downloads).toEqual([]);
    expect(dialog).toBeInTheDocument();
    expect(password).toHaveValue("pw");
    expect(confirmation).toHaveValue("pw");
    expect(password).toBeEnabled();
  });

  it("disables its fields and buttons and reads loading while the backend works", async () => {
    catchDownloads();
    const { user, backend, dialog, password, confirmation } = await openExport();
    const release = backend.holdNext("export_data");
    await user.type(password, "pw");
    await user.type(confirmation, "pw{Enter}");
    const busy = await within(dialog).findByRole("button", { name: ja.common.loading });
    expect(busy).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: ja.common.cancel })).toBeDisabled();
    expect(password).toBeDisabled();
    expect(confirmation).toBeDisabled();
    await act(async () => release());
    await expectToast("success", ja.backup.exportSuccess);
  });

  it("finishes an export closed during the call without closing the dialog opened since", async () => {
    const { downloads } = catchDownloads();
    const { user, backend, dialog, password, confirmation } = await openExport();
    const release = backend.holdNext("export_data");
    await user.type(password, "pw");
    await user.type(confirmation, "pw{Enter}");
    await user.click(within(dialog).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(dialog).not.toBeInTheDocument());
    await user.click(screen.getByRole("button", { name: ja.common.export }));
    const reopened = await screen.findByRole("dialog", { name: ja.backup.exportTitle });
    const typedAgain = within(reopened).getByLabelText(ja.backup.exportPasswordPlaceholder);
    await user.type(typedAgain, "second");
    await act(async () => release());
    await expectToast("success", ja.backup.exportSuccess);
    expect(downloads).toHaveLength(1);
    expect(reopened).toBeInTheDocument();
    expect(typedAgain).toHaveValue("second");
  });
});

/** A file whose text is ready at once (jsdom's File cannot read itself). */
function readyFile(content: string, name: string): File {
  const file = new File([content], name);
  Object.defineProperty(file, "text", { value: () => Promise.resolve(content) });
  return file;
}

/** A file whose reading ends only when the test says so. */
function slowFile(name: string) {
  let deliver!: (text: string) => void;
  let fail!: () => void;
  const text = new Promise<string>((resolve, reject) => {
    deliver = resolve;
    fail = () => reject(new DOMException("unreadable", "NotReadableError"));
  });
  const file = new File(["ignored"], name);
  Object.defineProperty(file, "text", { value: () => text });
  return { file, deliver, fail };
}

const RESTORED: Group[] = [plainGroup("restored-1", "Restored one"), accounts()];

async function openImport(selected?: string) {
  const view = await openWorkspace([plainGroup("g1", "Current"), accounts()]);
  if (selected) await view.user.click(sidebarItem(selected));
  await view.user.click(screen.getByRole("button", { name: ja.common.import }));
  const dialog = await screen.findByRole("dialog", { name: ja.backup.importTitle });
  const picker = within(dialog).getByLabelText<HTMLInputElement>(ja.backup.selectFile);
  const password = within(dialog).getByLabelText(ja.backup.importPasswordPlaceholder);
  return {
    ...view,
    dialog,
    picker,
    password,
    choose: (file: File) => view.user.upload(picker, file),
    submit: () => view.user.click(within(dialog).getByRole("button", { name: ja.backup.importButton })),
  };
}

describe("import dialog", () => {
  it("warns, filters the picker to backup files and leaves the password field unfocused", async () => {
    const { dialog, picker, password } = await openImport();
    expect(dialog).toHaveTextContent(ja.backup.importDescription);
    expect(dialog).toHaveTextContent(ja.backup.importWarning);
    expect(picker).toHaveAttribute("accept", ".tessera,.zdpkg,.json");
    expect(password).toHaveAttribute("type", "password");
    expect(password).toHaveAttribute("placeholder", ja.backup.importPasswordPlaceholder);
    expect(password).not.toHaveFocus();
  });

  it.each([
    ["no file chosen", null, "pw", ja.backup.selectFile],
    ["an empty file", "", "pw", ja.backup.selectFile],
    ["no password", fakeBackupText("pw", RESTORED), "", ja.auth.passwordRequired],
  ])("refuses %s without asking the backend", async (_case, content, typed, message) => {
    const { user, backend, choose, password, submit, dialog } = await openImport();
    if (content !== null) await choose(readyFile(content, "backup.tessera"));
    if (typed) await user.type(password, typed);
    await submit();
    await expectToast("error", message);
    expect(screen.queryByRole("dialog", { name: ja.backup.importConfirmTitle })).not.toBeInTheDocument();
    expect(backend.callsOf("import_data")).toEqual([]);
    expect(password).toHaveValue(typed);
    if (content !== null) expect(dialog).toHaveTextContent("選択中: backup.tessera");
  });

  async function readyToImport(content = fakeBackupText("pw", RESTORED), selected?: string) {
    const view = await openImport(selected);
    await view.choose(readyFile(content, "tessera_backup_2026-12-15.tessera"));
    await view.user.type(view.password, "pw");
    await view.submit();
    const question = await screen.findByRole("dialog", { name: ja.backup.importConfirmTitle });
    return { ...view, question };
  }

  it("asks before overwriting, and Cancel sends nothing and keeps the file and password", async () => {
    const { user, backend, question, dialog, password } = await readyToImport();
    expect(question).toHaveTextContent(ja.backup.importConfirmDescription);
    const confirm = within(question).getByRole("button", { name: ja.backup.importConfirmButton });
    expect(confirm.className).toContain("bg-destructive");
    await user.click(within(question).getByRole("button", { name: ja.common.cancel }));
    await waitFor(() => expect(question).not.toBeInTheDocument());
    expect(backend.callsOf("import_data")).toEqual([]);
    expect(dialog).toHaveTextContent("選択中: tessera_backup_2026-12-15.tessera");
    expect(password).toHaveValue("pw");
  });

  it("restores the backup's groups, selects the first and saves nothing", async () => {
    const content = fakeBackupText("pw", RESTORED);
    const { user, backend, question, dialog } = await readyToImport(content, "Accounts");
    await user.click(within(question).getByRole("button", { name: ja.backup.importConfirmButton }));
    await expectToast("success", ja.backup.importSuccess);

    expect(backend.callsOf("import_data")).toEqual([
      { cmd: "import_data", args: { importPassword: "pw", rawContent: content } },
    ]);
    expect(backend.callsOf("save_groups")).toEqual([]);
    expect(dialog).not.toBeInTheDocument();
    expect(sidebarItem("Restored one")).toHaveAttribute("aria-current", "true");
    expect(screen.queryByRole("button", { name: "Current" })).not.toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Restored one" })).toBeInTheDocument();
  });

  it("restores a vault whose groups could not be read: the failure shows in place and the import stays at hand", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const damage = "JSONシリアライズ/デシリアライズエラー: EOF while parsing a value at line 1 column 0";
    const view = renderRoot({ masterPassword: MASTER, groups: [plainGroup("g1", "Current")] });
    view.backend.failNext("get_groups", damage);
    await unlock(view.user);
    await expectToast("error", damage);
    expect(screen.getByRole("main")).toHaveTextContent(damage);
    expect(screen.queryByRole("button", { name: "Current" })).not.toBeInTheDocument();

    const content = fakeBackupText("pw", RESTORED);
    await view.user.click(screen.getByRole("button", { name: ja.common.import }));
    const dialog = await screen.findByRole("dialog", { name: ja.backup.importTitle });
    await view.user.upload(within(dialog).getByLabelText(ja.backup.selectFile), readyFile(content, "backup.tessera"));
    await view.user.type(within(dialog).getByLabelText(ja.backup.importPasswordPlaceholder), "pw");
    await view.user.click(within(dialog).getByRole("button", { name: ja.backup.importButton }));
    const question = await screen.findByRole("dialog", { name: ja.backup.importConfirmTitle });
    await view.user.click(within(question).getByRole("button", { name: ja.backup.importConfirmButton }));
    await expectToast("success", ja.backup.importSuccess);

    expect(sidebarItem("Restored one")).toHaveAttribute("aria-current", "true");
    expect(screen.getByRole("main")).not.toHaveTextContent(damage);
    expect(view.backend.callsOf("save_groups")).toEqual([]);
  });

  it("leaves an empty sidebar after restoring a backup without groups", async () => {
    const { user, question } = await readyToImport(fakeBackupText("pw", []));
    await user.click(within(question).getByRole("button", { name: ja.backup.importConfirmButton }));
    await expectToast("success", ja.backup.importSuccess);
    expect(screen.getByText("グループを選択してください")).toBeInTheDocument();
    expect(within(screen.getByRole("navigation", { name: ja.sidebar.groupsTitle })).queryAllByRole("listitem")).toEqual(
      [],
    );
  });

  it.each([
    ["Unauthorized", "Unauthorized", ja.backup.importLockedError],
    ["未認証", "未認証: セッションがありません", ja.backup.importLockedError],
    ["a wrong password", FAILURE.passwordMismatch, FAILURE.passwordMismatch],
    [
      "a damaged file",
      `${FAILURE.badBackup}expected value at line 1 column 1`,
      `${FAILURE.badBackup}expected value at line 1 column 1`,
    ],
  ])("on a failure naming %s shows %s and keeps everything", async (_case, failure, shown) => {
    const { user, backend, question, dialog, password } = await readyToImport();
    backend.failNext("import_data", failure);
    await user.click(within(question).getByRole("button", { name: ja.backup.importConfirmButton }));
    await expectToast("error", shown);
    expect(dialog).toBeInTheDocument();
    expect(dialog).toHaveTextContent("選択中: tessera_backup_2026-12-15.tessera");
    expect(password).toHaveValue("pw");
    expect(sidebarItem("Current")).toBeInTheDocument();
  });

  it("shows the backend's message for a real wrong password", async () => {
    const { user, question } = await readyToImport(fakeBackupText("other", RESTORED));
    await user.click(within(question).getByRole("button", { name: ja.backup.importConfirmButton }));
    await expectToast("error", FAILURE.passwordMismatch);
    expect(sidebarItem("Current")).toBeInTheDocument();
  });

  it("disables the picker, field and buttons and reads loading while the backend works", async () => {
    const { user, backend, question, dialog, picker, password } = await readyToImport();
    const release = backend.holdNext("import_data");
    await user.click(within(question).getByRole("button", { name: ja.backup.importConfirmButton }));
    const busy = await within(dialog).findByRole("button", { name: ja.common.loading });
    for (const control of [busy, picker, password, within(dialog).getByRole("button", { name: ja.common.cancel })]) {
      expect(control).toBeDisabled();
    }
    await act(async () => release());
    await expectToast("success", ja.backup.importSuccess);
  });

  it("still hands over the groups when the dialog was closed during the call", async () => {
    const { user, backend, question, dialog } = await readyToImport();
    const release = backend.holdNext("import_data");
    await user.click(within(question).getByRole("button", { name: ja.backup.importConfirmButton }));
    await user.click(within(dialog).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(dialog).not.toBeInTheDocument());
    await act(async () => release());
    await expectToast("success", ja.backup.importSuccess);
    expect(sidebarItem("Restored one")).toHaveAttribute("aria-current", "true");
  });
});

describe("choosing the backup file", () => {
  it("never sends the text of an earlier file that finished reading late", async () => {
    const { user, backend, choose, password, submit, dialog } = await openImport();
    const early = slowFile("early.tessera");
    await choose(early.file);
    const later = fakeBackupText("pw", RESTORED);
    await choose(readyFile(later, "later.tessera"));
    await act(async () => early.deliver(fakeBackupText("pw", [plainGroup("wrong", "Wrong")])));
    expect(dialog).toHaveTextContent("選択中: later.tessera");
    await user.type(password, "pw");
    await submit();
    await user.click(await screen.findByRole("button", { name: ja.backup.importConfirmButton }));
    await expectToast("success", ja.backup.importSuccess);
    expect(backend.callsOf("import_data")[0]!.args.rawContent).toBe(later);
  });

  it("does not send an earlier file's text while the newly chosen one is still being read", async () => {
    const { user, backend, choose, password, submit, dialog } = await openImport();
    await choose(readyFile(fakeBackupText("pw", RESTORED), "first.tessera"));
    await choose(slowFile("second.tessera").file);
    expect(dialog).toHaveTextContent("選択中: second.tessera");
    await user.type(password, "pw");
    await submit();
    await expectToast("error", ja.backup.selectFile);
    expect(backend.callsOf("import_data")).toEqual([]);
  });

  it("shows the error toast when the file cannot be read", async () => {
    const { choose } = await openImport();
    const unreadable = slowFile("broken.tessera");
    await choose(unreadable.file);
    await act(async () => unreadable.fail());
    await expectToast("error", ja.common.error);
  });

  it("keeps the earlier choice when the picker is cancelled", async () => {
    const { user, backend, choose, picker, password, submit, dialog } = await openImport();
    const content = fakeBackupText("pw", RESTORED);
    await choose(readyFile(content, "kept.tessera"));
    Object.defineProperty(picker, "files", { configurable: true, value: [] });
    fireEvent.change(picker);
    expect(dialog).toHaveTextContent("選択中: kept.tessera");
    await user.type(password, "pw");
    await submit();
    await user.click(await screen.findByRole("button", { name: ja.backup.importConfirmButton }));
    await expectToast("success", ja.backup.importSuccess);
    expect(backend.callsOf("import_data")[0]!.args.rawContent).toBe(content);
  });
});

describe("a lock under a backup dialog", () => {
  it.each([
    [ja.common.export, ja.backup.exportTitle, ja.backup.exportPasswordPlaceholder],
    [ja.common.import, ja.backup.importTitle, ja.backup.importPasswordPlaceholder],
  ])("the %s dialog opens again after the next unlock, without what was typed", async (button, title, field) => {
    vi.useFakeTimers();
    // Testing Library's waitFor advances fake clocks only when it sees Jest's API.
    vi.stubGlobal("jest", { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) });
    try {
      const settings = { theme: "light", language: "ja", auto_lock_enabled: true, auto_lock_time: 1 };
      const { user } = renderRoot({ masterPassword: MASTER, groups: [accounts()], settings, fakeTimers: true });
      await unlock(user);
      await user.click(screen.getByRole("button", { name: button }));
      await user.type(within(await screen.findByRole("dialog", { name: title })).getByLabelText(field), "half typed");
      await act(async () => vi.advanceTimersByTime(60_000));
      expect(screen.getByRole("heading", { name: ja.auth.lockScreenTitle })).toBeInTheDocument();
      await user.type(screen.getByPlaceholderText(ja.auth.passwordPlaceholder), `${MASTER}{Enter}`);
      const again = await screen.findByRole("dialog", { name: title });
      expect(within(again).getByLabelText(field)).toHaveValue("");
    } finally {
      vi.unstubAllGlobals();
      vi.useRealTimers();
    }
  });
});
