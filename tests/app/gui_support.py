"""Helpers for the desktop program's black-box tests: a private home for each
program, X11 window queries, a WebDriver client, the test tray watcher, and a
loopback HTTPS update server with its own certificate authority and minisign
keys. Debian's python3 and command-line tools only."""
import base64
import contextlib
import http.server
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
TITLE = "Tessera v0.1.6"


class TestFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def wait_for(predicate, what, limit=20.0, step=0.1):
    """Polls until predicate() is truthy and returns its value. The limit only
    keeps a broken program from hanging the suite."""
    deadline = time.monotonic() + limit
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TestFailure(f"gave up waiting for {what}")
        time.sleep(step)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def port_is_open(port):
    with socket.socket() as probe:
        probe.settimeout(1)
        return probe.connect_ex(("127.0.0.1", port)) == 0


def run(command, limit=60, **options):
    try:
        return subprocess.run(command, check=True, capture_output=True, text=True, timeout=limit, **options)
    except subprocess.CalledProcessError as error:
        raise TestFailure(f"{' '.join(command)} failed ({error.returncode}): {error.stderr[-2000:]}") from None


# ---------------------------------------------------------------------------
# A private home: data, cache and configuration folders, and a desktop
# handler for http(s)/mailto/tel links that records what it is given.

class Home:
    def __init__(self, root):
        self.root = root
        self.data = os.path.join(root, "data")
        self.config = os.path.join(root, "config")
        self.cache = os.path.join(root, "cache")
        self.links = os.path.join(root, "links.txt")
        for folder in (self.data, self.config, self.cache):
            os.makedirs(folder, exist_ok=True)
        recorder = os.path.join(root, "record-link")
        with open(recorder, "w", encoding="utf-8") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.links}'\n")
        os.chmod(recorder, 0o755)
        applications = os.path.join(self.data, "applications")
        os.makedirs(applications, exist_ok=True)
        schemes = ["http", "https", "mailto", "tel"]
        with open(os.path.join(applications, "tessera-test-opener.desktop"), "w", encoding="utf-8") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Link recorder\n"
                        f"Exec={recorder} %u\nNoDisplay=true\n"
                        "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
        with open(os.path.join(self.config, "mimeapps.list"), "w", encoding="utf-8") as defaults:
            defaults.write("[Default Applications]\n")
            for scheme in schemes:
                defaults.write(f"x-scheme-handler/{scheme}=tessera-test-opener.desktop\n")

    def environment(self, **extra):
        env = dict(os.environ)
        env.update(HOME=self.root, XDG_DATA_HOME=self.data, XDG_CONFIG_HOME=self.config, XDG_CACHE_HOME=self.cache,
                   XDG_STATE_HOME=os.path.join(self.root, "state"))
        for name in ("WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"):
            env.pop(name, None)
        env.update(extra)
        return env

    def recorded_links(self):
        if not os.path.exists(self.links):
            return []
        with open(self.links, encoding="utf-8") as record:
            return [line.rstrip("\n") for line in record]


# ---------------------------------------------------------------------------
# Processes that are always ended, whatever happens in a test.

class Processes:
    def __init__(self):
        self.running = []

    def start(self, command, env, log_path):
        log = open(log_path, "ab")
        process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        log.close()
        self.running.append(process)
        return process

    def stop(self, process):
        if process.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(process.pid, signal.SIGKILL)
                process.wait(timeout=10)
        if process in self.running:
            self.running.remove(process)

    def stop_all(self):
        for process in list(reversed(self.running)):
            self.stop(process)


def read_log(path):
    with open(path, "rb") as log:
        text = log.read().decode("utf-8", "replace")
    # The session bus daemon writes its own chatter into inherited output.
    return "\n".join(line for line in text.splitlines() if not line.startswith("dbus-daemon"))


# ---------------------------------------------------------------------------
# X11 queries through xdotool and xprop.

def visible_windows(title=TITLE):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                            capture_output=True, text=True, timeout=30)
    return [line for line in result.stdout.split() if line]


def all_windows(title=TITLE):
    result = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True,
                            timeout=30)
    return [line for line in result.stdout.split() if line]


def window_property(window, name):
    return run(["xprop", "-id", window, name]).stdout


def window_size(window):
    info = run(["xwininfo", "-id", window]).stdout
    values = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return int(values["Width"]), int(values["Height"])


def start_window_manager(processes, log_path):
    # On a loaded machine openbox has been seen to miss its start-up; one
    # more try is cheaper than a failed suite.
    for attempt in range(3):
        process = processes.start(["openbox", "--sm-disable"], dict(os.environ), f"{log_path}.{attempt}")
        try:
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run(["xprop", "-root"]).stdout
                     or process.poll() is not None, "the window manager", limit=60.0)
        except TestFailure:
            pass
        if process.poll() is None and "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run(["xprop", "-root"]).stdout:
            return process
        processes.stop(process)
    raise TestFailure(f"the window manager did not start (see {log_path}.*)")


def screenshot(path, window=None):
    run(["import", "-window", window or "root", path])


def picture_spread(path):
    """Standard deviation of the grey levels: about 0 for a blank page or a
    lone loading line, well above 0.05 for a drawn screen."""
    return float(run(["convert", path, "-colorspace", "gray", "-format", "%[fx:standard_deviation]", "info:"]).stdout)


def wait_for_drawn_page(window, path):
    def drawn():
        screenshot(path, window)
        return picture_spread(path) > 0.05
    wait_for(drawn, "the page to be drawn", limit=60, step=0.5)


def descendants(pid):
    """(pid, command name) of every process below pid."""
    table = run(["ps", "-eo", "pid=,ppid=,comm="]).stdout.splitlines()
    children = {}
    for line in table:
        child, parent, name = line.split(None, 2)
        children.setdefault(int(parent), []).append((int(child), name.strip()))
    found, pending = [], [pid]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child[0])
    return found


# ---------------------------------------------------------------------------
# The tray: a test StatusNotifierWatcher and D-Bus calls on the item.

class TrayWatcher:
    def __init__(self, processes, root):
        self.record = os.path.join(root, "tray-items.txt")
        self.process = processes.start([PYTHON, os.path.join(HERE, "sni_watcher.py"), self.record],
                                       dict(os.environ), os.path.join(root, "watcher.log"))
        wait_for(lambda: os.path.exists(self.record + ".ready"), "the tray watcher")

    def items(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record, encoding="utf-8") as record:
            return [line.strip() for line in record if line.strip()]


def gdbus(destination, path, method, *arguments):
    return run(["gdbus", "call", "--session", "-d", destination, "-o", path, "-m", method, *arguments]).stdout


# ---------------------------------------------------------------------------
# WebDriver: WebKitWebDriver drives the test program itself.

class WebDriver:
    def __init__(self, processes, binary, args, env, log_path):
        self.port = free_port()
        self.processes = processes
        self.driver = processes.start(["WebKitWebDriver", f"--port={self.port}"], env, log_path)
        wait_for(lambda: port_is_open(self.port), "WebKitWebDriver")
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": args}}}}
        answer = self._request("POST", "/session", capabilities, limit=60)
        self.session = answer["sessionId"]
        self._request("POST", f"/session/{self.session}/timeouts", {"script": 90000})

    def _request(self, method, path, body=None, limit=120):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=limit) as response:
                payload = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as error:
            raise TestFailure(f"WebDriver {method} {path}: {error.read().decode(errors='replace')}") from None
        return payload.get("value", payload)

    def _session(self, method, path, body=None, limit=120):
        return self._request(method, f"/session/{self.session}{path}", body, limit)

    def execute(self, script, *args):
        return self._session("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self._session("POST", "/execute/async", {"script": script, "args": list(args)})

    def navigate(self, url):
        self._session("POST", "/url", {"url": url})

    def url(self):
        return self._session("GET", "/url")

    def find(self, css):
        element = self._session("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(element.values()))

    def click(self, element_id):
        self._session("POST", f"/element/{element_id}/click", {})

    def actions(self, sources):
        self._session("POST", "/actions", {"actions": sources})
        self._session("DELETE", "/actions")

    def screenshot(self, path):
        data = self._session("GET", "/screenshot")
        with open(path, "wb") as image:
            image.write(base64.b64decode(data))

    def bridge(self, cmd, args=None):
        """One request through the page's relay, with the events seen before its reply."""
        return self.execute_async(BRIDGE_CALL, cmd, args if args is not None else {})

    def close(self):
        with contextlib.suppress(Exception):
            self._request("DELETE", f"/session/{self.session}", limit=30)
        self.processes.stop(self.driver)


BRIDGE_CALL = """
const [cmd, args] = arguments;
const done = arguments[arguments.length - 1];
const id = 900000000 + Math.floor(Math.random() * 1000000);
const events = [];
const onEvent = (event) => events.push(JSON.parse(event.detail));
const onResponse = (event) => {
  const reply = JSON.parse(event.detail);
  if (reply.id !== id) return;
  document.removeEventListener("tessera-bridge-event", onEvent);
  document.removeEventListener("tessera-bridge-response", onResponse);
  done({ reply, events });
};
document.addEventListener("tessera-bridge-event", onEvent);
document.addEventListener("tessera-bridge-response", onResponse);
document.dispatchEvent(new CustomEvent("tessera-bridge-request",
                                       { detail: JSON.stringify({ id, cmd, args }) }));
"""


# ---------------------------------------------------------------------------
# The update server: a throw-away certificate authority, a loopback HTTPS
# server whose files the test changes between cases, and minisign keys.

class CertificateAuthority:
    def __init__(self, folder):
        self.folder = folder
        self.certificate = os.path.join(folder, "ca.crt")
        key = os.path.join(folder, "ca.key")
        run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", key, "-out", self.certificate, "-days", "30", "-subj", "/CN=Tessera Test CA",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"])
        self.server_key = os.path.join(folder, "server.key")
        self.server_certificate = os.path.join(folder, "server.crt")
        request = os.path.join(folder, "server.csr")
        extensions = os.path.join(folder, "server.ext")
        with open(extensions, "w", encoding="utf-8") as ext:
            ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                      "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
        run(["openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", self.server_key, "-out", request, "-subj", "/CN=localhost"])
        run(["openssl", "x509", "-req", "-in", request, "-CA", self.certificate, "-CAkey", key,
             "-CAcreateserial", "-out", self.server_certificate, "-days", "30", "-extfile", extensions])


class UpdateServer:
    """Serves self.files (path -> bytes) over HTTPS on 127.0.0.1 and records
    every requested path."""

    def __init__(self, authority):
        self.files = {}
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                body = server.files.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                # Several writes, so the client sees the body in several chunks.
                for start in range(0, len(body), 16384):
                    self.wfile.write(body[start:start + 16384])
                    self.wfile.flush()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(authority.server_certificate, authority.server_key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class PlainServer:
    """A plain HTTP page on 127.0.0.1 that records whether anything asked for it."""

    def __init__(self):
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                body = b"<!doctype html><title>foreign</title><p>foreign page</p>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class MinisignKey:
    def __init__(self, folder, name):
        self.public = os.path.join(folder, f"{name}.pub")
        self.secret = os.path.join(folder, f"{name}.key")
        run(["minisign", "-G", "-W", "-p", self.public, "-s", self.secret])
        with open(self.public, "rb") as public:
            self.public_base64 = base64.b64encode(public.read()).decode()

    def sign(self, path, trusted_comment):
        """The .minisig text for the file (prehashed, as minisign makes by default)."""
        signature = path + ".minisig"
        if os.path.exists(signature):
            os.remove(signature)
        run(["minisign", "-S", "-s", self.secret, "-m", path, "-t", trusted_comment])
        with open(signature, encoding="utf-8") as text:
            return text.read()


def base64_text(text):
    return base64.b64encode(text.encode()).decode()


def manifest(version, platforms, notes="テスト版", pub_date="2025-01-02T03:04:05Z"):
    document = {"version": version, "notes": notes, "platforms": platforms}
    if pub_date is not None:
        document["pub_date"] = pub_date
    return json.dumps(document).encode()


@contextlib.contextmanager
def scratch_folder(prefix):
    folder = tempfile.mkdtemp(prefix=prefix)
    try:
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)
