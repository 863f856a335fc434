import { beforeEach, describe, expect, it } from "vitest";
import {
  DomEventBackend,
  RESPONSE_EVENT,
  setBackend,
  type Backend,
  type BridgeEventListener,
  type CommandArgs,
} from "../shell/bridge";
import * as commands from "../shell/commands";
import { DEFAULT_SETTINGS } from "../shell/records";
import { downloadAndInstall, type DownloadEvent, type UpdateHandle } from "../shell/update-client";
import { DomPeer } from "./native-peer";

describe("DomEventBackend", () => {
  let target: EventTarget;
  let backend: DomEventBackend;
  let peer: DomPeer;
  const asked = () => peer.requests.map(({ id, cmd, args }) => ({ id, cmd, args }));

  beforeEach(() => {
    target = new EventTarget();
    backend = new DomEventBackend(target);
    peer = new DomPeer(target);
  });

  it("sends {cmd, args} sealed, with an id per pending call", async () => {
    void backend.invoke("get_groups", {});
    void backend.invoke("verify_master_password", { password: "pw" });
    await peer.received(2);
    expect(asked()).toEqual([
      { id: expect.any(Number), cmd: "get_groups", args: {} },
      { id: expect.any(Number), cmd: "verify_master_password", args: { password: "pw" } },
    ]);
    expect(peer.requests[0]!.id).not.toBe(peer.requests[1]!.id);
  });

  describe("a save's text", () => {
    const row = (id: string, cells: Record<string, string>) => ({ id, cells });
    const sentText = async () => (await peer.received(1))[0]!.text;

    it.each([
      ["no group", []],
      ["a group without rows", [{ id: "g", name: "G", columns: [], rows: [] }]],
      [
        "rows with quotes, line breaks and keys of no column",
        [
          {
            id: "g",
            name: 'say "hi"',
            columns: [{ id: "c", name: "C", isPassword: true }],
            rows: [row("r1", { c: "a\nb", gone: "\u2028" }), row("r2", {})],
          },
        ],
      ],
      ["a group of no known shape", [{ rows: [row("r", { constructor: "x" })] }, { id: "other" }]],
    ])("reads as JSON.stringify's: %s", async (_case, groups) => {
      void backend.invoke("save_groups", { groups });
      expect(JSON.parse(await sentText())).toEqual(
        JSON.parse(JSON.stringify({ cmd: "save_groups", args: { groups } })),
      );
    });

    // The backend's reader refuses a lone surrogate, and with it every later save.
    it.each([
      ["a lone leading half", "a\ud83db", "a\ufffdb"],
      ["a lone trailing half", "\ude00x", "\ufffdx"],
      ["two halves the wrong way round", "\ude00\ud83d", "\ufffd\ufffd"],
      ["a whole pair", "\ud83d\ude00", "\ud83d\ude00"],
      ["the text of an escape", "\\ud83d", "\\ud83d"],
    ])("sends a cell holding %s as well-formed text", async (_case, cell, sent) => {
      const groups = [{ id: "g", name: "\ud800", columns: [], rows: [row("r", { c: cell })] }];
      void backend.invoke("save_groups", { groups });
      const text = await sentText();
      expect(text).not.toMatch(/(?<!\\)(\\\\)*\\u[dD][89a-fA-F]/);
      const sentGroups = (
        JSON.parse(text) as { args: { groups: Array<{ name: string; rows: Array<{ cells: { c: string } }> }> } }
      ).args.groups;
      expect(sentGroups[0]!.rows[0]!.cells.c).toBe(sent);
      expect(sentGroups[0]!.name).toBe("\ufffd");
    });

    it("carries a row's new text once an edit has replaced it", async () => {
      const kept = row("r1", { c: "old" });
      const group = { id: "g", name: "G", columns: [], rows: [kept, row("r2", { c: "two" })] };
      void backend.invoke("save_groups", { groups: [group] });
      const edited = { ...group, rows: [kept, row("r2", { c: "edited" })] };
      void backend.invoke("save_groups", { groups: [edited] });
      await peer.received(2);
      expect(peer.requests.map((request) => request.args)).toEqual([{ groups: [group] }, { groups: [edited] }]);
    });
  });

  it("settles each call from the reply carrying its id, in any order", async () => {
    const first = backend.invoke("is_master_password_set", {});
    const second = backend.invoke("get_settings", {});
    const [a, b] = await peer.received(2);
    peer.reply(b!, { ok: DEFAULT_SETTINGS });
    peer.reply(a!, { ok: true });
    await expect(first).resolves.toBe(true);
    await expect(second).resolves.toEqual(DEFAULT_SETTINGS);
  });

  it("resolves a null answer and rejects a failure with its text unchanged", async () => {
    const locked = backend.invoke("lock_app", {});
    const failed = backend.invoke("get_groups", {});
    const [lock, groups] = await peer.received(2);
    peer.reply(lock!, { ok: null });
    peer.reply(groups!, { err: "認証セッションが無効またはロックされています" });
    await expect(locked).resolves.toBeNull();
    await expect(failed).rejects.toThrow(new Error("認証セッションが無効またはロックされています"));
  });

  it("ignores replies that are malformed, unknown or repeated", async () => {
    const call = backend.invoke("get_settings", {});
    const [request] = await peer.received(1);
    const id = request!.id;
    peer.dispatch(RESPONSE_EVENT, "not json");
    peer.deliver(id + 100, JSON.stringify({ ok: 1 }));
    peer.dispatch(RESPONSE_EVENT, JSON.stringify({ ok: 2 }));
    peer.dispatch(RESPONSE_EVENT, { id, ok: 3 });
    peer.reply(request!, { ok: "first" });
    peer.reply(request!, { ok: "second" });
    await expect(call).resolves.toBe("first");
  });

  it("delivers backend events until unsubscribed", async () => {
    const seen: unknown[] = [];
    const stop = backend.subscribe((event) => seen.push(event));
    const barrier = () => {
      const call = backend.invoke("get_app_version", {});
      void peer.received(peer.requests.length + 1).then((requests) => peer.reply(requests.at(-1)!, { ok: "0.1.6" }));
      return call;
    };
    await barrier();
    peer.event({ event: "update-download", rid: 3, data: { kind: "finished" } });
    peer.event({ rid: 3 });
    await barrier();
    stop();
    peer.event({ event: "update-download", rid: 3, data: { kind: "started", contentLength: 1 } });
    await barrier();
    expect(seen).toEqual([{ event: "update-download", rid: 3, data: { kind: "finished" } }]);
  });
});

/** Answers every call with null and keeps what was asked. */
class RecordingBackend implements Backend {
  calls: Array<{ cmd: string; args: CommandArgs }> = [];
  listeners = new Set<BridgeEventListener>();
  answer: (cmd: string) => Promise<unknown> = () => Promise.resolve(null);
  invoke(cmd: string, args: CommandArgs) {
    this.calls.push({ cmd, args });
    return this.answer(cmd);
  }
  subscribe(listener: BridgeEventListener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

describe("command wrappers", () => {
  let backend: RecordingBackend;
  beforeEach(() => {
    backend = new RecordingBackend();
    setBackend(backend);
  });

  const group = { id: "g", name: "n", columns: [], rows: [] };
  const cases: Array<[string, () => Promise<unknown>, string, CommandArgs]> = [
    ["isMasterPasswordSet", () => commands.isMasterPasswordSet(), "is_master_password_set", {}],
    ["setMasterPassword", () => commands.setMasterPassword("p"), "set_master_password", { password: "p" }],
    ["verifyMasterPassword", () => commands.verifyMasterPassword("p"), "verify_master_password", { password: "p" }],
    [
      "changeMasterPassword",
      () => commands.changeMasterPassword("old", "new"),
      "change_master_password",
      { currentPassword: "old", newPassword: "new" },
    ],
    ["lockVault", () => commands.lockVault(), "lock_app", {}],
    ["getGroups", () => commands.getGroups(), "get_groups", {}],
    ["saveGroups", () => commands.saveGroups([group]), "save_groups", { groups: [group] }],
    ["exportData", () => commands.exportData("e"), "export_data", { exportPassword: "e" }],
    ["importData", () => commands.importData("i", "raw"), "import_data", { importPassword: "i", rawContent: "raw" }],
    ["getSettings", () => commands.getSettings(), "get_settings", {}],
    ["saveSettings", () => commands.saveSettings(DEFAULT_SETTINGS), "save_settings", { settings: DEFAULT_SETTINGS }],
  ];
  it.each(cases)("%s calls %s with its argument keys", async (_name, call, cmd, args) => {
    await call();
    expect(backend.calls).toEqual([{ cmd, args }]);
  });
});

describe("downloadAndInstall", () => {
  const handle: UpdateHandle = {
    rid: 7,
    version: "0.2.0",
    currentVersion: "0.1.6",
    notes: "",
    date: null,
    rawJson: {},
  };

  it("passes on this download's events in order and stops listening when done", async () => {
    const backend = new RecordingBackend();
    setBackend(backend);
    const emit = (rid: number, data: DownloadEvent) =>
      backend.listeners.forEach((listener) => listener({ event: "update-download", rid, data }));
    backend.answer = async () => {
      emit(7, { kind: "started", contentLength: 10 });
      emit(8, { kind: "progress", chunkLength: 99 });
      emit(7, { kind: "progress", chunkLength: 4 });
      emit(7, { kind: "finished" });
      return null;
    };
    const seen: DownloadEvent[] = [];
    await downloadAndInstall(handle, (event) => seen.push(event));
    expect(backend.calls).toEqual([{ cmd: "update_download_and_install", args: { rid: 7 } }]);
    expect(seen).toEqual([
      { kind: "started", contentLength: 10 },
      { kind: "progress", chunkLength: 4 },
      { kind: "finished" },
    ]);
    expect(backend.listeners.size).toBe(0);
  });

  it("stops listening when the download fails", async () => {
    const backend = new RecordingBackend();
    setBackend(backend);
    backend.answer = () => Promise.reject(new Error("signature mismatch"));
    await expect(downloadAndInstall(handle, () => {})).rejects.toThrow("signature mismatch");
    expect(backend.listeners.size).toBe(0);
  });
});
