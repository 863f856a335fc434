// Loopback servers that the program talks to: an HTTPS file server whose
// files a test changes between cases (the update server), and a plain HTTP
// page that must never be asked for (a foreign site). Both record every path
// asked for.
import fs from "node:fs";
import http from "node:http";
import https from "node:https";

// Bodies go out in several writes, so the client sees them in several chunks.
const CHUNK = 16_384;

async function listen(server) {
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server.address().port;
}

async function shut(server) {
  server.closeAllConnections?.();
  await new Promise((resolve) => server.close(resolve));
}

/** Serves `files` (path → Buffer) over HTTPS on 127.0.0.1 with the authority's server certificate. */
export class FileServer {
  static async start(authority) {
    const server = new FileServer(authority);
    server.port = await listen(server.httpd);
    return server;
  }

  constructor(authority) {
    this.files = new Map();
    /** Paths whose body goes out chunked, without announcing its length. */
    this.unannounced = new Set();
    this.requests = [];
    /** Paths whose body stops after its first chunk until the test releases it (see `hold`). */
    this.holds = new Map();
    this.httpd = https.createServer(
      { key: fs.readFileSync(authority.serverKey), cert: fs.readFileSync(authority.serverCertificate) },
      (request, response) => this.#answer(request, response),
    );
  }

  async #answer(request, response) {
    this.requests.push(request.url);
    const body = this.files.get(request.url);
    if (!body) {
      response.writeHead(404).end();
      return;
    }
    const headers = { "Content-Type": "application/octet-stream" };
    if (!this.unannounced.has(request.url)) headers["Content-Length"] = body.length;
    response.writeHead(200, headers);
    for (let offset = 0; offset < body.length; offset += CHUNK) {
      if (!response.write(body.subarray(offset, offset + CHUNK))) {
        await new Promise((resolve) => response.once("drain", resolve));
      }
      await new Promise((resolve) => setImmediate(resolve));
      const hold = offset === 0 ? this.holds.get(request.url) : undefined;
      if (hold) {
        hold.reach();
        await hold.released;
      }
    }
    response.end();
  }

  /**
   * Holds the next answers for `path` after their first chunk: `reached`
   * settles when one is held, `release()` lets them go on.
   */
  hold(path) {
    let reach;
    let release;
    const reached = new Promise((resolve) => (reach = resolve));
    const released = new Promise((resolve) => (release = resolve));
    this.holds.set(path, { reach, released });
    return {
      reached,
      release: () => {
        this.holds.delete(path);
        release();
      },
    };
  }

  url(path) {
    return `https://127.0.0.1:${this.port}${path}`;
  }

  async close() {
    await shut(this.httpd);
  }
}

/** A plain HTTP page on 127.0.0.1 that records whether anything asked for it. */
export class ForeignServer {
  static async start() {
    const server = new ForeignServer();
    server.port = await listen(server.httpd);
    return server;
  }

  constructor() {
    this.requests = [];
    this.httpd = http.createServer((request, response) => {
      this.requests.push(request.url);
      const body = Buffer.from("<!doctype html><title>foreign</title><p>foreign page</p>");
      response.writeHead(200, { "Content-Type": "text/html", "Content-Length": body.length }).end(body);
    });
  }

  url(path) {
    return `http://127.0.0.1:${this.port}${path}`;
  }

  async close() {
    await shut(this.httpd);
  }
}
