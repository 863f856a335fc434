import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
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

describe("the script that runs before the first paint", () => {
  const script = readFileSync(join(__dirname, "..", "public", "theme-boot.js"), "utf8");
  // Run as the page runs it: plain script text, outside any module.
  // eslint-disable-next-line @typescript-eslint/no-implied-eval -- the script under test is text on purpose
  const run = () => (new Function(script) as () => void)();

  it.each(cases)("%s with a dark system %s shows %s, as the bundle would", (choice, systemDark, shown) => {
    colourScheme.dark = systemDark;
    if (choice !== "system") localStorage.setItem(THEME_STORE_KEY, choice);
    root.classList.add(shown === "dark" ? "light" : "dark");
    run();
    expect(root.className).toBe(shown);
    expect(root.style.colorScheme).toBe(shown);
  });
});
