// Journey 5: the settings dialog (theme, language, auto-lock) and the
// change-password dialog, checked on screen, in settings.json and in the vault.
import assert from "node:assert/strict";
import { before, test } from "node:test";
import { FIXED_TEXTS, allTexts, text } from "../lib/catalogue.mjs";
import { BACKGROUND } from "../lib/colour.mjs";
import { sampleGroups, seedVault } from "../lib/data.mjs";
import { launch, unlock } from "../lib/journey.mjs";
import { Key } from "../lib/page.mjs";
import { Profile } from "../lib/profile.mjs";
import { passwordOpens, runCommands, storedGroups, storedSettings } from "../lib/vault.mjs";
import { waitFor } from "../lib/wait.mjs";

const MASTER = "settings journey 5";
const NEW_MASTER = "changed master 5";
let profile;
let program;
let page;
let workspace;

before(async () => {
  profile = new Profile("settings");
  await seedVault(profile, MASTER);
  program = await launch(profile, { name: "settings" });
  page = program.page;
  workspace = program.workspace;
  await page.waitForScreen("locked");
  await unlock(page, MASTER);
  await workspace.waitForLoaded();
});

/** The catalogue texts of `other` that `language` words differently and that show on screen. */
async function textsOfOtherLanguage(language) {
  const other = language === "ja" ? "en" : "ja";
  const own = new Set([...allTexts(language), ...FIXED_TEXTS]);
  const foreign = new Set(allTexts(other).filter((value) => !own.has(value)));
  return (await page.shownTexts()).filter((value) => foreign.has(value));
}

async function saveSettings() {
  const mark = await page.toastMark();
  await page.clickButton(page.t("common.save"));
  await page.expectToast(mark, "success", page.t("common.success"));
  await page.waitForNoDialog();
}

test("the settings dialog shows the stored settings", async () => {
  await workspace.openSettings();
  const shown = await page.dialogText();
  for (const key of [
    "settings.appearance",
    "settings.theme",
    "settings.language",
    "settings.security",
    "settings.autoLock",
    "settings.autoLockDescription",
    "settings.autoLockTime",
    "settings.changePassword",
  ]) {
    assert.ok(shown.includes(page.t(key)), `the dialog shows ${key}`);
  }
  assert.equal(await page.chosen("theme-select"), page.t("settings.themeSystem"));
  assert.equal(await page.chosen("language-select"), page.t("settings.languageJa"));
  assert.equal(await page.value("#auto-lock-time"), "5");
  await page.screenshot("settings-ja-light");
  await page.click("#theme-select");
  await page.named("[role=option]", page.t("settings.themeDark"));
  await page.screenshot("settings-theme-menu-ja-light");
  await page.keys(Key.ESCAPE);
  await waitFor(() => page.run("return !document.querySelector('[role=listbox]');"), "the drop-down to close");
});

test("each theme applies at once to the root element and the background, and is kept in the theme store", async () => {
  const cases = [
    { choice: "dark", label: "settings.themeDark", resolved: "dark" },
    { choice: "light", label: "settings.themeLight", resolved: "light" },
    // The virtual display's desktop does not prefer dark.
    { choice: "system", label: "settings.themeSystem", resolved: "light" },
    { choice: "dark", label: "settings.themeDark", resolved: "dark" },
  ];
  for (const { choice, label, resolved } of cases) {
    await page.choose("theme-select", page.t(label));
    const look = await page.appearance();
    assert.deepEqual(look.classes, [resolved], `${choice}: the root element's class`);
    assert.equal(look.colorScheme, resolved, `${choice}: color-scheme`);
    assert.equal(look.background, BACKGROUND[resolved], `${choice}: the background colour`);
    assert.equal(await page.run("return localStorage.getItem('theme');"), choice, `${choice}: the theme store`);
  }
  await page.screenshot("settings-ja-dark");
});

test("English switches every text at once, Japanese switches back", async () => {
  await page.choose("language-select", text("ja", "settings.languageEn"));
  page.language = "en";
  assert.deepEqual(await textsOfOtherLanguage("en"), [], "no Japanese catalogue text remains");
  assert.ok((await page.dialogText()).includes(page.t("settings.title")));
  assert.equal(await page.run("return document.documentElement.lang;"), "en");
  await page.screenshot("settings-en-dark");

  await page.choose("language-select", text("en", "settings.languageJa"));
  page.language = "ja";
  assert.deepEqual(await textsOfOtherLanguage("ja"), [], "no English catalogue text remains");
});

test("auto-lock: off hides the minutes and keeps them; out-of-range minutes are undone; 15 is saved", async () => {
  await page.click("#auto-lock-switch");
  await waitFor(() => page.run("return !document.querySelector('#auto-lock-time');"), "the minutes field to hide");
  await saveSettings();
  let stored = storedSettings(profile);
  assert.equal(stored.auto_lock_enabled, false);
  assert.equal(stored.auto_lock_time, 5, "the minutes stay as they were");
  assert.equal(stored.theme, "dark", "the picked theme is saved with the rest");

  await workspace.openSettings();
  assert.equal(
    await page.run("return document.querySelector('#auto-lock-switch').getAttribute('aria-checked');"),
    "false",
  );
  await page.click("#auto-lock-switch");
  const minutes = [
    { typed: "0", shown: "5" },
    { typed: "60", shown: "5" },
    { typed: "", shown: "5" },
    { typed: "2.7", shown: "2" },
    { typed: "15", shown: "15" },
  ];
  for (const { typed, shown } of minutes) {
    await page.type("#auto-lock-time", typed);
    await page.press("#auto-lock-time", Key.TAB);
    assert.equal(await page.value("#auto-lock-time"), shown, `typing "${typed}" and leaving the field`);
  }
  await saveSettings();
  stored = storedSettings(profile);
  assert.equal(stored.auto_lock_enabled, true);
  assert.equal(stored.auto_lock_time, 15);
});

test("a language picked and cancelled stays on screen, while the dialog reopens with the saved one", async () => {
  await workspace.openSettings();
  await page.choose("language-select", text("ja", "settings.languageEn"));
  page.language = "en";
  await page.clickButton(page.t("common.cancel"));
  await page.waitForNoDialog();
  assert.deepEqual(await textsOfOtherLanguage("en"), []);
  assert.equal(storedSettings(profile).language, "ja", "Cancel saved nothing");
  await workspace.openSettings();
  assert.equal(await page.chosen("language-select"), page.t("settings.languageJa"));
  await page.screenshot("settings-reopened-en-dark");
});

test("the change-password dialog checks its fields, shows the backend's refusal, and changes the password", async () => {
  // Saves English, so that the restart below starts in it.
  await page.choose("language-select", page.t("settings.languageEn"));
  await page.clickButton(page.t("settings.changePassword"));
  await page.waitForDialog(page.t("settings.changePassword"));
  assert.equal(await page.focusedId(), "curr-pwd");
  await page.screenshot("change-password-en-dark");

  const [, refusal] = await runCommands(profile, [
    { cmd: "verify_master_password", args: { password: MASTER } },
    { cmd: "change_master_password", args: { currentPassword: "not the master", newPassword: NEW_MASTER } },
  ]);
  assert.ok(refusal.err, "the backend refuses a wrong current password");
  const cases = [
    { current: "", next: NEW_MASTER, confirmation: NEW_MASTER, error: page.t("auth.passwordRequired") },
    { current: MASTER, next: "abc", confirmation: "abc", error: page.t("auth.passwordLength") },
    { current: MASTER, next: NEW_MASTER, confirmation: `${NEW_MASTER}!`, error: page.t("auth.passwordMismatch") },
    { current: "not the master", next: NEW_MASTER, confirmation: NEW_MASTER, error: refusal.err },
  ];
  for (const { current, next, confirmation, error } of cases) {
    await page.type("#curr-pwd", current);
    await page.type("#new-pwd", next);
    await page.type("#new-pwd-confirm", confirmation);
    const mark = await page.toastMark();
    await page.press("#new-pwd-confirm", Key.ENTER);
    await page.expectToast(mark, "error", error);
    assert.equal(await page.value("#curr-pwd"), current, "the fields keep their text");
    assert.equal(await passwordOpens(profile, MASTER), true, "the stored password is unchanged");
  }

  await page.type("#curr-pwd", MASTER);
  await page.type("#new-pwd", NEW_MASTER);
  await page.type("#new-pwd-confirm", NEW_MASTER);
  const mark = await page.toastMark();
  await page.clickButton(page.t("settings.changePasswordButton"));
  await page.expectToast(mark, "success", page.t("settings.passwordChangedSuccess"));
  await waitFor(
    async () => !(await page.run("return !!document.querySelector('#curr-pwd');")),
    "the change-password dialog to close",
  );
  assert.ok(await page.waitForDialog(page.t("settings.title")), "the settings dialog stays open");
  assert.equal(await passwordOpens(profile, MASTER), false, "the old password no longer opens the vault");
  assert.deepEqual(await storedGroups(profile, NEW_MASTER), sampleGroups(), "the new one opens the same groups");
  await saveSettings();
  assert.equal(storedSettings(profile).language, "en");
});

test("after the change the lock screen refuses the old password and takes the new one", async () => {
  await workspace.lock();
  const mark = await page.toastMark();
  await unlock(page, MASTER);
  await page.expectToast(mark, "error", page.t("auth.passwordInvalid"));
  await unlock(page, NEW_MASTER);
  await workspace.waitForLoaded();
});

test("dark and English survive a restart of the program", async () => {
  await program.close();
  program = await launch(profile, { name: "settings-restart" });
  page = program.page;
  page.language = "en";
  await page.waitForScreen("locked");
  const look = await page.appearance();
  assert.deepEqual(look.classes, ["dark"]);
  assert.equal(look.background, BACKGROUND.dark);
  await waitFor(
    async () => (await page.visibleText("main")).includes(page.t("auth.lockScreenTitle")),
    "the English lock screen",
  );
  assert.deepEqual(await textsOfOtherLanguage("en"), []);
  await page.screenshot("lock-en-dark");
});

test("with no theme chosen, the page follows a desktop that prefers dark", async () => {
  // GTK's dark theme is what makes the web view report a dark colour-scheme preference.
  const desktop = new Profile("settings-dark-desktop");
  const dark = await launch(desktop, { name: "settings-dark-desktop", env: { GTK_THEME: "Adwaita:dark" } });
  await dark.page.waitForScreen("setup");
  assert.equal(await dark.page.run("return localStorage.getItem('theme');"), null, "nothing is in the theme store");
  const look = await dark.page.appearance();
  assert.deepEqual(look.classes, ["dark"]);
  assert.equal(look.colorScheme, "dark");
  assert.equal(look.background, BACKGROUND.dark);
  await dark.close();
});
