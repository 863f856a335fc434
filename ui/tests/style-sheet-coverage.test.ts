import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import postcss from "postcss";
import tailwindcss from "tailwindcss";
import { describe, expect, it } from "vitest";
import config from "../tailwind.config";

// jsdom's URL knows no file scheme: the folder is found from the test file's own path.
const uiRoot = resolve(__dirname, "..");
const styleSheet = readFileSync(`${uiRoot}/styles/index.css`, "utf8");

async function buildCss(content: string[]): Promise<string> {
  const result = await postcss([
    tailwindcss({ ...config, content: content.map((glob) => `${uiRoot}/${glob}`) }),
  ]).process(styleSheet, { from: `${uiRoot}/styles/index.css` });
  return result.css;
}

/** The class selectors of a style sheet, unescaped, as the sources spell them. */
function classesIn(css: string): Set<string> {
  const classes = new Set<string>();
  for (const match of css.matchAll(/\.((?:\\.|[\w-])+)/g)) classes.add(match[1]!.replace(/\\(.)/g, "$1"));
  return classes;
}

describe("the built style sheet", () => {
  // Built once from every source file of the page, wherever it sits, and once
  // from the configured globs: a class the first finds and the second lacks is
  // used by a file the configuration forgets, and would be missing on screen.
  it("holds every class the page's source files use", async () => {
    const everySource = ["index.html", "!(node_modules|dist|dist-fake|tests)/**/*.{ts,tsx,js,html}"];
    const [built, complete] = await Promise.all([
      buildCss(config.content).then(classesIn),
      buildCss(everySource).then(classesIn),
    ]);
    const missing = [...complete].filter((name) => !built.has(name));
    expect(missing).toEqual([]);
    // The screens that fill the window depend on these; a glob that matched
    // nothing at all would pass the comparison above only if both missed them.
    for (const name of ["min-h-screen", "text-2xl", "bg-primary/10", "grid-cols-2"]) expect(built).toContain(name);
  }, 60_000);
});
