// Journey 4: locking by hand and by idleness, and unlocking again.
import assert from "node:assert/strict";
import { before, test } from "node:test";
import { sampleGroups, seedVault } from "../lib/data.mjs";
import { LOCK_FIELD, launch, unlock } from "../lib/journey.mjs";
import { Key } from "../lib/page.mjs";
import { Profile } from "../lib/profile.mjs";
import { storedSettings } from "../lib/vault.mjs";
import { waitFor } from "../lib/wait.mjs";

const MASTER = "lock journey 4";
let profile;
let program;
let page;
let workspace;

before(async () => {
  profile = new Profile("lock");
  await seedVault(profile, MASTER);
  program = await launch(profile, { name: "lock" });
  page = program.page;
  workspace = program.workspace;
});

async function unlockWith(password) {
  await unlock(page, password);
}

test("a vault with a master password starts on the lock screen, its field focused", async () => {
  await page.waitForScreen("locked");
  const shown = await page.visibleText("main");
  assert.ok(shown.includes(page.t("auth.lockScreenTitle")) && shown.includes(page.t("auth.lockScreenDescription")));
  assert.equal(
    await page.run("return document.activeElement === document.querySelector(arguments[0]);", LOCK_FIELD),
    true,
  );
  await page.screenshot("lock-ja-light");
});

test("unlocking opens the first group; the header's lock button locks again", async () => {
  await unlockWith(MASTER);
  await workspace.waitForLoaded();
  const groups = sampleGroups();
  assert.deepEqual(
    (await workspace.read()).groups,
    groups.map((group) => group.name),
  );
  assert.equal((await workspace.read()).selected, groups[0].name);
  await workspace.selectGroup(groups[1].name);
  await workspace.lock();
  assert.equal(await page.value(LOCK_FIELD), "", "the lock screen starts empty");
});

test("empty and wrong passwords keep the lock screen and what was typed", async () => {
  const cases = [
    { typed: "", key: "auth.passwordRequired" },
    { typed: "not the password", key: "auth.passwordInvalid" },
  ];
  for (const { typed, key } of cases) {
    const mark = await page.toastMark();
    await unlockWith(typed);
    await page.expectToast(mark, "error", page.t(key));
    assert.equal(await page.screen(), "locked", `${key}: still locked`);
    assert.equal(await page.value(LOCK_FIELD), typed, `${key}: the field keeps its text`);
    assert.equal(
      await page.run("return document.activeElement === document.querySelector(arguments[0]);", LOCK_FIELD),
      true,
    );
  }
  await page.screenshot("lock-wrong-password-ja-light");
});

test("the right password unlocks with the group selected before the lock", async () => {
  await unlockWith(MASTER);
  await workspace.waitForLoaded();
  assert.equal((await workspace.read()).selected, sampleGroups()[1].name);
});

test("with a one-minute auto-lock, a minute without input locks the vault", async () => {
  const dialog = await workspace.openSettings();
  assert.ok(dialog);
  assert.equal(
    await page.run("return document.querySelector('#auto-lock-switch').getAttribute('aria-checked');"),
    "true",
  );
  await page.type("#auto-lock-time", "1");
  await page.press("#auto-lock-time", Key.TAB); // leaving the field takes the number
  assert.equal(await page.value("#auto-lock-time"), "1");
  const mark = await page.toastMark();
  await page.clickButton(page.t("common.save"));
  await page.expectToast(mark, "success", page.t("common.success"));
  await page.waitForNoDialog();
  assert.equal(storedSettings(profile).auto_lock_time, 1);
  assert.equal(storedSettings(profile).auto_lock_enabled, true);

  // No input from here on: only the idle timer can bring the lock screen.
  const seenBefore = await page.screenHistory();
  await waitFor(async () => (await page.screen()) === "locked", "the idle lock", { timeout: 90_000, interval: 1000 });
  assert.deepEqual((await page.screenHistory()).slice(seenBefore.length - 1), ["unlocked", "locked"]);
  await page.screenshot("lock-after-idle-ja-light");

  await unlockWith(MASTER);
  await workspace.waitForLoaded();
  assert.equal((await workspace.read()).selected, sampleGroups()[1].name, "the selection survives the idle lock too");
});
