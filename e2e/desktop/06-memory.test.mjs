// What the desktop program leaves in memory once the vault is locked. The
// master password is typed into the page and crosses the bridge; a cell comes
// back across it, is copied to the clipboard and is taken back by the lock.
// Every lock ends the page's web process and loads the page in a fresh one.
// The memory of every process of the program (the native one and those it
// started: WebKit's page, network and sandbox processes), read as root after
// the lock, pages left out of core dumps included, must hold neither.
import assert from "node:assert/strict";
import fs from "node:fs";
import { test } from "node:test";
import { seedVault } from "../lib/data.mjs";
import { clipboardOffer } from "../lib/desktop.mjs";
import { launch, unlock } from "../lib/journey.mjs";
import { descendants, run } from "../lib/processes.mjs";
import { Profile } from "../lib/profile.mjs";
import { waitFor } from "../lib/wait.mjs";

// Longer than any string kept inside its own object, so a copy is a copy of
// these bytes and not of a pointer to them.
const MASTER = "master-5d0e9a61-c3b7-42f8-password";
const SECRET = "cell-secret-7b41e0c2-9f5a-4d36-value";

function groupsWithSecret() {
  return [
    {
      id: "grp-1700000000000-abcde",
      name: "Bank",
      columns: [
        { id: "col-1700000000000-1", name: "Service", isPassword: false },
        { id: "col-1700000000000-2", name: "Password", isPassword: true },
      ],
      rows: [
        {
          id: "3f1c2b6e-0d1a-4c4e-9a51-6d2c9e3b7a10",
          cells: { "col-1700000000000-1": "bank.example", "col-1700000000000-2": SECRET },
        },
      ],
    },
  ];
}

const PAGE = 4096;

/**
 * The process's memory as a reader of it finds it: every readable mapping
 * (those left out of core dumps, "dd", included: the vault-sized buffers sit
 * there), page by page, each page that is resident or swapped. Untouched pages are zeros in
 * a core and are skipped here, which keeps the reservations of a web engine
 * (gigabytes of address space) from costing gigabytes of reading.
 */
function* readablePages(pid) {
  const regions = [];
  for (const line of fs.readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const mapping = /^([0-9a-f]+)-([0-9a-f]+) (\S{4}) /.exec(line);
    if (mapping) regions.push({ start: parseInt(mapping[1], 16), end: parseInt(mapping[2], 16), perms: mapping[3] });
    else if (line.startsWith("VmFlags:")) regions.at(-1).flags = line.slice(8).trim().split(" ");
  }
  const pagemap = fs.openSync(`/proc/${pid}/pagemap`, "r");
  const memory = fs.openSync(`/proc/${pid}/mem`, "r");
  try {
    for (const { start, end, perms, flags } of regions) {
      if (perms[0] !== "r" || flags.includes("io")) continue;
      const pages = (end - start) / PAGE;
      const entries = Buffer.alloc(pages * 8);
      fs.readSync(pagemap, entries, 0, entries.length, (start / PAGE) * 8);
      for (let index = 0; index < pages; index += 1) {
        const high = entries.readUInt32LE(index * 8 + 4);
        // Bit 63: present; bit 62: swapped.
        if ((high & 0xc0000000) === 0) continue;
        const page = Buffer.alloc(PAGE);
        try {
          fs.readSync(memory, page, 0, PAGE, start + index * PAGE);
        } catch {
          continue;
        }
        yield page;
      }
    }
  } finally {
    fs.closeSync(pagemap);
    fs.closeSync(memory);
  }
}

/** How often each needle occurs in the process's readable memory. */
function occurrencesInMemory(pid, needles) {
  const counts = needles.map(() => 0);
  const overlap = Math.max(...needles.map((needle) => needle.length)) - 1;
  let tail = Buffer.alloc(0);
  for (const page of readablePages(pid)) {
    // Consecutive pages are searched across their seam.
    const window = Buffer.concat([tail, page]);
    needles.forEach((needle, index) => {
      for (let at = window.indexOf(needle); at !== -1; at = window.indexOf(needle, at + 1)) {
        if (at + needle.length > tail.length) counts[index] += 1;
      }
    });
    tail = window.subarray(window.length - overlap);
  }
  return counts;
}

function skipReason() {
  if (process.getuid() !== 0) return "reading another process's memory (it is not dumpable) needs root";
  const yama = "/proc/sys/kernel/yama/ptrace_scope";
  if (fs.existsSync(yama) && fs.readFileSync(yama, "utf8").startsWith("3")) return "the kernel forbids ptrace";
  return null;
}

const SESSION_ID = "m1";

/** One signal on the test's session bus, as `gdbus emit` sends it. */
function emit(objectPath, signal, ...args) {
  return run("gdbus", ["emit", "--session", "--object-path", objectPath, "--signal", signal, ...args]);
}

// Every way a session ends while the user is away or the page is gone; each
// must leave no process of the program holding the session's secrets.
const LOCKS = [
  ["the header's lock button", async ({ workspace, page }) => page.click(await workspace.headerButton("common.lock"))],
  [
    "the screensaver turning on",
    () => emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.ActiveChanged", "true"),
  ],
  [
    "logind's lock of the session",
    () => emit(`/org/freedesktop/login1/session/${SESSION_ID}`, "org.freedesktop.login1.Session.Lock"),
  ],
  ["going to sleep", () => emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager.PrepareForSleep", "true")],
  ["a reload", ({ page }) => page.run("location.reload();")],
  ["a crashed page", ({ webProcesses }) => webProcesses.forEach(({ pid }) => process.kill(pid, "SIGKILL"))],
];

const alive = (pid) => fs.existsSync(`/proc/${pid}`);

function preloadableAllocator() {
  const candidates = ["/usr/lib/x86_64-linux-gnu/libjemalloc.so.2", "/usr/lib/aarch64-linux-gnu/libjemalloc.so.2"];
  return candidates.find((path) => fs.existsSync(path)) ?? null;
}

/**
 * Unlocks, optionally saves an edit, copies the secret cell and locks in each
 * of `locks`' ways, then scans every process of the program for the secrets.
 */
async function lockAndScan(t, { name, env = {}, locks, edit = false }) {
  const reason = skipReason();
  if (reason) return t.skip(reason);
  const profile = new Profile(name);
  await seedVault(profile, MASTER, groupsWithSecret());
  const program = await launch(profile, {
    name,
    env: { XDG_SESSION_ID: SESSION_ID, ...env },
    args: [`--system-bus=${process.env.DBUS_SESSION_BUS_ADDRESS}`],
  });
  t.after(() => program.close());
  const { page, workspace } = program;
  const needles = [
    ["the master password", MASTER],
    ["a cell of the last session", SECRET],
  ].flatMap(([what, text]) => [
    [`${what} (UTF-8)`, Buffer.from(text, "utf8")],
    [`${what} (UTF-16)`, Buffer.from(text, "utf16le")],
  ]);

  for (const [lockKind, lock] of locks) {
    await page.waitForScreen("locked");
    await unlock(page, MASTER);
    await page.waitForScreen("unlocked");
    await workspace.waitForLoaded();
    if (edit) {
      await workspace.editCell(0, 0, `bank.example/${lockKind.length}`);
      await workspace.expectDiskMatchesScreen(profile, MASTER);
    }
    await page.click(await workspace.cell(0, 1));
    await waitFor(
      async () => (await clipboardOffer()) === SECRET,
      `the copied password on the clipboard (${lockKind})`,
    );

    const [native] = descendants(program.driverProcess.pid).filter(({ name }) => name.startsWith("tessera"));
    assert.ok(native, "the program's process was not found");
    const webProcesses = descendants(native.pid).filter(({ name }) => name.startsWith("WebKitWebProces"));
    assert.ok(webProcesses.length > 0, "no web process found");
    if (env.LD_PRELOAD) {
      const maps = fs.readFileSync(`/proc/${native.pid}/maps`, "utf8");
      assert.ok(maps.includes(env.LD_PRELOAD), "the preloaded allocator is not in the program's process");
    }
    if (lockKind === locks[0][0]) {
      // What the scan reads is the page's memory: before the lock it holds the cell.
      const before = webProcesses.flatMap(({ pid }) => occurrencesInMemory(pid, [needles[2][1], needles[3][1]]));
      assert.ok(
        before.some((count) => count > 0),
        "the open session's cell was not found in the page's process",
      );
    }
    try {
      await lock({ page, workspace, webProcesses });
    } catch {
      // The answer of what locked may be lost with the page's process.
    }
    await page.waitForFreshPage("locked");
    await waitFor(() => webProcesses.every(({ pid }) => !alive(pid)), `the page's process to end (${lockKind})`);
    await waitFor(async () => (await clipboardOffer("TARGETS")) === null, "the clipboard to be taken back", {
      timeout: 30_000,
    });

    // The native process and everything it started: the web engine's page,
    // network and sandbox processes.
    const scanned = [native, ...descendants(native.pid)].filter(({ pid }) => alive(pid));
    const [environment] = occurrencesInMemory(native.pid, [Buffer.from(profile.root)]);
    // What was read is the program's memory: its environment names the profile.
    assert.ok(environment > 0, "the program's environment was not found in its memory");
    const found = {};
    for (const { pid, name } of scanned) {
      let counts;
      try {
        counts = occurrencesInMemory(
          pid,
          needles.map(([, bytes]) => bytes),
        );
      } catch (error) {
        if (!alive(pid)) continue; // ended while being read
        throw error;
      }
      needles.forEach(([what], index) => {
        if (counts[index] > 0) found[`${name} (${pid}): ${what}`] = counts[index];
      });
    }
    assert.deepEqual(found, {}, `secrets of the last session left after ${lockKind}`);
  }
}

test("after every kind of lock no process of the program holds the master password or a cell", (t) =>
  lockAndScan(t, { name: "memory", locks: LOCKS }));

// Nothing of ours may rest on which C allocator the processes run with: here
// one preloaded ahead of glibc's takes every malloc and free, and WebKit is
// told to use it instead of its own. Edits are saved on the way.
test("under another C allocator, with WebKit's own turned off, a lock still leaves no secret", (t) => {
  const allocator = preloadableAllocator();
  if (!allocator) return t.skip("libjemalloc.so.2 is not installed (scripts/setup.sh installs it)");
  return lockAndScan(t, {
    name: "memory-jemalloc",
    env: { LD_PRELOAD: allocator, WebKitMallocForceEnabled: "1" },
    locks: [LOCKS[0], LOCKS[3]],
    edit: true,
  });
});
