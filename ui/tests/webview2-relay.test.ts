// The Windows shell's relay as the page meets it: the script the desktop
// program injects into WebView2, run here against the page's own bridge and a
// stand-in for `chrome.webview`, the channel to the native side. The native
// side answers as the Windows host does: it reads "R<number>:" before the
// request and posts {"reply": number, "text": answer} and {"event": text}.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it, vi } from "vitest";
import { DomEventBackend, type BridgeEvent } from "../shell/bridge";
import { NativeSide, type Answer, type OpenedRequest } from "./native-peer";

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

/** WebView2's channel as the page sees it: messages out, "message" events in. */
class FakeWebView extends EventTarget {
  readonly posted: string[] = [];
  /** The host's native side: it answers a channel's opening at once and opens each sealed request as it comes. */
  readonly native = new NativeSide();
  readonly sealed: Array<{ reply: number; request: OpenedRequest }> = [];

  postMessage(text: unknown) {
    this.posted.push(String(text));
    const { reply, request } = hostReads(String(text));
    const outcome = this.native.receive(request);
    if ("request" in outcome) this.sealed.push({ reply, request: outcome.request });
    else if (request.includes('"cmd":"bridge_open"')) {
      queueMicrotask(() => this.deliver(JSON.stringify({ reply, text: outcome.answer })));
    }
  }

  /** The sealed requests the host has read, once `count` have come. */
  async sealedRequests(count: number) {
    await vi.waitFor(() => expect(this.sealed.length).toBeGreaterThanOrEqual(count));
    return this.sealed;
  }

  /** The host's sealed answer to `request`. */
  answer({ reply, request }: { reply: number; request: OpenedRequest }, answer: Answer) {
    this.deliver(JSON.stringify({ reply, text: this.native.answer(request, answer) }));
  }

  /** What PostWebMessageAsJson(json) delivers: the parsed value as the event's data. */
  deliver(json: string) {
    const message = new Event("message");
    Object.defineProperty(message, "data", { value: JSON.parse(json) as unknown });
    this.dispatchEvent(message);
  }
}

/** The request a posted message carries, and the number to answer it with, as the host reads them. */
function hostReads(posted: string): { reply: number; request: string } {
  const match = /^R(\d+):([\s\S]*)$/.exec(posted);
  if (!match) throw new Error(`the host would drop ${posted}`);
  return { reply: Number(match[1]), request: match[2]! };
}

interface Page {
  channel: FakeWebView;
  backend: DomEventBackend;
  document: EventTarget;
}

/** Runs the relay in a document of `origin`, in the top frame unless `framed`. */
function startRelay(origin = "https://tessera.localhost", framed = false): Page {
  const channel = new FakeWebView();
  const fakeWindow = { chrome: { webview: channel } } as Record<string, unknown>;
  fakeWindow.top = framed ? {} : fakeWindow;
  const page = new EventTarget();
  const relay = evaluated<(envelopeValue: Envelope) => void>(
    "webview2-relay.js",
    ["window", "location", "document"],
    [fakeWindow, { origin }, page],
  );
  relay(envelope);
  return { channel, backend: new DomEventBackend(page), document: page };
}

/** Lets the relay's listeners run. */
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the Windows relay", () => {
  it("carries a save sealed as the page wrote it and the backend's sealed answer back", async () => {
    const { channel, backend } = startRelay();
    const groups = [{ id: "g", name: "G", columns: [], rows: [{ id: "r", cells: { c: "パス" } }] }];
    const saved = backend.invoke("save_groups", { groups });
    const [save] = await channel.sealedRequests(1);
    expect(channel.posted).toHaveLength(2);
    expect(channel.posted[1]).not.toContain("パス");
    expect(save!.request).toMatchObject({ id: 1, cmd: "save_groups", args: { groups } });
    channel.answer(save!, { ok: null });
    await expect(saved).resolves.toBeNull();
  });

  it("answers each pending call with its own reply, in whatever order the answers come", async () => {
    const { channel, backend } = startRelay();
    const calls = [
      backend.invoke("get_groups", {}),
      backend.invoke("verify_master_password", { password: "pw" }),
      backend.invoke("broken", {}),
    ];
    const [groups, verify, broken] = await channel.sealedRequests(3);
    // The relay numbers its messages itself, one each.
    expect(new Set(channel.posted.map((posted) => hostReads(posted).reply)).size).toBe(4);
    channel.deliver(JSON.stringify({ reply: broken!.reply, text: "{" }));
    channel.answer(verify!, { err: "マスターパスワードが一致しません" });
    channel.answer(groups!, { ok: [{ id: "g" }] });
    expect(await Promise.allSettled(calls)).toEqual([
      { status: "fulfilled", value: [{ id: "g" }] },
      { status: "rejected", reason: new Error("マスターパスワードが一致しません") },
      { status: "rejected", reason: new Error("the backend gave no answer") },
    ]);
  });

  it("makes the page's reply as the shared envelope does", async () => {
    const { channel, document } = startRelay();
    const replies: string[] = [];
    document.addEventListener("tessera-bridge-response", (event) =>
      replies.push((event as CustomEvent<string>).detail),
    );
    document.dispatchEvent(new CustomEvent("tessera-bridge-request", { detail: '{"id":42,"cmd":"get_groups"}' }));
    const { reply } = hostReads(channel.posted[0]!);
    const answer = '{"ok": [{"id":"g","name":"名前 \\"q\\"","columns":[],"rows":[]}]}';
    channel.deliver(JSON.stringify({ reply, text: answer }));
    await settled();
    expect(replies).toEqual([envelope.replyText(42, answer)]);
  });

  it("ignores replies it is not waiting for, and answers each request once", async () => {
    const { channel, backend, document } = startRelay();
    const replies: string[] = [];
    const call = backend.invoke("lock_app", {});
    const [lock] = await channel.sealedRequests(1);
    document.addEventListener("tessera-bridge-response", (event) =>
      replies.push((event as CustomEvent<string>).detail),
    );
    const { reply } = lock!;
    for (const stray of [
      { reply: reply + 1, text: '{"ok": 1}' },
      { reply: String(reply), text: '{"ok": 2}' },
      { reply: reply + 0.5, text: '{"ok": 3}' },
      "not an object",
      null,
    ]) {
      channel.deliver(JSON.stringify(stray));
    }
    await settled();
    expect(replies).toEqual([]);
    channel.answer(lock!, { ok: null });
    channel.answer(lock!, { ok: "again" });
    await expect(call).resolves.toBeNull();
    expect(replies).toHaveLength(1);
  });

  it("hands the backend's events to the page in order", async () => {
    const { channel, backend } = startRelay();
    const events: BridgeEvent[] = [];
    backend.subscribe((event) => events.push(event));
    void backend.invoke("get_settings", {});
    await channel.sealedRequests(1);
    const locked = '{"event":"session-locked","rid":0,"data":{"reason":"screen-locked"}}';
    const progress = '{"event":"update-download","rid":3,"data":{"kind":"progress","chunkLength":10}}';
    for (const event of [...channel.native.event(locked), ...channel.native.event(progress)]) {
      channel.deliver(JSON.stringify({ event }));
    }
    await vi.waitFor(() => expect(events).toHaveLength(2));
    expect(events).toEqual([
      { event: "session-locked", rid: 0, data: { reason: "screen-locked" } },
      { event: "update-download", rid: 3, data: { kind: "progress", chunkLength: 10 } },
    ]);
  });

  it("drops a request that carries no id of the page's", () => {
    const { channel, document } = startRelay();
    for (const text of ['{"cmd":"lock_app"}', '{"id":"1","cmd":"lock_app"}', "not json"]) {
      document.dispatchEvent(new CustomEvent("tessera-bridge-request", { detail: text }));
    }
    expect(channel.posted).toEqual([]);
  });

  it.each([
    ["another origin", "https://example.com", false],
    ["the Linux shell's origin", "tessera://localhost", false],
    ["a frame", "https://tessera.localhost", true],
  ])("does nothing in %s", (_, origin, framed) => {
    const { channel, document } = startRelay(origin, framed);
    document.dispatchEvent(new CustomEvent("tessera-bridge-request", { detail: '{"id":1,"cmd":"lock_app"}' }));
    expect(channel.posted).toEqual([]);
  });
});
