// The browser-only development page answers the page's commands from memory.
// Query parameters pick the starting point:
//   vault=new (default) | locked   first run, or a vault whose master password is "tessera"
//   lang=ja | en                   the language the saved settings hold
//   update=1 | fail                offer version 0.2.0; "fail" breaks its download
//   latency=<ms>                   delay of every answer (default 400)
//   rows=<n>                       a locked vault whose first group holds n rows of 8 columns
//   long=1                         a locked vault with two more groups whose names are too long for the sidebar
import { setBackend } from "../bridge";
import { FakeBackend, starterGroups } from "../fake-backend";
import { DEFAULT_SETTINGS, type Group } from "../records";

export const DEV_MASTER_PASSWORD = "tessera";

const SAMPLE_COLUMNS = [
  ["サービス名", false],
  ["ユーザー名 / ID", false],
  ["パスワード", true],
  ["URL", false],
  ["メール", false],
  ["電話", false],
  ["備考", false],
  ["更新日", false],
] as const;

/** A group of `count` made-up accounts, the same on every load, for trying out long tables. */
function sampleGroup(count: number): Group {
  const columns = SAMPLE_COLUMNS.map(([name, isPassword], index) => ({ id: `col-sample-${index}`, name, isPassword }));
  let seed = 20240601;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const rows = Array.from({ length: count }, (_, index) => {
    const n = String(index + 1).padStart(4, "0");
    const texts = [
      `Service ${n}`,
      `user${n}@example.com`,
      next().toString(36) + next().toString(36).toUpperCase() + "!#",
      `https://service${n}.example.com/login`,
      `contact${n}@mail.example.jp`,
      `03-${String(next() % 10000).padStart(4, "0")}-${String(next() % 10000).padStart(4, "0")}`,
      index % 3 === 0 ? "" : `メモ ${n}: 二段階認証あり`,
      `2024-${String((index % 12) + 1).padStart(2, "0")}-${String((index % 28) + 1).padStart(2, "0")}`,
    ];
    return { id: `row-sample-${n}`, cells: Object.fromEntries(columns.map((column, c) => [column.id, texts[c]!])) };
  });
  return { id: "grp-sample", name: "Sample accounts", columns, rows };
}

/** Names that no sidebar holds whole, one in each script: they must end in an ellipsis. */
export const LONG_GROUP_NAMES = ["取引先と社内システムのアカウント一覧表", "Shared infrastructure accounts and keys"];

function longNamedGroups(): Group[] {
  return LONG_GROUP_NAMES.map((name, index) => ({ ...starterGroups()[0]!, id: `grp-long-${index}`, name }));
}

export function installFakeBackend(query: URLSearchParams): FakeBackend {
  const update = query.get("update");
  const rows = Number(query.get("rows") ?? 0);
  const long = query.get("long") === "1";
  const groups = [...(rows > 0 ? [sampleGroup(rows)] : []), ...starterGroups(), ...(long ? longNamedGroups() : [])];
  const backend = new FakeBackend({
    masterPassword: query.get("vault") === "locked" || rows > 0 || long ? DEV_MASTER_PASSWORD : null,
    groups: rows > 0 || long ? groups : null,
    settings: { ...DEFAULT_SETTINGS, language: query.get("lang") ?? DEFAULT_SETTINGS.language },
    latencyMs: Number(query.get("latency") ?? 400),
    update:
      update === null
        ? null
        : {
            version: "0.2.0",
            currentVersion: "0.1.6",
            notes: "- Faster unlock\n- Fixes for the table editor",
            contentLength: 3_000_000,
            chunks: Array.from({ length: 12 }, () => 250_000),
            ...(update === "fail" ? { failWith: "signature verification failed" } : {}),
          },
    onRelaunch: () => window.location.reload(),
  });
  setBackend(backend);
  console.info("Tessera development page: in-memory backend", { vault: query.get("vault") ?? "new" });
  return backend;
}
