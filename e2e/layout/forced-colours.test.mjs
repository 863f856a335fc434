// Windows High Contrast: the page in headless Chromium with forced colours emulated (WebKit has no
// such emulation), at every window size, language and theme (combinations.mjs), in one browser
// resized between them. High Contrast drops every fill and shadow the page draws, so what marks a
// selection, the active cell, a filled button or the keyboard's focus must survive as a system
// colour or an edge. The emulation itself is checked first: without it every assertion below
// would be about the normal look.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { Key } from "selenium-webdriver";
import { BUILD_DIR, REPO_ROOT } from "../lib/paths.mjs";
import { waitFor } from "../lib/wait.mjs";
import { Browser, serveFolder } from "./browser.mjs";
import { combinations } from "./combinations.mjs";
import { keepPicture } from "./pictures.mjs";

const MASTER = "tessera";
const ARTIFACTS = path.join(BUILD_DIR, "layout-artifacts");
const PAGE = path.join(REPO_ROOT, "ui", "dist-fake");

// Run in the page: an element's edge as drawn (outline, else border), or null when there is none.
const EDGES = `
  window.visibleEdge = (element) => {
    const style = getComputedStyle(element);
    const clear = (colour) => colour === 'transparent' || /rgba\\(.*, 0\\)$/.test(colour);
    if (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 1 && !clear(style.outlineColor))
      return { kind: 'outline', style: style.outlineStyle, width: parseFloat(style.outlineWidth), colour: style.outlineColor };
    if (style.borderTopStyle !== 'none' && parseFloat(style.borderTopWidth) >= 1 && !clear(style.borderTopColor))
      return { kind: 'border', style: style.borderTopStyle, width: parseFloat(style.borderTopWidth), colour: style.borderTopColor };
    return null;
  };
  return true;`;

describe("forced colours", () => {
  let browser;
  let served;

  before(async () => {
    assert.ok(fs.existsSync(path.join(PAGE, "index.html")), `${PAGE} is missing: npm run build:fake in ui/`);
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    served = await serveFolder(PAGE);
    browser = await Browser.startChromium(path.join(ARTIFACTS, "chromedriver.log"));
  });

  after(async () => {
    await browser?.close();
    served?.server.close();
  });

  for (const { width, height, language, theme, name } of combinations()) {
    const combination = `forced-colours-${name}`;
    it(combination, async () => {
      const problems = [];
      const comparisons = [];
      const run = (script, ...args) => browser.run(script, ...args);
      const find = (css, what = css) => waitFor(() => run("return document.querySelector(arguments[0]);", css), what);
      const picture = async (screen) => {
        await browser.runAsync(`
          const done = arguments[arguments.length - 1];
          const ending = document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity);
          Promise.all(ending.map((a) => a.finished.catch(() => {}))).then(() => setTimeout(done, 150));`);
        comparisons.push(keepPicture(await browser.driver.takeScreenshot(), `${screen}-${combination}`, ARTIFACTS));
      };
      const emulated = async () => {
        await browser.driver.sendDevToolsCommand("Emulation.setEmulatedMedia", {
          features: [{ name: "forced-colors", value: "active" }],
        });
        assert.equal(
          await run("return matchMedia('(forced-colors: active)').matches;"),
          true,
          "forced colours emulated",
        );
      };

      await browser.driver.get(`${served.origin}/index.html`);
      await run("localStorage.clear(); localStorage.setItem('theme', arguments[0]);", theme);
      await browser.setViewport(width, height);
      await emulated();
      await browser.driver.get(`${served.origin}/index.html?lang=${language}&latency=0&long=1`);
      await emulated();

      // The lock screen's unlock button is the filled one.
      const field = await find('main input[type="password"]', "the lock screen");
      await run(EDGES);
      const unlock = await run(
        "return document.querySelector('main form button[type=submit]').outerHTML.slice(0, 80);",
      );
      const unlockEdge = await run("return visibleEdge(document.querySelector('main form button[type=submit]'));");
      if (!unlockEdge || unlockEdge.width < 2)
        problems.push(`the filled button ${unlock} has no thick edge: ${JSON.stringify(unlockEdge)}`);
      await picture("lock");

      await field.sendKeys(MASTER, Key.ENTER);
      await find('[role="grid"] button[tabindex="0"]', "the workspace");
      await run(EDGES);

      // The selected group against the others: its own colours, not the page's.
      const groups = await run(`
        const page = getComputedStyle(document.body).backgroundColor;
        const items = [...document.querySelectorAll('aside nav li > button')].map((button) => {
          const style = getComputedStyle(button);
          return { selected: button.getAttribute('aria-current') === 'true', background: style.backgroundColor, colour: style.color };
        });
        return { page, items };`);
      const selected = groups.items.filter((item) => item.selected);
      const others = groups.items.filter((item) => !item.selected);
      assert.equal(selected.length, 1, "one group is selected");
      assert.ok(others.length >= 1, "there are other groups to tell it from");
      const differs = (a, b) => a.background !== b.background && a.colour !== b.colour;
      const filled = (background) => background !== "transparent" && !/rgba\(.*, 0\)$/.test(background);
      const alike = others.filter((other) => !differs(selected[0], other));
      if (alike.length > 0 || !filled(selected[0].background) || selected[0].background === groups.page)
        problems.push(
          `the selected group ${JSON.stringify(selected[0])} does not stand out from ${JSON.stringify(others[0])}`,
        );

      // The active cell keeps a frame while the keyboard is elsewhere (the search field, after unlocking).
      assert.equal(await run("return document.activeElement.type;"), "search", "the search field has the focus");
      const cellFrame = await run("return visibleEdge(document.querySelector('[role=grid] button[tabindex=\"0\"]'));");
      if (!cellFrame) problems.push("the active cell has no frame while the focus is elsewhere");
      await picture("workspace");

      // The keyboard's focus: a solid outline, on a control and on the active cell, heavier than the cell's frame.
      await browser.driver.actions().sendKeys(Key.TAB).perform();
      const focusRing = await run(`
        const element = document.activeElement;
        return { element: element.outerHTML.slice(0, 80), visible: element.matches(':focus-visible'), edge: visibleEdge(element) };`);
      if (!focusRing.visible || focusRing.edge?.kind !== "outline" || focusRing.edge.width < 2)
        problems.push(`no focus outline on ${focusRing.element}: ${JSON.stringify(focusRing.edge)}`);
      await picture("workspace-focus");
      const cell = await find('[role="grid"] button[tabindex="0"]');
      await run("arguments[0].focus();", cell);
      await browser.driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
      const cellFocus = await run(`
        const element = document.activeElement;
        return { cell: element.matches('[role=grid] button'), visible: element.matches(':focus-visible'), edge: visibleEdge(element) };`);
      if (
        !cellFocus.cell ||
        cellFocus.edge?.kind !== "outline" ||
        cellFocus.edge.style !== "solid" ||
        cellFocus.edge.width < 2
      )
        problems.push(`no focus outline on the focused cell: ${JSON.stringify(cellFocus)}`);
      await picture("workspace-cell-focus");

      for (const wrong of await Promise.all(comparisons)) if (wrong) problems.push(wrong);
      assert.deepEqual(problems, [], problems.join("\n"));
    });
  }
});
