// An in-memory stand-in for the native backend, used by the unit tests and by
// the browser-only development page. It keeps the command contract the page
// relies on (answers, session rules, failure texts) but stores nothing and
// encrypts nothing: its "backup" is readable by anyone.
import {
  SESSION_LOCKED_EVENT,
  type Backend,
  type BridgeEvent,
  type BridgeEventListener,
  type CommandArgs,
} from "./bridge";
import { DEFAULT_SETTINGS, type AppSettings, type Group } from "./records";
import type { UpdateHandle } from "./update-client";

export const FAILURE = {
  passwordMismatch: "マスターパスワードが一致しません",
  sessionInvalid: "認証セッションが無効またはロックされています",
  emptyPassword: "その他のエラー: パスワードが空です",
  alreadySet: "その他のエラー: マスターパスワードはすでに設定されています",
  emptyNewPassword: "その他のエラー: 新しいパスワードが空です",
  emptyExportPassword: "その他のエラー: エクスポート用パスワードが空です",
  badBackup: "データフォーマットが無効です: 無効なバックアップファイル形式です: ",
} as const;

export interface FakeUpdateOffer {
  version: string;
  currentVersion: string;
  notes: string;
  /** Announced download size; null when the server announces none. */
  contentLength: number | null;
  /** Sizes of the chunks the download delivers, in order. */
  chunks: number[];
  /** When set, the download fails with this text after its chunks. */
  failWith?: string;
}

export interface FakeBackendOptions {
  /** Null for a first run, when no master password exists yet. */
  masterPassword?: string | null;
  /** The stored groups; null until anything is stored (get_groups then answers the starter group). */
  groups?: Group[] | null;
  settings?: AppSettings;
  update?: FakeUpdateOffer | null;
  /** Delay before every answer and between download events, in milliseconds. */
  latencyMs?: number;
  onRelaunch?: () => void;
  /** What the page before this one handed over to keep (a lock ended it). */
  keptPageState?: unknown;
}

export interface RecordedCall {
  cmd: string;
  args: CommandArgs;
}

// Unicode White_Space: what the backend strips before calling a password empty.
const BLANK = /^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]*$/;
const isBlank = (text: string) => BLANK.test(text);

export function starterGroups(): Group[] {
  return [
    {
      id: "default-group",
      name: "メイン",
      columns: [
        { id: "col-service", name: "サービス名", isPassword: false },
        { id: "col-user", name: "ユーザー名 / ID", isPassword: false },
        { id: "col-password", name: "パスワード", isPassword: true },
        { id: "col-note", name: "備考", isPassword: false },
      ],
      rows: [
        {
          id: "row-sample",
          cells: {
            "col-service": "Tessera Sample",
            "col-user": "sample@example.com",
            "col-password": "Tz8#qLm2!vR4pWx",
            "col-note": "セルクリックでコピーできます",
          },
        },
      ],
    },
  ];
}

function textArg(args: CommandArgs, key: string): string {
  const value = args[key];
  if (typeof value !== "string") throw new Error(`invalid args \`${key}\`: expected a string`);
  return value;
}

function toBase64(text: string): string {
  let binary = "";
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function fromBase64(text: string): string {
  const binary = atob(text);
  return new TextDecoder().decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
}

/** The fake's stand-in for a backup file: shaped like one, but not encrypted. */
export function fakeBackupText(password: string, groups: Group[]): string {
  const plain = JSON.stringify({ password, package: { version: 1, groups } });
  const payload = { version: 1, salt: "", nonce: "", ciphertext: toBase64(plain) };
  return JSON.stringify(payload, null, 2);
}

export class FakeBackend implements Backend {
  masterPassword: string | null;
  storedGroups: Group[] | null;
  settings: AppSettings;
  sessionOpen = false;
  update: FakeUpdateOffer | null;
  keptPageState: unknown;
  readonly calls: RecordedCall[] = [];
  private readonly latencyMs: number;
  private readonly onRelaunch: () => void;
  private readonly listeners = new Set<BridgeEventListener>();
  private readonly failures = new Map<string, string[]>();
  private readonly gates = new Map<string, Array<Promise<void>>>();
  private downloadStall: Promise<void> | null = null;
  private nextRid = 1;

  constructor(options: FakeBackendOptions = {}) {
    this.masterPassword = options.masterPassword ?? null;
    this.storedGroups = options.groups ?? null;
    this.settings = { ...(options.settings ?? DEFAULT_SETTINGS) };
    this.update = options.update ?? null;
    this.keptPageState = options.keptPageState ?? null;
    this.latencyMs = options.latencyMs ?? 0;
    this.onRelaunch = options.onRelaunch ?? (() => {});
  }

  /** Makes the next call of `cmd` fail with `message`, before it does anything. */
  failNext(cmd: string, message: string): void {
    const queue = this.failures.get(cmd) ?? [];
    queue.push(message);
    this.failures.set(cmd, queue);
  }

  /** Holds back the answer to the next call of `cmd` until the returned function is called. */
  holdNext(cmd: string): () => void {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    this.gates.set(cmd, [...(this.gates.get(cmd) ?? []), gate]);
    return release;
  }

  /** Stalls the next download right after its started event, until the returned function is called. */
  stallNextDownload(): () => void {
    let release!: () => void;
    this.downloadStall = new Promise<void>((resolve) => (release = resolve));
    return release;
  }

  /** Closes the session on the backend's own account (screen lock, sleep) and tells the page, as the desktop shell does. */
  lockOnItsOwn(reason = "screen-locked"): void {
    this.sessionOpen = false;
    this.emit({ event: SESSION_LOCKED_EVENT, rid: 0, data: { reason } });
  }

  callsOf(cmd: string): RecordedCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  subscribe(listener: BridgeEventListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  async invoke(cmd: string, args: CommandArgs): Promise<unknown> {
    this.calls.push({ cmd, args: structuredClone(args) });
    const gate = this.gates.get(cmd)?.shift();
    await this.pause();
    const failure = this.failures.get(cmd)?.shift();
    // Like the real backend, the command does its work at once; a held call
    // only delays the answer.
    const outcome = failure !== undefined ? Promise.reject(new Error(failure)) : this.run(cmd, args);
    outcome.catch(() => {}); // observed below; this only keeps an early failure from counting as unhandled
    if (gate) await gate;
    return outcome;
  }

  private pause(): Promise<void> {
    if (this.latencyMs <= 0) return Promise.resolve();
    return new Promise((resolve) => setTimeout(resolve, this.latencyMs));
  }

  private requireSession(): void {
    if (!this.sessionOpen) throw new Error(FAILURE.sessionInvalid);
  }

  private groups(): Group[] {
    this.storedGroups ??= starterGroups();
    return structuredClone(this.storedGroups);
  }

  private async run(cmd: string, args: CommandArgs): Promise<unknown> {
    switch (cmd) {
      case "is_master_password_set":
        return this.masterPassword !== null;
      case "set_master_password": {
        const password = textArg(args, "password");
        if (this.masterPassword !== null) throw new Error(FAILURE.alreadySet);
        if (isBlank(password)) throw new Error(FAILURE.emptyPassword);
        this.masterPassword = password;
        this.storedGroups = starterGroups();
        this.sessionOpen = true;
        return null;
      }
      case "verify_master_password": {
        const password = textArg(args, "password");
        if (this.masterPassword === null || password !== this.masterPassword) return false;
        this.sessionOpen = true;
        return true;
      }
      case "change_master_password": {
        const current = textArg(args, "currentPassword");
        const next = textArg(args, "newPassword");
        if (isBlank(next)) throw new Error(FAILURE.emptyNewPassword);
        if (this.masterPassword === null || current !== this.masterPassword) {
          throw new Error(FAILURE.passwordMismatch);
        }
        this.storedGroups = this.groups();
        this.masterPassword = next;
        this.sessionOpen = true;
        return null;
      }
      case "lock_app":
        this.sessionOpen = false;
        return null;
      case "get_groups":
        this.requireSession();
        return this.groups();
      case "save_groups":
        if (!Array.isArray(args.groups)) throw new Error("invalid args `groups` for command `save_groups`");
        this.requireSession();
        this.storedGroups = structuredClone(args.groups as Group[]);
        return null;
      case "export_data": {
        const password = textArg(args, "exportPassword");
        if (isBlank(password)) throw new Error(FAILURE.emptyExportPassword);
        this.requireSession();
        return fakeBackupText(password, this.groups());
      }
      case "import_data":
        return this.importBackup(textArg(args, "importPassword"), textArg(args, "rawContent"));
      case "get_settings":
        return { ...this.settings };
      case "save_settings":
        this.settings = { ...(args.settings as AppSettings) };
        return null;
      case "relaunch_app":
        this.onRelaunch();
        return new Promise(() => {});
      case "update_check":
        return this.offerUpdate();
      case "update_download_and_install":
        return this.download(args.rid);
      case "update_release":
        return null;
      case "page_state_keep":
        this.keptPageState = structuredClone(args.state);
        return null;
      case "page_state_take":
        return structuredClone(this.keptPageState);
      default:
        throw new Error(`unknown command \`${cmd}\``);
    }
  }

  private importBackup(password: string, raw: string): Group[] {
    let sealed: { password: string; package: { groups: Group[] } };
    try {
      const payload = JSON.parse(raw) as { ciphertext: string };
      sealed = JSON.parse(fromBase64(payload.ciphertext)) as typeof sealed;
      if (!Array.isArray(sealed.package.groups)) throw new Error("missing field `groups`");
    } catch (failure) {
      throw new Error(FAILURE.badBackup + (failure instanceof Error ? failure.message : String(failure)), {
        cause: failure,
      });
    }
    if (sealed.password !== password) throw new Error(FAILURE.passwordMismatch);
    if (this.masterPassword === null) {
      if (isBlank(password)) throw new Error(FAILURE.emptyPassword);
      this.masterPassword = password;
      this.sessionOpen = true;
    } else {
      this.requireSession();
    }
    this.storedGroups = structuredClone(sealed.package.groups);
    return this.groups();
  }

  private offerUpdate(): UpdateHandle | null {
    if (!this.update) return null;
    return {
      rid: this.nextRid++,
      version: this.update.version,
      currentVersion: this.update.currentVersion,
      notes: this.update.notes,
      date: null,
      rawJson: { version: this.update.version },
    };
  }

  private async download(rid: unknown): Promise<null> {
    if (typeof rid !== "number" || !this.update) throw new Error("unknown update resource");
    const offer = this.update;
    this.emit({ event: "update-download", rid, data: { kind: "started", contentLength: offer.contentLength } });
    const stall = this.downloadStall;
    this.downloadStall = null;
    if (stall) await stall;
    for (const chunkLength of offer.chunks) {
      await this.pause();
      this.emit({ event: "update-download", rid, data: { kind: "progress", chunkLength } });
    }
    if (offer.failWith !== undefined) throw new Error(offer.failWith);
    this.emit({ event: "update-download", rid, data: { kind: "finished" } });
    await this.pause();
    return null;
  }

  private emit(event: BridgeEvent): void {
    for (const listener of this.listeners) listener(event);
  }
}
