// The page's end of a sealed bridge channel (docs/bridge-protocol.md,
// "Sealing"): an ECDH P-256 key pair made for this page, one AES-256-GCM key
// per direction derived with HKDF-SHA256, and counted boxes. No key leaves
// Web Crypto, so once the page's process ends, the web engine's copies of
// the messages are ciphertext under keys that no longer exist.
import { decodeBase64, encodeBase64 } from "./base64";

const CURVE = { name: "ECDH", namedCurve: "P-256" } as const;
const POINT_BYTES = 65;
const COUNTER_BYTES = 8;
const NONCE_BYTES = 12;
const TAG_BYTES = 16;
const TO_NATIVE_INFO = "tessera-bridge page to native";
const TO_PAGE_INFO = "tessera-bridge native to page";

export interface ChannelKeys {
  /** Seals what the page sends. */
  toNative: CryptoKey;
  /** Opens what the native side sends. */
  toPage: CryptoKey;
}

const utf8 = new TextEncoder();

function directionKey(secret: CryptoKey, salt: Uint8Array<ArrayBuffer>, info: string, usage: KeyUsage) {
  return crypto.subtle.deriveKey(
    { name: "HKDF", hash: "SHA-256", salt, info: utf8.encode(info) },
    secret,
    { name: "AES-GCM", length: 256 },
    false,
    [usage],
  );
}

/** Both directions' keys from the page's private key and the two public points, as the native side derives them. */
export async function deriveChannelKeys(
  pagePrivateKey: CryptoKey,
  pagePoint: Uint8Array<ArrayBuffer>,
  nativePoint: Uint8Array<ArrayBuffer>,
): Promise<ChannelKeys> {
  const nativePublicKey = await crypto.subtle.importKey("raw", nativePoint, CURVE, false, []);
  const shared = new Uint8Array(
    await crypto.subtle.deriveBits({ name: "ECDH", public: nativePublicKey }, pagePrivateKey, 256),
  );
  let secret: CryptoKey;
  try {
    secret = await crypto.subtle.importKey("raw", shared, "HKDF", false, ["deriveKey"]);
  } finally {
    shared.fill(0);
  }
  const salt = new Uint8Array(POINT_BYTES * 2);
  salt.set(pagePoint);
  salt.set(nativePoint, POINT_BYTES);
  const [toNative, toPage] = await Promise.all([
    directionKey(secret, salt, TO_NATIVE_INFO, "encrypt"),
    directionKey(secret, salt, TO_PAGE_INFO, "decrypt"),
  ]);
  return { toNative, toPage };
}

function counterBytes(counter: number): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(COUNTER_BYTES);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, Math.floor(counter / 2 ** 32));
  view.setUint32(4, counter >>> 0);
  return bytes;
}

/** Counter ‖ nonce ‖ AES-GCM ciphertext and tag, the counter authenticated as additional data. */
export async function sealBox(
  key: CryptoKey,
  counter: number,
  plaintext: Uint8Array<ArrayBuffer>,
  nonce: Uint8Array<ArrayBuffer> = crypto.getRandomValues(new Uint8Array(NONCE_BYTES)),
): Promise<Uint8Array<ArrayBuffer>> {
  const head = counterBytes(counter);
  const sealed = await crypto.subtle.encrypt({ name: "AES-GCM", iv: nonce, additionalData: head }, key, plaintext);
  const box = new Uint8Array(COUNTER_BYTES + NONCE_BYTES + sealed.byteLength);
  box.set(head);
  box.set(nonce, COUNTER_BYTES);
  box.set(new Uint8Array(sealed), COUNTER_BYTES + NONCE_BYTES);
  return box;
}

/** The box's counter, without opening it (null when it is no box or beyond what the page can count). */
export function boxCounter(box: Uint8Array): number | null {
  if (box.length < COUNTER_BYTES + NONCE_BYTES + TAG_BYTES) return null;
  const view = new DataView(box.buffer, box.byteOffset, COUNTER_BYTES);
  const counter = view.getUint32(0) * 2 ** 32 + view.getUint32(4);
  return Number.isSafeInteger(counter) ? counter : null;
}

/** The box's plaintext, or null when its tag does not verify under `key`. */
export async function openBox(key: CryptoKey, box: Uint8Array<ArrayBuffer>): Promise<Uint8Array<ArrayBuffer> | null> {
  if (boxCounter(box) === null) return null;
  try {
    const plaintext = await crypto.subtle.decrypt(
      {
        name: "AES-GCM",
        iv: box.subarray(COUNTER_BYTES, COUNTER_BYTES + NONCE_BYTES),
        additionalData: box.subarray(0, COUNTER_BYTES),
      },
      key,
      box.subarray(COUNTER_BYTES + NONCE_BYTES),
    );
    return new Uint8Array(plaintext);
  } catch {
    return null;
  }
}

/**
 * One open channel. `seal` and `open` each take one message at a time, in
 * order (the caller waits for one before starting the next): the counters
 * then leave in order, and a box is accepted only when its counter is the
 * next one, so nothing tampered, replayed, reordered or sealed for another
 * channel gets through, and a refusal changes nothing.
 */
export class SealedChannel {
  private sent = 0;
  private accepted = 0;
  private readonly decoder = new TextDecoder();

  constructor(
    readonly id: number,
    private readonly keys: ChannelKeys,
  ) {}

  /** The Base64 box of `text`, under the next counter. */
  async seal(text: string): Promise<string> {
    const plaintext = utf8.encode(text);
    try {
      return encodeBase64(await sealBox(this.keys.toNative, ++this.sent, plaintext));
    } finally {
      plaintext.fill(0);
    }
  }

  /** The text of a Base64 box from the native side, or null when it is refused. */
  async open(boxText: string): Promise<string | null> {
    const box = decodeBase64(boxText);
    if (box === null || boxCounter(box) !== this.accepted + 1) return null;
    const plaintext = await openBox(this.keys.toPage, box);
    if (plaintext === null) return null;
    this.accepted += 1;
    try {
      return this.decoder.decode(plaintext);
    } finally {
      plaintext.fill(0);
    }
  }
}

function channelAnswer(answer: unknown): { id: number; point: Uint8Array<ArrayBuffer> } {
  const { channel, key } = (typeof answer === "object" && answer !== null ? answer : {}) as Record<string, unknown>;
  const point = typeof key === "string" ? decodeBase64(key) : null;
  if (!Number.isSafeInteger(channel) || (channel as number) <= 0 || point?.length !== POINT_BYTES || point[0] !== 4) {
    throw new Error("the backend's channel answer is malformed");
  }
  return { id: channel as number, point };
}

/**
 * Opens a channel: makes this page's key pair, hands its public point (as
 * Base64) to `ask`, which sends the one request that travels in the clear
 * and resolves with the native side's `{channel, key}`, and derives the keys.
 */
export async function openChannel(ask: (pageKey: string) => Promise<unknown>): Promise<SealedChannel> {
  const pair = await crypto.subtle.generateKey(CURVE, false, ["deriveBits"]);
  const pagePoint = new Uint8Array(await crypto.subtle.exportKey("raw", pair.publicKey));
  const { id, point } = channelAnswer(await ask(encodeBase64(pagePoint)));
  return new SealedChannel(id, await deriveChannelKeys(pair.privateKey, pagePoint, point));
}
