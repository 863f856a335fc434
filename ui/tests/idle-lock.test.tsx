import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { IdleLockWatcher, INPUT_EVENTS, LONGEST_TIMER_MS } from "../shell/idle-lock";
import type { AppSettings } from "../shell/records";
import { ja, MASTER, renderRoot, unlock } from "./helpers";

const MINUTE = 60_000;

beforeEach(() => {
  vi.useFakeTimers();
  // Testing Library's waitFor advances fake clocks only when it sees Jest's API.
  vi.stubGlobal("jest", { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("IdleLockWatcher", () => {
  function watch(minutes: number) {
    const onIdle = vi.fn();
    const watcher = new IdleLockWatcher(window, onIdle);
    watcher.start(minutes);
    return { watcher, onIdle };
  }

  it("fires once after the timeout without input and does not re-arm itself", () => {
    const { onIdle, watcher } = watch(1);
    vi.advanceTimersByTime(MINUTE - 1);
    expect(onIdle).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onIdle).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(10 * MINUTE);
    expect(onIdle).toHaveBeenCalledTimes(1);
    watcher.stop();
  });

  // 35,792 minutes is the first whole number of minutes past the longest delay a timer takes.
  it.each([35_792, 60 * 24 * 365])("waits the whole of %i minutes, however long", (minutes) => {
    const { onIdle, watcher } = watch(minutes);
    vi.advanceTimersByTime(LONGEST_TIMER_MS);
    expect(onIdle).not.toHaveBeenCalled();
    vi.advanceTimersByTime(minutes * MINUTE - LONGEST_TIMER_MS - 1);
    expect(onIdle).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onIdle).toHaveBeenCalledTimes(1);
    watcher.stop();
  });

  it.each(INPUT_EVENTS)("%s re-arms the timer for the full timeout", (name) => {
    const { onIdle, watcher } = watch(1);
    vi.advanceTimersByTime(50_000);
    window.dispatchEvent(new Event(name));
    vi.advanceTimersByTime(MINUTE - 1);
    expect(onIdle).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onIdle).toHaveBeenCalledTimes(1);
    watcher.stop();
  });

  // A scroll inside an element does not bubble, and a handler may stop a key on its way up.
  it.each([
    ["a scroll inside an element", () => new Event("scroll"), () => {}],
    ["a key a handler stops", () => new KeyboardEvent("keydown", { bubbles: true }), (e: Event) => e.stopPropagation()],
  ])("%s re-arms the timer", (_, makeEvent, handle) => {
    const { onIdle, watcher } = watch(1);
    const inner = document.body.appendChild(document.createElement("div"));
    inner.addEventListener("scroll", handle);
    inner.addEventListener("keydown", handle);
    vi.advanceTimersByTime(50_000);
    inner.dispatchEvent(makeEvent());
    vi.advanceTimersByTime(MINUTE - 1);
    expect(onIdle).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onIdle).toHaveBeenCalledTimes(1);
    watcher.stop();
    inner.remove();
  });

  it("accepts input at most once a second", () => {
    const { onIdle, watcher } = watch(1);
    vi.advanceTimersByTime(10_000);
    window.dispatchEvent(new Event("mousemove")); // accepted: the timer now ends a minute from here
    vi.advanceTimersByTime(999);
    window.dispatchEvent(new Event("mousemove")); // too soon: ignored
    vi.advanceTimersByTime(MINUTE - 999);
    expect(onIdle).toHaveBeenCalledTimes(1);
    watcher.stop();
  });

  it("keeps quiet while input never stops", () => {
    const { onIdle, watcher } = watch(1);
    for (let step = 0; step < 600; step += 1) {
      vi.advanceTimersByTime(300);
      window.dispatchEvent(new Event("mousemove"));
    }
    expect(onIdle).not.toHaveBeenCalled();
    watcher.stop();
  });

  it.each([0, -3])("arms nothing for a timeout of %i", (minutes) => {
    const { onIdle, watcher } = watch(minutes);
    window.dispatchEvent(new Event("keydown"));
    vi.advanceTimersByTime(100 * MINUTE);
    expect(onIdle).not.toHaveBeenCalled();
    watcher.stop();
  });

  it("stops the timer and the listening when stopped", () => {
    const removed = vi.spyOn(window, "removeEventListener");
    const { onIdle, watcher } = watch(1);
    watcher.stop();
    vi.advanceTimersByTime(2 * MINUTE);
    expect(onIdle).not.toHaveBeenCalled();
    expect(removed.mock.calls.map(([name]) => name).sort()).toEqual([...INPUT_EVENTS].sort());
    for (const [, , options] of removed.mock.calls) expect(options).toMatchObject({ capture: true });
  });

  it("listens passively", () => {
    const added = vi.spyOn(window, "addEventListener");
    const { watcher } = watch(1);
    for (const [, , options] of added.mock.calls) expect(options).toMatchObject({ passive: true });
    watcher.stop();
  });
});

describe("idle lock in the page", () => {
  const settings = (overrides: Partial<AppSettings>): AppSettings => ({
    theme: "system",
    language: "ja",
    auto_lock_enabled: true,
    auto_lock_time: 1,
    ...overrides,
  });

  async function unlocked(overrides: Partial<AppSettings> = {}) {
    const view = renderRoot({ masterPassword: MASTER, settings: settings(overrides), fakeTimers: true });
    await unlock(view.user);
    return view;
  }

  const lockScreenShown = () => screen.queryByRole("heading", { name: ja.auth.lockScreenTitle }) !== null;

  async function idle(ms: number) {
    await act(async () => {
      vi.advanceTimersByTime(ms);
    });
  }

  it("locks after a minute without input", async () => {
    const { backend } = await unlocked();
    await idle(MINUTE);
    expect(lockScreenShown()).toBe(true);
    expect(backend.callsOf("lock_app")).toHaveLength(1);
  });

  it("stays open while the mouse keeps moving", async () => {
    await unlocked();
    for (let step = 0; step < 20; step += 1) {
      await idle(15_000);
      fireEvent.mouseMove(window);
    }
    expect(lockScreenShown()).toBe(false);
    await idle(MINUTE);
    expect(lockScreenShown()).toBe(true);
  });

  it("does not watch while auto-lock is off", async () => {
    await unlocked({ auto_lock_enabled: false });
    await idle(30 * MINUTE);
    expect(lockScreenShown()).toBe(false);
  });

  it("stops at once when auto-lock is switched off and saved", async () => {
    const { user } = await unlocked();
    await user.click(screen.getByRole("button", { name: ja.common.settings }));
    await user.click(await screen.findByRole("switch", { name: ja.settings.autoLock }));
    await user.click(screen.getByRole("button", { name: ja.common.save }));
    await act(async () => {});
    expect(screen.queryByRole("dialog", { name: ja.settings.title })).not.toBeInTheDocument();
    await idle(30 * MINUTE);
    expect(lockScreenShown()).toBe(false);
  });

  it("restarts with newly saved minutes", async () => {
    const { user } = await unlocked({ auto_lock_time: 1 });
    await user.click(screen.getByRole("button", { name: ja.common.settings }));
    const field = await screen.findByLabelText(ja.settings.autoLockTime);
    await user.clear(field);
    await user.type(field, "3");
    await user.click(screen.getByRole("button", { name: ja.common.save }));
    await act(async () => {});
    await idle(3 * MINUTE - 1_000);
    expect(lockScreenShown()).toBe(false);
    await idle(1_000);
    expect(lockScreenShown()).toBe(true);
  });

  it("locks under an open dialog, which shows again after the next unlock without what was typed", async () => {
    const { user } = await unlocked();
    await user.click(screen.getByRole("button", { name: ja.common.settings }));
    await user.click(await screen.findByRole("button", { name: ja.settings.changePassword }));
    await user.type(await screen.findByLabelText(ja.settings.currentPassword), "half typed");
    await idle(MINUTE);
    expect(lockScreenShown()).toBe(true);
    await user.type(screen.getByPlaceholderText(ja.auth.passwordPlaceholder), `${MASTER}{Enter}`);
    expect(await screen.findByRole("dialog", { name: ja.settings.title })).toBeInTheDocument();
    expect(screen.queryByRole("dialog", { name: ja.settings.changePassword })).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: ja.settings.changePassword }));
    expect(await screen.findByLabelText(ja.settings.currentPassword)).toHaveValue("");
  });
});
