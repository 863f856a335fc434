// Signed updates the program can find: a throw-away certificate authority for
// a loopback HTTPS server, throw-away minisign keys, update manifests, and a
// ready-made offer of a newer version for the journeys. The test program is
// pointed at them with its --test-ca, --update-endpoint and --update-pubkey
// switches.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { FileServer } from "./servers.mjs";

/** The manifest's platform key of this build. */
export const PLATFORM = "linux-x86_64";
export const MANIFEST_PATH = "/tessera/latest.json";

function run(command, args) {
  try {
    execFileSync(command, args, { stdio: ["ignore", "pipe", "pipe"], timeout: 60_000 });
  } catch (error) {
    throw new Error(`${command} ${args.join(" ")} failed: ${error.stderr?.toString().slice(-2000)}`, { cause: error });
  }
}

const P256 = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"];

/** A certificate authority and a server certificate it signed for 127.0.0.1 and localhost. */
export class CertificateAuthority {
  constructor(folder) {
    fs.mkdirSync(folder, { recursive: true });
    this.certificate = path.join(folder, "ca.crt");
    const key = path.join(folder, "ca.key");
    run(
      "openssl",
      ["req", "-x509", ...P256, "-keyout", key, "-out", this.certificate, "-days", "30"].concat(
        ["-subj", "/CN=Tessera Test CA", "-addext", "basicConstraints=critical,CA:TRUE"],
        ["-addext", "keyUsage=critical,keyCertSign"],
      ),
    );
    this.serverKey = path.join(folder, "server.key");
    this.serverCertificate = path.join(folder, "server.crt");
    const request = path.join(folder, "server.csr");
    const extensions = path.join(folder, "server.ext");
    fs.writeFileSync(
      extensions,
      "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n" +
        "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n",
    );
    run("openssl", ["req", "-new", ...P256, "-keyout", this.serverKey, "-out", request, "-subj", "/CN=localhost"]);
    run(
      "openssl",
      ["x509", "-req", "-in", request, "-CA", this.certificate, "-CAkey", key, "-CAcreateserial"].concat([
        "-out",
        this.serverCertificate,
        "-days",
        "30",
        "-extfile",
        extensions,
      ]),
    );
  }
}

/** A minisign key pair without a password. */
export class MinisignKey {
  constructor(folder, name) {
    fs.mkdirSync(folder, { recursive: true });
    this.public = path.join(folder, `${name}.pub`);
    this.secret = path.join(folder, `${name}.key`);
    run("minisign", ["-G", "-W", "-p", this.public, "-s", this.secret]);
    /** The public-key file in Base64, as --update-pubkey takes it. */
    this.publicBase64 = fs.readFileSync(this.public).toString("base64");
  }

  /** The .minisig text for a file (prehashed, as minisign makes by default). */
  sign(file, trustedComment) {
    const signature = `${file}.minisig`;
    fs.rmSync(signature, { force: true });
    run("minisign", ["-S", "-s", this.secret, "-m", file, "-t", trustedComment]);
    return fs.readFileSync(signature, "utf8");
  }
}

/**
 * The trusted comment release signing writes: tab-separated fields that bind
 * the signature to the product, its version, the platform and the file's size.
 */
export function releaseComment({
  version,
  target = PLATFORM,
  size,
  product = "tessera",
  // Signed now, after the program under test was built: an earlier signature is refused.
  timestamp = Math.floor(Date.now() / 1000),
}) {
  return [
    `timestamp:${timestamp}`,
    `product:${product}`,
    `version:${version}`,
    `target:${target}`,
    `size:${size}`,
  ].join("\t");
}

export function base64Text(text) {
  return Buffer.from(text, "utf8").toString("base64");
}

/**
 * An update manifest. Text outside ASCII is written as \u escapes, the way
 * common JSON writers send it, so the program's reading of escapes is part
 * of every check.
 */
export function manifest(version, platforms, { notes = "テスト版", pubDate = "2025-01-02T03:04:05Z" } = {}) {
  const document = { version, notes, platforms };
  if (pubDate !== null) document.pub_date = pubDate;
  const ascii = JSON.stringify(document).replace(
    /[\u0080-\uffff]/g,
    (character) => `\\u${character.charCodeAt(0).toString(16).padStart(4, "0")}`,
  );
  return Buffer.from(ascii);
}

/** An offer of a newer version whose download carries a signature that does not hold (so nothing installs). */
export class UpdateServer {
  static async start(folder, { version = "0.2.0", notes = "E2E release notes" } = {}) {
    const authority = new CertificateAuthority(folder);
    const signing = new MinisignKey(folder, "update");
    const files = await FileServer.start(authority);
    return new UpdateServer(authority, signing, files, version, notes);
  }

  constructor(authority, signing, files, version, notes) {
    this.authority = authority;
    this.signing = signing;
    this.files = files;
    // A signature text that names no key of ours: the download is refused after the user asks for it.
    const signature = base64Text("untrusted comment: not a signature\nAAAA\n");
    files.files.set(
      MANIFEST_PATH,
      Buffer.from(
        JSON.stringify({
          version,
          notes,
          pub_date: "2026-01-02T03:04:05Z",
          platforms: { [PLATFORM]: { url: files.url("/download/tessera"), signature } },
        }),
      ),
    );
    files.files.set("/download/tessera", Buffer.from("#!/bin/sh\nexit 0\n"));
  }

  get requests() {
    return this.files.requests;
  }

  /** The test program's switches that point it here. */
  programArgs() {
    return [
      `--test-ca=${this.authority.certificate}`,
      `--update-endpoint=${this.files.url(MANIFEST_PATH)}`,
      `--update-pubkey=${this.signing.publicBase64}`,
    ];
  }

  async close() {
    await this.files.close();
  }
}
