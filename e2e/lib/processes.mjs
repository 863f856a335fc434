// Child processes that are always ended: each runs in a process group of its
// own, which is signalled whole, and whatever is still running when this
// process exits (a failed test, a timeout, SIGTERM from the outer limit) is
// killed on the way out.
import { spawn } from "node:child_process";
import fs from "node:fs";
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

/** Waits until a TCP port on the loopback interface accepts connections. */
export async function waitForPort(port, what) {
  const net = await import("node:net");
  await waitFor(
    () =>
      new Promise((resolve) => {
        const socket = net.connect({ host: "127.0.0.1", port });
        socket.once("connect", () => {
          socket.destroy();
          resolve(true);
        });
        socket.once("error", () => resolve(false));
      }),
    what,
  );
}

export async function freePort() {
  const net = await import("node:net");
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}
