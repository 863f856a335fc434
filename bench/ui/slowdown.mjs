// A slower machine for the page benchmark: the program and every process
// below it (the web process above all, where the page's script runs) share
// a quarter of one core, through a cgroup v1 cpu controller group (2.5 ms of
// every 10 ms) and an affinity to that one core. Processes started later by
// one of them inherit both. Without a cpu controller the benchmark runs at
// full speed and says so.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { descendants, run } from "../../e2e/lib/processes.mjs";

const CPU_CONTROLLER = "/sys/fs/cgroup/cpu";
const PERIOD_US = 10_000;

export class Slowdown {
  /** Puts every process below `pid` (not `pid` itself) into a group that gets 1/`factor` of one core. */
  static async apply(pid, factor) {
    const slowdown = new Slowdown(factor);
    const folder = path.join(CPU_CONTROLLER, `tessera-bench-ui-${process.pid}`);
    try {
      fs.mkdirSync(folder);
      slowdown.folder = folder;
      fs.writeFileSync(path.join(folder, "cpu.cfs_period_us"), String(PERIOD_US));
      fs.writeFileSync(path.join(folder, "cpu.cfs_quota_us"), String(Math.round(PERIOD_US / factor)));
    } catch (error) {
      slowdown.warning = `no CPU slowdown (${folder}: ${error.message}); the figures are at full speed`;
      slowdown.factor = 1;
      if (slowdown.folder) slowdown.release();
      return slowdown;
    }
    const core = String(os.availableParallelism() - 1);
    for (const { pid: child } of descendants(pid)) {
      try {
        fs.writeFileSync(path.join(folder, "cgroup.procs"), String(child));
        await run("taskset", ["-a", "-p", "-c", core, String(child)]);
        slowdown.moved.push(child);
      } catch {
        // A process that ended meanwhile.
      }
    }
    slowdown.description = `${factor} x: cgroup cpu quota ${PERIOD_US / factor / 1000}/${PERIOD_US / 1000} ms, core ${core}, ${slowdown.moved.length} processes`;
    return slowdown;
  }

  constructor(factor) {
    this.factor = factor;
    this.folder = null;
    this.moved = [];
    this.warning = null;
    this.description = "none";
  }

  /** Hands the processes back to the root group and removes the group. */
  release() {
    if (!this.folder) return;
    const procs = path.join(this.folder, "cgroup.procs");
    let left = [];
    try {
      left = fs.readFileSync(procs, "utf8").split("\n").filter(Boolean);
    } catch {
      // Gone already.
    }
    for (const pid of left) {
      try {
        fs.writeFileSync(path.join(CPU_CONTROLLER, "cgroup.procs"), pid);
      } catch {
        // Ended meanwhile.
      }
    }
    try {
      fs.rmdirSync(this.folder);
    } catch {
      // Still busy: removed by the next release.
    }
    this.folder = null;
  }
}
