// The programs as files: how a start-up that cannot go on ends, what the
// release build leaves out, and what installing and packaging it produce.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { BUILD_DIR, RELEASE_PROGRAM, TEST_PROGRAM } from "../lib/paths.mjs";
import { run, runCaptured } from "../lib/processes.mjs";
import { Profile } from "../lib/profile.mjs";
import { MinisignKey } from "../lib/update-server.mjs";

const STARTUP_FAILURE = 101;
const CONFIGURATION_FAILED = "the generated configuration failed during creation";

test("start-up failures end with status 101 and a message", async () => {
  const profile = new Profile("failures");
  const key = new MinisignKey(profile.root, "release");
  const endpoint = "https://127.0.0.1:9/tessera/latest.json";
  const noDisplay = profile.environment();
  delete noDisplay.DISPLAY;
  delete noDisplay.WAYLAND_DISPLAY;
  const cases = [
    {
      name: "no display",
      command: [RELEASE_PROGRAM],
      env: noDisplay,
      expected: "アプリケーションの構築中にエラーが発生しました",
    },
    {
      name: "unusable update key",
      command: [TEST_PROGRAM, `--update-endpoint=${endpoint}`, "--update-pubkey=bm90IGEga2V5"],
      expected: CONFIGURATION_FAILED,
    },
    {
      name: "plain-HTTP update endpoint",
      command: [
        TEST_PROGRAM,
        "--update-endpoint=http://127.0.0.1:9/tessera/latest.json",
        `--update-pubkey=${key.publicBase64}`,
      ],
      expected: CONFIGURATION_FAILED,
    },
    {
      name: "endpoint at another path",
      command: [
        TEST_PROGRAM,
        "--update-endpoint=https://127.0.0.1:9/latest.json",
        `--update-pubkey=${key.publicBase64}`,
      ],
      expected: CONFIGURATION_FAILED,
    },
    { name: "unknown switch", command: [TEST_PROGRAM, "--no-such-switch"], expected: "unknown switch" },
  ];
  for (const { name, command, env = profile.environment(), expected } of cases) {
    const [program, ...args] = command;
    const result = await runCaptured(program, args, { env });
    assert.equal(result.status, STARTUP_FAILURE, `${name}: exit status ${result.status}, not 101`);
    assert.ok(result.stderr.includes(expected), `${name}: standard error lacks "${expected}": ${result.stderr}`);
  }
});

test("the release program has none of the test program's switches", async () => {
  const strings = (file) => run("strings", ["-n", "6", file]);
  const [release, testing] = await Promise.all([strings(RELEASE_PROGRAM), strings(TEST_PROGRAM)]);
  for (const option of ["--automation", "--test-ca", "--update-endpoint", "--update-pubkey"]) {
    assert.ok(testing.includes(option), `the test program should know ${option}`);
    assert.ok(!release.includes(option), `the release program contains ${option}`);
  }
});

function filesBelow(root) {
  return fs
    .readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => path.relative(root, path.join(entry.parentPath, entry.name)))
    .sort();
}

test("installation and the Debian package", async () => {
  const folder = new Profile("install").root;
  const prefix = path.join(folder, "prefix");
  await run("cmake", ["--install", BUILD_DIR, "--prefix", prefix]);
  const sizes = [16, 24, 32, 48, 64, 128, 256];
  const icon = (size) => `share/icons/hicolor/${size}x${size}/apps/com.mirefold.tessera.png`;
  const expected = ["bin/tessera", "share/applications/com.mirefold.tessera.desktop", ...sizes.map(icon)].sort();
  assert.deepEqual(filesBelow(prefix), expected, "the installed files");

  const entryPath = path.join(prefix, "share/applications/com.mirefold.tessera.desktop");
  await run("desktop-file-validate", [entryPath]);
  const lines = new Set(fs.readFileSync(entryPath, "utf8").split("\n"));
  for (const line of ["Exec=tessera", "Icon=com.mirefold.tessera", "Name=Tessera", "Type=Application"]) {
    assert.ok(lines.has(line), `the desktop entry lacks ${line}`);
  }
  for (const size of sizes) {
    const header = fs.readFileSync(path.join(prefix, icon(size))).subarray(0, 26);
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    // The signature, then IHDR's width and height, and colour type 6 (RGBA).
    assert.ok(
      header.subarray(0, 8).equals(png) &&
        header.readUInt32BE(16) === size &&
        header.readUInt32BE(20) === size &&
        header[25] === 6,
      `the ${size}px icon`,
    );
  }

  const packages = path.join(folder, "packages");
  // CPack first brings the whole build up to date, which after scripts/build.sh costs nothing.
  await run("cpack", ["-G", "DEB", "--config", path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", packages], {
    timeout: 1_200_000,
  });
  const debs = fs.readdirSync(packages).filter((name) => name.endsWith(".deb"));
  assert.equal(debs.length, 1, `packages made: ${fs.readdirSync(packages)}`);
  const deb = path.join(packages, debs[0]);
  const fields = await run("dpkg-deb", ["-f", deb, "Package", "Version", "Depends"]);
  assert.ok(fields.includes("Package: tessera") && fields.includes("Version: 0.1.6"), fields);
  for (const dependency of ["libwebkit2gtk-4.1-0", "libgtk-3-0", "bubblewrap", "xdg-dbus-proxy"]) {
    assert.ok(fields.includes(dependency), `the package does not depend on ${dependency}`);
  }
  const contents = await run("dpkg-deb", ["-c", deb]);
  assert.ok(
    contents.includes("./usr/bin/tessera\n") &&
      contents.includes("./usr/share/applications/com.mirefold.tessera.desktop"),
    "the package contents",
  );
  assert.ok(!contents.includes("tessera-test") && !contents.includes("tessera-cmd"), "a test program was packaged");
});
