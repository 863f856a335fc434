// The only place that knows how the page reaches the backend. Everything
// else calls the typed wrappers in commands.ts and update-client.ts.
//
// On the desktop, requests and replies travel as JSON text inside DOM events
// on `document`; a relay script that the shell injects into an isolated
// script world carries them to the native side (docs/bridge-protocol.md).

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
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

function parseDetail(event: Event): Record<string, unknown> | null {
  const detail = (event as CustomEvent<unknown>).detail;
  if (typeof detail !== "string") return null;
  try {
    const parsed: unknown = JSON.parse(detail);
    return isRecord(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

// JSON.stringify writes a lone surrogate (half of a pair, as pasted text can
// hold) as a \uD8xx-\uDFxx escape, and writes every whole pair as it is: such
// an escape in its output is always a lone surrogate, which the backend's
// reader refuses, and with it every later save of the vault. It becomes
// U+FFFD, as the text's own encoding would make it.
const LONE_SURROGATE_ESCAPE = /(?<!\\)((?:\\\\)*)\\u[dD][89a-fA-F][0-9a-fA-F]{2}/g;

/** JSON text from JSON.stringify with every lone surrogate replaced by U+FFFD. */
export function wellFormedJson(text: string): string {
  return text.includes("\\u") ? text.replace(LONE_SURROGATE_ESCAPE, "$1\\ufffd") : text;
}

// A vault's rows are replaced, never changed, by an edit, so each keeps its
// JSON text for as long as it lives: the whole-vault save that follows an
// edit encodes the rows that edit made and reuses the text of all the others.
const rowTexts = new WeakMap<object, string>();

function rowText(row: unknown): string {
  if (typeof row !== "object" || row === null) return wellFormedJson(JSON.stringify(row) ?? "null");
  let text = rowTexts.get(row);
  if (text === undefined) {
    text = wellFormedJson(JSON.stringify(row));
    rowTexts.set(row, text);
  }
  return text;
}

/** A group as JSON text, its rows' from the cache; any other key is encoded as it is. */
function groupText(group: unknown): string {
  if (typeof group !== "object" || group === null || !("rows" in group) || !Array.isArray(group.rows)) {
    return wellFormedJson(JSON.stringify(group) ?? "null");
  }
  const { rows, ...rest } = group;
  const head = wellFormedJson(JSON.stringify(rest));
  return `${head.slice(0, -1)}${head === "{}" ? "" : ","}"rows":[${rows.map(rowText).join(",")}]}`;
}

/** The request as JSON text: what JSON.stringify({ id, cmd, args }) gives, in less time for a save. */
function requestText(id: number, cmd: string, args: CommandArgs): string {
  const { groups, ...others } = args;
  if (cmd !== "save_groups" || !Array.isArray(groups) || Object.keys(others).length > 0) {
    return JSON.stringify({ id, cmd, args });
  }
  return `{"id":${id},"cmd":"save_groups","args":{"groups":[${groups.map(groupText).join(",")}]}}`;
}

/** The desktop shell's relay, reached through DOM events carrying JSON text. */
export class DomEventBackend implements Backend {
  private nextId = 1;
  private readonly pending = new Map<number, PendingCall>();
  private listening = false;

  constructor(private readonly target: EventTarget) {}

  invoke(cmd: string, args: CommandArgs): Promise<unknown> {
    this.listenForReplies();
    const id = this.nextId++;
    const reply = new Promise<unknown>((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
    });
    const text = requestText(id, cmd, args);
    this.target.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail: text }));
    return reply;
  }

  subscribe(listener: BridgeEventListener): () => void {
    const handler = (event: Event) => {
      const message = parseDetail(event);
      if (message && typeof message.event === "string" && typeof message.rid === "number") {
        listener({ event: message.event, rid: message.rid, data: message.data });
      }
    };
    this.target.addEventListener(BACKEND_EVENT, handler);
    return () => this.target.removeEventListener(BACKEND_EVENT, handler);
  }

  private listenForReplies(): void {
    if (this.listening) return;
    this.listening = true;
    this.target.addEventListener(RESPONSE_EVENT, (event) => this.settle(event));
  }

  private settle(event: Event): void {
    const reply = parseDetail(event);
    if (!reply || typeof reply.id !== "number") return;
    const call = this.pending.get(reply.id);
    if (!call) return;
    this.pending.delete(reply.id);
    if ("err" in reply) call.reject(new Error(String(reply.err)));
    else call.resolve(reply.ok);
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
