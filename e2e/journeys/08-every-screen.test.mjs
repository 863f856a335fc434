// Every screen and dialog in both languages and both themes, kept as pictures
// in build/e2e-artifacts/ (NAME-LANGUAGE-THEME.png) for people to look at. On
// each one the suite checks that no text of the other language shows and that
// the theme in force is the one asked for, and axe-core finds no breach of
// WCAG 2.1 A or AA (contrast, names, roles, focus order...).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { accessibilityViolations } from "../lib/axe.mjs";
import { FIXED_TEXTS, allTexts } from "../lib/catalogue.mjs";
import { seedVault } from "../lib/data.mjs";
import { acceptSaveDialog } from "../lib/desktop.mjs";
import { launch, skipWithoutWorkspace, unlock } from "../lib/journey.mjs";
import { Key } from "../lib/page.mjs";
import { Profile } from "../lib/profile.mjs";
import { UpdateServer } from "../lib/update-server.mjs";
import { seedProfile } from "../lib/vault.mjs";
import { waitFor } from "../lib/wait.mjs";

const MASTER = "every screen 8";
const THEMES = ["light", "dark"];
let updates;

before(async () => {
  updates = await UpdateServer.start(new Profile("update-server").root);
});
after(async () => {
  await updates?.close();
});

function settingsFor(language) {
  return { theme: "system", language, auto_lock_enabled: true, auto_lock_time: 5 };
}

/** Pictures the page, after checking its language and theme. */
async function picture(page, name, theme) {
  const other = page.language === "ja" ? "en" : "ja";
  const own = new Set([...allTexts(page.language), ...FIXED_TEXTS]);
  const foreign = new Set(allTexts(other).filter((value) => !own.has(value)));
  const leaked = (await page.shownTexts()).filter((value) => foreign.has(value));
  assert.deepEqual(leaked, [], `${name}: texts of the other language`);
  assert.deepEqual((await page.appearance()).classes, [theme], `${name}: the theme`);
  await page.screenshot(`${name}-${page.language}-${theme}`);
  // After the picture, which then shows what the rules were checked against; colours are read once settled.
  await page.settle();
  const violations = await accessibilityViolations(page);
  assert.deepEqual(violations, [], `${name}-${page.language}-${theme}: WCAG 2.1 AA`);
}

/** Escape closes the topmost dialog, as a person would close it. */
async function closeDialog(page) {
  const count = () => page.run("return document.querySelectorAll('[role=dialog], [role=alertdialog]').length;");
  const before = await count();
  await page.keys(Key.ESCAPE);
  await waitFor(async () => (await count()) < before, "the dialog to close");
}

for (const language of ["ja", "en"]) {
  test(`${language}: the update offer, the loading text and the setup screen`, async () => {
    const profile = new Profile(`screens-setup-${language}`);
    await seedProfile(profile, [{ cmd: "save_settings", args: { settings: settingsFor(language) } }]);
    const backupLike = path.join(profile.downloads, "tessera_backup_2026-01-01.tessera");
    fs.writeFileSync(backupLike, "{}");
    for (const theme of THEMES) {
      // A dismissed offer stays away until the program starts again (a
      // reload is a lock, which keeps it dismissed): one run per theme.
      const program = await launch(profile, {
        name: `screens-setup-${language}-${theme}`,
        args: updates.programArgs(),
      });
      const { page } = program;
      page.language = language;
      await page.reloadWithTheme(theme);
      await page.waitForDialog(page.t("updater.dialog.title"), 30_000);
      await waitFor(
        async () => (await page.dialogText()).includes(page.t("updater.dialog.later")),
        "the offer's buttons",
      );
      await picture(page, "update-offer", theme);
      await page.clickButton(page.t("updater.dialog.update_now"));
      await waitFor(
        async () => (await page.dialogText()).includes(page.t("updater.dialog.retry")),
        "the failed update",
      );
      await picture(page, "update-failed", theme);
      await page.clickButton(page.t("updater.dialog.close"));
      await page.waitForScreen("setup");

      await page.openFreshPage();
      await picture(page, "checking", theme);
      await page.closeFreshPage();

      await picture(page, "setup", theme);
      const mark = await page.toastMark();
      await page.press("#setup-password", Key.ENTER);
      await page.expectToast(mark, "error", page.t("auth.passwordRequired"));
      await picture(page, "setup-toast", theme);
      await page.clickButton(page.t("auth.importBackupButton"));
      await (await page.find("#setup-backup-file")).sendKeys(backupLike);
      await waitFor(async () => (await page.dialogText()).includes(path.basename(backupLike)), "the chosen file");
      await picture(page, "setup-restore", theme);
      await program.close();
    }
  });

  test(`${language}: the lock screen, the workspace and its dialogs`, async (t) => {
    const profile = new Profile(`screens-workspace-${language}`);
    await seedVault(profile, MASTER, undefined, settingsFor(language));
    const program = await launch(profile, { name: `screens-workspace-${language}` });
    const { page, workspace } = program;
    page.language = language;
    for (const theme of THEMES) {
      await page.reloadWithTheme(theme);
      await page.waitForScreen("locked");
      await picture(page, "lock", theme);
      const mark = await page.toastMark();
      await unlock(page, "wrong");
      await page.expectToast(mark, "error", page.t("auth.passwordInvalid"));
      await picture(page, "lock-toast", theme);
    }
    await unlock(page, MASTER);
    await workspace.waitForLoaded();
    if (await skipWithoutWorkspace(t, program)) return;

    for (const theme of THEMES) {
      await workspace.openSettings();
      await page.choose("theme-select", page.t(theme === "dark" ? "settings.themeDark" : "settings.themeLight"));
      await picture(page, "settings", theme);
      await page.click("#theme-select");
      await page.named("[role=option]", page.t("settings.themeSystem"));
      await picture(page, "settings-theme-menu", theme);
      await page.keys(Key.ESCAPE);
      await waitFor(() => page.run("return !document.querySelector('[role=listbox]');"), "the drop-down to close");
      await page.clickButton(page.t("settings.changePassword"));
      await page.waitForDialog(page.t("settings.changePassword"));
      await picture(page, "change-password", theme);
      await closeDialog(page);
      await closeDialog(page);

      await workspace.selectGroup("Mail");
      await page.driver.actions({ async: true }).move({ x: 2, y: 700 }).perform();
      await waitFor(
        async () =>
          (await page.toastsSince(0)).length === 0 ||
          !(await page.run("return !!document.querySelector('[data-sonner-toast]');")),
        "the toasts to go",
        { timeout: 10_000 },
      );
      await picture(page, "workspace", theme);

      await workspace.openAddGroup();
      await page.type("[role=dialog] input", "New group");
      await picture(page, "add-group", theme);
      await closeDialog(page);
      await workspace.openGroupMenu("銀行");
      await picture(page, "group-menu", theme);
      await page.clickButton(page.t("sidebar.renameGroup"));
      await page.waitForDialog(page.t("sidebar.renameGroup"));
      await picture(page, "rename-group", theme);
      await closeDialog(page);
      await workspace.askDeleteGroup("銀行");
      await page.waitForDialog(page.t("sidebar.deleteGroup"));
      await picture(page, "delete-group", theme);
      await closeDialog(page);

      await workspace.openAddColumn();
      await page.type("[role=dialog] input", "Notes");
      await page.click("[role=dialog] button[role=switch]");
      await picture(page, "add-column", theme);
      await closeDialog(page);
      await workspace.openColumnMenu("Service");
      await picture(page, "column-menu", theme);
      await page.clickButton(page.t("table.deleteColumn"));
      await page.waitForDialog(page.t("table.deleteColumn"));
      await picture(page, "delete-column", theme);
      await closeDialog(page);

      await page.doubleClick(await workspace.cell(0, 1));
      await workspace.cellInput();
      await picture(page, "cell-editing", theme);
      await page.keys(Key.ESCAPE);
      const copied = await page.toastMark();
      await page.click(await workspace.cell(1, 0));
      await page.expectToast(copied, "success", page.t("common.copied"));
      await picture(page, "copied", theme);
      await workspace.search("no such text");
      await picture(page, "search-no-results", theme);
      await workspace.search("");
      await workspace.selectGroup("Empty");
      await picture(page, "no-columns", theme);
      await workspace.selectGroup("Mail");

      await page.click(await workspace.headerButton("common.export"));
      await page.waitForDialog(page.t("backup.exportTitle"));
      await picture(page, "export", theme);
      if (language === "ja" && theme === "light") {
        const [password, confirmation] = await page.findAll("[role=dialog] input[type=password]");
        await page.type(password, "b");
        await page.type(confirmation, "b");
        await page.clickButton(page.t("backup.exportButton"));
        await acceptSaveDialog("save-dialog");
        await page.waitForNoDialog();
      } else {
        await closeDialog(page);
      }
      await page.click(await workspace.headerButton("common.import"));
      await page.waitForDialog(page.t("backup.importTitle"));
      const backup = await waitFor(() => {
        const files = fs.readdirSync(path.join(path.dirname(profile.root))).flatMap((folder) => {
          const downloads = path.join(path.dirname(profile.root), folder, "downloads");
          return fs.existsSync(downloads)
            ? fs
                .readdirSync(downloads)
                .filter((name) => name.startsWith("tessera_backup_"))
                .map((name) => path.join(downloads, name))
            : [];
        });
        return files.find((file) => fs.statSync(file).size > 2) ?? null;
      }, "a backup file to choose");
      await (await page.find("[role=dialog] input[type=file]")).sendKeys(backup);
      await page.type("[role=dialog] input[type=password]", "b");
      await picture(page, "import", theme);
      await page.clickButton(page.t("backup.importButton"));
      await page.waitForDialog(page.t("backup.importConfirmTitle"));
      await picture(page, "import-confirm", theme);
      await closeDialog(page);
      await closeDialog(page);
    }
    await program.close();
  });
}
