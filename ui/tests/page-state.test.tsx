import { act, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next } from "../i18n/language";
import type { FakeUpdateOffer } from "../shell/fake-backend";
import type { Group } from "../shell/records";
import { readKeptPageState, type KeptPageState } from "../shell/page-state";
import { en, ja, MASTER, renderRoot, unlock } from "./helpers";

const group = (id: string): Group => ({ id, name: `name of ${id}`, columns: [], rows: [] });
const OFFER: FakeUpdateOffer = {
  version: "0.2.0",
  currentVersion: "0.1.6",
  notes: "",
  contentLength: 2,
  chunks: [1, 1],
};
const HANDLE = { rid: 4, version: "0.2.0", currentVersion: "0.1.6", notes: "", date: null, rawJson: {} };

function kept(overrides: Partial<KeptPageState> = {}): KeptPageState {
  return {
    passwordSet: true,
    selectedGroupId: "b",
    dialogs: { settings: false, export: true, import: false },
    update: { checked: true, handle: null, dismissed: false, installing: false },
    language: "ja",
    ...overrides,
  };
}

describe("the state a page hands over before a lock ends it", () => {
  it("is handed to the shell as it changes, and holds no group, cell or password", async () => {
    const { user, backend } = renderRoot({ masterPassword: MASTER, groups: [group("a"), group("b")] });
    await unlock(user);
    await user.click(await screen.findByRole("button", { name: "name of b" }));
    await waitFor(() => expect(backend.keptPageState).toMatchObject({ passwordSet: true, selectedGroupId: "b" }));
    expect(backend.keptPageState).toEqual({
      passwordSet: true,
      selectedGroupId: "b",
      dialogs: { settings: false, export: false, import: false },
      update: { checked: true, handle: null, dismissed: false, installing: false },
      language: "ja",
    });
    const text = JSON.stringify(backend.keptPageState);
    expect(text).not.toContain("name of");
    expect(text).not.toContain(MASTER);
  });

  it("starts the next page on the lock screen, in its language, with the selection and dialogs as they were", async () => {
    const { user, backend } = renderRoot({
      masterPassword: MASTER,
      groups: [group("a"), group("b")],
      keptPageState: kept({ language: "en" }),
    });
    expect(await screen.findByRole("heading", { name: en.auth.lockScreenTitle })).toBeInTheDocument();
    expect(i18next.language).toBe("en");
    expect(backend.callsOf("is_master_password_set")).toEqual([]);
    expect(backend.callsOf("update_check")).toEqual([]);
    await user.type(screen.getByPlaceholderText(en.auth.passwordPlaceholder), MASTER);
    await user.click(screen.getByRole("button", { name: en.auth.unlockButton }));
    expect(await screen.findByRole("dialog", { name: en.backup.exportTitle })).toBeInTheDocument();
    // Under the open dialog, the rest of the page is hidden from assistive technology.
    const selected = await screen.findByRole("button", { name: "name of b", hidden: true });
    expect(selected).toHaveAttribute("aria-current", "true");
    await i18next.changeLanguage("ja");
  });

  it("offers again the update the page before offered, without asking the server again", async () => {
    const { backend } = renderRoot({
      masterPassword: MASTER,
      keptPageState: kept({ update: { checked: true, handle: HANDLE, dismissed: false, installing: false } }),
    });
    const dialog = await screen.findByRole("dialog", { name: ja.updater.dialog.title });
    expect(within(dialog).getByText("新しいバージョン 0.2.0 がリリースされました。")).toBeInTheDocument();
    expect(backend.callsOf("update_check")).toEqual([]);
  });

  it("hands over an install under way, and no longer once it has failed", async () => {
    const { user, backend } = renderRoot({ masterPassword: MASTER, update: { ...OFFER, failWith: "network down" } });
    const release = backend.stallNextDownload();
    await user.click(await screen.findByRole("button", { name: ja.updater.dialog.update_now }));
    await waitFor(() => expect(backend.keptPageState).toMatchObject({ update: { installing: true } }));
    await act(async () => release());
    expect(await screen.findByRole("alert")).toHaveTextContent("network down");
    await waitFor(() => expect(backend.keptPageState).toMatchObject({ update: { installing: false } }));
  });

  it("follows the install the page before had under way, then restarts", async () => {
    const { backend } = renderRoot({
      masterPassword: MASTER,
      update: OFFER,
      keptPageState: kept({ update: { checked: true, handle: HANDLE, dismissed: false, installing: true } }),
    });
    const dialog = await screen.findByRole("dialog", { name: ja.updater.dialog.title });
    expect(within(dialog).getByRole("progressbar")).toBeInTheDocument();
    expect(within(dialog).queryByRole("button", { name: ja.updater.dialog.update_now })).not.toBeInTheDocument();
    await waitFor(() => expect(backend.callsOf("relaunch_app")).toHaveLength(1));
    expect(backend.callsOf("update_download_and_install").map((call) => call.args)).toEqual([{ rid: HANDLE.rid }]);
    expect(backend.callsOf("update_check")).toEqual([]);
  });

  it("offers again, without following, an update the page before had dismissed", async () => {
    const { backend } = renderRoot({
      masterPassword: MASTER,
      update: OFFER,
      keptPageState: kept({ update: { checked: true, handle: HANDLE, dismissed: true, installing: true } }),
    });
    await screen.findByRole("heading", { name: ja.auth.lockScreenTitle });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(backend.callsOf("update_download_and_install")).toEqual([]);
  });

  it("keeps a dismissed update away, and asks the server when the page before had no answer yet", async () => {
    const dismissed = renderRoot({
      masterPassword: MASTER,
      keptPageState: kept({ update: { checked: true, handle: HANDLE, dismissed: true, installing: false } }),
    });
    await screen.findByRole("heading", { name: ja.auth.lockScreenTitle });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(dismissed.backend.callsOf("update_check")).toEqual([]);
    dismissed.unmount();

    const unanswered = renderRoot({
      masterPassword: MASTER,
      keptPageState: kept({ update: { checked: false, handle: null, dismissed: false, installing: false } }),
    });
    await waitFor(() => expect(unanswered.backend.callsOf("update_check")).toHaveLength(1));
  });

  it.each([
    ["nothing kept", null],
    ["not an object", "text"],
    ["no password flag", { ...kept(), passwordSet: "yes" }],
    ["no dialogs", { ...kept(), dialogs: null }],
    ["no update", { ...kept(), update: 3 }],
    ["no language", { ...kept(), language: 1 }],
  ])("is not trusted with %s", (_case, value) => {
    expect(readKeptPageState(value)).toBeNull();
  });

  it("reads an update handle of the wrong shape as none", () => {
    const state = readKeptPageState({ ...kept(), update: { checked: true, handle: { rid: "x" }, dismissed: false } });
    expect(state?.update).toEqual({ checked: true, handle: null, dismissed: false, installing: false });
  });
});
