import { describe, expect, it } from "vitest";
import { FAILURE } from "../shell/fake-backend";
import type { Group, Row } from "../shell/records";
import { backupFileName } from "../workspace/backup-file";
import {
  canDeleteGroup,
  newGroup,
  removeGroup,
  renameGroup,
  replaceGroup,
  selectionAfterRemoval,
  shownGroup,
} from "../workspace/group-list";
import { defaultColumnIds, newGroupId, newRecordId } from "../workspace/ids";
import { isLockedVaultFailure } from "../workspace/import-failure";
import { filterRows, isBlankSearch } from "../workspace/row-filter";
import { drawnRowsSuffice, MIN_OVERSCAN_ROWS, overscanRows, rowSlices, visibleRange } from "../workspace/row-window";
import {
  addColumn,
  addRow,
  cellText,
  deleteColumn,
  deleteRow,
  moveColumn,
  moveRow,
  setCell,
} from "../workspace/table-edits";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

function group(id: string, rows: Row[] = []): Group {
  return {
    id,
    name: `name ${id}`,
    columns: [
      { id: "a", name: "A", isPassword: false },
      { id: "b", name: "B", isPassword: true },
      { id: "c", name: "C", isPassword: false },
    ],
    rows,
  };
}

const ROWS: Row[] = [
  { id: "r1", cells: { a: "one", b: "secret", extra: "kept" } },
  { id: "r2", cells: { a: "two" } },
  { id: "r3", cells: {} },
];

describe("ids", () => {
  it.each([
    [1700000000123, 0.123456789, `grp-1700000000123-${(0.123456789).toString(36).slice(2, 7)}`],
    [1, 0.5, "grp-1-i"],
    [42, 0, "grp-42-"],
  ])("a group made at %i with random %s is %s", (now, random, expected) => {
    expect(newGroupId(now, random)).toBe(expected);
  });

  it("gives a group id five base-36 characters after the time for an ordinary random number", () => {
    expect(newGroupId(1700000000123, 0.987654321)).toMatch(/^grp-1700000000123-[0-9a-z]{5}$/);
  });

  it("reads the clock once per default column", () => {
    let now = 1000;
    expect(defaultColumnIds(() => now++)).toEqual(["col-1000-1", "col-1001-2"]);
  });

  it("makes distinct version 4 UUIDs for columns and rows", () => {
    const ids = Array.from({ length: 20 }, newRecordId);
    for (const id of ids) expect(id).toMatch(UUID_V4);
    expect(new Set(ids).size).toBe(ids.length);
  });
});

describe("group list changes", () => {
  const list = [group("g1"), group("g2"), group("g3")];

  it("makes a new group with two plain columns named in the language given and no rows", () => {
    const made = newGroup({ name: "Work", titleColumn: "Title", contentColumn: "Content" });
    expect(made.id).toMatch(/^grp-\d+-[0-9a-z]{0,5}$/);
    expect(made.name).toBe("Work");
    expect(made.rows).toEqual([]);
    expect(made.columns.map(({ name, isPassword }) => ({ name, isPassword }))).toEqual([
      { name: "Title", isPassword: false },
      { name: "Content", isPassword: false },
    ]);
    expect(made.columns[0]!.id).toMatch(/^col-\d+-1$/);
    expect(made.columns[1]!.id).toMatch(/^col-\d+-2$/);
  });

  it("replaces, renames and removes by id without touching the list it was given", () => {
    const frozen = structuredClone(list);
    const changed = { ...group("g2"), name: "changed" };
    expect(replaceGroup(list, changed).map((g) => g.name)).toEqual(["name g1", "changed", "name g3"]);
    expect(renameGroup(list, "g3", "renamed").map((g) => g.name)).toEqual(["name g1", "name g2", "renamed"]);
    expect(removeGroup(list, "g1").map((g) => g.id)).toEqual(["g2", "g3"]);
    expect(list).toEqual(frozen);
  });

  it.each([
    [0, false],
    [1, false],
    [2, true],
  ])("with %i groups, deleting one is allowed: %s", (count, allowed) => {
    expect(canDeleteGroup(count)).toBe(allowed);
  });

  it.each([
    ["another group goes", "g2", "g1", [group("g2"), group("g3")], "g2"],
    ["the selected group goes", "g2", "g2", [group("g1"), group("g3")], "g1"],
    ["the last selected group goes", "g1", "g1", [], ""],
  ])("selection when %s", (_case, selected, removed, remaining, expected) => {
    expect(selectionAfterRemoval(selected, removed, remaining)).toBe(expected);
  });

  it.each([
    ["the selected group", "g2", "g2"],
    ["the first group when the selection names none", "gone", "g1"],
    ["the first group when nothing is selected", "", "g1"],
  ])("shows %s", (_case, selected, expected) => {
    expect(shownGroup(list, selected)?.id).toBe(expected);
  });
});

describe("table edits", () => {
  const base = group("g", ROWS);

  it("reads a missing key, and a key only objects inherit, as an empty cell", () => {
    expect(cellText(ROWS[1]!, "b")).toBe("");
    expect(cellText(ROWS[1]!, "constructor")).toBe("");
    expect(cellText(ROWS[0]!, "extra")).toBe("kept");
  });

  it("appends a column and leaves the rows as they are", () => {
    const next = addColumn(base, { id: "d", name: "D", isPassword: true });
    expect(next.columns.map((c) => c.id)).toEqual(["a", "b", "c", "d"]);
    expect(next.rows).toBe(base.rows);
  });

  it("deletes a column together with its key in every row, keeping keys of no column", () => {
    const next = deleteColumn(base, "a");
    expect(next.columns.map((c) => c.id)).toEqual(["b", "c"]);
    expect(next.rows.map((r) => r.cells)).toEqual([{ b: "secret", extra: "kept" }, {}, {}]);
    expect(base.rows[0]!.cells.a).toBe("one");
  });

  it.each([
    [0, -1, null],
    [0, 1, ["b", "a", "c"]],
    [2, -1, ["a", "c", "b"]],
    [2, 1, null],
  ] as const)("moving column %i by %i gives %j", (index, step, expected) => {
    expect(moveColumn(base, index, step)?.columns.map((c) => c.id) ?? null).toEqual(expected);
  });

  it.each([
    ["r1", -1, null],
    ["r1", 1, ["r2", "r1", "r3"]],
    ["r3", -1, ["r1", "r3", "r2"]],
    ["r3", 1, null],
    ["gone", 1, null],
  ] as const)("moving row %s by %i gives %j", (rowId, step, expected) => {
    expect(moveRow(base, rowId, step)?.rows.map((r) => r.id) ?? null).toEqual(expected);
  });

  it("adds an empty row at the end and deletes a row by id", () => {
    const added = addRow(base, "r4");
    expect(added.rows.at(-1)).toEqual({ id: "r4", cells: {} });
    expect(deleteRow(added, "r2")?.rows.map((r) => r.id)).toEqual(["r1", "r3", "r4"]);
    expect(deleteRow(added, "gone")).toBeNull();
  });

  it.each([
    ["replaces a value and keeps the other keys", "r1", "a", "uno", { a: "uno", b: "secret", extra: "kept" }],
    ["adds a missing key", "r2", "c", "new", { a: "two", c: "new" }],
    ["keeps the key of a cell emptied", "r1", "b", "", { a: "one", b: "", extra: "kept" }],
  ])("setting a cell %s", (_case, rowId, columnId, text, cells) => {
    const next = setCell(base, rowId, columnId, text);
    expect(next?.rows.find((r) => r.id === rowId)?.cells).toEqual(cells);
    expect(base.rows).toEqual(ROWS);
  });

  it("sets nothing in a row that is not there, and makes any column id an own key", () => {
    expect(setCell(base, "gone", "a", "x")).toBeNull();
    const odd = setCell(base, "r3", "__proto__", "value")!;
    const cells = odd.rows[2]!.cells;
    expect(Object.keys(cells)).toEqual(["__proto__"]);
    expect(Object.getPrototypeOf(cells)).toBe(Object.prototype);
    expect(cellText(odd.rows[2]!, "__proto__")).toBe("value");
  });
});

describe("search filter", () => {
  const rows: Row[] = [
    { id: "mail", cells: { a: "Mail Service", b: "hunter2" } },
    { id: "bank", cells: { a: "bank", b: "" } },
    { id: "orphan", cells: { gone: "Only In A Removed Column" } },
    { id: "accent", cells: { a: "Café ｶﾀｶﾅ カタカナ" } },
    { id: "empty", cells: {} },
  ];

  it.each([
    ["an empty search shows every row", "", ["mail", "bank", "orphan", "accent", "empty"]],
    ["a search of spaces only shows every row", "   ", ["mail", "bank", "orphan", "accent", "empty"]],
    ["capitals find lower case inside a longer text", "SERVICE", ["mail"]],
    ["a password column's value is found", "hunter", ["mail"]],
    ["a value under a key of no column is found", "removed column", ["orphan"]],
    ["spaces typed around the text take part", " service", ["mail"]],
    ["a trailing space misses a text that ends in the word", "bank ", []],
    ["accents are kept apart", "cafe", []],
    ["half-width and full-width katakana are kept apart", "カタカナ", ["accent"]],
    ["katakana does not find hiragana", "かたかな", []],
  ])("%s", (_case, search, ids) => {
    expect(filterRows(rows, search).map((row) => row.id)).toEqual(ids);
  });

  // Rows whose lower-cased text is longer than the original ("İ" becomes two code units) come
  // first, so that every later row's place is found past them.
  const joined: Row[] = [
    { id: "dotted", cells: { a: "İİİ İstanbul", b: "x" } },
    { id: "pair", cells: { a: "abc", b: "def" } },
    { id: "lines", cells: { a: "first line\nsecond line" } },
    { id: "twice", cells: { a: "def", b: "def", c: "xdef" } },
    { id: "last", cells: { z: "tail" } },
  ];
  it.each([
    ["no match runs from one value into the next", "cd", []],
    ["nor from one row into the next", "xabc", []],
    ["a value after a longer lower case is found", "stanbul", ["dotted"]],
    ["the row after it is found", "abc", ["pair"]],
    ["a row matching more than once is shown once", "def", ["pair", "twice"]],
    ["the last row is found", "tail", ["last"]],
    ["a line break inside a value is part of it", "line\nsecond", ["lines"]],
    ["a search holding a line break never joins two values", "abc\ndef", []],
  ])("%s", (_case, search, ids) => {
    expect(filterRows(joined, search).map((row) => row.id)).toEqual(ids);
  });

  it("finds a row again after it was replaced by an edit", () => {
    const before = filterRows(rows, "mail");
    const edited = rows.map((row) => (row.id === "bank" ? { ...row, cells: { a: "Mail bank" } } : row));
    expect(before.map((r) => r.id)).toEqual(["mail"]);
    expect(filterRows(edited, "mail").map((r) => r.id)).toEqual(["mail", "bank"]);
  });

  it.each([
    ["", true],
    [" \t\u3000", true],
    [" x ", false],
  ])("%j is a blank search: %s", (search, blank) => {
    expect(isBlankSearch(search)).toBe(blank);
  });
});

describe("backup file", () => {
  it.each([
    ["2026-12-15T23:59:59.999Z", "tessera_backup_2026-12-15.tessera"],
    ["2026-12-16T00:00:00.000Z", "tessera_backup_2026-12-16.tessera"],
    // 08:30 in Japan on the 1st is still the last day of the year in UTC.
    ["2027-01-01T08:30:00+09:00", "tessera_backup_2026-12-31.tessera"],
  ])("a backup made at %s is named %s", (time, name) => {
    expect(backupFileName(new Date(time))).toBe(name);
  });

  it.each([
    ["未認証: vault is locked", true],
    ["Unauthorized", true],
    ["error: Unauthorized access", true],
    [FAILURE.passwordMismatch, false],
    ["unauthorized", false],
  ])("%j is a locked-vault refusal: %s", (message, locked) => {
    expect(isLockedVaultFailure(message)).toBe(locked);
  });
});

describe("row window", () => {
  it.each([
    ["the top", 0, { first: 0, end: 8 }],
    ["the middle", 4100, { first: 99, end: 111 }],
    ["the end", 40 * 995, { first: 992, end: 1000 }],
  ])("at %s draws the visible rows and a few more", (_case, scrollTop, range) => {
    expect(visibleRange({ count: 1000, rowHeight: 40, scrollTop, viewportHeight: 200, overscan: 3 })).toEqual(range);
  });

  it("draws nothing for an empty table", () => {
    expect(visibleRange({ count: 0, rowHeight: 40, scrollTop: 0, viewportHeight: 200, overscan: 3 })).toEqual({
      first: 0,
      end: 0,
    });
    expect(rowSlices({ first: 0, end: 0 }, 0, 40)).toEqual([]);
  });

  it("stands in for the undrawn rows with gaps of their height", () => {
    expect(rowSlices({ first: 10, end: 20 }, 100, 40)).toEqual([
      { kind: "gap", height: 400 },
      { kind: "rows", from: 10, to: 20 },
      { kind: "gap", height: 3200 },
    ]);
  });

  it.each([
    [
      "above the window",
      2,
      [
        { kind: "gap", height: 80 },
        { kind: "rows", from: 2, to: 3 },
        { kind: "gap", height: 280 },
        { kind: "rows", from: 10, to: 20 },
        { kind: "gap", height: 3200 },
      ],
    ],
    [
      "below the window",
      50,
      [
        { kind: "gap", height: 400 },
        { kind: "rows", from: 10, to: 20 },
        { kind: "gap", height: 1200 },
        { kind: "rows", from: 50, to: 51 },
        { kind: "gap", height: 1960 },
      ],
    ],
    [
      "inside the window",
      15,
      [
        { kind: "gap", height: 400 },
        { kind: "rows", from: 10, to: 20 },
        { kind: "gap", height: 3200 },
      ],
    ],
  ])("keeps a pinned row %s drawn in its place", (_case, pinned, slices) => {
    expect(rowSlices({ first: 10, end: 20 }, 100, 40, pinned)).toEqual(slices);
  });

  it.each([
    ["a view of 20 rows", 800, 40, 20],
    ["a view of 20.5 rows, rounded up", 820, 40, 21],
    ["a short view, the least", 120, 40, MIN_OVERSCAN_ROWS],
    ["rows not measured yet", 800, 0, MIN_OVERSCAN_ROWS],
  ])("draws a whole view's worth of rows beyond either edge: %s", (_case, viewportHeight, rowHeight, rows) => {
    expect(overscanRows(viewportHeight, rowHeight)).toBe(rows);
  });

  // Drawn: rows 80 to 140 of 1000, ahead: 10 rows.
  it.each([
    ["the view in the middle of the drawn rows", { first: 100, end: 120 }, 1000, true],
    ["the view 10 rows from the drawn end", { first: 110, end: 130 }, 1000, true],
    ["the view 9 rows from the drawn end", { first: 111, end: 131 }, 1000, false],
    ["the view 9 rows from the drawn start", { first: 89, end: 109 }, 1000, false],
    ["the view past the drawn rows (a jump)", { first: 3000, end: 3020 }, 5000, false],
    ["the list's end within the rows ahead", { first: 115, end: 135 }, 140, true],
    ["fewer rows than drawn (a deletion, a search)", { first: 100, end: 120 }, 130, false],
  ])("keeps the drawn rows while they hold the view and the rows ahead: %s", (_case, inView, count, keep) => {
    expect(drawnRowsSuffice({ first: 80, end: 140 }, inView, 10, count)).toBe(keep);
  });

  it("keeps the drawn rows at the top of the list, where nothing lies ahead above", () => {
    expect(drawnRowsSuffice({ first: 0, end: 40 }, { first: 3, end: 23 }, 10, 1000)).toBe(true);
    expect(drawnRowsSuffice({ first: 0, end: 40 }, { first: 12, end: 32 }, 10, 1000)).toBe(false);
  });
});
