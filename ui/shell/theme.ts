// Appearance: the theme store in local storage and its application to the
// document's root element. The entry script applies it first of all, before
// the first screen's code has even been fetched.
import type { ThemeChoice } from "./records";

export const THEME_STORE_KEY = "theme";
const DARK_QUERY = "(prefers-color-scheme: dark)";

export type ResolvedTheme = "light" | "dark";

export function isThemeChoice(value: unknown): value is ThemeChoice {
  return value === "system" || value === "light" || value === "dark";
}

/** The stored choice, or null when the store holds none (or nothing valid). */
export function storedTheme(): ThemeChoice | null {
  try {
    const value = localStorage.getItem(THEME_STORE_KEY);
    return isThemeChoice(value) ? value : null;
  } catch {
    return null;
  }
}

/** The choice in force: the store's, or "system" when it has none. */
export function themeInForce(): ThemeChoice {
  return storedTheme() ?? "system";
}

export function storeTheme(choice: ThemeChoice): void {
  try {
    localStorage.setItem(THEME_STORE_KEY, choice);
  } catch {
    // Without storage the choice lasts for this page only.
  }
}

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

export function resolveTheme(choice: ThemeChoice): ResolvedTheme {
  if (choice === "system") return systemPrefersDark() ? "dark" : "light";
  return choice;
}

export function applyTheme(choice: ThemeChoice): void {
  const resolved = resolveTheme(choice);
  const root = document.documentElement;
  root.classList.remove("light", "dark");
  root.classList.add(resolved);
  // The web view's own controls and scroll bars follow this property.
  root.style.colorScheme = resolved;
}

/**
 * Re-applies the theme whenever the operating system's preference changes
 * while "system" is in force. Returns the function that stops listening.
 */
export function followSystemTheme(): () => void {
  if (typeof window.matchMedia !== "function") return () => {};
  const query = window.matchMedia(DARK_QUERY);
  const onChange = () => {
    if (themeInForce() === "system") applyTheme("system");
  };
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}
