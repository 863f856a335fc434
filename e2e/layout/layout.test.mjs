// Every screen and dialog of the page, as a person sees it in a real browser engine, at every
// window size, language and theme (combinations.mjs). Each screen's geometry is checked where the
// page's design fixes it, its picture is compared with the approved one (pictures.mjs), and the
// cell editor and the update download pass axe. WebKit has no forced-colours emulation, so High
// Contrast is drawn in Chromium instead (forced-colours.test.mjs).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { Key } from "selenium-webdriver";
import { accessibilityViolations } from "../lib/axe.mjs";
import { text } from "../lib/catalogue.mjs";
import { BUILD_DIR, REPO_ROOT } from "../lib/paths.mjs";
import { waitFor } from "../lib/wait.mjs";
import { Browser, serveFolder } from "./browser.mjs";
import { combinations } from "./combinations.mjs";
import { keepPicture } from "./pictures.mjs";

const MASTER = "tessera";
const ARTIFACTS = path.join(BUILD_DIR, "layout-artifacts");
const PAGE = path.join(REPO_ROOT, "ui", "dist-fake");

// Run in the page: what is wrong with the geometry every screen shares.
const COMMON_PROBLEMS = `
  const problems = [];
  const root = document.scrollingElement;
  if (root.scrollWidth > innerWidth) problems.push('the page scrolls sideways: ' + root.scrollWidth + ' > ' + innerWidth);
  for (const dialog of document.querySelectorAll('[role="dialog"], [role="alertdialog"]')) {
    const box = dialog.getBoundingClientRect();
    if (box.left < 0 || box.top < 0 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5)
      problems.push('a dialog leaves the window: ' + JSON.stringify(box));
  }
  return problems;`;

/** A circular tinted badge: a round box whose background is not transparent. */
const BADGE_PROBLEMS = `
  const badge = arguments[0].querySelector('.rounded-full');
  if (!badge) return ['no badge'];
  const style = getComputedStyle(badge);
  const box = badge.getBoundingClientRect();
  const problems = [];
  if (style.backgroundColor === 'rgba(0, 0, 0, 0)' || style.backgroundColor === 'transparent') problems.push('the badge has no tint');
  if (box.width < 40 || Math.abs(box.width - box.height) > 1) problems.push('the badge is not a circle: ' + box.width + '×' + box.height);
  if (parseFloat(style.borderTopLeftRadius) < box.width / 2 - 1) problems.push('the badge is not round');
  return problems;`;

const LOCK_PROBLEMS = `
  const card = document.querySelector('main section');
  const box = card.getBoundingClientRect();
  const problems = [];
  if (Math.abs(box.left + box.width / 2 - innerWidth / 2) > 2) problems.push('the lock card is not centred across');
  if (box.height < innerHeight && Math.abs(box.top + box.height / 2 - innerHeight / 2) > 2)
    problems.push('the lock card is not centred down: top ' + box.top);
  if (box.width > 24 * 16 + 0.5) problems.push('the lock card is wider than 24rem');
  if (parseFloat(getComputedStyle(card.querySelector('h1')).fontSize) < 24) problems.push('the title is small');
  return problems;`;

const RESTORE_PROBLEMS = `
  const buttons = [...document.querySelectorAll('[role="dialog"] form .grid-cols-2 > button')];
  if (buttons.length !== 2) return ['restore mode has ' + buttons.length + ' buttons side by side'];
  const [a, b] = buttons.map((button) => button.getBoundingClientRect());
  const problems = [];
  if (Math.abs(a.top - b.top) > 0.5) problems.push('the restore buttons are stacked');
  if (Math.abs(a.width - b.width) > 0.5) problems.push('the restore buttons differ in width: ' + a.width + ' / ' + b.width);
  return problems;`;

const SETTINGS_PROBLEMS = `
  const problems = [];
  for (const id of ['theme-select', 'language-select']) {
    const box = document.getElementById(id)?.getBoundingClientRect();
    if (!box) problems.push('no ' + id);
    else if (Math.abs(box.width - 12 * 16) > 0.5) problems.push(id + ' is ' + box.width + ' px wide, not 12rem');
  }
  return problems;`;

const WORKSPACE_PROBLEMS = `
  const [longNames, wantLabels] = arguments;
  const problems = [];
  const aside = document.querySelector('aside').getBoundingClientRect();
  for (const item of document.querySelectorAll('aside nav li')) {
    const box = item.getBoundingClientRect();
    if (box.right > aside.right + 0.5 || box.left < aside.left) problems.push('a sidebar item leaves the sidebar');
    const menu = item.querySelector('[aria-haspopup]').getBoundingClientRect();
    if (menu.right > aside.right || menu.left < aside.left) problems.push('a group menu button leaves the sidebar');
    const name = item.querySelector('span[title]');
    const cut = name.scrollWidth > name.clientWidth;
    const long = longNames.includes(name.textContent);
    if (long && !(cut && getComputedStyle(name).textOverflow === 'ellipsis')) problems.push('no ellipsis on ' + name.textContent);
  }
  const nav = document.querySelector('aside nav');
  if (nav.scrollWidth > nav.clientWidth) problems.push('the group list scrolls sideways');
  const heading = document.querySelector('main h1');
  if (heading.getBoundingClientRect().width < 40) problems.push('the heading is cut to ' + heading.getBoundingClientRect().width + ' px');
  const labels = [...document.querySelectorAll('main button > span')].filter((span) => span.getBoundingClientRect().width > 8);
  if (wantLabels && labels.length < 2) problems.push('the toolbar buttons lost their labels');
  return problems;`;

describe("every screen at every size", () => {
  let browser;
  let served;

  before(async () => {
    assert.ok(fs.existsSync(path.join(PAGE, "index.html")), `${PAGE} is missing: npm run build:fake in ui/`);
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    served = await serveFolder(PAGE);
    browser = await Browser.start(path.join(ARTIFACTS, "webdriver.log"));
  });

  after(async () => {
    await browser?.close();
    served?.server.close();
  });

  for (const { width, height, language, theme, name: combination } of combinations())
    it(combination, async () => {
      const t = (key) => text(language, key);
      const problems = [];
      const check = async (screen, script, ...args) => {
        for (const problem of await browser.run(script, ...args)) problems.push(`${screen}: ${problem}`);
      };
      // Shrinking and comparing a picture runs beside the next steps in the browser.
      const comparisons = [];
      const picture = async (screen) => {
        await settle();
        await check(screen, COMMON_PROBLEMS);
        const shot = await browser.driver.takeScreenshot();
        comparisons.push(keepPicture(shot, `${screen}-${combination}`, ARTIFACTS));
      };
      // Until every animation that ends (a dialog's opening, not a spinner) has ended.
      const settle = () =>
        browser.runAsync(`
              const done = arguments[arguments.length - 1];
              setTimeout(() => {
                const ending = document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity);
                Promise.all(ending.map((a) => a.finished.catch(() => {}))).then(() => setTimeout(done, 150));
              }, 150);`);
      const open = async (query, latency = 0) => {
        await browser.driver.get(`${served.origin}/index.html`);
        await browser.run("localStorage.clear(); localStorage.setItem('theme', arguments[0]);", theme);
        await browser.setViewport(width, height);
        await browser.driver.get(`${served.origin}/index.html?lang=${language}&latency=${latency}&${query}`);
      };
      const find = (css, what = css) =>
        waitFor(() => browser.run("return document.querySelector(arguments[0]);", css), what);
      const clickText = async (text, scope = "") => {
        const element = await waitFor(
          () =>
            browser.run(
              `return [...document.querySelectorAll(arguments[1] + ' button')].find((b) =>
                     (b.getAttribute('aria-label') ?? b.textContent).trim() === arguments[0] && !b.disabled);`,
              text,
              scope,
            ),
          `the button "${text}"`,
        );
        await element.click();
      };
      const escape = () => browser.driver.actions().sendKeys(Key.ESCAPE).perform();
      const dialogCount = () =>
        browser.run("return document.querySelectorAll('[role=dialog], [role=alertdialog]').length;");
      const closeDialog = async () => {
        const before = await dialogCount();
        await escape();
        await waitFor(async () => (await dialogCount()) < before, "the dialog to close");
      };

      // First run: the set-up dialog, then its restore mode.
      await open("vault=new");
      const setup = await find('[role="dialog"]', "the set-up dialog");
      await check("setup", BADGE_PROBLEMS, setup);
      await picture("setup");
      await clickText(t("auth.importBackupButton"));
      await find('[role="dialog"] input[type="file"]', "restore mode");
      await check("setup-restore", RESTORE_PROBLEMS);
      await picture("setup-restore");

      // The lock screen, over a vault with groups whose names are too long for the sidebar.
      await open("long=1");
      const card = await find("main section", "the lock card");
      await check("lock", BADGE_PROBLEMS, card);
      await check("lock", LOCK_PROBLEMS);
      await picture("lock");

      // The workspace, with a search typed.
      const field = await find('main input[type="password"]');
      await field.sendKeys(MASTER, Key.ENTER);
      const search = await find('main input[type="search"]', "the workspace");
      await search.sendKeys("Sample");
      const longNames = await browser.run(
        "return [...document.querySelectorAll('aside nav li span[title]')].map((s) => s.textContent).filter((n) => n.length > 14);",
      );
      assert.equal(longNames.length, 2, "the fake backend's two long group names are in the sidebar");
      await check("workspace", WORKSPACE_PROBLEMS, longNames, width >= 1024);
      await picture("workspace");
      // Selecting a long-named group.
      await clickText(longNames[0], "aside nav li");
      await find('aside nav button[aria-current="true"] span[title="' + longNames[0] + '"]', "the selection");
      await check("workspace-long", WORKSPACE_PROBLEMS, longNames, width >= 1024);
      await picture("workspace-long");

      // The workspace's dialogs.
      const dialogs = [
        ["settings", () => clickText(t("common.settings"), "header")],
        ["export", () => clickText(t("common.export"), "header")],
        ["import", () => clickText(t("common.import"), "header")],
        ["add-group", () => clickText(t("sidebar.addGroup"), "aside")],
        ["add-column", () => clickText(t("table.addColumn"), "main")],
      ];
      for (const [screen, opening] of dialogs) {
        await opening();
        await find('[role="dialog"]', screen);
        await picture(screen);
        if (screen === "settings") {
          await check(screen, SETTINGS_PROBLEMS);
          await clickText(t("settings.changePassword"), '[role="dialog"]');
          await waitFor(async () => (await dialogCount()) === 2, "the change-password dialog");
          await picture("change-password");
          await closeDialog();
        }
        await closeDialog();
      }

      // The cell editor, last: its double click copies twice, and the notices would stand over the dialogs.
      const cell = await find('[role="grid"] tbody button[data-column-index="0"]');
      await browser.driver.actions().doubleClick(cell).perform();
      await find('[role="grid"] input[type="text"]', "the cell editor");
      // Its notice comes when the clipboard has answered; the picture waits for it.
      await find("[data-sonner-toast]", "the copy's notice");
      await picture("cell-editor");
      await axe("cell-editor", problems);
      await escape();

      // An update offered over the lock screen, and its download under way.
      await open("vault=locked&update=1", 400);
      await find('[role="dialog"]', "the update offer");
      // The saved language arrives after the offer may have shown: the picture waits for it.
      await waitFor(
        () => browser.run("return document.body.textContent.includes(arguments[0]);", t("updater.dialog.update_now")),
        "the offer in the saved language",
      );
      await picture("update");
      await clickText(t("updater.dialog.update_now"));
      await find('[role="progressbar"]', "the download");
      await picture("update-download");
      await axe("update-download", problems);

      for (const wrong of await Promise.all(comparisons)) if (wrong) problems.push(wrong);
      assert.deepEqual(problems, [], problems.join("\n"));
    });

  async function axe(screen, problems) {
    for (const violation of await accessibilityViolations(browser))
      problems.push(
        `${screen}: axe ${violation.rule} (${violation.impact}): ${violation.nodes.map((n) => n.target).join(", ")}`,
      );
  }
});
