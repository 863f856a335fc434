import { afterEach, describe, expect, it, vi } from "vitest";
import type { ThemeChoice } from "../shell/records";
import { applyTheme, followSystemTheme, resolveTheme, storeTheme, THEME_STORE_KEY, themeInForce } from "../shell/theme";
import { colourScheme } from "./setup";

const root = document.documentElement;

afterEach(() => {
  root.className = "";
  root.style.colorScheme = "";
});

const cases: Array<[ThemeChoice, boolean, "light" | "dark"]> = [
  ["light", false, "light"],
  ["light", true, "light"],
  ["dark", false, "dark"],
  ["dark", true, "dark"],
  ["system", false, "light"],
  ["system", true, "dark"],
];

describe("applying a theme", () => {
  it.each(cases)("%s with a dark system %s shows %s", (choice, systemDark, shown) => {
    colourScheme.dark = systemDark;
    root.classList.add(shown === "dark" ? "light" : "dark");
    expect(resolveTheme(choice)).toBe(shown);
    applyTheme(choice);
    expect(root.classList.contains(shown)).toBe(true);
    expect(root.classList.contains(shown === "dark" ? "light" : "dark")).toBe(false);
    expect(root.style.colorScheme).toBe(shown);
  });
});

describe("theme store", () => {
  it.each([
    [null, "system"],
    ["dark", "dark"],
    ["light", "light"],
    ["system", "system"],
    ["purple", "system"],
  ])("stored %s means %s", (stored, expected) => {
    if (stored !== null) localStorage.setItem(THEME_STORE_KEY, stored);
    expect(themeInForce()).toBe(expected);
  });

  it("keeps a picked theme under the key 'theme'", () => {
    storeTheme("dark");
    expect(localStorage.getItem("theme")).toBe("dark");
  });
});

describe("following the system", () => {
  it.each([
    ["system", "dark"],
    ["light", "light"],
  ] as const)("with %s in force, a system switch to dark shows %s", (choice, shown) => {
    storeTheme(choice);
    applyTheme(choice);
    const stop = followSystemTheme();
    colourScheme.set(true);
    expect(root.classList.contains(shown)).toBe(true);
    stop();
    colourScheme.set(false);
    expect(root.classList.contains(shown)).toBe(true);
  });
});

describe("the entry script", () => {
  // The theme is in force before the first question goes out, and so before
  // any of the first screen's code has been fetched.
  it.each(cases)("%s with a dark system %s shows %s before anything else", async (choice, systemDark, shown) => {
    colourScheme.dark = systemDark;
    if (choice !== "system") localStorage.setItem(THEME_STORE_KEY, choice);
    root.classList.add(shown === "dark" ? "light" : "dark");
    const seenWhenAsked: string[] = [];
    vi.resetModules();
    vi.doMock("../app/starting-point", () => ({
      askWhereToStart: () => {
        seenWhenAsked.push(`${root.className} ${root.style.colorScheme}`);
        return new Promise(() => {});
      },
    }));
    vi.doMock("../app/first-screen", () => ({ showFirstScreen: () => {} }));
    await import("../app/main");
    expect(seenWhenAsked).toEqual([`${shown} ${shown}`]);
    vi.doUnmock("../app/starting-point");
    vi.doUnmock("../app/first-screen");
  });
});
