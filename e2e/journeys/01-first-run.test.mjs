// Journey 1: the first start of the program on an empty profile.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { before, test } from "node:test";
import { text } from "../lib/catalogue.mjs";
import { launch, skipWithoutWorkspace } from "../lib/journey.mjs";
import { Key } from "../lib/page.mjs";
import { Profile } from "../lib/profile.mjs";
import { runCommands } from "../lib/vault.mjs";
import { MASK } from "../lib/workspace.mjs";

const MASTER = "first run 1";
let profile;
let program;
let page;

before(async () => {
  profile = new Profile("first-run");
  program = await launch(profile, { name: "first-run" });
  page = program.page;
});

const authFile = () => path.join(profile.vaultFolder, "auth.json");

test("the page shows the loading text until the backend answers, then the setup screen", async () => {
  const fresh = await page.openFreshPage();
  assert.equal(fresh.screen, "checking");
  assert.equal(fresh.text, text("ja", "common.loading"));
  await page.screenshot("checking-ja-light");
  await page.closeFreshPage();

  await page.waitForScreen("setup");
  assert.deepEqual(await page.screenHistory(), ["setup"], "no other screen came before the setup screen");
  const dialog = await page.dialogText();
  for (const key of [
    "auth.setupTitle",
    "auth.setupDescription",
    "auth.passwordLabel",
    "auth.confirmPasswordLabel",
    "auth.setPasswordButton",
    "auth.importBackupButton",
  ]) {
    assert.ok(dialog.includes(page.t(key)), `the setup screen shows ${key}`);
  }
  assert.equal(await page.focusedId(), "setup-password", "the password field has the focus");
  assert.equal(fs.existsSync(authFile()), false, "nothing is stored before a password is set");
});

test("the setup screen checks empty, too short and mismatched passwords in that order, before the backend", async () => {
  const cases = [
    { password: "", confirmation: "something else", key: "auth.passwordRequired" },
    { password: "abc", confirmation: "abd", key: "auth.passwordLength" },
    { password: "abcd", confirmation: "abce", key: "auth.passwordMismatch" },
  ];
  for (const { password, confirmation, key } of cases) {
    await page.type("#setup-password", password);
    await page.type("#setup-confirm-password", confirmation);
    const mark = await page.toastMark();
    await page.press("#setup-confirm-password", Key.ENTER); // Enter submits
    await page.expectToast(mark, "error", page.t(key));
    assert.equal(await page.screen(), "setup", `${key}: the setup screen stays`);
    assert.equal(await page.value("#setup-password"), password, `${key}: the password field keeps its text`);
    assert.equal(fs.existsSync(authFile()), false, `${key}: nothing reached the backend`);
  }
  await page.screenshot("setup-error-toast-ja-light");
});

test("four spaces pass the UI's checks and the backend's refusal shows unchanged", async () => {
  // What the backend says, asked directly on a scratch copy of the (empty) profile.
  const [expected] = await runCommands({ vaultFolder: fs.mkdtempSync(path.join(profile.root, "scratch-")) }, [
    { cmd: "set_master_password", args: { password: "    " } },
  ]);
  assert.ok(expected.err, "the backend refuses a blank password");
  await page.type("#setup-password", "    ");
  await page.type("#setup-confirm-password", "    ");
  const mark = await page.toastMark();
  await page.clickButton(page.t("auth.setPasswordButton"));
  await page.expectToast(mark, "error", expected.err);
  assert.equal(await page.screen(), "setup");
  assert.equal(fs.existsSync(authFile()), false);
});

test("a good password opens the workspace with the starter group, and the vault on disk opens with it", async (t) => {
  await page.type("#setup-password", MASTER);
  await page.type("#setup-confirm-password", MASTER);
  const mark = await page.toastMark();
  await page.press("#setup-password", Key.ENTER);
  await page.expectToast(mark, "success", page.t("common.success"));
  await program.workspace.waitForLoaded();
  assert.deepEqual(await page.screenHistory(), ["setup", "unlocked"], "the lock screen never showed on the first run");
  assert.ok(fs.existsSync(authFile()), "the verifier is stored");

  const shown = await program.workspace.read();
  assert.deepEqual(shown.groups, ["メイン"]);
  if (await skipWithoutWorkspace(t, program)) return;
  await page.screenshot("workspace-first-run-ja-light");
  const stored = await program.workspace.expectDiskMatchesScreen(profile, MASTER);
  const passwordColumn = stored[0].columns.findIndex((column) => column.isPassword);
  assert.ok(passwordColumn >= 0, "the starter group has a password column");
  assert.equal(shown.table.rows[0][passwordColumn], MASK, "its cell shows eight bullets");
  assert.ok(shown.table.columns[passwordColumn].isPassword, "its header carries the lock mark");
});

test("the only group cannot be deleted: a toast instead of the question", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  const mark = await page.toastMark();
  await program.workspace.askDeleteGroup("メイン");
  await page.expectToast(mark, "error", page.t("sidebar.cannotDeleteLastGroup"));
  assert.equal(await page.dialog(), null, "no confirmation opened");
  assert.equal((await program.workspace.expectDiskMatchesScreen(profile, MASTER)).length, 1);
});
