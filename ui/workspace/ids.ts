// Ids are opaque everywhere; only their making is fixed here. Groups and their
// two starting columns carry the creation time, so ids made by this page read
// like the ones earlier versions of it made; columns and rows added later get
// random UUIDs.

/** "grp-", the time in milliseconds, "-" and up to five random base-36 characters. */
export function newGroupId(nowMs: number = Date.now(), random: number = Math.random()): string {
  // The base-36 text of a number in [0, 1) starts with "0."; it may be shorter than seven characters.
  return `grp-${nowMs}-${random.toString(36).slice(2, 7)}`;
}

/** The ids of a new group's two columns; the clock is read once for each. */
export function defaultColumnIds(clock: () => number = Date.now): [string, string] {
  const first = `col-${clock()}-1`;
  const second = `col-${clock()}-2`;
  return [first, second];
}

/** A version 4 UUID in its lower-case, hyphenated form, for new columns and rows. */
export function newRecordId(): string {
  return crypto.randomUUID();
}
