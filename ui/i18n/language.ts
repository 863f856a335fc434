import i18next, { type i18n } from "i18next";
import { initReactI18next } from "react-i18next";
import en from "./en.json";
import ja from "./ja.json";

export const FALLBACK_LANGUAGE = "ja";
/** The local-storage entry that remembers the last language in force. */
export const LANGUAGE_CACHE_KEY = "language";

/**
 * Japanese is both the default language and the fallback for every other
 * code, so its catalogue sets the shape the English one must match.
 */
export type Catalogue = typeof ja;
const english: Catalogue = en;

export const resources = {
  ja: { translation: ja },
  en: { translation: english },
} as const;

export interface LanguageSources {
  cached: string | null;
  /** The web view's preferred languages, in its order. */
  preferred: readonly string[];
  /** The browser's single language. */
  single: string | undefined;
}

function canonical(code: string): string | null {
  try {
    return Intl.getCanonicalLocales(code)[0] ?? null;
  } catch {
    return null; // not a well-formed language tag
  }
}

/**
 * The language at page load: the cached code if there is one, else the web
 * view's preferences, else Japanese.
 */
export function detectLanguage(sources: LanguageSources): string {
  const candidates = [sources.cached, ...sources.preferred, sources.single];
  for (const candidate of candidates) {
    if (!candidate) continue;
    const code = canonical(candidate);
    if (code) return code;
  }
  return FALLBACK_LANGUAGE;
}

function readCache(): string | null {
  try {
    return localStorage.getItem(LANGUAGE_CACHE_KEY);
  } catch {
    return null; // storage can be switched off; detection then starts from the browser
  }
}

function writeCache(code: string): void {
  try {
    localStorage.setItem(LANGUAGE_CACHE_KEY, code);
  } catch {
    // Without storage the choice lasts for this page only.
  }
}

export function browserLanguageSources(): LanguageSources {
  return {
    cached: readCache(),
    preferred: navigator.languages ?? [],
    single: navigator.language,
  };
}

/** Starts the translation facility in the detected language. Idempotent. */
export function initLanguage(sources: LanguageSources = browserLanguageSources()): i18n {
  const code = detectLanguage(sources);
  if (!i18next.isInitialized) {
    void i18next.use(initReactI18next).init({
      resources,
      lng: code,
      fallbackLng: FALLBACK_LANGUAGE,
      initAsync: false,
      // Every text is rendered as plain text, so values go in as they are.
      interpolation: { escapeValue: false },
      returnNull: false,
      showSupportNotice: false,
    });
  }
  void changeLanguage(code);
  return i18next;
}

/** Switches every text on screen and remembers the code for the next page load. */
export async function changeLanguage(code: string): Promise<void> {
  writeCache(code);
  document.documentElement.lang = code;
  await i18next.changeLanguage(code);
}

export function currentLanguage(): string {
  return i18next.language;
}

export { i18next };
