// Child processes that are always ended: each runs in a process group of its
// own, which is signalled whole, and whatever is still running when this
// process exits (a failed test, a timeout, SIGTERM from the outer limit) is
// killed on the way out.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import { waitFor } from "./wait.mjs";

const running = new Set();

function killGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
  } catch {
    // Already gone.
  }
}

process.on("exit", () => {
  for (const child of running) killGroup(child, "SIGKILL");
});
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => process.exit(128 + (signal === "SIGINT" ? 2 : 15)));
}

/** Starts `command` with its output appended to `logPath`; returns the child with `exited` (a promise of the status). */
export function start(command, args, { env, logPath, cwd } = {}) {
  const log = fs.openSync(logPath, "a");
  const child = spawn(command, args, { env, cwd, detached: true, stdio: ["ignore", log, log] });
  fs.closeSync(log);
  running.add(child);
  child.exited = new Promise((resolve) => {
    child.on("exit", (code, signal) => {
      running.delete(child);
      resolve(code ?? (signal ? `signal ${signal}` : null));
    });
    child.on("error", (error) => {
      running.delete(child);
      resolve(`failed to start: ${error.message}`);
    });
  });
  return child;
}

/** Whether a child started here is still running. */
export function isRunning(child) {
  return running.has(child);
}

/**
 * Runs a command to its end and answers its status and output, whatever the
 * status; `input` goes to its standard input. Only a command that cannot be
 * started, or outlives `timeout`, rejects.
 */
export function runCaptured(command, args, { env = process.env, timeout = 60_000, input = null } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, stdio: [input === null ? "ignore" : "pipe", "pipe", "pipe"] });
    const stdout = [];
    const stderr = [];
    child.stdout.on("data", (chunk) => stdout.push(chunk));
    child.stderr.on("data", (chunk) => stderr.push(chunk));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`${command} ${args.join(" ")} took longer than ${timeout} ms`));
    }, timeout);
    child.on("error", (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.on("close", (status, signal) => {
      clearTimeout(timer);
      resolve({
        status,
        signal,
        stdout: Buffer.concat(stdout).toString("utf8"),
        stderr: Buffer.concat(stderr).toString("utf8"),
      });
    });
    if (input !== null) child.stdin.end(input);
  });
}

/** Runs a command that must succeed and answers its standard output; a failure carries the end of its errors. */
export async function run(command, args, options = {}) {
  const result = await runCaptured(command, args, options);
  if (result.status !== 0) {
    const why = result.status === null ? `signal ${result.signal}` : `status ${result.status}`;
    throw new Error(`${command} ${args.join(" ")} failed (${why}): ${result.stderr.slice(-2000)}`);
  }
  return result.stdout;
}

/** (pid, command name) of every process below `pid`; names are cut to 15 characters, as the kernel keeps them. */
export function descendants(pid) {
  const children = new Map();
  for (const line of execFileSync("ps", ["-eo", "pid=,ppid=,comm="], { encoding: "utf8" }).split("\n")) {
    const match = /^\s*(\d+)\s+(\d+)\s+(.*)$/.exec(line);
    if (!match) continue;
    const parent = Number(match[2]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push({ pid: Number(match[1]), name: match[3].trim() });
  }
  const found = [];
  const pending = [pid];
  while (pending.length > 0) {
    for (const child of children.get(pending.pop()) ?? []) {
      found.push(child);
      pending.push(child.pid);
    }
  }
  return found;
}

/** Ends the child's whole group: SIGTERM, then SIGKILL when it has not gone within `grace` ms. */
export async function stop(child, grace = 5_000) {
  if (!running.has(child)) return child.exited;
  killGroup(child, "SIGTERM");
  const ended = await Promise.race([
    child.exited.then(() => true),
    new Promise((r) => setTimeout(() => r(false), grace)),
  ]);
  if (!ended) killGroup(child, "SIGKILL");
  return child.exited;
}

/** Reads a log for a failure message, without the session bus daemon's chatter. */
export function readLog(logPath) {
  try {
    return fs
      .readFileSync(logPath, "utf8")
      .split("\n")
      .filter((line) => !line.startsWith("dbus-daemon"))
      .join("\n");
  } catch {
    return "";
  }
}

/** Whether a TCP port on the loopback interface accepts connections now. */
export function portIsOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port });
    socket.setTimeout(1_000, () => {
      socket.destroy();
      resolve(false);
    });
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

/** Waits until a TCP port on the loopback interface accepts connections. */
export async function waitForPort(port, what) {
  await waitFor(() => portIsOpen(port), what);
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}
