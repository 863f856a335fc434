// The sealed bridge from the page's side: the protocol's known answers, and
// the page's bridge against a native side made with node:crypto, through the
// DOM events the relay carries.
import { createECDH } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { decodeBase64, encodeBase64 } from "../shell/base64";
import { BACKEND_EVENT, DomEventBackend, REQUEST_EVENT, RESPONSE_EVENT, type BridgeEvent } from "../shell/bridge";
import { boxCounter, deriveChannelKeys, openBox, sealBox } from "../shell/bridge-channel";
import { DomPeer, nativeKeys, sealWith, UNKNOWN_CHANNEL, type OpenedRequest, type PeerChannel } from "./native-peer";

interface Vectors {
  pagePrivateKey: string;
  nativePrivateKey: string;
  pagePublicKey: string;
  nativePublicKey: string;
  keyToNative: string;
  keyToPage: string;
  messages: Array<{ direction: "to-native" | "to-page"; counter: number; nonce: string; text: string; box: string }>;
}

const vectors = JSON.parse(
  readFileSync(join(__dirname, "..", "..", "tests", "vectors", "bridge-seal.json"), "utf8"),
) as Vectors;

const bytes = (hex: string) => Uint8Array.from(Buffer.from(hex, "hex"));
const base64Bytes = (text: string) => Uint8Array.from(Buffer.from(text, "base64"));
const base64Url = (data: Uint8Array) => Buffer.from(data).toString("base64url");

/** The page's fixed private key as Web Crypto takes it: the scalar with its public point. */
function pagePrivateKey(): Promise<CryptoKey> {
  const point = base64Bytes(vectors.pagePublicKey);
  const jwk: JsonWebKey = {
    kty: "EC",
    crv: "P-256",
    d: base64Url(bytes(vectors.pagePrivateKey)),
    x: base64Url(point.subarray(1, 33)),
    y: base64Url(point.subarray(33)),
  };
  return crypto.subtle.importKey("jwk", jwk, { name: "ECDH", namedCurve: "P-256" }, false, ["deriveBits"]);
}

describe("the sealed bridge's known answers", () => {
  const keys = () =>
    pagePrivateKey().then((key) =>
      deriveChannelKeys(key, base64Bytes(vectors.pagePublicKey), base64Bytes(vectors.nativePublicKey)),
    );

  it("derives non-extractable keys that seal the page's messages box for box", async () => {
    const { toNative } = await keys();
    expect(toNative.extractable).toBe(false);
    const toNativeMessages = vectors.messages.filter((message) => message.direction === "to-native");
    expect(toNativeMessages.map((message) => message.counter)).toEqual([1, 2 ** 32 + 1]);
    for (const message of toNativeMessages) {
      const box = await sealBox(
        toNative,
        message.counter,
        new TextEncoder().encode(message.text),
        bytes(message.nonce),
      );
      expect(encodeBase64(box)).toBe(message.box);
      expect(boxCounter(box)).toBe(message.counter);
    }
  });

  it("opens every box the native side sealed, and nothing sealed for the other direction", async () => {
    const { toPage } = await keys();
    expect(toPage.extractable).toBe(false);
    for (const message of vectors.messages) {
      const opened = await openBox(toPage, decodeBase64(message.box)!);
      const text = opened === null ? null : new TextDecoder().decode(opened);
      expect(text).toBe(message.direction === "to-page" ? message.text : null);
    }
  });

  it("are what the test's native side derives with node:crypto", () => {
    const native = createECDH("prime256v1");
    native.setPrivateKey(Buffer.from(vectors.nativePrivateKey, "hex"));
    expect(native.getPublicKey("base64")).toBe(vectors.nativePublicKey);
    const derived = nativeKeys(native, Buffer.from(vectors.pagePublicKey, "base64"));
    expect([derived.toNative.toString("hex"), derived.toPage.toString("hex")]).toEqual([
      vectors.keyToNative,
      vectors.keyToPage,
    ]);
    const first = vectors.messages[1]!;
    expect(sealWith(derived.toPage, first.counter, first.text, Buffer.from(first.nonce, "hex"))).toBe(first.box);
  });

  it.each([
    ["nothing", new Uint8Array(0)],
    ["a few bytes", Uint8Array.from([0, 1, 2, 250, 255])],
    ["more than one piece", Uint8Array.from({ length: 3 * 8192 + 7 }, (_, i) => (i * 31) % 256)],
  ])("Base64 of %s is the standard text with padding, and back", (_case, data) => {
    const text = encodeBase64(data);
    expect(text).toBe(Buffer.from(data).toString("base64"));
    expect(decodeBase64(text)).toEqual(data);
  });

  it("takes no text that is not Base64", () => {
    expect(decodeBase64("not base64!")).toBeNull();
  });
});

describe("the page's bridge against the native side", () => {
  let target: EventTarget;
  let backend: DomEventBackend;
  let peer: DomPeer;

  beforeEach(() => {
    target = new EventTarget();
    backend = new DomEventBackend(target);
    peer = new DomPeer(target);
  });

  /** A call and its request once the native side has opened it. */
  async function call(cmd: string, args = {}) {
    const reply = backend.invoke(cmd, args);
    const requests = await peer.received(peer.requests.length + 1);
    return { reply, request: requests.at(-1)! };
  }

  it("opens one channel in the clear, then sends every body sealed", async () => {
    peer.respond = (cmd, args) => ({ ok: { cmd, args } });
    const secret = "パスワード123";
    const answers = await Promise.all([
      backend.invoke("verify_master_password", { password: secret }),
      backend.invoke("get_groups", {}),
    ]);
    expect(answers).toEqual([
      { cmd: "verify_master_password", args: { password: secret } },
      { cmd: "get_groups", args: {} },
    ]);
    await backend.invoke("lock_app", {});
    const [opening, ...sealed] = peer.sent.map((text) => JSON.parse(text) as Record<string, unknown>);
    expect(opening).toEqual({ id: expect.any(Number), cmd: "bridge_open", args: { key: expect.any(String) } });
    expect(base64Bytes((opening!.args as { key: string }).key)).toHaveLength(65);
    expect(peer.native.channels.size).toBe(1);
    expect(sealed.map((request) => Object.keys(request))).toEqual(Array(3).fill(["id", "channel", "box"]));
    expect(peer.sent.slice(1).some((text) => text.includes(secret) || text.includes("lock_app"))).toBe(false);
    expect(peer.requests.map((request) => request.counter)).toEqual([1, 2, 3]);
  });

  it("seals overlapping saves in the order they were made and settles each from its own answer", async () => {
    const saves = Array.from({ length: 4 }, (_, n) => ({
      groups: [{ id: `g${n}`, name: "G", columns: [], rows: [{ id: "r", cells: { c: "x".repeat(200_000 * n) } }] }],
    }));
    // The first box takes longest to seal: the later ones must still wait for it.
    const encrypt = crypto.subtle.encrypt.bind(crypto.subtle);
    let sealing = 0;
    vi.spyOn(crypto.subtle, "encrypt").mockImplementation(async (...args: Parameters<SubtleCrypto["encrypt"]>) => {
      const box = await encrypt(...args);
      if (sealing++ === 0) await new Promise((resolve) => setTimeout(resolve, 100));
      return box;
    });
    const calls = [...saves.map((args) => backend.invoke("save_groups", args)), backend.invoke("get_settings", {})];
    const requests = await peer.received(calls.length);
    expect(requests.map((request) => request.counter)).toEqual([1, 2, 3, 4, 5]);
    expect(requests.map((request) => request.args)).toEqual([...saves, {}]);
    for (const request of [...requests].reverse()) peer.reply(request, { ok: request.id });
    expect(await Promise.all(calls)).toEqual(requests.map((request) => request.id));
  });

  const failures: Array<[string, (request: OpenedRequest) => void, string]> = [
    [
      "a sealed failure",
      (request) => peer.reply(request, { err: "マスターパスワードが一致しません" }),
      "マスターパスワードが一致しません",
    ],
    [
      "a refusal in the clear",
      (request) => peer.deliver(request.id, JSON.stringify({ err: UNKNOWN_CHANNEL })),
      UNKNOWN_CHANNEL,
    ],
    [
      "the relay's own failure",
      (request) => peer.deliver(request.id, '{"err":"the view went away"}'),
      "the view went away",
    ],
  ];
  it.each(failures)("rejects with %s's text unchanged", async (_case, answer, text) => {
    const { reply, request } = await call("get_groups");
    answer(request);
    await expect(reply).rejects.toThrow(new Error(text));
  });

  it("rejects every waiting call with the text that refused the channel's opening", async () => {
    const refusing = new EventTarget();
    refusing.addEventListener(REQUEST_EVENT, (event) => {
      const { id } = JSON.parse((event as CustomEvent<string>).detail) as { id: number };
      const detail = JSON.stringify({ id, err: "the page has too many bridge channels open" });
      refusing.dispatchEvent(new CustomEvent(RESPONSE_EVENT, { detail }));
    });
    const page = new DomEventBackend(refusing);
    const calls = [page.invoke("get_groups", {}), page.invoke("get_settings", {})];
    for (const waiting of calls) await expect(waiting).rejects.toThrow("the page has too many bridge channels open");
  });

  describe("refuses, changing nothing,", () => {
    /** The keys of another channel, as another page of the program would hold them. */
    const otherKeys = () => {
      const [native, page] = [createECDH("prime256v1"), createECDH("prime256v1")];
      native.generateKeys();
      page.generateKeys();
      return nativeKeys(native, page.getPublicKey());
    };

    /** A box the page must refuse, made from its channel and a box it already took. */
    type Forgery = (channel: PeerChannel, accepted: string, text: string) => string;
    const forgeries: Array<[string, Forgery]> = [
      [
        "a tampered box",
        (channel, _accepted, text) => {
          const box = base64Bytes(sealWith(channel.toPage, channel.sent + 1, text));
          box[box.length - 17]! ^= 1;
          return Buffer.from(box).toString("base64");
        },
      ],
      ["a replayed box", (_channel, accepted) => accepted],
      ["a box from further on", (channel, _accepted, text) => sealWith(channel.toPage, channel.sent + 2, text)],
      ["another channel's box", (channel, _accepted, text) => sealWith(otherKeys().toPage, channel.sent + 1, text)],
      [
        "the page's own box sent back",
        (channel, _accepted, text) => sealWith(channel.toNative, channel.sent + 1, text),
      ],
      ["a box cut short", (channel, _accepted, text) => sealWith(channel.toPage, channel.sent + 1, text).slice(0, 24)],
      ["text that is no Base64", () => "not a box"],
    ];

    const deliverBox = (id: number, box: string) => peer.dispatch(RESPONSE_EVENT, JSON.stringify({ id, box }));

    it.each(forgeries)("%s as a reply", async (_case, forge) => {
      const first = await call("get_app_version");
      const channel = peer.native.channels.get(first.request.channel)!;
      const accepted = channel.seal('{"ok":"first"}');
      deliverBox(first.request.id, accepted);
      await expect(first.reply).resolves.toBe("first");
      const { reply, request } = await call("get_groups");
      deliverBox(request.id, forge(channel, accepted, '{"ok":"forged"}'));
      peer.reply(request, { ok: "genuine" });
      await expect(reply).resolves.toBe("genuine");
    });

    it.each(forgeries)("%s as an event", async (_case, forge) => {
      const seen: string[] = [];
      backend.subscribe((event) => seen.push(event.event));
      const first = await call("get_app_version");
      peer.reply(first.request, { ok: null });
      await first.reply;
      const channel = peer.native.channels.get(first.request.channel)!;
      const event = (box: string) => peer.dispatch(BACKEND_EVENT, JSON.stringify({ channel: channel.id, box }));
      const accepted = channel.seal('{"event":"update-download","rid":1,"data":{"kind":"finished"}}');
      event(accepted);
      event(forge(channel, accepted, '{"event":"forged","rid":0,"data":null}'));
      peer.event({ event: "session-locked", rid: 0, data: { reason: "suspending" } });
      const last = await call("get_settings");
      peer.reply(last.request, { ok: null });
      await last.reply;
      expect(seen).toEqual(["update-download", "session-locked"]);
    });

    it("a reply that comes before the one sealed ahead of it, until its turn", async () => {
      const first = await call("get_groups");
      const second = await call("get_settings");
      const order: string[] = [];
      void first.reply.then(() => order.push("first"));
      const secondDone = second.reply.then(() => order.push("second"));
      const channel = peer.native.channels.get(first.request.channel)!;
      const [firstBox, secondBox] = [channel.seal('{"ok":1}'), channel.seal('{"ok":2}')];
      deliverBox(second.request.id, secondBox);
      deliverBox(first.request.id, firstBox);
      await first.reply;
      deliverBox(second.request.id, secondBox);
      await secondDone;
      expect(order).toEqual(["first", "second"]);
    });

    it("an event for another channel or in the clear, and an answer in the clear where a sealed one is due", async () => {
      const seen: BridgeEvent[] = [];
      backend.subscribe((event) => seen.push(event));
      const { reply, request } = await call("get_groups");
      const otherBox = sealWith(otherKeys().toPage, 1, '{"event":"forged","rid":0,"data":null}');
      peer.dispatch(BACKEND_EVENT, JSON.stringify({ channel: request.channel + 1, box: otherBox }));
      peer.dispatch(BACKEND_EVENT, JSON.stringify({ event: "session-locked", rid: 0, data: { reason: "suspending" } }));
      peer.deliver(request.id, JSON.stringify({ ok: "forged" }));
      peer.reply(request, { ok: "genuine" });
      await expect(reply).resolves.toBe("genuine");
      expect(seen).toEqual([]);
    });
  });
});
