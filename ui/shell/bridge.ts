// The only place that knows how the page reaches the backend. Everything
// else calls the typed wrappers in commands.ts and update-client.ts.
//
// On the desktop, requests and replies travel as JSON text inside DOM events
// on `document`; a relay script that the shell injects into an isolated
// script world carries them to the native side (docs/bridge-protocol.md).
// Their bodies cross sealed (bridge-channel.ts); command-text.ts writes them.
import { openChannel, type SealedChannel } from "./bridge-channel";
import { commandText } from "./command-text";

export const REQUEST_EVENT = "tessera-bridge-request";
export const RESPONSE_EVENT = "tessera-bridge-response";
export const BACKEND_EVENT = "tessera-bridge-event";

/** The backend closed the session on its own (the screen locked, the machine went to sleep); rid is 0. */
export const SESSION_LOCKED_EVENT = "session-locked";

export type CommandArgs = Record<string, unknown>;

/** A message the backend sends on its own, such as download progress. */
export interface BridgeEvent {
  event: string;
  rid: number;
  data: unknown;
}

export type BridgeEventListener = (event: BridgeEvent) => void;

/** What the page needs from whatever answers its commands. */
export interface Backend {
  /** Resolves with the command's decoded result; rejects with an Error carrying the failure text. */
  invoke(cmd: string, args: CommandArgs): Promise<unknown>;
  /** Delivers backend events in the order they were sent until the returned function is called. */
  subscribe(listener: BridgeEventListener): () => void;
}

interface PendingCall {
  resolve: (value: unknown) => void;
  reject: (failure: Error) => void;
  /** Whether the answer comes sealed: that of every request but the one that opens the channel. */
  sealed: boolean;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

function parsedRecord(text: unknown): Record<string, unknown> | null {
  if (typeof text !== "string") return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return isRecord(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

const detailOf = (event: Event) => parsedRecord((event as CustomEvent<unknown>).detail);

const NO_ANSWER = "the backend gave no answer";

/**
 * The desktop shell's relay, reached through DOM events carrying JSON text,
 * over a channel this page opens on its first call; every body crosses sealed
 * (docs/bridge-protocol.md). Requests are sealed one at a time in the order
 * they were made, and what arrives is opened one at a time in the order it
 * came, so the counters on both sides stay in step while calls overlap.
 */
export class DomEventBackend implements Backend {
  private nextId = 1;
  private readonly pending = new Map<number, PendingCall>();
  private readonly listeners = new Set<BridgeEventListener>();
  private channel: Promise<SealedChannel> | null = null;
  private opened: SealedChannel | null = null;
  private outgoing: Promise<void> = Promise.resolve();
  private incoming: Promise<void> = Promise.resolve();
  private listening = false;

  constructor(private readonly target: EventTarget) {}

  invoke(cmd: string, args: CommandArgs): Promise<unknown> {
    this.listen();
    const text = commandText(cmd, args);
    const { id, reply } = this.expectReply(true);
    this.outgoing = this.outgoing.then(() => this.sendSealed(id, text));
    return reply;
  }

  subscribe(listener: BridgeEventListener): () => void {
    this.listen();
    const entry: BridgeEventListener = (event) => listener(event);
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  }

  private listen(): void {
    if (this.listening) return;
    this.listening = true;
    this.target.addEventListener(RESPONSE_EVENT, (event) => this.receiveReply(event));
    this.target.addEventListener(BACKEND_EVENT, (event) => this.receiveEvent(event));
  }

  private expectReply(sealed: boolean): { id: number; reply: Promise<unknown> } {
    const id = this.nextId++;
    const reply = new Promise<unknown>((resolve, reject) => {
      this.pending.set(id, { resolve, reject, sealed });
    });
    return { id, reply };
  }

  private send(text: string): void {
    this.target.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail: text }));
  }

  private async sendSealed(id: number, text: string): Promise<void> {
    try {
      const channel = await this.openedChannel();
      const box = await channel.seal(text);
      this.send(`{"id":${id},"channel":${channel.id},"box":"${box}"}`);
    } catch (failure) {
      this.settle(id, (call) => call.reject(failure instanceof Error ? failure : new Error(String(failure))));
    }
  }

  private openedChannel(): Promise<SealedChannel> {
    if (this.channel) return this.channel;
    const opening = openChannel((key) => {
      const { id, reply } = this.expectReply(false);
      this.send(JSON.stringify({ id, cmd: "bridge_open", args: { key } }));
      return reply;
    }).then(
      (channel) => (this.opened = channel),
      (failure: unknown) => {
        this.channel = null;
        throw failure;
      },
    );
    this.channel = opening;
    // The channel's first boxes can follow the answer that opened it at
    // once: they wait here until its keys are there.
    const keysReady = opening.then(
      () => {},
      () => {},
    );
    this.incoming = this.incoming.then(() => keysReady);
    return opening;
  }

  private settle(id: number, finish: (call: PendingCall) => void): void {
    const call = this.pending.get(id);
    if (!call) return;
    this.pending.delete(id);
    finish(call);
  }

  private answer(id: number, answer: Record<string, unknown> | null): void {
    this.settle(id, (call) => {
      if (answer && "err" in answer) call.reject(new Error(String(answer.err)));
      else if (answer && "ok" in answer) call.resolve(answer.ok);
      else call.reject(new Error(NO_ANSWER));
    });
  }

  private receiveReply(event: Event): void {
    const reply = detailOf(event);
    if (!reply || typeof reply.id !== "number") return;
    const id = reply.id;
    const call = this.pending.get(id);
    if (!call) return;
    const box = reply.box;
    if (typeof box === "string") {
      if (call.sealed) this.incoming = this.incoming.then(() => this.openReply(id, box));
      return;
    }
    // In the clear only a failure (a request the native side could not
    // open, or an answer the relay lost) or the answer that opens the channel.
    if ("err" in reply || (!call.sealed && "ok" in reply)) this.answer(id, reply);
  }

  private async openReply(id: number, box: string): Promise<void> {
    const text = this.opened ? await this.opened.open(box) : null;
    if (text !== null) this.answer(id, parsedRecord(text));
  }

  private receiveEvent(event: Event): void {
    const message = detailOf(event);
    if (!message || typeof message.channel !== "number" || typeof message.box !== "string") return;
    const { channel, box } = message;
    this.incoming = this.incoming.then(() => this.openEvent(channel, box));
  }

  private async openEvent(channel: number, box: string): Promise<void> {
    if (this.opened?.id !== channel) return;
    const message = parsedRecord(await this.opened.open(box));
    if (!message || typeof message.event !== "string" || typeof message.rid !== "number") return;
    const event: BridgeEvent = { event: message.event, rid: message.rid, data: message.data };
    for (const listener of [...this.listeners]) listener(event);
  }
}

let backend: Backend | null = null;

function currentBackend(): Backend {
  backend ??= new DomEventBackend(document);
  return backend;
}

/** Replaces the desktop relay, for unit tests and the browser-only development page. */
export function setBackend(replacement: Backend): void {
  backend = replacement;
}

/** True when the page runs in the desktop program (not the fake backend of tests and the development page). */
export function inDesktopShell(): boolean {
  return currentBackend() instanceof DomEventBackend;
}

/** Calls a backend command by name with one argument object. */
export function invoke<T>(cmd: string, args: CommandArgs = {}): Promise<T> {
  return currentBackend().invoke(cmd, args) as Promise<T>;
}

/** Listens to the backend's own messages until the returned function is called. */
export function onBridgeEvent(listener: BridgeEventListener): () => void {
  return currentBackend().subscribe(listener);
}
