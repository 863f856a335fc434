import { act, renderHook } from "@testing-library/react";
import type { ChangeEvent, ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { Toasts } from "../shell/toasts";
import { useBackupFile, type CancelledPick } from "../shell/use-backup-file";
import { expectToast, ja } from "./helpers";

/** A file whose reading ends only when the test says so. */
function slowFile(name: string) {
  let deliver!: (text: string) => void;
  let fail!: () => void;
  const text = new Promise<string>((resolve, reject) => {
    deliver = resolve;
    fail = () => reject(new DOMException("unreadable", "NotReadableError"));
  });
  const file = new File(["ignored"], name);
  Object.defineProperty(file, "text", { value: () => text });
  return { file, deliver, fail };
}

/** The change event of a picker that now holds `files` (none: the picker was cancelled). */
const pick = (...files: File[]) => ({ target: { files } }) as unknown as ChangeEvent<HTMLInputElement>;

function renderPicker(cancelledPick: CancelledPick) {
  // The toast area is there, as it is on every screen that has a picker.
  const wrapper = ({ children }: { children: ReactNode }) => (
    <>
      {children}
      <Toasts />
    </>
  );
  return renderHook(() => useBackupFile(cancelledPick), { wrapper });
}

describe("the chosen backup file", () => {
  it("shows the name at once and the text once read", async () => {
    const { result } = renderPicker("keeps");
    const backup = slowFile("a.tessera");
    act(() => result.current.choose(pick(backup.file)));
    expect(result.current.file).toEqual({ name: "a.tessera", text: null });
    await act(async () => backup.deliver("{}"));
    expect(result.current.file).toEqual({ name: "a.tessera", text: "{}" });
  });

  it.each([
    ["clears", null],
    ["keeps", { name: "a.tessera", text: "{}" }],
  ] as const)("a cancelled picker %s the earlier choice", async (rule, expected) => {
    const { result } = renderPicker(rule);
    const backup = slowFile("a.tessera");
    act(() => result.current.choose(pick(backup.file)));
    await act(async () => backup.deliver("{}"));
    act(() => result.current.choose(pick()));
    expect(result.current.file).toEqual(expected);
  });

  it.each(["clears", "keeps"] as const)(
    "a cancel that %s the choice lets a read under way land only if kept",
    async (rule) => {
      const { result } = renderPicker(rule);
      const backup = slowFile("a.tessera");
      act(() => result.current.choose(pick(backup.file)));
      act(() => result.current.choose(pick()));
      await act(async () => backup.deliver("{}"));
      expect(result.current.file).toEqual(rule === "keeps" ? { name: "a.tessera", text: "{}" } : null);
    },
  );

  it("never puts an earlier file's late text under a later file's name", async () => {
    const { result } = renderPicker("keeps");
    const first = slowFile("first.tessera");
    const second = slowFile("second.tessera");
    act(() => result.current.choose(pick(first.file)));
    act(() => result.current.choose(pick(second.file)));
    await act(async () => first.deliver("first"));
    expect(result.current.file).toEqual({ name: "second.tessera", text: null });
    await act(async () => second.deliver("second"));
    expect(result.current.file).toEqual({ name: "second.tessera", text: "second" });
  });

  it("reports a file that cannot be read and leaves it without text", async () => {
    const { result } = renderPicker("clears");
    const broken = slowFile("broken.tessera");
    act(() => result.current.choose(pick(broken.file)));
    await act(async () => broken.fail());
    await expectToast("error", ja.common.error);
    expect(result.current.file).toEqual({ name: "broken.tessera", text: null });
  });

  it("forgets the file, and any read under way, when cleared", async () => {
    const { result } = renderPicker("keeps");
    const backup = slowFile("a.tessera");
    act(() => result.current.choose(pick(backup.file)));
    act(() => result.current.clear());
    await act(async () => backup.deliver("{}"));
    expect(result.current.file).toBeNull();
  });
});
