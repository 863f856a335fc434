// The UI's texts, read from its own catalogue files, so that the journeys name
// what they expect by catalogue key (auth.passwordRequired) in either language.
import fs from "node:fs";
import path from "node:path";
import { REPO_ROOT } from "./paths.mjs";

function readCatalogue(language) {
  const source = fs.readFileSync(path.join(REPO_ROOT, "ui", "i18n", `${language}.ts`), "utf8");
  // The file is one exported object literal; its body is plain JavaScript.
  const start = source.indexOf("{", source.search(new RegExp(`export const ${language}\\b`)));
  const end = source.lastIndexOf("}");
  if (start < 0 || end < start) throw new Error(`cannot find the ${language} catalogue`);
  return new Function(`return (${source.slice(start, end + 1)});`)();
}

const catalogues = { ja: readCatalogue("ja"), en: readCatalogue("en") };

function readFixedTexts() {
  const source = fs.readFileSync(path.join(REPO_ROOT, "ui", "i18n", "fixed-texts.ts"), "utf8");
  const start = source.indexOf("{", source.indexOf("export const FIXED_TEXT"));
  const end = source.lastIndexOf("}");
  return Object.values(new Function(`return (${source.slice(start, end + 1)});`)());
}

/** Texts that read the same in every language (ui/i18n/fixed-texts.ts). */
export const FIXED_TEXTS = readFixedTexts();

/** The text of `key` (dotted) in `language`, with {{name}} placeholders filled from `values`. */
export function text(language, key, values = {}) {
  const found = key.split(".").reduce((node, part) => (node == null ? undefined : node[part]), catalogues[language]);
  if (typeof found !== "string") throw new Error(`no catalogue text ${language}:${key}`);
  return found.replace(/\{\{(\w+)\}\}/g, (_, name) => String(values[name] ?? ""));
}

/** Every text of a language, as a flat list (to prove a screen holds none of the other language). */
export function allTexts(language) {
  const out = [];
  const walk = (node) => {
    for (const value of Object.values(node)) {
      if (typeof value === "string") out.push(value);
      else walk(value);
    }
  };
  walk(catalogues[language]);
  return out;
}
