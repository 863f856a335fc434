// Journey 7: quitting from the tray menu and starting again.
import assert from "node:assert/strict";
import { before, test } from "node:test";
import { sampleGroups, seedVault } from "../lib/data.mjs";
import { clickTrayMenu, trayItemCount, trayMenu, waitForTrayItem } from "../lib/desktop.mjs";
import { launch, skipWithoutWorkspace, unlock } from "../lib/journey.mjs";
import { Profile } from "../lib/profile.mjs";
import { storedGroups } from "../lib/vault.mjs";

const MASTER = "restart journey 7";
const QUIT = "Tesseraを終了";
let profile;
let program;
let page;
let trayItem;
let groupsBefore;

before(async () => {
  profile = new Profile("restart");
  await seedVault(profile, MASTER);
  const itemsBefore = trayItemCount();
  program = await launch(profile, { name: "restart" });
  page = program.page;
  trayItem = await waitForTrayItem(itemsBefore);
});

async function unlockAndLoad() {
  await page.waitForScreen("locked");
  await unlock(page, MASTER);
  await program.workspace.waitForLoaded();
}

test("the seeded vault opens in the workspace", async () => {
  await unlockAndLoad();
  groupsBefore = await storedGroups(profile, MASTER);
  assert.deepEqual(groupsBefore, sampleGroups());
  assert.deepEqual(
    (await program.workspace.read()).groups,
    groupsBefore.map((group) => group.name),
  );
});

test("work done in the workspace is on disk before quitting", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await program.workspace.addGroup("Before restart");
  await program.workspace.addRow();
  await program.workspace.editCell(0, 0, "kept across restarts");
  groupsBefore = await program.workspace.expectDiskMatchesScreen(profile, MASTER);
  assert.equal(groupsBefore.length, sampleGroups().length + 1);
});

test("the tray menu's quit item ends the program with status 0", async () => {
  const labels = (await trayMenu(trayItem)).map(([, label]) => label);
  assert.ok(labels.includes(QUIT), `the tray menu offers quitting: ${labels}`);
  await clickTrayMenu(trayItem, QUIT);
  assert.equal(await program.waitForExit(), "0");
  await program.close();
});

test("started again, the program shows the lock screen, and the unlocked data is all there", async () => {
  program = await launch(profile, { name: "restart-again" });
  page = program.page;
  await page.waitForScreen("locked");
  assert.deepEqual(await page.screenHistory(), ["locked"], "the lock screen is the first screen after a restart");
  await unlockAndLoad();
  const shown = await program.workspace.read();
  assert.deepEqual(
    shown.groups,
    groupsBefore.map((group) => group.name),
  );
  assert.deepEqual(await storedGroups(profile, MASTER), groupsBefore);
});

test("the restarted program's screen equals its vault", async (t) => {
  if (await skipWithoutWorkspace(t, program)) return;
  await program.workspace.selectGroup("Before restart");
  await program.workspace.expectDiskMatchesScreen(profile, MASTER);
});
