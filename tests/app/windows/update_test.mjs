// The Windows update client (tests/app/windows/update_probe.cpp runs it under
// wine) against a loopback HTTPS server whose throw-away authority is
// imported into the private wine prefix's Root store: the running version or
// an older one offers nothing; a download signed with another key is refused
// and nothing runs; a good one reports progress that adds up to its size and
// runs the installer silently.
//
//   node update_test.mjs PROBE.exe      (WINEPREFIX set by the caller)
import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { FileServer } from "../../../e2e/lib/servers.mjs";
import {
  CertificateAuthority,
  MANIFEST_PATH,
  MinisignKey,
  base64Text,
  manifest,
  releaseComment,
} from "../../../e2e/lib/update-server.mjs";

const PLATFORM = "windows-x86_64";
const probe = path.resolve(process.argv[2]);
const folder = fs.mkdtempSync(path.join(os.tmpdir(), "tessera-windows-update-"));
const windowsPath = (file) => execFileSync("winepath", ["-w", file], { encoding: "utf8" }).trim();

// Asynchronous, so the server in this process keeps answering meanwhile.
async function runProbe(...args) {
  const output = await new Promise((resolve, reject) => {
    execFile("wine", [probe, ...args], { encoding: "utf8", timeout: 120_000 }, (error, stdout) =>
      error ? reject(error) : resolve(stdout),
    );
  });
  return output
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line.startsWith("{"))
    .map((line) => JSON.parse(line));
}

const authority = new CertificateAuthority(folder);
const der = path.join(folder, "ca.der");
execFileSync("openssl", ["x509", "-in", authority.certificate, "-outform", "der", "-out", der]);
const release = new MinisignKey(folder, "release");
const stranger = new MinisignKey(folder, "stranger");
const server = await FileServer.start(authority);
// By name: wine's certificate checks match host names, not IP addresses.
const address = (file) => server.url(file).replace("//127.0.0.1:", "//localhost:");
let failed = false;
try {
  assert.deepEqual(await runProbe("trust", windowsPath(der)), [{ trusted: true }]);
  console.log("ok: the throw-away authority is in the prefix's Root store");

  // The "installer": the probe itself, which leaves a mark when run with /S.
  const installer = path.join(folder, "setup.exe");
  fs.copyFileSync(probe, installer);
  const size = fs.statSync(installer).size;
  server.files.set("/download/setup.exe", fs.readFileSync(installer));
  const comment = releaseComment({ version: "0.2.0", target: PLATFORM, size });
  const offer = (version, key) =>
    server.files.set(
      MANIFEST_PATH,
      manifest(version, {
        [PLATFORM]: { url: address("/download/setup.exe"), signature: base64Text(key.sign(installer, comment)) },
      }),
    );
  const endpoint = address(MANIFEST_PATH);

  for (const version of ["0.1.6", "0.1.5"]) {
    offer(version, release);
    assert.deepEqual(await runProbe("check", endpoint, release.publicBase64, "0.1.6"), [{ offer: null }]);
    console.log(`ok: a manifest offering ${version} to 0.1.6 offers nothing`);
  }

  const target = (name) => {
    const place = path.join(folder, name);
    fs.mkdirSync(place);
    return { place, file: path.join(place, "tessera-setup.exe") };
  };
  offer("0.2.0", stranger);
  const refused = target("refused");
  const refusal = await runProbe("install", endpoint, release.publicBase64, "0.1.6", windowsPath(refused.file));
  assert.equal(refusal[0].offer.version, "0.2.0");
  const last = refusal.at(-1);
  assert.ok(last.failed && last.failed.startsWith("更新の署名を検証できませんでした"), JSON.stringify(last));
  assert.deepEqual(fs.readdirSync(refused.place), [], "nothing may stay or run after a bad signature");
  console.log("ok: a download signed with another key is refused and nothing runs");

  offer("0.2.0", release);
  const accepted = target("accepted place");
  const lines = await runProbe("install", endpoint, release.publicBase64, "0.1.6", windowsPath(accepted.file));
  assert.deepEqual(lines.at(-1), { done: true }, JSON.stringify(lines.at(-1)));
  const events = lines.filter((line) => line.event).map((line) => line.event);
  assert.deepEqual(events[0], { kind: "started", contentLength: size });
  assert.deepEqual(events.at(-1), { kind: "finished" });
  const progress = events.slice(1, -1);
  assert.ok(progress.length > 0 && progress.every((event) => event.kind === "progress"));
  assert.equal(
    progress.reduce((sum, event) => sum + event.chunkLength, 0),
    size,
  );
  console.log(`ok: ${progress.length} progress events add up to the ${size} bytes announced`);
  assert.deepEqual(fs.readdirSync(accepted.place), ["installed"], "the installer ran and was removed afterwards");
  // NSIS takes /D= only last, absolute and unquoted, spaces and all.
  assert.equal(
    fs.readFileSync(path.join(accepted.place, "installed"), "utf8"),
    `/S /D=${windowsPath(accepted.place)}`,
  );
  console.log("ok: the verified installer ran silently into the program's folder (/D= last, unquoted)");
} catch (error) {
  failed = true;
  console.log(`FAILED: ${error.message}`);
} finally {
  await server.close();
  fs.rmSync(folder, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
