// Polling instead of sleeping: every wait ends as soon as its condition holds,
// and the limit only keeps a broken program from holding up the suite.

export class WaitTimeout extends Error {}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Polls `probe` until it returns a truthy value and returns that value.
 * A probe that throws counts as "not yet" (unless `rethrow` says the error is
 * final); its last error is reported on timeout.
 */
export async function waitFor(probe, what, { timeout = 20_000, interval = 100, rethrow = () => false } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
      lastError = null;
    } catch (error) {
      if (rethrow(error)) throw error;
      lastError = error;
    }
    if (Date.now() > deadline) {
      const cause = lastError ? ` (last error: ${lastError.message ?? lastError})` : "";
      throw new WaitTimeout(`gave up waiting for ${what} after ${timeout} ms${cause}`);
    }
    await pause(interval);
  }
}

/** Rejects when `promise` has not settled within `ms`. */
export async function within(ms, what, promise) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new WaitTimeout(`${what} took longer than ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([promise, limit]);
  } finally {
    clearTimeout(timer);
  }
}
