import { describe, expect, it } from "vitest";
import en from "../i18n/en.json";
import {
  changeLanguage,
  currentLanguage,
  detectLanguage,
  i18next,
  initLanguage,
  LANGUAGE_CACHE_KEY,
  type LanguageSources,
} from "../i18n/language";
import ja from "../i18n/ja.json";

type Tree = { [key: string]: string | Tree };

function keysOf(tree: Tree, prefix = ""): string[] {
  return Object.entries(tree).flatMap(([name, value]) =>
    typeof value === "string" ? [prefix + name] : keysOf(value, `${prefix}${name}.`),
  );
}

function textAt(tree: Tree, key: string): string | undefined {
  let node: string | Tree | undefined = tree;
  for (const part of key.split(".")) node = typeof node === "object" ? node[part] : undefined;
  return typeof node === "string" ? node : undefined;
}

const sources = import.meta.glob<string>(
  ["../app/**/*.{ts,tsx}", "../shell/**/*.{ts,tsx}", "../workspace/**/*.{ts,tsx}"],
  {
    query: "?raw",
    import: "default",
    eager: true,
  },
);

const NAMESPACES = ["common", "auth", "sidebar", "table", "settings", "backup", "updater"];
const KEY_LITERAL = new RegExp(`["'\`]((?:${NAMESPACES.join("|")})\\.[A-Za-z_.]+)["'\`]`, "g");

function keysUsedBy(source: string): string[] {
  return Array.from(source.matchAll(KEY_LITERAL), (match) => match[1]!);
}

describe("catalogue", () => {
  it("holds the same keys in both languages, each with a text", () => {
    const jaKeys = keysOf(ja).sort();
    expect(keysOf(en).sort()).toEqual(jaKeys);
    for (const key of jaKeys) {
      expect(textAt(ja, key), key).not.toBe("");
      expect(textAt(en, key), key).not.toBe("");
    }
  });

  it("uses the same placeholders in both languages", () => {
    const placeholders = (text: string | undefined) => (text ?? "").match(/\{\{\w+\}\}/g)?.sort() ?? [];
    for (const key of keysOf(ja)) {
      expect(placeholders(textAt(en, key)), key).toEqual(placeholders(textAt(ja, key)));
    }
  });

  it("has every key that a screen asks for", () => {
    const used = Object.entries(sources).flatMap(([file, source]) => keysUsedBy(source).map((key) => ({ file, key })));
    expect(used.length).toBeGreaterThan(0);
    const missing = used.filter(({ key }) => textAt(ja, key) === undefined);
    expect(missing).toEqual([]);
  });

  it("names each language in its own script in both languages", () => {
    for (const lng of ["ja", "en"]) {
      expect(i18next.t("settings.languageJa", { lng })).toBe("日本語");
      expect(i18next.t("settings.languageEn", { lng })).toBe("English");
    }
  });
});

describe("lookup", () => {
  it.each([
    ["ja", ja.common.cancel],
    ["en", en.common.cancel],
    ["en-US", en.common.cancel],
    ["en-GB", en.common.cancel],
    ["ja-JP", ja.common.cancel],
    ["fr", ja.common.cancel],
    ["fr-FR", ja.common.cancel],
  ])("%s shows %s", (lng, expected) => {
    expect(i18next.t("common.cancel", { lng })).toBe(expected);
  });

  it("shows an unknown key as the key itself", () => {
    // The rule misreads t's overloads: without the cast the typed keys refuse an unknown one.
    // eslint-disable-next-line @typescript-eslint/no-unnecessary-type-assertion -- see above
    expect(i18next.t("common.noSuchKey" as "common.cancel", { lng: "en" })).toBe("common.noSuchKey");
  });

  it.each(["ja", "en"])("fills placeholders in %s without escaping", (lng) => {
    const filled = i18next.t("updater.dialog.downloading", { lng, progress: 42 });
    const template = lng === "ja" ? ja.updater.dialog.downloading : en.updater.dialog.downloading;
    expect(filled).toBe(template.replace("{{progress}}", "42"));
    const error = i18next.t("updater.dialog.error", { lng, error: "<b> & 'x'" });
    expect(error).toContain("<b> & 'x'");
  });

  it("leaves nothing in the place of an empty value", () => {
    expect(i18next.t("updater.dialog.downloading", { lng: "en", progress: "" })).toBe("Downloading... (%)");
  });
});

describe("language detection", () => {
  const none: LanguageSources = { cached: null, preferred: [], single: undefined };
  const cases: Array<[string, LanguageSources, string]> = [
    ["the cache entry comes first", { cached: "en", preferred: ["ja-JP"], single: "ja" }, "en"],
    ["an empty cache entry is skipped", { cached: "", preferred: ["en-us"], single: "ja" }, "en-US"],
    ["then the preferred languages in order", { ...none, preferred: ["fr-fr", "ja"] }, "fr-FR"],
    ["a malformed code is skipped", { ...none, preferred: ["not a tag", "en"] }, "en"],
    ["then the single browser language", { ...none, single: "en-GB" }, "en-GB"],
    ["nothing at all falls back to Japanese", none, "ja"],
  ];
  it.each(cases)("%s", (_rule, sources, expected) => {
    expect(detectLanguage(sources)).toBe(expected);
  });

  it("writes the detected code back to the cache entry and shows its texts", () => {
    initLanguage({ cached: null, preferred: ["en-US"], single: "en-US" });
    expect(localStorage.getItem(LANGUAGE_CACHE_KEY)).toBe("en-US");
    expect(currentLanguage()).toBe("en-US");
    expect(i18next.t("common.loading")).toBe("Loading...");
  });

  it("a French web view shows Japanese texts", () => {
    initLanguage({ cached: null, preferred: ["fr-FR", "fr"], single: "fr-FR" });
    expect(i18next.t("common.loading")).toBe(ja.common.loading);
  });

  it("changing the language switches the texts and updates the cache entry", async () => {
    await changeLanguage("en");
    expect(i18next.t("auth.unlockButton")).toBe(en.auth.unlockButton);
    expect(localStorage.getItem(LANGUAGE_CACHE_KEY)).toBe("en");
    expect(document.documentElement.lang).toBe("en");
  });
});
