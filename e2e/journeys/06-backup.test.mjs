// Journey 6: a backup exported through the workspace, restored into a fresh
// profile through the setup screen, and imported back through the workspace.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { before, test } from "node:test";
import { sampleGroups, seedVault } from "../lib/data.mjs";
import { acceptSaveDialog } from "../lib/desktop.mjs";
import { WORKSPACE_MISSING, launch, skipWithoutWorkspace, unlock } from "../lib/journey.mjs";
import { Key } from "../lib/page.mjs";
import { Profile } from "../lib/profile.mjs";
import { runCommands, storedGroups } from "../lib/vault.mjs";
import { waitFor } from "../lib/wait.mjs";

const MASTER = "backup journey 6";
// One character is enough for a backup password.
const BACKUP_PASSWORD = "b";
const WRONG_PASSWORD = "not the backup password";
const SELECTED_FILE = "選択中: ";

let source;
let sourceProgram;
let backupFile = null;
let backupGroups;

before(async () => {
  source = new Profile("backup-source");
  await seedVault(source, MASTER);
  sourceProgram = await launch(source, { name: "backup-source" });
  const page = sourceProgram.page;
  await page.waitForScreen("locked");
  await unlock(page, MASTER);
  await sourceProgram.workspace.waitForLoaded();
  backupGroups = sampleGroups();
});

/** What the backend says when `rawContent` is imported with `password` into an empty vault. */
async function backendImportRefusal(rawContent, password) {
  const empty = fs.mkdtempSync(path.join(source.root, "empty-vault-"));
  const [reply] = await runCommands({ vaultFolder: empty }, [
    { cmd: "import_data", args: { importPassword: password, rawContent } },
  ]);
  assert.ok(reply.err, "the backend refuses the backup with that password");
  return reply.err;
}

const utcDate = () => new Date().toISOString().slice(0, 10);

test("export: the dialog checks its fields, then the save dialog stores tessera_backup_DATE.tessera", async (t) => {
  if (await skipWithoutWorkspace(t, sourceProgram)) return;
  const { page, workspace } = sourceProgram;
  await page.click(await workspace.headerButton("common.export"));
  await page.waitForDialog(page.t("backup.exportTitle"));
  const [password, confirmation] = await page.findAll("[role=dialog] input[type=password]");
  assert.equal(
    await page.run("return document.activeElement === arguments[0];", password),
    true,
    "the password field has the focus",
  );
  await page.screenshot("export-ja-light");

  const cases = [
    { typed: "", confirmation: "", key: "auth.passwordRequired" },
    { typed: "x", confirmation: "y", key: "auth.passwordMismatch" },
  ];
  for (const { typed, confirmation: confirmed, key } of cases) {
    await page.type(password, typed);
    await page.type(confirmation, confirmed);
    const mark = await page.toastMark();
    await page.press(confirmation, Key.ENTER);
    await page.expectToast(mark, "error", page.t(key));
  }
  assert.deepEqual(source.downloadedFiles(), [], "nothing was saved");

  await page.type(password, BACKUP_PASSWORD);
  await page.type(confirmation, BACKUP_PASSWORD);
  const dayBefore = utcDate();
  const mark = await page.toastMark();
  await page.clickButton(page.t("backup.exportButton"));
  await acceptSaveDialog("save-dialog");
  const dayAfter = utcDate();
  await page.expectToast(mark, "success", page.t("backup.exportSuccess"));
  await page.waitForNoDialog();

  const names = await waitFor(() => {
    const found = source.downloadedFiles().filter((name) => !name.endsWith(".part") && !name.includes(".wkdownload"));
    return found.length ? found : null;
  }, "the backup file");
  const expectedNames = new Set([`tessera_backup_${dayBefore}.tessera`, `tessera_backup_${dayAfter}.tessera`]);
  assert.equal(names.length, 1);
  assert.ok(expectedNames.has(names[0]), `the file is named after the UTC date: ${names[0]}`);
  backupFile = path.join(source.downloads, names[0]);
  await waitFor(() => {
    try {
      JSON.parse(fs.readFileSync(backupFile, "utf8"));
      return true;
    } catch {
      return false;
    }
  }, "the backup file to be complete");
  assert.equal(typeof JSON.parse(fs.readFileSync(backupFile, "utf8")), "object", "the backup is a JSON document");
  backupGroups = await storedGroups(source, MASTER);
});

test("restore: a fresh profile's setup screen restores the backup, whose password becomes the master password", async (t) => {
  if (!backupFile) {
    // Without the workspace's export the same backend makes the file, so the setup screen is still proved.
    t.diagnostic(`export unavailable (${WORKSPACE_MISSING}); the backup is made by tessera-cmd`);
    const [, exported] = await runCommands(source, [
      { cmd: "verify_master_password", args: { password: MASTER } },
      { cmd: "export_data", args: { exportPassword: BACKUP_PASSWORD } },
    ]);
    backupFile = path.join(source.downloads, `tessera_backup_${utcDate()}.tessera`);
    fs.writeFileSync(backupFile, exported.ok);
  }
  const rawContent = fs.readFileSync(backupFile, "utf8");
  const refusal = await backendImportRefusal(rawContent, WRONG_PASSWORD);

  const target = new Profile("backup-target");
  const program = await launch(target, { name: "backup-target" });
  const { page } = program;
  await page.waitForScreen("setup");
  await page.clickButton(page.t("auth.importBackupButton"));
  await waitFor(async () => (await page.focusedId()) === "import-pwd", "the restore password field to take the focus");
  await page.screenshot("setup-restore-ja-light");

  // A password but no file.
  await page.type("#import-pwd", BACKUP_PASSWORD);
  let mark = await page.toastMark();
  await page.press("#import-pwd", Key.ENTER);
  await page.expectToast(mark, "error", page.t("backup.selectFile"));

  // A file but no password.
  await (await page.find("#setup-backup-file")).sendKeys(backupFile);
  await waitFor(
    async () => (await page.dialogText()).includes(SELECTED_FILE + path.basename(backupFile)),
    "the chosen file's name",
  );
  await page.type("#import-pwd", "");
  mark = await page.toastMark();
  await page.clickButton(page.t("backup.importButton"));
  await page.expectToast(mark, "error", page.t("auth.passwordRequired"));

  // Switching modes keeps the chosen file.
  await page.clickButton(page.t("common.cancel"));
  await page.waitForScreen("setup");
  await waitFor(async () => (await page.focusedId()) === "setup-password", "the set-password form");
  await page.clickButton(page.t("auth.importBackupButton"));
  assert.ok((await page.dialogText()).includes(SELECTED_FILE + path.basename(backupFile)), "the file is still chosen");

  // The wrong password: the backend's words.
  await page.type("#import-pwd", WRONG_PASSWORD);
  mark = await page.toastMark();
  await page.press("#import-pwd", Key.ENTER);
  await page.expectToast(mark, "error", refusal);
  assert.equal(await page.screen(), "setup");
  assert.equal(fs.existsSync(path.join(target.vaultFolder, "auth.json")), false, "nothing was stored");

  await page.type("#import-pwd", BACKUP_PASSWORD);
  mark = await page.toastMark();
  await page.press("#import-pwd", Key.ENTER);
  await page.expectToast(mark, "success", page.t("backup.importSuccess"));
  await program.workspace.waitForLoaded();
  assert.deepEqual(
    (await program.workspace.read()).groups,
    backupGroups.map((group) => group.name),
  );
  assert.deepEqual(
    await storedGroups(target, BACKUP_PASSWORD),
    backupGroups,
    "the restored vault opens with the backup password",
  );
  if (await program.workspace.isComplete()) await program.workspace.expectDiskMatchesScreen(target, BACKUP_PASSWORD);

  // From now on the backup password is the one the lock screen asks for.
  await program.workspace.lock();
  await unlock(page, BACKUP_PASSWORD);
  await program.workspace.waitForLoaded();
  await program.close();
});

test("import: the workspace's dialog asks before it overwrites, shows the backend's refusal, then replaces the groups", async (t) => {
  if (await skipWithoutWorkspace(t, sourceProgram)) return;
  const { page, workspace } = sourceProgram;
  // A change after the export, which the import must undo.
  await workspace.addGroup("Added after the export");
  const beforeImport = await workspace.expectDiskMatchesScreen(source, MASTER);
  const rawContent = fs.readFileSync(backupFile, "utf8");
  const refusal = await backendImportRefusal(rawContent, WRONG_PASSWORD);

  await page.click(await workspace.headerButton("common.import"));
  await page.waitForDialog(page.t("backup.importTitle"));
  const shown = await page.dialogText();
  for (const key of [
    "backup.importDescription",
    "backup.importWarning",
    "backup.selectFile",
    "backup.importPasswordPlaceholder",
  ]) {
    assert.ok(shown.includes(page.t(key)), `the import dialog shows ${key}`);
  }
  const password = await page.find("[role=dialog] input[type=password]");
  let mark = await page.toastMark();
  await page.type(password, BACKUP_PASSWORD);
  await page.press(password, Key.ENTER);
  await page.expectToast(mark, "error", page.t("backup.selectFile"));

  await (await page.find("[role=dialog] input[type=file]")).sendKeys(backupFile);
  await waitFor(
    async () => (await page.dialogText()).includes(SELECTED_FILE + path.basename(backupFile)),
    "the chosen file's name",
  );
  await page.screenshot("import-ja-light");

  // Cancelling the question sends nothing and keeps the dialog as it was.
  await page.clickButton(page.t("backup.importButton"));
  await page.waitForDialog(page.t("backup.importConfirmTitle"));
  await page.screenshot("import-confirm-ja-light");
  await page.clickButton(page.t("common.cancel"));
  await page.waitForDialog(page.t("backup.importTitle"));
  assert.equal(await page.run("return arguments[0].value;", password), BACKUP_PASSWORD);
  assert.deepEqual(await storedGroups(source, MASTER), beforeImport);

  // The wrong password: the backend's words, and the groups stay.
  await page.type(password, WRONG_PASSWORD);
  await page.clickButton(page.t("backup.importButton"));
  await page.waitForDialog(page.t("backup.importConfirmTitle"));
  mark = await page.toastMark();
  await page.clickButton(page.t("backup.importConfirmButton"));
  await page.expectToast(mark, "error", refusal);
  await page.waitForDialog(page.t("backup.importTitle"));
  assert.deepEqual(await storedGroups(source, MASTER), beforeImport);
  assert.deepEqual(
    (await workspace.read()).groups,
    beforeImport.map((group) => group.name),
  );

  await page.type(password, BACKUP_PASSWORD);
  await page.clickButton(page.t("backup.importButton"));
  await page.waitForDialog(page.t("backup.importConfirmTitle"));
  mark = await page.toastMark();
  await page.clickButton(page.t("backup.importConfirmButton"));
  await page.expectToast(mark, "success", page.t("backup.importSuccess"));
  await page.waitForNoDialog();
  const restored = await workspace.expectDiskMatchesScreen(source, MASTER);
  assert.deepEqual(restored, backupGroups, "the vault holds the backup's groups again");
  assert.equal((await workspace.read()).selected, backupGroups[0].name, "the first restored group is selected");
});
