// A private home for one program: its own data, configuration and cache
// folders, and a documents folder where the save dialog opens (the program
// offers downloads in the user's documents folder, which the XDG user-dirs
// file of this home points here). On request, the desktop's handler for web,
// mail and telephone links is a recorder, so a test sees what the program
// handed to the desktop and no browser opens.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { SCRATCH } from "./paths.mjs";

export const APP_IDENTIFIER = "com.mirefold.tessera";
const LINK_SCHEMES = ["http", "https", "mailto", "tel"];
let made = 0;

export class Profile {
  constructor(name, { recordLinks = false } = {}) {
    const parent = SCRATCH || os.tmpdir();
    made += 1;
    this.root = fs.mkdtempSync(path.join(parent, `${String(made).padStart(2, "0")}-${name}-`));
    this.home = path.join(this.root, "home");
    this.data = path.join(this.root, "data");
    this.config = path.join(this.root, "config");
    this.cache = path.join(this.root, "cache");
    // The page's own storage (theme, language cache) lives here.
    this.state = path.join(this.root, "state");
    this.downloads = path.join(this.root, "downloads");
    for (const folder of [this.home, this.data, this.config, this.cache, this.state, this.downloads]) {
      fs.mkdirSync(folder, { recursive: true });
    }
    fs.writeFileSync(path.join(this.config, "user-dirs.dirs"), `XDG_DOCUMENTS_DIR="${this.downloads}"\n`);
    this.linksFile = path.join(this.root, "links.txt");
    if (recordLinks) this.#installLinkRecorder();
  }

  #installLinkRecorder() {
    const recorder = path.join(this.root, "record-link");
    fs.writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${this.linksFile}'\n`, { mode: 0o755 });
    const applications = path.join(this.data, "applications");
    fs.mkdirSync(applications, { recursive: true });
    const mimeTypes = LINK_SCHEMES.map((scheme) => `x-scheme-handler/${scheme};`).join("");
    fs.writeFileSync(
      path.join(applications, "tessera-test-opener.desktop"),
      `[Desktop Entry]\nType=Application\nName=Link recorder\nExec=${recorder} %u\nNoDisplay=true\nMimeType=${mimeTypes}\n`,
    );
    const defaults = LINK_SCHEMES.map((scheme) => `x-scheme-handler/${scheme}=tessera-test-opener.desktop\n`);
    fs.writeFileSync(path.join(this.config, "mimeapps.list"), `[Default Applications]\n${defaults.join("")}`);
  }

  /** The links handed to the desktop, in order (with `recordLinks`). */
  recordedLinks() {
    try {
      return fs.readFileSync(this.linksFile, "utf8").split("\n").filter(Boolean);
    } catch {
      return [];
    }
  }

  /** The program's data folder: settings.json, auth.json, data.enc. */
  get vaultFolder() {
    return path.join(this.data, APP_IDENTIFIER);
  }

  environment(extra = {}) {
    const env = { ...process.env };
    // WebKitWebDriver sets its own inspector address; a stale one would leak in.
    delete env.WEBKIT_INSPECTOR_SERVER;
    delete env.WEBKIT_INSPECTOR_HTTP_SERVER;
    return {
      ...env,
      HOME: this.home,
      XDG_DATA_HOME: this.data,
      XDG_CONFIG_HOME: this.config,
      XDG_CACHE_HOME: this.cache,
      XDG_STATE_HOME: this.state,
      ...extra,
    };
  }

  log(name) {
    return path.join(this.root, `${name}.log`);
  }

  /** The files in the downloads folder, by name. */
  downloadedFiles() {
    return fs.readdirSync(this.downloads).filter((name) => !name.startsWith("."));
  }
}
