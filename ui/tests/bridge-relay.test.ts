// The shells' relays as the page meets them: the scripts the desktop programs
// inject, run here against the page's own bridge with a stand-in for the
// native side.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { DomEventBackend } from "../shell/bridge";
import { NativeSide, type Answer } from "./native-peer";

const scripts = join(__dirname, "..", "..", "backend", "app", "page_scripts");
const source = (name: string) => readFileSync(join(scripts, name), "utf8");

interface Envelope {
  requestId(text: string): number | null;
  replyText(id: number, answer: unknown): string;
}

/** A script the shell injects, evaluated as its one expression with `names` bound to `values`. */
function evaluated<T>(name: string, names: string[] = [], values: unknown[] = []): T {
  // eslint-disable-next-line @typescript-eslint/no-implied-eval -- the script under test is text on purpose
  const evaluate = new Function(...names, `return (\n${source(name)}\n);`) as (...args: unknown[]) => T;
  return evaluate(...values);
}

const envelope = evaluated<Envelope>("relay-envelope.js");

const noAnswer = "the backend gave no answer";

describe("the relay envelope", () => {
  it.each([
    ['{"id":7,"cmd":"get_groups","args":{}}', 7],
    ['{"id":0,"cmd":"x"}', 0],
    ['{"id":123456789012345,"cmd":"x"}', 123456789012345],
    // Not in the page's own form: read whole.
    [' {"id":7}', 7],
    ['{"cmd":"x","id":8}', 8],
    ['{"id":9007199254740993,"cmd":"x"}', null],
    ['{"id":"7","cmd":"x"}', null],
    ['{"id":1.5,"cmd":"x"}', null],
    ['{"id":-1,"cmd":"x"}', -1],
    ['{"cmd":"x"}', null],
    ["[7]", null],
    ["null", null],
    ["not json", null],
  ])("reads the id of %s as %s", (text, id) => {
    expect(envelope.requestId(text)).toBe(id);
  });

  it.each([
    '{"ok": null}',
    '{"ok": [{"id":"g","name":"名前 \\"q\\"","columns":[],"rows":[]}]}',
    '{"ok":"x"}',
    '{"err": "認証セッションが無効またはロックされています"}',
    ' {"ok": 1}',
  ])("gives the reply the long way would for %s", (answer) => {
    const parsed = JSON.parse(answer) as { ok?: unknown; err?: unknown };
    const expected = "err" in parsed ? { id: 5, err: parsed.err } : { id: 5, ok: parsed.ok };
    expect(JSON.parse(envelope.replyText(5, answer))).toEqual(expected);
  });

  it("carries a sealed answer's box with the id at its head", () => {
    const answer = '{"box":"AAAAAAAAAAGgoaKjpKWmp6ipqqs6DO92+N4C8hKqUPw6U5uuTcmXk3LUPGkhdFc="}';
    expect(JSON.parse(envelope.replyText(5, answer))).toEqual({ id: 5, ...(JSON.parse(answer) as object) });
  });

  it.each(["", "not json", "null", "42", undefined])("answers %j as no answer", (answer) => {
    expect(JSON.parse(envelope.replyText(3, answer))).toEqual({ id: 3, err: noAnswer });
  });
});

/**
 * The native side's answer to each forwarded text: channels opened and
 * refusals made by `native`, each sealed request answered by `respond` (an
 * answer, sealed as it goes back, or a native text as it is).
 */
function answering(native: NativeSide, respond: (cmd: string) => Promise<Answer | string>) {
  return async (text: string) => {
    const outcome = native.receive(text);
    if ("answer" in outcome) return outcome.answer;
    const answer = await respond(outcome.request.cmd);
    return typeof answer === "string" ? answer : native.answer(outcome.request, answer);
  };
}

describe("the Linux relay", () => {
  const started: Array<() => void> = [];
  afterEach(() => started.splice(0).forEach((stop) => stop()));

  /** Runs the relay on this document with a native side that answers `answer(text)`. */
  function startRelay(answer: (text: string) => Promise<string>) {
    const forwarded: string[] = [];
    const handler = {
      postMessage: (text: string) => {
        forwarded.push(text);
        return answer(text);
      },
    };
    const fakeWindow = { webkit: { messageHandlers: { tessera: handler } } } as Record<string, unknown>;
    fakeWindow.top = fakeWindow;
    // Only listeners added from here on belong to this relay.
    const added: Array<[string, EventListener]> = [];
    const doc = {
      addEventListener: (type: string, listener: EventListener) => {
        added.push([type, listener]);
        document.addEventListener(type, listener);
      },
      dispatchEvent: (event: Event) => document.dispatchEvent(event),
    };
    const relay = evaluated<(envelope: Envelope) => void>(
      "bridge-relay.js",
      ["window", "location", "document"],
      [fakeWindow, { origin: "tessera://localhost" }, doc],
    );
    relay(envelope);
    started.push(() => added.forEach(([type, listener]) => document.removeEventListener(type, listener)));
    return forwarded;
  }

  it("carries a save sealed as the page wrote it and the backend's sealed answer back", async () => {
    const native = new NativeSide();
    const forwarded = startRelay(answering(native, () => Promise.resolve({ ok: null })));
    const page = new DomEventBackend(document);
    const groups = [{ id: "g", name: "G", columns: [], rows: [{ id: "r", cells: { c: "パス" } }] }];
    await expect(page.invoke("save_groups", { groups })).resolves.toBeNull();
    expect(forwarded.map((text) => (JSON.parse(text) as { cmd?: string }).cmd)).toEqual(["bridge_open", undefined]);
    expect(forwarded[1]).toMatch(/^\{"id":1,"channel":\d+,"box":"[A-Za-z0-9+/]+=*"\}$/);
    expect(forwarded[1]).not.toContain("パス");
    expect(native.requests.map(({ id, cmd, args }) => ({ id, cmd, args }))).toEqual([
      { id: 1, cmd: "save_groups", args: { groups } },
    ]);
  });

  it("forwards each request as it stands, sealed, and a failure text unchanged", async () => {
    const native = new NativeSide();
    const forwarded = startRelay(answering(native, () => Promise.resolve({ err: "その他のエラー: x" })));
    const page = new DomEventBackend(document);
    await expect(page.invoke("verify_master_password", { password: "pw" })).rejects.toThrow("その他のエラー: x");
    expect(forwarded[1]).toMatch(/^\{"id":1,"channel":\d+,"box":"[A-Za-z0-9+/]+=*"\}$/);
    expect(native.requests.map(({ cmd, args }) => ({ cmd, args }))).toEqual([
      { cmd: "verify_master_password", args: { password: "pw" } },
    ]);
  });

  it("answers each pending call with its own reply, a broken answer and a failed delivery included", async () => {
    const native = new NativeSide();
    startRelay(
      answering(native, (cmd) => {
        if (cmd === "get_groups") return Promise.resolve({ ok: [{ id: "g" }] });
        if (cmd === "broken") return Promise.resolve("{");
        return Promise.reject(new Error("the view went away"));
      }),
    );
    const page = new DomEventBackend(document);
    const calls = [page.invoke("broken", {}), page.invoke("get_groups", {}), page.invoke("lock_app", {})];
    const results = await Promise.allSettled(calls);
    expect(results).toEqual([
      { status: "rejected", reason: new Error(noAnswer) },
      { status: "fulfilled", value: [{ id: "g" }] },
      { status: "rejected", reason: new Error("the view went away") },
    ]);
  });

  it("drops a request that carries no id of the page's", () => {
    const forwarded = startRelay(() => Promise.resolve('{"ok": null}'));
    for (const text of ['{"cmd":"lock_app"}', '{"id":"1","cmd":"lock_app"}', "not json"]) {
      document.dispatchEvent(new CustomEvent("tessera-bridge-request", { detail: text }));
    }
    expect(forwarded).toEqual([]);
  });
});
