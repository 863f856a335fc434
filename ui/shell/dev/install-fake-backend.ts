// The browser-only development page answers the page's commands from memory.
// Query parameters pick the starting point:
//   vault=new (default) | locked   first run, or a vault whose master password is "tessera"
//   lang=ja | en                   the language the saved settings hold
//   update=1 | fail                offer version 0.2.0; "fail" breaks its download
//   latency=<ms>                   delay of every answer (default 400)
import { setBackend } from "../bridge";
import { FakeBackend } from "../fake-backend";
import { DEFAULT_SETTINGS } from "../records";

export const DEV_MASTER_PASSWORD = "tessera";

export function installFakeBackend(query: URLSearchParams): FakeBackend {
  const update = query.get("update");
  const backend = new FakeBackend({
    masterPassword: query.get("vault") === "locked" ? DEV_MASTER_PASSWORD : null,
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
