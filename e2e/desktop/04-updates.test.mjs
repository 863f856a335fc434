// Signed updates against a loopback HTTPS server: which manifests offer an
// update, which downloads are refused (and leave the program as it was), the
// good one's progress and installation, the relaunch, and checks that fail
// for want of the server or of trust in it.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { launch } from "../lib/journey.mjs";
import { TEST_PROGRAM } from "../lib/paths.mjs";
import { freePort } from "../lib/processes.mjs";
import { PROGRAM_VERSION } from "../lib/program.mjs";
import { Profile } from "../lib/profile.mjs";
import { FileServer } from "../lib/servers.mjs";
import {
  CertificateAuthority,
  MANIFEST_PATH,
  MinisignKey,
  PLATFORM,
  base64Text,
  manifest,
  releaseComment,
} from "../lib/update-server.mjs";
import { waitFor } from "../lib/wait.mjs";

const CHECK_FAILED = "更新の確認に失敗しました";
const SIGNATURE_REFUSED = "更新の署名を検証できませんでした";
const DOWNLOAD_FAILED = "更新のダウンロードに失敗しました";

/** An installable "new version": a script that proves it was started. */
function newProgramText(marker) {
  const lines = ["#!/bin/sh", `printf '%s\\n' "relaunched $*" > '${marker}'`, "exit 0"];
  // Enough bulk for many chunks; the shell never reads past "exit".
  for (let n = 0; n < 4000; n += 1) lines.push(`# padding line ${String(n).padStart(6, "0")} ${"x".repeat(60)}`);
  return Buffer.from(`${lines.join("\n")}\n`);
}

function assertUntouched(program, original, mode) {
  assert.ok(fs.readFileSync(program).equals(original), "the program file changed");
  assert.equal(fs.statSync(program).mode & 0o7777, mode, "the program's mode changed");
  const leftovers = fs.readdirSync(path.dirname(program)).filter((name) => name.startsWith(".tessera-update-"));
  assert.deepEqual(leftovers, [], "staged files were left behind");
}

test("updates: check, verify, install and relaunch", async (t) => {
  const profile = new Profile("updates");
  const authority = new CertificateAuthority(profile.root);
  const server = await FileServer.start(authority);
  t.after(() => server.close());
  const trusted = new MinisignKey(profile.root, "trusted");
  const stranger = new MinisignKey(profile.root, "stranger");

  // The program under test is a copy, since a good update replaces it.
  const program = path.join(profile.root, "installed", "tessera-test");
  fs.mkdirSync(path.dirname(program));
  fs.copyFileSync(TEST_PROGRAM, program);
  const mode = 0o750;
  fs.chmodSync(program, mode);
  const original = fs.readFileSync(program);

  const marker = path.join(profile.root, "relaunched.txt");
  const payload = newProgramText(marker);
  const payloadPath = path.join(profile.root, "payload");
  fs.writeFileSync(payloadPath, payload);
  const signedAs = (fields = {}) => releaseComment({ version: "0.2.0", size: payload.length, ...fields });
  const goodSignature = trusted.sign(payloadPath, signedAs());
  const strangerSignature = stranger.sign(payloadPath, signedAs());
  const editedComment = goodSignature.replace("\tversion:0.2.0\t", "\tversion:9.9.9\t");
  assert.notEqual(editedComment, goodSignature, "the comment edit missed");
  const flipped = Buffer.from(payload);
  flipped[Math.floor(flipped.length / 2)] ^= 0x01;
  // The signed file followed by more bytes than any chunk: the cap must stop it.
  const oversize = Buffer.concat([payload, Buffer.alloc(2 * 1024 * 1024, 0x41)]);
  server.files.set("/download/good", payload);
  server.files.set("/download/flipped", flipped);
  server.files.set("/download/oversize", oversize);
  server.files.set("/download/oversize-unannounced", oversize);
  server.unannounced.add("/download/oversize-unannounced");

  const entry = (file, signature) => ({ [PLATFORM]: { url: server.url(file), signature: base64Text(signature) } });

  const updating = await launch(profile, {
    name: "updates",
    executable: program,
    args: [
      `--test-ca=${authority.certificate}`,
      `--update-endpoint=${server.url(MANIFEST_PATH)}`,
      `--update-pubkey=${trusted.publicBase64}`,
    ],
  });
  t.after(() => updating.close());
  const { page } = updating;
  const offer = (document) => {
    server.files.set(MANIFEST_PATH, document);
    return page.command("update_check");
  };

  // Same, older and pre-release versions offer nothing.
  for (const version of [PROGRAM_VERSION, "0.1.5", "0.1.6-rc.1", "v0.1.6"]) {
    const reply = await offer(manifest(version, entry("/download/good", goodSignature)));
    assert.ok("ok" in reply && reply.ok === null, `version ${version}: ${JSON.stringify(reply)}`);
  }

  // Unusable manifests fail the check.
  const unusable = [
    ["no entry for the platform", manifest("0.2.0", { "windows-x86_64": entry("/x", goodSignature)[PLATFORM] })],
    ["no signature", manifest("0.2.0", { [PLATFORM]: { url: server.url("/download/good") } })],
    ["no url", manifest("0.2.0", { [PLATFORM]: { signature: base64Text(goodSignature) } })],
    ["invalid date", manifest("0.2.0", entry("/download/good", goodSignature), { pubDate: "yesterday" })],
    ["invalid version", manifest("0.2", entry("/download/good", goodSignature))],
    ["not JSON", Buffer.from("<html>")],
  ];
  for (const [name, document] of unusable) {
    const reply = await offer(document);
    assert.ok((reply.err ?? "").startsWith(CHECK_FAILED), `${name}: ${JSON.stringify(reply)}`);
  }

  // Downloads whose signature does not hold install nothing.
  const refused = [
    ["signed by another key", entry("/download/good", strangerSignature)],
    ["a flipped byte in the download", entry("/download/flipped", goodSignature)],
    ["an edited trusted comment", entry("/download/good", editedComment)],
  ];
  for (const [name, platforms] of refused) {
    const reply = await offer(manifest("0.2.0", platforms));
    assert.equal(reply.ok?.version, "0.2.0", `${name}: check answered ${JSON.stringify(reply)}`);
    const outcome = await page.command("update_download_and_install", { rid: reply.ok.rid });
    assert.ok((outcome.err ?? "").startsWith(SIGNATURE_REFUSED), `${name}: ${JSON.stringify(outcome)}`);
    assertUntouched(program, original, mode);
  }

  // Good signatures that vouch for something else than the offer: refused
  // before the download is asked for.
  const sign = (comment) => trusted.sign(payloadPath, comment);
  const unbound = [
    ["an old build offered as 9.9.9", "9.9.9", sign(signedAs({ version: "0.1.0" })), "not the offered"],
    ["the running build offered as newer", "0.2.0", sign(signedAs({ version: PROGRAM_VERSION })), "not the offered"],
    ["a pre-release offered as the release", "0.2.0", sign(signedAs({ version: "0.2.0-rc.1" })), "not the offered"],
    ["another platform", "0.2.0", sign(signedAs({ target: "windows-x86_64" })), "platform"],
    ["another product", "0.2.0", sign(signedAs({ product: "other" })), 'not "tessera"'],
    ["a size over the ceiling", "0.2.0", sign(signedAs({ size: 300 * 1024 * 1024 })), "signed size"],
    ["minisign's free-text comment", "0.2.0", sign("tessera 0.2.0"), "field"],
  ];
  for (const [name, version, signature, reason] of unbound) {
    const before = server.requests.length;
    const reply = await offer(manifest(version, entry("/download/good", signature)));
    assert.equal(reply.ok?.version, version, `${name}: check answered ${JSON.stringify(reply)}`);
    const outcome = await page.command("update_download_and_install", { rid: reply.ok.rid });
    const text = outcome.err ?? "";
    assert.ok(text.startsWith(SIGNATURE_REFUSED) && text.includes(reason), `${name}: ${JSON.stringify(outcome)}`);
    assert.ok(!server.requests.slice(before).includes("/download/good"), `${name}: the download was fetched`);
    assertUntouched(program, original, mode);
  }

  // A body longer than its signed size: refused as it streams, never past the cap.
  for (const file of ["/download/oversize", "/download/oversize-unannounced"]) {
    const reply = await offer(manifest("0.2.0", entry(file, goodSignature)));
    assert.equal(reply.ok?.version, "0.2.0", `${file}: check answered ${JSON.stringify(reply)}`);
    const { reply: outcome, events } = await page.bridge("update_download_and_install", { rid: reply.ok.rid });
    assert.ok(
      (outcome.err ?? "").startsWith(DOWNLOAD_FAILED) && outcome.err.includes("signed size"),
      `${file}: ${JSON.stringify(outcome)}`,
    );
    const received = events
      .filter((event) => event.data.kind === "progress")
      .reduce((sum, event) => sum + event.data.chunkLength, 0);
    assert.ok(received <= payload.length, `${file}: ${received} bytes taken past the signed ${payload.length}`);
    assert.ok(!events.some((event) => event.data.kind === "finished"), `${file}: the download finished`);
    assertUntouched(program, original, mode);
  }

  // A released handle is gone.
  const { rid } = (await offer(manifest("0.2.0", entry("/download/good", goodSignature)))).ok;
  const release = await page.command("update_release", { rid });
  assert.ok("ok" in release && release.ok === null, `update_release: ${JSON.stringify(release)}`);
  const released = await page.command("update_download_and_install", { rid });
  assert.ok("err" in released, `a released update downloaded: ${JSON.stringify(released)}`);

  // Asked for again while its download is under way (as a page loaded again after a lock asks), an
  // offer is followed, not fetched twice: the follower hears the download so far at once, then the
  // rest, and both asks are answered. Once installed, asking again answers at once.
  const held = server.hold("/download/held");
  server.files.set("/download/held", payload);
  const followed = (await offer(manifest("0.2.0", entry("/download/held", goodSignature)))).ok;
  const eventsOf = async (kind) =>
    (await page.heardEvents()).filter((event) => event.rid === followed.rid && (!kind || event.data.kind === kind));
  const firstAsk = await page.send("update_download_and_install", { rid: followed.rid });
  await held.reached;
  await waitFor(async () => (await eventsOf("progress")).length > 0, "the first chunk's progress");
  const secondAsk = await page.send("update_download_and_install", { rid: followed.rid });
  await waitFor(async () => (await eventsOf("started")).length === 2, "the follower told of the download so far");
  held.release();
  const answers = await waitFor(async () => {
    const replies = [await page.answerTo(firstAsk), await page.answerTo(secondAsk)];
    return replies.every(Boolean) ? replies : null;
  }, "both asks answered");
  for (const reply of answers) assert.equal(reply.ok, null, `an ask of the followed install: ${JSON.stringify(reply)}`);
  // The first ask heard the download up to the follower's arrival; the follower, from its second start on.
  const heard = (await eventsOf()).map((event) => event.data);
  const followerHeard = heard.slice(heard.findLastIndex((event) => event.kind === "started"));
  assert.equal(followerHeard[0].kind, "started", "the follower's first event");
  assert.equal(followerHeard[0].contentLength, payload.length, "the length told to the follower");
  assert.equal(followerHeard.at(-1).kind, "finished", "the follower's last event");
  const followerReceived = followerHeard
    .filter((event) => event.kind === "progress")
    .reduce((sum, event) => sum + event.chunkLength, 0);
  assert.equal(followerReceived, payload.length, "the follower's progress adds up to the download");
  const installedAlready = await page.bridge("update_download_and_install", { rid: followed.rid });
  assert.equal(installedAlready.reply.ok, null, `asking once installed: ${JSON.stringify(installedAlready.reply)}`);
  assert.deepEqual(installedAlready.events, [], "asking once installed downloads again");
  const fetched = server.requests.filter((url) => url === "/download/held").length;
  assert.equal(fetched, 1, `the followed download was fetched ${fetched} times`);
  assert.ok(fs.readFileSync(program).equals(payload), "the followed install did not put the download in place");

  // The good update: the offer, progress that adds up, then the new file.
  const handle = (await offer(manifest("0.2.0", entry("/download/good", goodSignature), { notes: "新しい版" }))).ok;
  assert.ok(
    handle.version === "0.2.0" &&
      handle.currentVersion === PROGRAM_VERSION &&
      handle.notes === "新しい版" &&
      handle.date === "2025-01-02T03:04:05Z" &&
      handle.rawJson.version === "0.2.0",
    `the offer: ${JSON.stringify(handle)}`,
  );
  const outcome = await page.bridge("update_download_and_install", { rid: handle.rid });
  assert.ok("ok" in outcome.reply && outcome.reply.ok === null, `the installation: ${JSON.stringify(outcome.reply)}`);
  const { events } = outcome;
  assert.ok(
    events.every((event) => event.event === "update-download" && event.rid === handle.rid),
    "event names",
  );
  const kinds = events.map((event) => event.data.kind);
  assert.ok(
    kinds[0] === "started" && kinds.at(-1) === "finished" && kinds.slice(1, -1).every((kind) => kind === "progress"),
    `event order: ${kinds.slice(0, 3)} ... ${kinds.slice(-2)}`,
  );
  assert.ok(kinds.length > 3, "the download came in one chunk; the progress test proves nothing");
  assert.equal(events[0].data.contentLength, payload.length, "the announced length");
  const received = events
    .filter((event) => event.data.kind === "progress")
    .reduce((sum, event) => sum + event.data.chunkLength, 0);
  assert.equal(received, payload.length, "the progress adds up to the download's length");
  assert.ok(fs.readFileSync(program).equals(payload), "the installed file is not the download");
  assert.equal(fs.statSync(program).mode & 0o7777, mode, "the installed file lost the program's mode");

  // relaunch_app starts the same path again: now the new version.
  // The program may be gone before WebDriver hears back from the script.
  await page.send("relaunch_app").catch(() => {});
  await waitFor(() => fs.existsSync(marker) && fs.readFileSync(marker, "utf8").length > 0, "the relaunched program");
  assert.ok(fs.readFileSync(marker, "utf8").startsWith("relaunched --automation"), "the relaunch lost its arguments");
});

test("updates fail without the server or its authority", async (t) => {
  const profile = new Profile("unreachable");
  const authority = new CertificateAuthority(profile.root);
  const server = await FileServer.start(authority);
  t.after(() => server.close());
  const key = new MinisignKey(profile.root, "trusted");
  server.files.set(MANIFEST_PATH, manifest("0.2.0", { [PLATFORM]: { url: server.url("/x"), signature: "AA==" } }));
  const closedPort = await freePort();
  const cases = [
    {
      name: "unreachable server",
      args: [
        `--test-ca=${authority.certificate}`,
        `--update-endpoint=https://127.0.0.1:${closedPort}/tessera/latest.json`,
      ],
      expected: CHECK_FAILED,
    },
    // Without the test authority the program trusts only the system's store.
    {
      name: "untrusted certificate",
      args: [`--update-endpoint=${server.url(MANIFEST_PATH)}`],
      expected: "certificate",
    },
  ];
  for (const { name, args, expected } of cases) {
    const program = await launch(profile, {
      name: name.replaceAll(" ", "-"),
      args: [...args, `--update-pubkey=${key.publicBase64}`],
    });
    try {
      const reply = await program.page.command("update_check");
      assert.ok((reply.err ?? "").includes(expected), `${name}: ${JSON.stringify(reply)}`);
      const version = await program.page.command("get_app_version");
      assert.equal(version.ok, PROGRAM_VERSION, `${name}: the program stopped answering: ${JSON.stringify(version)}`);
    } finally {
      await program.close();
    }
  }
  assert.deepEqual(server.requests, [], "the untrusted server delivered");
});
