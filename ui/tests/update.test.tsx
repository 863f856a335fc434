import { act, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { FakeUpdateOffer } from "../shell/fake-backend";
import type { DownloadEvent } from "../shell/update-client";
import { applyDownloadEvent, failureMessage, percentOf, START_DOWNLOAD } from "../shell/update-progress";
import { ja, MASTER, renderRoot } from "./helpers";

function run(events: DownloadEvent[]) {
  const states = [START_DOWNLOAD];
  for (const event of events) states.push(applyDownloadEvent(states[states.length - 1]!, event));
  return states.slice(1);
}

const started = (contentLength: number | null): DownloadEvent => ({ kind: "started", contentLength });
const chunk = (chunkLength: number): DownloadEvent => ({ kind: "progress", chunkLength });
const finished: DownloadEvent = { kind: "finished" };

describe("download progress", () => {
  it.each([
    [1, 3, 33],
    [2, 3, 67],
    [3, 3, 100],
    [1, 200, 1],
    [1, 201, 0],
    [5, 3, 100],
  ])("%i of %i bytes shows %i", (received, total, shown) => {
    expect(percentOf(received, total)).toBe(shown);
  });

  it("adds chunks up against the announced length", () => {
    const progress = run([started(3), chunk(1), chunk(1), chunk(1)]).map((state) => state.progress);
    expect(progress).toEqual([0, 33, 67, 100]);
  });

  it("stops at 100 when the chunks exceed the announced length", () => {
    const states = run([started(10), chunk(8), chunk(8)]);
    expect(states.at(-1)).toMatchObject({ progress: 100, received: 16, phase: "downloading" });
  });

  it("stays at 0 through a download of unannounced length, then jumps to 100 when finished", () => {
    const states = run([started(null), chunk(500), chunk(500), finished]);
    expect(states.map((state) => [state.phase, state.progress])).toEqual([
      ["downloading", 0],
      ["downloading", 0],
      ["downloading", 0],
      ["installing", 100],
    ]);
  });

  it.each([
    [new Error("network down"), "network down"],
    ["plain text", "plain text"],
    [{ code: 1 }, "[object Object]"],
  ])("reads the failure %j as %j", (failure, text) => {
    expect(failureMessage(failure)).toBe(text);
  });
});

const OFFER: FakeUpdateOffer = {
  version: "0.2.0",
  currentVersion: "0.1.6",
  notes: "line one\n  indented line",
  contentLength: 3,
  chunks: [1, 1, 1],
};

async function offered(update: FakeUpdateOffer = OFFER) {
  const view = renderRoot({ masterPassword: MASTER, update });
  const dialog = await screen.findByRole("dialog", { name: ja.updater.dialog.title });
  return { ...view, dialog };
}

describe("update dialog", () => {
  it("offers the new version with its notes over the lock screen", async () => {
    const { dialog } = await offered();
    expect(within(dialog).getByText("新しいバージョン 0.2.0 がリリースされました。")).toBeInTheDocument();
    expect(within(dialog).getByText("現在のバージョン: 0.1.6")).toBeInTheDocument();
    expect(within(dialog).getByText(ja.updater.dialog.release_notes)).toBeInTheDocument();
    expect(dialog.querySelector("pre")?.textContent).toBe("line one\n  indented line");
    expect(screen.queryByRole("heading", { name: ja.auth.lockScreenTitle })).not.toBeInTheDocument();
  });

  it("has no notes box when the notes are empty", async () => {
    const { dialog } = await offered({ ...OFFER, notes: "" });
    expect(within(dialog).queryByText(ja.updater.dialog.release_notes)).not.toBeInTheDocument();
    expect(dialog.querySelector("pre")).toBeNull();
  });

  it("asks once, at load, and is silent when the check fails", async () => {
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    const { backend } = renderRoot({ masterPassword: MASTER, update: OFFER });
    backend.failNext("update_check", "could not reach the update server");
    await screen.findByRole("heading", { name: ja.auth.lockScreenTitle });
    await waitFor(() => expect(debug).toHaveBeenCalledWith("Update check skipped:", expect.any(Error)));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(backend.callsOf("update_check")).toHaveLength(1);
  });

  it("Later releases the handle and keeps the dialog away", async () => {
    const { user, backend } = await offered();
    await user.click(screen.getByRole("button", { name: ja.updater.dialog.later }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(backend.callsOf("update_release")).toHaveLength(1);
    expect(screen.getByRole("heading", { name: ja.auth.lockScreenTitle })).toBeInTheDocument();
  });

  it("Escape dismisses it too, and a failing release is ignored", async () => {
    const { user, backend } = await offered();
    backend.failNext("update_release", "gone");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(backend.callsOf("update_release")).toHaveLength(1);
  });

  it("downloads with progress, installs, then restarts the program", async () => {
    const { user, backend } = await offered();
    const releaseInstall = backend.holdNext("update_download_and_install");
    await user.click(screen.getByRole("button", { name: ja.updater.dialog.update_now }));
    // Every event has arrived; the installer step has not returned yet.
    expect(await screen.findByText(ja.updater.dialog.installing, { selector: "span" })).toBeInTheDocument();
    expect(screen.getByRole("progressbar", { name: ja.updater.dialog.installing })).toHaveAttribute(
      "aria-valuenow",
      "100",
    );
    expect(screen.queryByRole("button", { name: "Close" })).not.toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.getByRole("dialog", { name: ja.updater.dialog.title })).toBeInTheDocument();
    await act(async () => releaseInstall());
    expect(await screen.findByText(ja.updater.dialog.restarting)).toBeInTheDocument();
    expect(backend.callsOf("relaunch_app")).toHaveLength(1);
  });

  it("shows the failure and starts again from 0 on Retry", async () => {
    const { user, backend } = await offered({ ...OFFER, chunks: [2], failWith: "signature verification failed" });
    await user.click(screen.getByRole("button", { name: ja.updater.dialog.update_now }));
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("アップデートに失敗しました: signature verification failed");
    expect(screen.queryByRole("progressbar")).not.toBeInTheDocument();

    backend.update = OFFER;
    const resume = backend.stallNextDownload();
    await user.click(screen.getByRole("button", { name: ja.updater.dialog.retry }));
    expect(screen.getByRole("status")).toHaveTextContent("ダウンロード中... (0%)");
    expect(screen.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "0");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    await act(async () => resume());
    await waitFor(() => expect(backend.callsOf("relaunch_app")).toHaveLength(1));
  });

  it("shows a failed restart in the error box; Close dismisses", async () => {
    const { user, backend } = await offered();
    backend.failNext("relaunch_app", "restart refused");
    await user.click(screen.getByRole("button", { name: ja.updater.dialog.update_now }));
    expect(await screen.findByRole("alert")).toHaveTextContent("restart refused");
    await user.click(screen.getByRole("button", { name: ja.updater.dialog.close }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(backend.callsOf("update_release")).toHaveLength(1);
  });
});

describe("update dialog over the first screens", () => {
  it("over set-up, is the one layer assistive technology reads, and gives set-up back when dismissed", async () => {
    const { user } = renderRoot({ masterPassword: null, update: OFFER });
    const offer = await screen.findByRole("dialog", { name: ja.updater.dialog.title });
    expect(offer.closest("[aria-hidden]")).toBeNull();
    expect(screen.queryByRole("dialog", { name: ja.auth.setupTitle })).not.toBeInTheDocument();
    await user.click(within(offer).getByRole("button", { name: ja.updater.dialog.later }));
    const setup = await screen.findByRole("dialog", { name: ja.auth.setupTitle });
    expect(setup.closest("[aria-hidden]")).toBeNull();
  });

  it("on the lock screen, takes focus on itself so that an Enter meant for the field answers nothing", async () => {
    const { user, backend } = renderRoot({ masterPassword: MASTER, update: OFFER });
    const field = await screen.findByPlaceholderText(ja.auth.passwordPlaceholder);
    const first = await screen.findByRole("dialog", { name: ja.updater.dialog.title });
    expect(first).toHaveFocus();
    await user.keyboard("{Enter}");
    expect(screen.getByRole("dialog", { name: ja.updater.dialog.title })).toBeInTheDocument();
    expect(backend.callsOf("update_release")).toEqual([]);
    await user.keyboard("{Escape}");
    await user.type(field, "typed");
    expect(field).toHaveValue("typed");
  });
});
