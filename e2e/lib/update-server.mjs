// An update offer the program can find: a loopback HTTPS server with a
// throw-away certificate authority, serving a manifest of a newer version
// whose download is signed with a throw-away minisign key. The test program
// is pointed at it with its --test-ca, --update-endpoint and --update-pubkey
// switches.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import path from "node:path";

const PLATFORM = "linux-x86_64";

function run(command, args) {
  execFileSync(command, args, { stdio: ["ignore", "pipe", "pipe"], timeout: 60_000 });
}

function makeAuthority(folder) {
  const ca = path.join(folder, "ca.crt");
  const caKey = path.join(folder, "ca.key");
  run("openssl", [
    "req",
    "-x509",
    "-newkey",
    "ec",
    "-pkeyopt",
    "ec_paramgen_curve:P-256",
    "-nodes",
    "-keyout",
    caKey,
    "-out",
    ca,
    "-days",
    "30",
    "-subj",
    "/CN=Tessera E2E CA",
    "-addext",
    "basicConstraints=critical,CA:TRUE",
    "-addext",
    "keyUsage=critical,keyCertSign",
  ]);
  const key = path.join(folder, "server.key");
  const certificate = path.join(folder, "server.crt");
  const request = path.join(folder, "server.csr");
  const extensions = path.join(folder, "server.ext");
  fs.writeFileSync(
    extensions,
    "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n",
  );
  run("openssl", [
    "req",
    "-new",
    "-newkey",
    "ec",
    "-pkeyopt",
    "ec_paramgen_curve:P-256",
    "-nodes",
    "-keyout",
    key,
    "-out",
    request,
    "-subj",
    "/CN=localhost",
  ]);
  run("openssl", [
    "x509",
    "-req",
    "-in",
    request,
    "-CA",
    ca,
    "-CAkey",
    caKey,
    "-CAcreateserial",
    "-out",
    certificate,
    "-days",
    "30",
    "-extfile",
    extensions,
  ]);
  return { ca, key, certificate };
}

function makeSigningKey(folder) {
  const publicKey = path.join(folder, "update.pub");
  const secretKey = path.join(folder, "update.key");
  run("minisign", ["-G", "-W", "-p", publicKey, "-s", secretKey]);
  return { publicBase64: fs.readFileSync(publicKey).toString("base64"), secretKey };
}

export class UpdateServer {
  /** Serves version `version`, whose download carries a signature that does not hold (so nothing installs). */
  static async start(folder, { version = "0.2.0", notes = "E2E release notes" } = {}) {
    fs.mkdirSync(folder, { recursive: true });
    const server = new UpdateServer(folder, version, notes);
    await server.#listen();
    return server;
  }

  constructor(folder, version, notes) {
    this.authority = makeAuthority(folder);
    this.signing = makeSigningKey(folder);
    this.version = version;
    this.notes = notes;
    this.requests = [];
  }

  async #listen() {
    this.httpd = https.createServer(
      { key: fs.readFileSync(this.authority.key), cert: fs.readFileSync(this.authority.certificate) },
      (request, response) => {
        this.requests.push(request.url);
        const body = this.#file(request.url);
        if (!body) {
          response.writeHead(404).end();
          return;
        }
        response
          .writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": body.length })
          .end(body);
      },
    );
    await new Promise((resolve) => this.httpd.listen(0, "127.0.0.1", resolve));
    this.port = this.httpd.address().port;
  }

  #file(url) {
    if (url === "/tessera/latest.json") {
      // A signature text that names no key of ours: the download is refused after the user asks for it.
      const signature = Buffer.from("untrusted comment: not a signature\nAAAA\n").toString("base64");
      return Buffer.from(
        JSON.stringify({
          version: this.version,
          notes: this.notes,
          pub_date: "2026-01-02T03:04:05Z",
          platforms: { [PLATFORM]: { url: `https://127.0.0.1:${this.port}/download/tessera`, signature } },
        }),
      );
    }
    if (url === "/download/tessera") return Buffer.from("#!/bin/sh\nexit 0\n");
    return null;
  }

  /** The test program's switches that point it here. */
  programArgs() {
    return [
      `--test-ca=${this.authority.ca}`,
      `--update-endpoint=https://127.0.0.1:${this.port}/tessera/latest.json`,
      `--update-pubkey=${this.signing.publicBase64}`,
    ];
  }

  async close() {
    this.httpd.closeAllConnections?.();
    await new Promise((resolve) => this.httpd.close(resolve));
  }
}
