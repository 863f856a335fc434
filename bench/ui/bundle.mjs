// The built page's size (ui/dist): every file, raw and gzipped, and what the
// first screen loads: the files index.html names, and the resources the page
// had fetched when its lock screen showed (when the page run measured them).
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { REPO_ROOT } from "../../e2e/lib/paths.mjs";

const DIST = path.join(REPO_ROOT, "ui", "dist");
// Vite's advisory limit for one chunk (its kB are thousands of bytes).
const CHUNK_LIMIT = 500 * 1000;

function files(folder, prefix = "") {
  const found = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const relative = path.posix.join(prefix, entry.name);
    if (entry.isDirectory()) found.push(...files(path.join(folder, entry.name), relative));
    else found.push(relative);
  }
  return found;
}

const kB = (bytes) => `${(bytes / 1000).toFixed(1)} kB`;

export function measureBundle(firstScreen = null) {
  if (!fs.existsSync(DIST)) return { lines: ["bundle: ui/dist is missing; run scripts/build-ui.sh"] };
  const sizes = new Map();
  for (const file of files(DIST)) {
    const bytes = fs.readFileSync(path.join(DIST, file));
    sizes.set(file, { raw: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length });
  }
  const out = ["bundle: ui/dist"];
  let total = 0;
  let largestScript = 0;
  for (const [file, size] of [...sizes].sort((a, b) => b[1].raw - a[1].raw)) {
    total += size.raw;
    if (file.endsWith(".js")) largestScript = Math.max(largestScript, size.raw);
    out.push(`  ${file.padEnd(44)} ${kB(size.raw).padStart(10)}  gzip ${kB(size.gzip).padStart(9)}`);
  }
  out.push(`  ${"total".padEnd(44)} ${kB(total).padStart(10)}`);
  out.push(
    `  largest script ${kB(largestScript)}; Vite's advisory limit ${kB(CHUNK_LIMIT)}: ${largestScript <= CHUNK_LIMIT ? "under" : "over"}`,
  );

  const html = fs.readFileSync(path.join(DIST, "index.html"), "utf8");
  const named = [...html.matchAll(/(?:src|href)="\.?\/?([^"]+)"/g)]
    .map((match) => match[1])
    .filter((f) => sizes.has(f));
  const namedBytes = named.reduce((sum, file) => sum + sizes.get(file).raw, sizes.get("index.html").raw);
  out.push(`  named by index.html: ${["index.html", ...named].join(", ")} = ${kB(namedBytes)}`);
  if (firstScreen) {
    const loaded = firstScreen
      .map((url) => decodeURIComponent(new URL(url).pathname).replace(/^\//, ""))
      .filter((file) => sizes.has(file));
    const loadedBytes = loaded.reduce((sum, file) => sum + sizes.get(file).raw, 0);
    out.push(`  loaded by the lock screen: ${loaded.join(", ")} = ${kB(loadedBytes)} of ${kB(total)}`);
  }
  return { lines: out };
}
