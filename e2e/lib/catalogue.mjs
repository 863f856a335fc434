// The UI's texts, read from its own catalogue files, so that the journeys name
// what they expect by catalogue key (auth.passwordRequired) in either language.
import fs from "node:fs";
import path from "node:path";
import { REPO_ROOT } from "./paths.mjs";

function readTexts(name) {
  return JSON.parse(fs.readFileSync(path.join(REPO_ROOT, "ui", "i18n", `${name}.json`), "utf8"));
}

const catalogues = { ja: readTexts("ja"), en: readTexts("en") };

/** Texts that read the same in every language (ui/i18n/fixed-texts.json). */
export const FIXED_TEXTS = Object.values(readTexts("fixed-texts"));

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
