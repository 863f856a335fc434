import { useEffect, useRef } from "react";

export const INPUT_EVENTS = ["mousedown", "mousemove", "keydown", "scroll", "touchstart"] as const;
/** Input closer together than this re-arms the timer only once. */
export const INPUT_THROTTLE_MS = 1000;
/**
 * The longest delay a timer takes (2^31 - 1 ms, about 24.8 days); a longer one
 * fires at once. A longer timeout (35,792 minutes or more) runs in steps.
 */
export const LONGEST_TIMER_MS = 2 ** 31 - 1;

/**
 * Input is heard on its way down to its target: a scroll inside the table
 * never bubbles up to the window, and a key the cell editor or a panel stops
 * would not reach it either, yet both are the user at work.
 */
const LISTENING = { capture: true, passive: true } as const;

/**
 * Locks after a stretch without user input. The timer is re-armed on input
 * at most once a second, so a constantly moving mouse costs almost nothing.
 */
export class IdleLockWatcher {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private timeoutMs = 0;
  /** When the vault locks, in wall-clock milliseconds, while the timer is armed. */
  private deadline = 0;
  private lastAcceptedInput = 0;
  private listening = false;
  private readonly onInput = () => this.acceptInput();

  constructor(
    private readonly target: Window,
    private readonly onIdle: () => void,
  ) {}

  /** (Re)starts watching with a timeout in minutes; 0 or less arms nothing. */
  start(minutes: number): void {
    this.cancelTimer();
    this.timeoutMs = minutes * 60 * 1000;
    this.arm();
    if (!this.listening) {
      for (const name of INPUT_EVENTS) this.target.addEventListener(name, this.onInput, LISTENING);
      this.listening = true;
    }
  }

  stop(): void {
    this.cancelTimer();
    if (this.listening) {
      for (const name of INPUT_EVENTS) this.target.removeEventListener(name, this.onInput, LISTENING);
      this.listening = false;
    }
  }

  private acceptInput(): void {
    const now = Date.now();
    if (now - this.lastAcceptedInput < INPUT_THROTTLE_MS) return;
    this.lastAcceptedInput = now;
    this.cancelTimer();
    this.arm();
  }

  private arm(): void {
    if (this.timeoutMs <= 0) return;
    this.deadline = Date.now() + this.timeoutMs;
    this.armStep(this.timeoutMs);
  }

  private armStep(remainingMs: number): void {
    this.timer = setTimeout(
      () => {
        this.timer = null;
        const left = this.deadline - Date.now();
        if (left > 0) this.armStep(left);
        else this.onIdle();
      },
      Math.min(remainingMs, LONGEST_TIMER_MS),
    );
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}

/**
 * Keeps a watcher running while `active`, restarting it whenever `restartKey`
 * changes (the root passes its settings object, so every save starts over).
 * `onIdle` may change between renders; the latest one is called.
 */
export function useIdleLock(active: boolean, minutes: number, restartKey: unknown, onIdle: () => void): void {
  const latestOnIdle = useRef(onIdle);
  useEffect(() => {
    latestOnIdle.current = onIdle;
  });
  const watcher = useRef<IdleLockWatcher | null>(null);

  useEffect(() => {
    watcher.current ??= new IdleLockWatcher(window, () => latestOnIdle.current());
    const current = watcher.current;
    if (active) current.start(minutes);
    return () => current.stop();
  }, [active, minutes, restartKey]);
}
