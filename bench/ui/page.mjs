// The page with a large vault, measured inside the page while WebDriver types,
// edits and scrolls as a person does: search keystroke to the next paint,
// a cell edit's Enter to the next paint, and frame times while scrolling, each
// beside a baseline taken in the same run (a keystroke into a plain field of
// the same page, an empty frame).
import { Key } from "../../e2e/lib/page.mjs";
import { seedVault } from "../../e2e/lib/data.mjs";
import { Profile } from "../../e2e/lib/profile.mjs";
import { Program } from "../../e2e/lib/program.mjs";
import { waitFor } from "../../e2e/lib/wait.mjs";
import { Workspace } from "../../e2e/lib/workspace.mjs";
import { Slowdown } from "./slowdown.mjs";
import { line, max, median, ms, p90, ratio, verdict } from "./stats.mjs";

const PASSWORD = "bench-password";
// One notch of a mouse wheel: three lines of 40 px, as WebKit scrolls by.
const WHEEL_STEP = 120;
const LOCK_FIELD = "main form input[type=password]";
const COLUMNS = ["Service", "URL", "User", "Password", "Email", "Note", "Tag", "PIN"];
const MASKED = new Set(["Password", "PIN"]);
const TAGS = ["仕事", "private", "bank", "shop", "social", "travel"];
// Narrowing, a query that matches nothing, widening again, and a query that matches everything.
const SEARCH_KEYS = [..."user0423", ...Array(8).fill(Key.BACK_SPACE), ..."zq", Key.BACK_SPACE, Key.BACK_SPACE];
const SEARCH_KEYS_MORE = [..."example", ...Array(7).fill(Key.BACK_SPACE)];

/** One group of `rows` rows in the eight columns above. */
export function largeGroup(rows) {
  const columns = COLUMNS.map((name, index) => ({ id: `col-bench-${index}`, name, isPassword: MASKED.has(name) }));
  const list = [];
  for (let i = 0; i < rows; i += 1) {
    const n = String(i).padStart(5, "0");
    const values = [
      `service-${n}`,
      `https://s${n}.example.org/login`,
      `user${n}`,
      `pw-${((i * 2654435761) >>> 0).toString(36)}`,
      `user${n}@mail.example`,
      `アカウント ${i} のメモ, updated ${2020 + (i % 6)}`,
      TAGS[i % TAGS.length],
      String((i * 7919) % 10000).padStart(4, "0"),
    ];
    list.push({
      id: `row-bench-${n}`,
      cells: Object.fromEntries(columns.map((column, index) => [column.id, values[index]])),
    });
  }
  return { id: "grp-bench", name: "Bench", columns, rows: list };
}

// Runs in the page: for each armed keydown, the time to the end of the next
// frame (a task posted from the next animation frame runs once it is
// painted), and for the table, when it last changed and when that change was
// painted.
const RECORDER = `
  if (window.__bench) return;
  const state = { armed: null, samples: [], lastChange: 0, changePainted: 0 };
  window.__bench = state;
  const afterNextPaint = (then) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => then(performance.now());
    channel.port2.postMessage(null);
  });
  window.addEventListener("keydown", (event) => {
    if (!state.armed) return;
    const label = state.armed;
    state.armed = null;
    const now = performance.now();
    // The event's own time when it shares the clock (it then includes the wait before dispatch).
    const start = event.timeStamp > now - 10000 && event.timeStamp <= now ? event.timeStamp : now;
    afterNextPaint((painted) => state.samples.push({ label, start, ms: painted - start }));
  }, true);
  const table = document.querySelector("main table");
  new MutationObserver(() => {
    const at = performance.now();
    state.lastChange = at;
    afterNextPaint((painted) => { if (state.lastChange === at) state.changePainted = painted; });
  }).observe(table, { subtree: true, childList: true, characterData: true, attributes: true });
  const plain = document.createElement("input");
  plain.id = "bench-plain";
  plain.setAttribute("aria-label", "bench");
  plain.style.cssText = "position:fixed;left:8px;bottom:8px;width:240px;height:28px;z-index:2147483647";
  document.body.appendChild(plain);
  state.longTasks = PerformanceObserver.supportedEntryTypes?.includes("longtask") ? [] : null;
  if (state.longTasks) {
    new PerformanceObserver((list) => { for (const e of list.getEntries()) state.longTasks.push(e.duration); })
      .observe({ type: "longtask" });
  }
`;

// Runs in the page: whether rows cover the table's whole view below its header
// at this moment (a frame painted now would show no gap), or lines the plain
// long page's view: what lies under points 10 px apart down the view, found by
// the same hit test on both, down to just above where a scroll bar may lie.
const COVERAGE = `
  window.__covered = (scroller, selector) => {
    const view = scroller.getBoundingClientRect();
    // The header's cells stay at the top while the rows scroll under them.
    const header = scroller.querySelector("thead th");
    const top = header ? header.getBoundingClientRect().bottom : view.top;
    // Short of the bottom edge, where an overlay scroll bar (which takes no room) catches the hit test.
    const bottom = view.top + scroller.clientHeight - 20;
    const x = view.left + Math.min(view.width / 2, 300);
    for (let y = top + 1; y < bottom; y += 10) {
      const hit = document.elementFromPoint(x, y);
      if (!hit?.closest(selector)) {
        window.__miss ??= \`\${Math.round(x)},\${Math.round(y)}: \${hit ? hit.outerHTML.slice(0, 160) : "nothing"}\`;
        return false;
      }
    }
    return true;
  };
`;

// Runs in the page: a plain long page (no script, every line in the document)
// of the table's size and place, with the table's texts, over the table.
const PLAIN_PAGE = `
  const [rows] = arguments;
  const table = document.querySelector("main table").parentElement.getBoundingClientRect();
  const page = document.createElement("div");
  page.id = "bench-plain-page";
  page.style.cssText = \`position:fixed;left:\${table.left}px;top:\${table.top}px;width:\${table.width}px;\` +
    \`height:\${table.height}px;overflow:auto;background:#fff;z-index:2147483646;font:14px monospace\`;
  const lines = [];
  for (let i = 0; i < rows; i += 1) {
    const n = String(i).padStart(5, "0");
    lines.push(\`<div class="line" style="height:41px;line-height:41px;white-space:nowrap;border-bottom:1px solid #e2e8f0">\` +
      \`service-\${n} https://s\${n}.example.org/login user\${n} •••••••• user\${n}@mail.example メモ \${i}</div>\`);
  }
  page.innerHTML = lines.join("");
  document.body.appendChild(page);
`;

// Runs in the page: `steps` wheel steps of `step` px down the scroller, each
// from a task of its own once the previous one is painted, as a wheel's notch
// arrives: the time from the scroll to its paint, and how many of the frames
// painted left part of the view without rows.
const WHEEL = `
  const [which, steps, step] = arguments;
  const done = arguments[arguments.length - 1];
  const scroller = which === "plain" ? document.getElementById("bench-plain-page")
    : document.querySelector("main table").parentElement;
  const selector = which === "plain" ? ".line" : "tbody tr[data-row-id]";
  const afterPaint = (then) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => then(performance.now());
    channel.port2.postMessage(null);
  });
  const times = [];
  let blank = 0;
  let frames = 0;
  const one = () => new Promise((resolve) => setTimeout(() => {
    const start = performance.now();
    scroller.scrollTop += step;
    requestAnimationFrame(() => {
      frames += 1;
      if (!window.__covered(scroller, selector)) blank += 1;
    });
    afterPaint((painted) => { times.push(painted - start); resolve(); });
  }, 0));
  (async () => {
    for (let i = 0; i < steps; i += 1) await one();
    done({ times, blank, frames });
  })();
`;

// Runs in the page: frame times (ms between animation frames) over `frames`
// frames, first idle, then scrolling the table `step` px every frame.
const SCROLL = `
  const [frames, step] = arguments;
  const done = arguments[arguments.length - 1];
  const scroller = document.querySelector("main table").parentElement;
  let blank = 0;
  const measure = (scrolling) => new Promise((resolve) => {
    const times = [];
    let last = null;
    const tick = () => {
      const now = performance.now();
      if (last !== null) times.push(now - last);
      last = now;
      if (times.length >= frames) return resolve(times);
      if (scrolling) {
        scroller.scrollTop += step;
        // The frame painted after this one shows the new offset with the rows drawn so far.
        if (!window.__covered(scroller, "tbody tr[data-row-id]")) blank += 1;
      }
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  (async () => {
    scroller.scrollTop = 0;
    const empty = await measure(false);
    const tasksBefore = window.__bench.longTasks ? window.__bench.longTasks.length : 0;
    const scroll = await measure(true);
    const longTasks = window.__bench.longTasks ? window.__bench.longTasks.slice(tasksBefore) : null;
    const travelled = scroller.scrollTop;
    scroller.scrollTop = 0;
    done({ empty, scroll, travelled, longTasks, blank });
  })();
`;

async function samplesCount(page) {
  return page.run("return window.__bench.samples.length;");
}

/** Sends one key to the focused element and waits for its paint and for the table to come to rest. */
async function measuredKey(page, label, key) {
  const before = await samplesCount(page);
  await page.run("window.__bench.armed = arguments[0];", label);
  await page.driver.actions({ async: true }).sendKeys(key).perform();
  await waitFor(async () => (await samplesCount(page)) > before, `the paint after ${label}`, {
    timeout: 30_000,
    interval: 20,
  });
  // Rest: nothing changed in the table for a while (a deferred result arrives after the first paint).
  await waitFor(
    () =>
      page.run(
        "return performance.now() - Math.max(window.__bench.lastChange, window.__bench.samples.at(-1).start) > 400;",
      ),
    "the table to come to rest",
    { timeout: 30_000, interval: 50 },
  );
  return page.run(
    `const s = window.__bench.samples.at(-1);
     const state = window.__bench;
     return { ms: s.ms, shown: state.lastChange > s.start ? state.changePainted - s.start : null };`,
  );
}

async function typeInto(page, selector, label, keys) {
  await page.click(selector);
  const results = [];
  for (const key of keys) results.push(await measuredKey(page, label, key));
  return results;
}

/** Double-clicks a cell, types over it, and measures the Enter that commits it. */
async function measuredEdit(page, workspace, row, column, text) {
  let input = null;
  for (let attempt = 1; input === null; attempt += 1) {
    await page.doubleClick(await workspace.cell(row, column));
    input = await workspace.cellInput({ timeout: attempt < 3 ? 10_000 : 30_000 }).catch((error) => {
      if (attempt >= 3) throw error;
      return null;
    });
  }
  await input.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE, text);
  await page.settle();
  const result = await measuredKey(page, "edit", Key.ENTER);
  await waitFor(
    async () => !(await page.run("return !!document.querySelector('main tbody input');")),
    "the cell to leave edit mode",
    { timeout: 30_000 },
  );
  return result;
}

/**
 * Measures the page of `executable` (the test program) on a vault of `rows`
 * rows, under a CPU slowdown of `factor`. Answers the printed lines and the
 * resources the first screen loaded.
 */
export async function measurePage({ rows = 5000, factor = 4, edits = 10, frames = 60, wheelSteps = 15 } = {}) {
  const profile = new Profile("bench-page");
  await seedVault(profile, PASSWORD, [largeGroup(rows)], {
    theme: "light",
    language: "ja",
    auto_lock_enabled: false,
    auto_lock_time: 5,
  });
  const program = await Program.start(profile, { name: "bench" });
  let slowdown = null;
  try {
    const page = program.page;
    const workspace = new Workspace(page);
    await page.waitForScreen("locked", 60_000);
    // The custom scheme's loads may be missing from resource timing; the document names the rest.
    const firstScreen = await page.run(
      `const named = [...document.querySelectorAll("script[src], link[href]")].map((e) => e.src || e.href);
       return [location.href, ...new Set([...named, ...performance.getEntriesByType("resource").map((e) => e.name)])];`,
    );
    await page.type(LOCK_FIELD, PASSWORD);
    await page.press(LOCK_FIELD, Key.ENTER);
    await workspace.waitForLoaded();
    await workspace.cell(0, 0);

    slowdown = await Slowdown.apply(program.driverProcess.pid, factor);
    if (slowdown.warning) console.warn(`bench-ui: ${slowdown.warning}`);
    await page.run(RECORDER);

    // Keystrokes: the plain field and the search, interleaved in two halves.
    const plain = [];
    const search = [];
    for (const keys of [SEARCH_KEYS, SEARCH_KEYS_MORE]) {
      plain.push(...(await typeInto(page, "#bench-plain", "plain", keys)));
      search.push(...(await typeInto(page, "main input[type=search]", "search", keys)));
    }

    // Edits, each beside an Enter in the plain field.
    const plainEnter = [];
    const edit = [];
    for (let i = 0; i < edits; i += 1) {
      await page.click("#bench-plain");
      await page.driver.actions({ async: true }).sendKeys("x").perform();
      plainEnter.push(await measuredKey(page, "plain-enter", Key.ENTER));
      edit.push(await measuredEdit(page, workspace, i, 0, `edited-${i}`));
      // The save of the whole vault goes out meanwhile; the next edit starts after it.
      await new Promise((resolve) => setTimeout(resolve, 1500));
    }

    // Slowed down, a frame can take far longer than usual.
    await page.driver.manage().setTimeouts({ script: 600_000 });
    await page.run(COVERAGE);
    // Wheel steps: the plain long page and the table, interleaved in two halves.
    const wheel = { plain: { times: [], blank: 0, frames: 0 }, table: { times: [], blank: 0, frames: 0 } };
    await page.run("document.querySelector('main table').parentElement.scrollTop = 0;");
    for (let half = 0; half < 2; half += 1) {
      await page.run(PLAIN_PAGE, rows);
      await page.run(
        "document.getElementById('bench-plain-page').scrollTop = arguments[0];",
        half * wheelSteps * WHEEL_STEP,
      );
      for (const which of ["plain", "table"]) {
        if (which === "table") await page.run("document.getElementById('bench-plain-page').remove();");
        const result = await page.runAsync(WHEEL, which, wheelSteps, WHEEL_STEP);
        wheel[which].times.push(...result.times);
        wheel[which].blank += result.blank;
        wheel[which].frames += result.frames;
      }
    }
    const scroll = await page.runAsync(SCROLL, frames, 600);

    const out = [];
    const times = (list) => list.map((sample) => sample.ms);
    const shown = search.map((sample) => sample.shown).filter((value) => value !== null);
    const plainP90 = p90(times(plain));
    out.push(
      `page: ${rows.toLocaleString("en")} rows x ${COLUMNS.length} columns; CPU slowdown ${slowdown.description}`,
    );
    out.push(
      line(
        "plain field keystroke -> paint (baseline)",
        `median ${ms(median(times(plain)))}  p90 ${ms(plainP90)}  max ${ms(max(times(plain)))}`,
        `(${plain.length} keys)`,
      ),
    );
    const searchP90 = p90(times(search));
    out.push(
      line(
        "search keystroke -> paint",
        `median ${ms(median(times(search)))}  p90 ${ms(searchP90)}  max ${ms(max(times(search)))}`,
        `p90 ${ratio(searchP90, plainP90)} baseline; goal p90 <= 50 ms: ${verdict(searchP90, 50)}`,
      ),
    );
    out.push(
      line(
        "search keystroke -> filtered rows painted",
        `median ${ms(median(shown))}  p90 ${ms(p90(shown))}  max ${ms(max(shown))}`,
        `(${shown.length} keys that changed the table)`,
      ),
    );
    const enterMedian = median(times(plainEnter));
    out.push(
      line("plain field Enter -> paint (baseline)", `median ${ms(enterMedian)}  max ${ms(max(times(plainEnter)))}`, ""),
    );
    const editMedian = median(times(edit));
    out.push(
      line(
        "cell edit Enter -> paint",
        `median ${ms(editMedian)}  max ${ms(max(times(edit)))}`,
        `median ${ratio(editMedian, enterMedian)} baseline; goal <= 1.2: ${verdict(editMedian / enterMedian, 1.2)}`,
      ),
    );
    const plainWheel = median(wheel.plain.times);
    out.push(
      line(
        `plain long page: wheel step (${WHEEL_STEP} px) -> paint`,
        `median ${ms(plainWheel)}  p90 ${ms(p90(wheel.plain.times))}  max ${ms(max(wheel.plain.times))}`,
        `baseline; frames with lines missing ${wheel.plain.blank}/${wheel.plain.frames}`,
      ),
    );
    const tableWheel = median(wheel.table.times);
    out.push(
      line(
        `table: wheel step (${WHEEL_STEP} px) -> paint`,
        `median ${ms(tableWheel)}  p90 ${ms(p90(wheel.table.times))}  max ${ms(max(wheel.table.times))}`,
        `median ${ratio(tableWheel, plainWheel)} baseline; goal <= 1.5: ${verdict(tableWheel / plainWheel, 1.5)}`,
      ),
    );
    out.push(
      line(
        "table: wheel-step frames with rows missing",
        `${wheel.table.blank} of ${wheel.table.frames}`,
        `goal 0: ${wheel.table.frames > 0 ? (wheel.table.blank === 0 ? "holds" : "misses") : "not measured"}`,
      ),
    );
    const emptyMedian = median(scroll.empty);
    out.push(
      line(
        "empty frame (baseline)",
        `median ${ms(emptyMedian)}  longest ${ms(max(scroll.empty))}`,
        `(${frames} frames)`,
      ),
    );
    const longest = max(scroll.scroll);
    out.push(
      line(
        "scrolling 600 px a frame: frame time",
        `median ${ms(median(scroll.scroll))}  longest ${ms(longest)}  (${scroll.travelled} px)`,
        `median ${ratio(median(scroll.scroll), emptyMedian)} empty; goal longest <= 50 ms: ${verdict(longest, 50)}`,
      ),
    );
    out.push(line("scrolling 600 px a frame: frames with rows missing", `${scroll.blank} of ${frames}`, ""));
    const miss = await page.run("return window.__miss ?? null;");
    if (miss) out.push(`  first point without a row: ${miss}`);
    if (scroll.longTasks) {
      out.push(line("scrolling: long tasks", `${scroll.longTasks.length}, longest ${ms(max(scroll.longTasks))}`, ""));
    }
    return { lines: out, firstScreen, warning: slowdown.warning };
  } finally {
    if (slowdown) slowdown.release();
    await program.close();
  }
}
