import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createElement, useCallback, useState, type ComponentProps } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Group } from "../shell/records";
import { COPIED_MARK_MS } from "../workspace/CellDisplay";
import { bodyRows, cellAt, openWorkspace } from "./workspace-helpers";

/** `rows` rows of three columns, each cell's text naming its row and column ("r4c1"). */
function numbered(rows: number): Group {
  const columns = ["a", "b", "c"].map((id, i) => ({ id, name: `Column ${id}`, isPassword: i === 2 }));
  return {
    id: "numbered",
    name: "Numbered",
    columns,
    rows: Array.from({ length: rows }, (_, r) => ({
      id: `row-${r}`,
      cells: Object.fromEntries(columns.map((column, c) => [column.id, `r${r}c${c}`])),
    })),
  };
}

/** The rows (by number) of the cells drawn since the last call. */
function rowsDrawn(): number[] {
  const rows = new Set(drawnTexts.map((text) => Number(/^r(\d+)c/.exec(text)?.[1] ?? -1)));
  drawnTexts.length = 0;
  return [...rows].sort((a, b) => a - b);
}

function scrollTo(top: number) {
  const scroller = document.querySelector("table")!.parentElement!;
  Object.defineProperty(scroller, "scrollTop", { configurable: true, value: top });
  fireEvent.scroll(scroller);
}

afterEach(() => {
  drawnTexts.length = 0;
});

// Every cell drawn in display mode, by its text: which rows a change draws anew. The
// workspace's modules are loaded already (by the tests' set-up), so the table is
// loaded afresh here, with its cells counted, and drawn on its own.
const drawnTexts: string[] = [];

async function countedTable() {
  vi.resetModules();
  vi.doMock("../workspace/CellDisplay", async (importOriginal) => {
    const original = await importOriginal<typeof import("../workspace/CellDisplay")>();
    function CountedCellDisplay(props: ComponentProps<typeof original.CellDisplay>) {
      drawnTexts.push(props.text);
      return createElement(original.CellDisplay, props);
    }
    return { ...original, CellDisplay: CountedCellDisplay };
  });
  const [{ GroupTable }, { setCell }] = await Promise.all([
    import("../workspace/GroupTable"),
    import("../workspace/table-edits"),
  ]);
  vi.doUnmock("../workspace/CellDisplay");
  const noWidths = new Map<string, number>();
  const nothing = () => {};
  const saved: Group[] = [];

  function Table({ start }: { start: Group }) {
    const [group, setGroup] = useState(start);
    const onSetCell = useCallback((rowId: string, columnId: string, text: string) => {
      setGroup((current) => {
        const next = setCell(current, rowId, columnId, text) ?? current;
        saved.push(next);
        return next;
      });
    }, []);
    return (
      <>
        <input aria-label="elsewhere" />
        <GroupTable
          labelledBy="none"
          columns={group.columns}
          allRows={group.rows}
          shownRows={group.rows}
          search=""
          columnWidths={noWidths}
          onColumnWidths={nothing}
          onSetCell={onSetCell}
          onMoveColumn={nothing}
          onDeleteColumn={nothing}
          onMoveRow={nothing}
          onDeleteRow={nothing}
          onFocusOutside={nothing}
        />
      </>
    );
  }
  const user = userEvent.setup();
  render(<Table start={numbered(8)} />);
  return { user, saved };
}

describe("what an edit draws anew", () => {
  it.each([
    // Enter hands the keyboard's one stop to the cell below, which draws that row too.
    ["Enter", "{Enter}", [3, 4]],
    ["Tab", "{Tab}", [3]],
    ["a click elsewhere", null, [3]],
  ])("a commit by %s draws the edited row and no other", async (_case, keys, rows) => {
    const { user, saved } = await countedTable();
    await user.dblClick(cellAt(3, 1));
    await user.keyboard("r3c1 changed");
    rowsDrawn();
    if (keys) await user.keyboard(keys);
    else await user.click(screen.getByRole("textbox", { name: "elsewhere" }));
    expect(saved.at(-1)!.rows[3]!.cells.b).toBe("r3c1 changed");
    expect(rowsDrawn()).toEqual(rows);
  });

  it("a cancelled edit draws only its own row", async () => {
    const { user, saved } = await countedTable();
    await user.dblClick(cellAt(5, 0));
    await user.keyboard("changed");
    rowsDrawn();
    await user.keyboard("{Escape}");
    expect(saved).toHaveLength(0);
    expect(rowsDrawn()).toEqual([5]);
  });
});

describe("rows out of view", () => {
  it("carry their place in the whole grid, drawn or not", async () => {
    await openWorkspace([numbered(200)]);
    const grid = screen.getByRole("grid");
    // The header row, then every row of the group, whether it is drawn or not.
    expect(grid).toHaveAttribute("aria-rowcount", "201");
    const placeOf = (row: HTMLElement) => Number(row.getAttribute("aria-rowindex"));
    const numberOf = (row: HTMLElement) => Number(/^r(\d+)c/.exec(row.querySelector("td + td")!.textContent)![1]);
    expect(bodyRows().length).toBeLessThan(200);
    for (const row of bodyRows()) expect(placeOf(row)).toBe(numberOf(row) + 2);

    act(() => scrollTo(41 * 120));
    const drawn = bodyRows();
    expect(drawn.map(numberOf)).toContain(120);
    expect(drawn.map(numberOf)).not.toContain(50);
    for (const row of drawn) expect(placeOf(row)).toBe(numberOf(row) + 2);
    expect(grid).toHaveAttribute("aria-rowcount", "201");
  });

  it("a scroll within the rows drawn ahead draws nothing anew", async () => {
    await openWorkspace([numbered(200)]);
    const before = bodyRows().length;
    rowsDrawn();
    act(() => scrollTo(41 * 3));
    expect(rowsDrawn()).toEqual([]);
    expect(bodyRows()).toHaveLength(before);
  });
});

describe("the check mark of a copy", () => {
  it("stays for its whole time whether the pointer and the focus stay on the cell or not", async () => {
    const { user } = await openWorkspace([numbered(3)]);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    // Testing Library's user-event wrapper advances fake clocks only when it sees Jest's API.
    vi.stubGlobal("jest", { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) });
    const checkMark = () => cellAt(1, 1).querySelector("svg.lucide-check");
    try {
      await user.hover(cellAt(1, 1));
      await user.click(cellAt(1, 1));
      await act(async () => {}); // the clipboard's answer
      expect(checkMark()).not.toBeNull();
      await user.unhover(cellAt(1, 1));
      await user.click(screen.getByRole("searchbox"));
      await act(async () => vi.advanceTimersByTime(COPIED_MARK_MS - 1));
      expect(checkMark()).not.toBeNull();
      await user.hover(cellAt(1, 1));
      expect(checkMark()).not.toBeNull();
      await act(async () => vi.advanceTimersByTime(1));
      expect(checkMark()).toBeNull();
    } finally {
      vi.unstubAllGlobals();
      vi.useRealTimers();
    }
  });
});
