// The native side of the sealed bridge, for the page's tests: made with
// node:crypto, apart from the page's Web Crypto code, so that a round trip
// shows the page speaks what the protocol fixes (docs/bridge-protocol.md).
import { createCipheriv, createDecipheriv, createECDH, hkdfSync, randomBytes, type ECDH } from "node:crypto";
import { vi } from "vitest";
import { BACKEND_EVENT, REQUEST_EVENT, RESPONSE_EVENT, type CommandArgs } from "../shell/bridge";

export type Answer = { ok: unknown } | { err: string };

/** A request the native side opened, with the id the relay read at its head. */
export interface OpenedRequest {
  id: number;
  channel: number;
  counter: number;
  cmd: string;
  args: CommandArgs;
  /** The opened text as the page wrote it. */
  text: string;
}

/** What the native side answers when it cannot open a request; the page must show it unchanged. */
export const UNKNOWN_CHANNEL = "bridge channel unknown";
export const REFUSED_BOX = "bridge message refused";
export const PLAIN_REFUSED = "bridge requests must be sealed";

const counterBytes = (counter: number) => {
  const bytes = Buffer.alloc(8);
  bytes.writeBigUInt64BE(BigInt(counter));
  return bytes;
};

/** Counter ‖ nonce ‖ ciphertext ‖ tag, as both sides write it. */
export function sealWith(key: Buffer, counter: number, text: string, nonce: Buffer = randomBytes(12)): string {
  const head = counterBytes(counter);
  const cipher = createCipheriv("aes-256-gcm", key, nonce).setAAD(head);
  const body = Buffer.concat([cipher.update(text, "utf8"), cipher.final()]);
  return Buffer.concat([head, nonce, body, cipher.getAuthTag()]).toString("base64");
}

/** The counter and text of a box, or null when its tag does not verify. */
export function openWith(key: Buffer, boxText: string): { counter: number; text: string } | null {
  const box = Buffer.from(boxText, "base64");
  if (box.length < 36) return null;
  try {
    const decipher = createDecipheriv("aes-256-gcm", key, box.subarray(8, 20)).setAAD(box.subarray(0, 8));
    decipher.setAuthTag(box.subarray(box.length - 16));
    const text = Buffer.concat([decipher.update(box.subarray(20, box.length - 16)), decipher.final()]).toString("utf8");
    return { counter: Number(box.readBigUInt64BE(0)), text };
  } catch {
    return null;
  }
}

/** Both keys of a channel from the native private key and the page's public point. */
export function nativeKeys(ecdh: ECDH, pagePoint: Buffer): { toNative: Buffer; toPage: Buffer } {
  const shared = ecdh.computeSecret(pagePoint);
  const salt = Buffer.concat([pagePoint, ecdh.getPublicKey()]);
  const key = (info: string) => Buffer.from(hkdfSync("sha256", shared, salt, info, 32));
  return { toNative: key("tessera-bridge page to native"), toPage: key("tessera-bridge native to page") };
}

export class PeerChannel {
  received = 0;
  sent = 0;
  constructor(
    readonly id: number,
    readonly toNative: Buffer,
    readonly toPage: Buffer,
  ) {}

  /** The next box to the page. */
  seal(text: string): string {
    return sealWith(this.toPage, ++this.sent, text);
  }
}

/** Opens channels, opens sealed requests strictly in order and seals answers and events. */
export class NativeSide {
  readonly channels = new Map<number, PeerChannel>();
  /** Every sealed request opened, in the order they came. */
  readonly requests: OpenedRequest[] = [];
  private nextChannel = 41;

  /** The native text for a request's text: an immediate answer, or the opened request when it was sealed. */
  receive(text: string): { answer: string } | { request: OpenedRequest } {
    const message = JSON.parse(text) as {
      id: number;
      cmd?: string;
      args?: { key?: string };
      channel?: number;
      box?: string;
    };
    if (message.cmd === "bridge_open") return { answer: JSON.stringify({ ok: this.open(message.args?.key ?? "") }) };
    if (typeof message.box !== "string") return { answer: JSON.stringify({ err: PLAIN_REFUSED }) };
    const channel = this.channels.get(message.channel ?? 0);
    if (!channel) return { answer: JSON.stringify({ err: UNKNOWN_CHANNEL }) };
    const opened = openWith(channel.toNative, message.box);
    if (!opened || opened.counter !== channel.received + 1) return { answer: JSON.stringify({ err: REFUSED_BOX }) };
    channel.received = opened.counter;
    const { cmd, args } = JSON.parse(opened.text) as { cmd: string; args: CommandArgs };
    const request = { id: message.id, channel: channel.id, counter: opened.counter, cmd, args, text: opened.text };
    this.requests.push(request);
    return { request };
  }

  /** The native text answering `request`, sealed now (so under the channel's next counter). */
  answer(request: OpenedRequest, answer: Answer): string {
    return JSON.stringify({ box: this.channels.get(request.channel)!.seal(JSON.stringify(answer)) });
  }

  /** The native texts of one event, one per open channel. */
  event(text: string): string[] {
    return [...this.channels.values()].map((channel) =>
      JSON.stringify({ channel: channel.id, box: channel.seal(text) }),
    );
  }

  private open(pageKey: string): { channel: number; key: string } {
    const ecdh = createECDH("prime256v1");
    ecdh.generateKeys();
    const { toNative, toPage } = nativeKeys(ecdh, Buffer.from(pageKey, "base64"));
    const channel = new PeerChannel(this.nextChannel++, toNative, toPage);
    this.channels.set(channel.id, channel);
    return { channel: channel.id, key: ecdh.getPublicKey().toString("base64") };
  }
}

/**
 * The relay and the native side at once, on a page's event target: answers
 * each sealed request with `respond(cmd, args)` at once, or, when that gives
 * undefined, keeps it for the test to answer with `reply`.
 */
export class DomPeer {
  readonly native = new NativeSide();
  /** Every request text as the page dispatched it. */
  readonly sent: string[] = [];
  respond: (cmd: string, args: CommandArgs) => Answer | undefined = () => undefined;

  constructor(readonly target: EventTarget) {
    target.addEventListener(REQUEST_EVENT, (event) => {
      const text = (event as CustomEvent<string>).detail;
      this.sent.push(text);
      const id = (JSON.parse(text) as { id: number }).id;
      const outcome = this.native.receive(text);
      if ("answer" in outcome) return this.deliver(id, outcome.answer);
      const answer = this.respond(outcome.request.cmd, outcome.request.args);
      if (answer !== undefined) this.reply(outcome.request, answer);
    });
  }

  get requests(): OpenedRequest[] {
    return this.native.requests;
  }

  /** Waits until the page has sent `count` sealed requests. */
  async received(count: number): Promise<OpenedRequest[]> {
    await vi.waitFor(() => {
      if (this.requests.length < count) throw new Error(`${this.requests.length} of ${count} requests`);
    });
    return this.requests;
  }

  reply(request: OpenedRequest, answer: Answer): void {
    this.deliver(request.id, this.native.answer(request, answer));
  }

  /** Puts the id at the head of a native text, as the relay does. */
  deliver(id: number, nativeText: string): void {
    this.dispatch(RESPONSE_EVENT, `{"id":${id},${nativeText.slice(1)}`);
  }

  /** Sends an event to every open channel. */
  event(message: unknown): void {
    for (const text of this.native.event(JSON.stringify(message))) this.dispatch(BACKEND_EVENT, text);
  }

  dispatch(name: string, detail: unknown): void {
    this.target.dispatchEvent(new CustomEvent(name, { detail }));
  }
}
