import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";
import { loadSetupScreen, loadWorkspace } from "../app/lazy-parts";
import { initLanguage } from "../i18n/language";

// jsdom lacks the layout and media APIs that the dialog and select primitives touch.
class NoopResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}
globalThis.ResizeObserver ??= NoopResizeObserver as unknown as typeof ResizeObserver;
function supplyElementMethod<
  K extends "scrollIntoView" | "hasPointerCapture" | "releasePointerCapture" | "setPointerCapture",
>(name: K, method: Element[K]): void {
  if (!(name in Element.prototype))
    Object.defineProperty(Element.prototype, name, { value: method, configurable: true, writable: true });
}
supplyElementMethod("scrollIntoView", function scrollIntoView() {});
supplyElementMethod("hasPointerCapture", () => false);
supplyElementMethod("releasePointerCapture", () => {});
supplyElementMethod("setPointerCapture", () => {});

export const colourScheme = {
  dark: false,
  listeners: new Set<(event: MediaQueryListEvent) => void>(),
  /** Flips the operating system's preference, as a user switching it would. */
  set(dark: boolean) {
    this.dark = dark;
    for (const listener of this.listeners) listener({ matches: dark } as MediaQueryListEvent);
  },
};

window.matchMedia = (query: string) =>
  ({
    get matches() {
      return query.includes("dark") && colourScheme.dark;
    },
    media: query,
    onchange: null,
    addEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) =>
      colourScheme.listeners.add(listener),
    removeEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) =>
      colourScheme.listeners.delete(listener),
    addListener: () => {},
    removeListener: () => {},
    dispatchEvent: () => false,
  }) as MediaQueryList;

beforeEach(() => {
  localStorage.clear();
  colourScheme.dark = false;
  colourScheme.listeners.clear();
  initLanguage({ cached: null, preferred: [], single: undefined });
});

afterEach(() => {
  cleanup();
});

// The page fetches the workspace's and the set-up screen's code apart; the tests'
// screens do not wait for it, and their fake clocks would hold its fetch up.
await Promise.all([loadWorkspace(), loadSetupScreen()]);
