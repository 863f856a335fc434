// Start-up: the program as released (build/tessera) until its lock screen is
// painted, against WebKitGTK's own MiniBrowser until a small local page is,
// on the same virtual display, in interleaved rounds. "Painted" is the first
// look at the screen that shows the page's primary colour over at least a
// button's area (the lock screen's unlock button; a box of that size and
// colour on the small page), read by first-paint.c.
import fs from "node:fs";
import path from "node:path";
import { seedVault } from "../../e2e/lib/data.mjs";
import { RELEASE_PROGRAM } from "../../e2e/lib/paths.mjs";
import { Profile } from "../../e2e/lib/profile.mjs";
import { runCaptured } from "../../e2e/lib/processes.mjs";
import { line, median, ms, ratio, verdict } from "./stats.mjs";

export const MINIBROWSER_CANDIDATES = [
  "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
  "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser",
  "/usr/libexec/webkit2gtk-4.1/MiniBrowser",
];
// The light theme's primary colour, hsl(222.2 47.4% 11.2%).
const PRIMARY = [15, 23, 42];
// The unlock button is about 336 x 40 px; well over half of it.
const MIN_PIXELS = 8000;

const SMALL_PAGE = `<!doctype html>
<html lang="ja"><head><meta charset="UTF-8"><title>Small page</title></head>
<body style="margin:0;font-family:sans-serif;display:flex;min-height:100vh;align-items:center;justify-content:center">
<main style="width:384px;padding:24px;border:1px solid #e2e8f0;border-radius:8px">
<h1 style="text-align:center">小さなページ</h1><p style="text-align:center;color:#64748b">A small local page.</p>
<div style="height:40px;border-radius:6px;background:rgb(${PRIMARY.join(",")})"></div>
</main></body></html>
`;

async function onePaint(poller, env, command) {
  const result = await runCaptured(poller, [...PRIMARY.map(String), String(MIN_PIXELS), "30000", "--", ...command], {
    env,
    timeout: 60_000,
  });
  const [mapped, painted] = result.stdout.trim().split(/\s+/).map(Number);
  if (result.status !== 0 || !(painted > 0)) {
    throw new Error(`${command[0]} was not seen painted: ${result.stdout} ${result.stderr.slice(-1000)}`);
  }
  // The single-instance guard and the web processes are gone before the next round starts.
  await new Promise((resolve) => setTimeout(resolve, 500));
  return { mapped, painted };
}

export async function measureStartup({ poller, rounds = 7 }) {
  const minibrowser = MINIBROWSER_CANDIDATES.find((candidate) => fs.existsSync(candidate));
  if (!minibrowser) return { lines: ["start-up: MiniBrowser not found (webkit2gtk-4.1 MiniBrowser); not measured"] };
  const profile = new Profile("bench-startup");
  await seedVault(profile, "bench-password", [], {
    theme: "light",
    language: "ja",
    auto_lock_enabled: false,
    auto_lock_time: 5,
  });
  const smallPage = path.join(profile.root, "small.html");
  fs.writeFileSync(smallPage, SMALL_PAGE);
  const env = profile.environment();
  // Tessera runs its web process in WebKit's bubblewrap sandbox, which
  // MiniBrowser leaves off unless told; the goal is judged against MiniBrowser
  // in the same sandbox, and the plain MiniBrowser is shown beside it.
  const contenders = {
    tessera: { command: [RELEASE_PROGRAM], env },
    minibrowser: { command: [minibrowser, `file://${smallPage}`], env },
    sandboxed: { command: [minibrowser, `file://${smallPage}`], env: { ...env, WEBKIT_FORCE_SANDBOX: "1" } },
  };
  const names = Object.keys(contenders);
  const figures = Object.fromEntries(names.map((name) => [name, []]));
  // One round of each first, not counted: caches and the font set warm up.
  for (let round = -1; round < rounds; round += 1) {
    const shift = (round + names.length) % names.length;
    const order = [...names.slice(shift), ...names.slice(0, shift)];
    for (const name of order) {
      const result = await onePaint(poller, contenders[name].env, contenders[name].command);
      if (round >= 0) figures[name].push(result);
    }
  }
  const painted = (name) => median(figures[name].map((result) => result.painted));
  const mapped = (name) => median(figures[name].map((result) => result.mapped));
  const startupRatio = painted("tessera") / painted("sandboxed");
  const both = (name) => `${ms(mapped(name))} / ${ms(painted(name))}`;
  return {
    lines: [
      `start-up: ${rounds} interleaved rounds, medians (from the process's start)`,
      line("MiniBrowser: window mapped / page painted", both("minibrowser"), "web process unsandboxed"),
      line("MiniBrowser, sandboxed: mapped / painted", both("sandboxed"), "WEBKIT_FORCE_SANDBOX=1, as tessera's"),
      line(
        "tessera: window mapped / lock screen painted",
        both("tessera"),
        `mapped ${ratio(mapped("tessera"), mapped("sandboxed"))} sandboxed`,
      ),
      line(
        "start-up (lock screen / MiniBrowser's paint)",
        `${ratio(painted("tessera"), painted("sandboxed"))} sandboxed`,
        `goal <= 1.1: ${verdict(startupRatio, 1.1)}; ${ratio(painted("tessera"), painted("minibrowser"))} unsandboxed`,
      ),
    ],
  };
}
