#!/usr/bin/python3
"""Black-box tests of the desktop program (build/tessera) and its test build
(build/tessera-test, driven by WebDriver). Run under a virtual display and a
private session bus:

    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
        /usr/bin/python3 tests/app/gui_tests.py BUILD_DIR [NAME_FILTER]

Screenshots of what the tests saw are left in BUILD_DIR/gui-artifacts/.
"""
import contextlib
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
from gui_support import (TITLE, CertificateAuthority, Home, MinisignKey, PlainServer, Processes, TestFailure,
                         TrayWatcher, UpdateServer, WebDriver, all_windows, base64_text, check, descendants,
                         free_port, gdbus, manifest, picture_spread, port_is_open, read_log, run, screenshot,
                         start_window_manager, visible_windows, wait_for, wait_for_drawn_page, window_property,
                         window_size)

STARTUP_FAILURE = 101
VERSION = "0.1.6"
CSP = "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'"
TESTS = []


def gui_test(function):
    TESTS.append(function)
    return function


class Context:
    def __init__(self, build, root):
        self.build = os.path.abspath(build)
        self.release = os.path.join(self.build, "tessera")
        self.test_program = os.path.join(self.build, "tessera-test")
        self.root = root
        self.artifacts = os.path.join(self.build, "gui-artifacts")
        os.makedirs(self.artifacts, exist_ok=True)
        self.processes = Processes()
        self.counter = 0

    def folder(self, name):
        self.counter += 1
        path = os.path.join(self.root, f"{self.counter:02d}-{name}")
        os.makedirs(path)
        return path


# ---------------------------------------------------------------------------
# Start-up failures and the release program's build.

@gui_test
def startup_failures_end_with_101_and_a_message(ctx):
    home = Home(ctx.folder("failures"))
    key = MinisignKey(home.root, "release")
    endpoint = "https://127.0.0.1:9/tessera/latest.json"
    cases = [
        ("no display", [ctx.release], {"DISPLAY": ""}, "アプリケーションの構築中にエラーが発生しました"),
        ("unusable update key", [ctx.test_program, f"--update-endpoint={endpoint}", "--update-pubkey=bm90IGEga2V5"],
         {}, "the generated configuration failed during creation"),
        ("plain-HTTP update endpoint",
         [ctx.test_program, "--update-endpoint=http://127.0.0.1:9/tessera/latest.json",
          f"--update-pubkey={key.public_base64}"], {}, "the generated configuration failed during creation"),
        ("endpoint at another path",
         [ctx.test_program, "--update-endpoint=https://127.0.0.1:9/latest.json",
          f"--update-pubkey={key.public_base64}"], {}, "the generated configuration failed during creation"),
        ("unknown switch", [ctx.test_program, "--no-such-switch"], {}, "unknown switch"),
    ]
    for name, command, extra, expected in cases:
        env = home.environment(**extra)
        if extra.get("DISPLAY") == "":
            env.pop("DISPLAY")
            env.pop("WAYLAND_DISPLAY", None)
        result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
        check(result.returncode == STARTUP_FAILURE, f"{name}: exit status {result.returncode}, not 101")
        check(expected in result.stderr, f"{name}: standard error lacks {expected!r}: {result.stderr!r}")


@gui_test
def release_program_has_no_test_switches(ctx):
    def strings(path):
        return run(["strings", "-n", "6", path]).stdout

    release, testing = strings(ctx.release), strings(ctx.test_program)
    for switch in ("--automation", "--test-ca", "--update-endpoint", "--update-pubkey"):
        check(switch in testing, f"the test program should know {switch}")
        check(switch not in release, f"the release program contains {switch}")


@gui_test
def installation_and_debian_package(ctx):
    folder = ctx.folder("install")
    prefix = os.path.join(folder, "prefix")
    run(["cmake", "--install", ctx.build, "--prefix", prefix])
    installed = sorted(os.path.relpath(os.path.join(d, n), prefix) for d, _, names in os.walk(prefix) for n in names)
    sizes = [16, 24, 32, 48, 64, 128, 256]
    expected = sorted(["bin/tessera", "share/applications/com.mirefold.tessera.desktop"] +
                      [f"share/icons/hicolor/{n}x{n}/apps/com.mirefold.tessera.png" for n in sizes])
    check(installed == expected, f"installed files: {installed}")
    entry_path = os.path.join(prefix, "share/applications/com.mirefold.tessera.desktop")
    run(["desktop-file-validate", entry_path])
    with open(entry_path, encoding="utf-8") as entry:
        lines = set(entry.read().splitlines())
    for line in ("Exec=tessera", "Icon=com.mirefold.tessera", "Name=Tessera", "Type=Application"):
        check(line in lines, f"the desktop entry lacks {line}")
    for size in sizes:
        with open(os.path.join(prefix, f"share/icons/hicolor/{size}x{size}/apps/com.mirefold.tessera.png"), "rb") as icon:
            header = icon.read(26)
        check(header[:8] == b"\x89PNG\r\n\x1a\n" and int.from_bytes(header[16:20], "big") == size
              and int.from_bytes(header[20:24], "big") == size and header[25] == 6, f"the {size}px icon")

    packages = os.path.join(folder, "packages")
    # CPack first brings the whole build up to date, which after scripts/build.sh costs nothing.
    run(["cpack", "-G", "DEB", "--config", os.path.join(ctx.build, "CPackConfig.cmake"), "-B", packages], limit=1200)
    debs = [name for name in os.listdir(packages) if name.endswith(".deb")]
    check(len(debs) == 1, f"packages made: {os.listdir(packages)}")
    deb = os.path.join(packages, debs[0])
    fields = run(["dpkg-deb", "-f", deb, "Package", "Version", "Depends"]).stdout
    check("Package: tessera" in fields and "Version: 0.1.6" in fields, fields)
    for dependency in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "bubblewrap", "xdg-dbus-proxy"):
        check(dependency in fields, f"the package does not depend on {dependency}")
    contents = run(["dpkg-deb", "-c", deb]).stdout
    check("./usr/bin/tessera\n" in contents and "./usr/share/applications/com.mirefold.tessera.desktop" in contents,
          "the package contents")
    check("tessera-test" not in contents and "tessera-cmd" not in contents, "a test program was packaged")


# ---------------------------------------------------------------------------
# The release program's window, tray and activation, under openbox.

def start_release(ctx, home, name, **extra):
    log = os.path.join(home.root, f"{name}.log")
    process = ctx.processes.start([ctx.release], home.environment(**extra), log)
    window = wait_for(lambda: visible_windows(), "the Tessera window")[0]
    return process, window, log


def close_with_alt_f4(window):
    run(["xdotool", "windowactivate", "--sync", window])
    run(["xdotool", "key", "--clearmodifiers", "alt+F4"])


def menu_items(bus_name):
    layout = gdbus(bus_name, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []")
    items = []
    for chunk in layout.split("<(")[1:]:
        identifier = int(chunk.split(",", 1)[0])
        label = chunk.split("'label': <'", 1)[1].split("'>", 1)[0]
        items.append((identifier, label))
    return items


def click_menu(bus_name, label):
    identifier = dict((text, item) for item, text in menu_items(bus_name))[label]
    gdbus(bus_name, "/MenuBar", "com.canonical.dbusmenu.Event", "--", str(identifier), "clicked", "<int32 0>", "0")


def activate(bus_name):
    gdbus(bus_name, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "0", "0")


def tessera_processes():
    result = subprocess.run(["pgrep", "-x", "tessera"], capture_output=True, text=True, timeout=30)
    return result.stdout.split()


@gui_test
def without_a_tray_closing_minimises_and_a_second_launch_restores(ctx):
    home = Home(ctx.folder("no-tray"))
    process, window, log = start_release(ctx, home, "no-tray")
    close_with_alt_f4(window)
    wait_for(lambda: "Iconic" in window_property(window, "WM_STATE"), "the window to be minimised")
    check(process.poll() is None, "closing the window ended the program")
    second = subprocess.run([ctx.release], env=home.environment(), capture_output=True, text=True, timeout=60)
    check(second.returncode == 0, f"the second launch ended with {second.returncode}")
    wait_for(lambda: "Normal" in window_property(window, "WM_STATE"), "the window to be restored")
    ctx.processes.stop(process)
    warnings = read_log(log).count("通知領域（トレイ）が見つかりません")
    check(warnings == 1, f"the missing tray was reported {warnings} times, not once")


@gui_test
def window_tray_close_activation_and_quit(ctx):
    home = Home(ctx.folder("tray"))
    watcher = TrayWatcher(ctx.processes, home.root)
    inspector_ports = [free_port(), free_port()]
    process, window, log = start_release(
        ctx, home, "tray", WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{inspector_ports[0]}",
        WEBKIT_INSPECTOR_HTTP_SERVER=f"127.0.0.1:{inspector_ports[1]}")

    # Title, opening size and minimum size.
    check(f'"{TITLE}"' in window_property(window, "_NET_WM_NAME"), "the window title")
    check("program specified minimum size: 1280 by 720" in window_property(window, "WM_NORMAL_HINTS"),
          "the minimum size hint")
    check(window_size(window) == (1280, 720), f"the opening size is {window_size(window)}")
    run(["xdotool", "windowsize", window, "640", "400"])
    time.sleep(0.5)
    width, height = window_size(window)
    check(width >= 1280 and height >= 720, f"the window shrank to {width}x{height}")
    # The page is drawn, by a web process inside the bubblewrap sandbox.
    wait_for_drawn_page(window, os.path.join(ctx.artifacts, "release-window.png"))
    sandboxes = [pid for pid, name in descendants(process.pid) if name == "bwrap"]
    sandboxed = [name for sandbox in sandboxes for _, name in descendants(sandbox)]
    # Command names are cut to 15 characters.
    check(any(name.startswith("WebKitWebProc") for name in sandboxed), f"no web process inside bwrap: {sandboxed}")

    # The inspector variables were dropped: no port opened.
    for port in inspector_ports:
        check(not port_is_open(port), f"an inspector port {port} is open")

    # The tray item: registered, its tooltip, image and menu.
    bus_name = f"org.kde.StatusNotifierItem-{process.pid}-1"
    wait_for(lambda: bus_name in watcher.items(), "the tray registration")
    properties = gdbus(bus_name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.GetAll",
                       "org.kde.StatusNotifierItem")
    check("'ToolTip': <('', @a(iiay) [], 'Tessera', '')>" in properties, f"the tooltip: {properties[:400]}")
    check("'ItemIsMenu': <false>" in properties and "'Menu': <objectpath '/MenuBar'>" in properties,
          "the menu properties")
    pixmap = gdbus(bus_name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                   "org.kde.StatusNotifierItem", "IconPixmap")
    check(pixmap.startswith("(<[(32, 32, [byte "), f"the icon image: {pixmap[:60]}")
    check(pixmap.count("0x") == 32 * 32 * 4, "the icon image has 32x32 ARGB pixels")
    check([label for _, label in menu_items(bus_name)] == ["Tesseraを開く", "Tesseraを終了"], "the menu items")

    # Close hides while a tray exists; the process stays.
    close_with_alt_f4(window)
    wait_for(lambda: not visible_windows(), "the window to hide")
    check(process.poll() is None, "closing the window ended the program")

    # A left click (Activate) toggles.
    activate(bus_name)
    wait_for(lambda: visible_windows(), "the window to come back on a tray click")
    activate(bus_name)
    wait_for(lambda: not visible_windows(), "the window to hide on a second tray click")

    # A second launch hands over and brings the hidden window back.
    second = subprocess.run([ctx.release], env=home.environment(), capture_output=True, text=True, timeout=60)
    check(second.returncode == 0, f"the second launch ended with {second.returncode}: {second.stderr}")
    wait_for(lambda: visible_windows(), "the second launch to show the window")
    check(tessera_processes() == [str(process.pid)], f"tessera processes: {tessera_processes()}")
    check(len(all_windows()) == 1, "a second window appeared")

    # The menu's show item, then quit.
    activate(bus_name)
    wait_for(lambda: not visible_windows(), "the window to hide")
    click_menu(bus_name, "Tesseraを開く")
    wait_for(lambda: visible_windows(), "the show item to bring the window back")
    click_menu(bus_name, "Tesseraを終了")
    status = process.wait(timeout=30)
    check(status == 0, f"quit ended with status {status}")
    check("通知領域（トレイ）が見つかりません" not in read_log(log), "a tray was present but reported missing")


# ---------------------------------------------------------------------------
# The page, the bridge, the policy, frames and links, through WebDriver.

def start_driver(ctx, home, name, *args):
    return WebDriver(ctx.processes, ctx.test_program, ["--automation", *args], home.environment(),
                     os.path.join(home.root, f"{name}.log"))


def reply_of(driver, cmd, args=None):
    return driver.bridge(cmd, args)["reply"]


def body_data(driver, key, frame=None):
    target = "document" if frame is None else f"document.querySelector({json.dumps(frame)}).contentDocument"
    return driver.execute(f"const d = {target}; return d && d.body ? d.body.dataset[{json.dumps(key)}] || null : null;")


@gui_test
def bridge_policy_frames_and_links(ctx):
    home = Home(ctx.folder("page"))
    foreign = PlainServer()
    driver = start_driver(ctx, home, "page")
    try:
        wait_for(lambda: driver.url().startswith("tessera://localhost/"), "the entry page")

        # The bridge: commands by name, failures as text, nothing else.
        bridge_cases = [
            ("get_app_version", {}, {"ok": VERSION}),
            ("is_master_password_set", {}, {"ok": False}),
            ("format_disk", {}, {"err": "unknown command `format_disk`"}),
        ]
        for cmd, args, expected in bridge_cases:
            reply = reply_of(driver, cmd, args)
            reply.pop("id")
            check(reply == expected, f"{cmd}: {reply} instead of {expected}")
        failure = reply_of(driver, "save_groups", {"groups": 5})
        check("groups" in failure.get("err", "") and "save_groups" in failure["err"], f"save_groups: {failure}")
        failure = reply_of(driver, "update_download_and_install", {})
        check("rid" in failure.get("err", ""), f"update_download_and_install without rid: {failure}")
        seen = driver.execute("return typeof (window.webkit && window.webkit.messageHandlers"
                              " && window.webkit.messageHandlers.tessera);")
        check(seen == "undefined", f"the page's own world sees the native handler ({seen})")

        # Served from memory under the policy, with exact content types.
        headers = driver.execute_async("""
            const done = arguments[arguments.length - 1];
            const names = ["content-type", "content-security-policy", "x-content-type-options"];
            const page = await fetch("/index.html");
            const script = document.querySelector("script[type=module]");
            const bundle = await fetch(script.getAttribute("src"));
            let missing = "served";
            try { await fetch("/no-such-file.js"); } catch (error) { missing = "refused"; }
            done({ page: names.map((n) => page.headers.get(n)), bundle: bundle.headers.get("content-type"),
                   missing });
        """)
        check(headers["page"] == ["text/html; charset=utf-8", CSP, "nosniff"], f"page headers: {headers['page']}")
        check(headers["bundle"].startswith("text/javascript"), f"script type: {headers['bundle']}")
        check(headers["missing"] == "refused", "an unknown path was served")
        entry_picture = os.path.join(ctx.artifacts, "webdriver-entry-page.png")

        def entry_page_drawn():
            driver.screenshot(entry_picture)
            return picture_spread(entry_picture) > 0.05
        wait_for(entry_page_drawn, "the entry page to be drawn", limit=60, step=0.5)

        # An inline script and eval are refused; the page's own file runs.
        driver.navigate("tessera://localhost/test/csp-probe.html")
        wait_for(lambda: body_data(driver, "external") == "true", "the probe's script")
        check(body_data(driver, "inline") == "false", "an inline script ran")
        check(body_data(driver, "eval") == "false", "eval ran")

        # A frame has no relay and no handler: its request is never answered.
        driver.navigate("tessera://localhost/test/frame.html")
        wait_for(lambda: body_data(driver, "asked", "#child") == "true", "the frame's request")
        time.sleep(1.5)
        check(body_data(driver, "answered", "#child") is None, "the bridge answered a frame")
        check(body_data(driver, "handlerVisible", "#child") == "false", "a frame sees the native handler")
        # A foreign frame is refused by the policy; a foreign navigation by the shell.
        violation = driver.execute_async("""
            const [url] = arguments; const done = arguments[arguments.length - 1];
            document.addEventListener("securitypolicyviolation", (e) => done(e.blockedURI), { once: true });
            const frame = document.createElement("iframe");
            frame.src = url;
            document.body.append(frame);
        """, f"http://127.0.0.1:{foreign.port}/frame")
        check(violation.startswith(f"http://127.0.0.1:{foreign.port}"), f"blocked: {violation}")
        driver.execute("location.href = arguments[0];", f"http://127.0.0.1:{foreign.port}/navigation")
        time.sleep(1.5)
        check(driver.url() == "tessera://localhost/test/frame.html", f"the view moved to {driver.url()}")
        check(foreign.requests == [], f"the foreign server was asked for {foreign.requests}")
        check(home.recorded_links() == [], "a scripted navigation was handed to the desktop")

        # Links leave the program only through the desktop's handler.
        driver.navigate("tessera://localhost/test/links.html")
        wait_for(lambda: driver.execute("return document.readyState") == "complete", "the links page")
        for refused in ("#file", "#handled", "#inside"):
            driver.click(driver.find(refused))
        driver.click(driver.find("#blank"))
        wait_for(lambda: "https://example.test/blank" in home.recorded_links(), "the _blank link")
        for element in ("#plain", "#mail", "#tel", "#open"):
            driver.click(driver.find(element))
        modified = driver.find("#modified")
        driver.actions([
            {"type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": "\ue009"}, {"type": "pause", "duration": 0},
                {"type": "pause", "duration": 0}, {"type": "keyUp", "value": "\ue009"}]},
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
                {"type": "pointerMove", "origin": {"element-6066-11e4-a52e-4f735466cecf": modified}, "x": 0, "y": 0},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0},
                {"type": "pause", "duration": 0}]},
        ])
        expected = {"https://example.test/blank", "https://example.test/plain", "mailto:someone@example.test",
                    "tel:+810000000", "https://example.test/opened", "https://example.test/modified"}
        wait_for(lambda: expected <= set(home.recorded_links()), f"the links {expected}")
        time.sleep(1)
        links = home.recorded_links()
        check(sorted(links) == sorted(expected), f"handed to the desktop: {links}")
        check(driver.url().startswith("tessera://localhost/test/links.html"), f"the view moved to {driver.url()}")
    finally:
        driver.close()
        foreign.close()


@gui_test
def page_downloads_are_saved_where_the_user_chooses(ctx):
    home = Home(ctx.folder("download"))
    target = os.path.join(home.root, "chosen", "backup.tessera")
    os.makedirs(os.path.dirname(target))
    driver = start_driver(ctx, home, "download")
    try:
        driver.navigate("tessera://localhost/test/download.html")
        wait_for(lambda: driver.execute("return document.readyState") == "complete", "the download page")
        driver.click(driver.find("#save"))
        dialog = wait_for(lambda: visible_windows("ファイルを保存"), "the save dialog")[0]
        screenshot(os.path.join(ctx.artifacts, "save-dialog.png"), dialog)
        run(["xdotool", "windowactivate", "--sync", dialog])
        run(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
        run(["xdotool", "type", "--delay", "5", target])
        run(["xdotool", "key", "Return"])
        wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0, "the saved file")
        with open(target, encoding="utf-8") as saved:
            check(saved.read() == '{"backup": "テスト"}', "the saved file's contents")
        # Nothing went to a default downloads folder (the program's home is home.root).
        copies = [os.path.join(folder, name) for folder, _, names in os.walk(home.root) for name in names
                  if name.startswith("tessera_backup_")]
        check(copies == [], f"a copy was saved unasked: {copies}")
    finally:
        driver.close()


# ---------------------------------------------------------------------------
# Signed updates against a loopback HTTPS server.

PLATFORM = "linux-x86_64"


def new_program_text(marker):
    """An installable "new version": a script that proves it was started."""
    lines = ["#!/bin/sh", f"printf '%s\\n' \"relaunched $*\" > '{marker}'", "exit 0"]
    # Enough bulk for many chunks; the shell never reads past "exit".
    lines += [f"# padding line {n:06d} " + "x" * 60 for n in range(4000)]
    return ("\n".join(lines) + "\n").encode()


def assert_untouched(program, original, mode):
    with open(program, "rb") as current:
        check(current.read() == original, "the program file changed")
    check(stat.S_IMODE(os.stat(program).st_mode) == mode, "the program's mode changed")
    leftovers = [name for name in os.listdir(os.path.dirname(program)) if name.startswith(".tessera-update-")]
    check(leftovers == [], f"staged files were left behind: {leftovers}")


@gui_test
def updates_check_verify_install_and_relaunch(ctx):
    home = Home(ctx.folder("updates"))
    authority = CertificateAuthority(home.root)
    server = UpdateServer(authority)
    trusted, stranger = MinisignKey(home.root, "trusted"), MinisignKey(home.root, "stranger")

    # The program under test is a copy, since a good update replaces it.
    program_folder = os.path.join(home.root, "installed")
    os.makedirs(program_folder)
    program = os.path.join(program_folder, "tessera-test")
    shutil.copy(ctx.test_program, program)
    mode = 0o750
    os.chmod(program, mode)
    with open(program, "rb") as original_file:
        original = original_file.read()

    marker = os.path.join(home.root, "relaunched.txt")
    payload = new_program_text(marker)
    payload_path = os.path.join(home.root, "payload")
    with open(payload_path, "wb") as out:
        out.write(payload)
    good_signature = trusted.sign(payload_path, "tessera 0.2.0")
    stranger_signature = stranger.sign(payload_path, "tessera 0.2.0")
    edited_comment = good_signature.replace("trusted comment: tessera 0.2.0", "trusted comment: tessera 9.9.9")
    flipped = bytearray(payload)
    flipped[len(flipped) // 2] ^= 0x01
    server.files["/download/good"] = payload
    server.files["/download/flipped"] = bytes(flipped)

    def entry(path, signature):
        return {PLATFORM: {"url": server.url(path), "signature": base64_text(signature)}}

    endpoint = server.url("/tessera/latest.json")
    driver = WebDriver(ctx.processes, program,
                       ["--automation", f"--test-ca={authority.certificate}", f"--update-endpoint={endpoint}",
                        f"--update-pubkey={trusted.public_base64}"],
                       home.environment(), os.path.join(home.root, "updates.log"))
    try:
        wait_for(lambda: driver.url().startswith("tessera://localhost/"), "the entry page")

        def offer(document):
            server.files["/tessera/latest.json"] = document
            return reply_of(driver, "update_check")

        # Same, older and pre-release versions offer nothing.
        for version in ("0.1.6", "0.1.5", "0.1.6-rc.1", "v0.1.6"):
            reply = offer(manifest(version, entry("/download/good", good_signature)))
            check(reply.get("ok", "missing") is None, f"version {version}: {reply}")

        # Unusable manifests fail the check.
        unusable = [
            ("no entry for the platform", manifest("0.2.0", {"windows-x86_64": entry("/x", good_signature)[PLATFORM]})),
            ("no signature", manifest("0.2.0", {PLATFORM: {"url": server.url("/download/good")}})),
            ("no url", manifest("0.2.0", {PLATFORM: {"signature": base64_text(good_signature)}})),
            ("invalid date", manifest("0.2.0", entry("/download/good", good_signature), pub_date="yesterday")),
            ("invalid version", manifest("0.2", entry("/download/good", good_signature))),
            ("not JSON", b"<html>"),
        ]
        for name, document in unusable:
            reply = offer(document)
            check("err" in reply and reply["err"].startswith("更新の確認に失敗しました"), f"{name}: {reply}")

        # Downloads whose signature does not hold install nothing.
        refused = [
            ("signed by another key", entry("/download/good", stranger_signature)),
            ("a flipped byte in the download", entry("/download/flipped", good_signature)),
            ("an edited trusted comment", entry("/download/good", edited_comment)),
        ]
        for name, platforms in refused:
            reply = offer(manifest("0.2.0", platforms))
            check(reply.get("ok", {}).get("version") == "0.2.0", f"{name}: check answered {reply}")
            outcome = driver.bridge("update_download_and_install", {"rid": reply["ok"]["rid"]})
            check(outcome["reply"].get("err", "").startswith("更新の署名を検証できませんでした"),
                  f"{name}: {outcome['reply']}")
            assert_untouched(program, original, mode)

        # A released handle is gone.
        reply = offer(manifest("0.2.0", entry("/download/good", good_signature)))
        rid = reply["ok"]["rid"]
        release = reply_of(driver, "update_release", {"rid": rid})
        check("ok" in release and release["ok"] is None, f"update_release: {release}")
        released = driver.bridge("update_download_and_install", {"rid": rid})["reply"]
        check("err" in released, f"a released update downloaded: {released}")

        # The good update: the offer, progress that adds up, then the new file.
        reply = offer(manifest("0.2.0", entry("/download/good", good_signature), notes="新しい版"))
        handle = reply["ok"]
        check(handle["version"] == "0.2.0" and handle["currentVersion"] == VERSION and handle["notes"] == "新しい版"
              and handle["date"] == "2025-01-02T03:04:05Z" and handle["rawJson"]["version"] == "0.2.0",
              f"the offer: {handle}")
        outcome = driver.bridge("update_download_and_install", {"rid": handle["rid"]})
        check(outcome["reply"].get("ok", "missing") is None, f"the installation: {outcome['reply']}")
        events = outcome["events"]
        check(all(e["event"] == "update-download" and e["rid"] == handle["rid"] for e in events), "event names")
        kinds = [e["data"]["kind"] for e in events]
        check(kinds[0] == "started" and kinds[-1] == "finished" and set(kinds[1:-1]) == {"progress"},
              f"event order: {kinds[:3]} ... {kinds[-2:]}")
        check(len(kinds) > 3, "the download came in one chunk; the progress test proves nothing")
        check(events[0]["data"]["contentLength"] == len(payload), "the announced length")
        received = sum(e["data"]["chunkLength"] for e in events if e["data"]["kind"] == "progress")
        check(received == len(payload), f"progress adds up to {received}, not {len(payload)}")
        with open(program, "rb") as installed:
            check(installed.read() == payload, "the installed file is not the download")
        check(stat.S_IMODE(os.stat(program).st_mode) == mode, "the installed file lost the program's mode")

        # relaunch_app starts the same path again: now the new version.
        # The program may be gone before WebDriver hears back from the script.
        with contextlib.suppress(TestFailure):
            driver.execute("""document.dispatchEvent(new CustomEvent("tessera-bridge-request",
                { detail: JSON.stringify({ id: 1, cmd: "relaunch_app", args: {} }) }));""")
        wait_for(lambda: os.path.exists(marker), "the relaunched program")
        with open(marker, encoding="utf-8") as started:
            check(started.read().startswith("relaunched --automation"), "the relaunch lost its arguments")
    finally:
        driver.close()
        server.close()


@gui_test
def updates_fail_without_the_server_or_its_authority(ctx):
    home = Home(ctx.folder("unreachable"))
    authority = CertificateAuthority(home.root)
    server = UpdateServer(authority)
    key = MinisignKey(home.root, "trusted")
    server.files["/tessera/latest.json"] = manifest("0.2.0", {PLATFORM: {"url": server.url("/x"), "signature": "AA=="}})
    closed_port = free_port()
    cases = [
        ("unreachable server", [f"--test-ca={authority.certificate}",
                                f"--update-endpoint=https://127.0.0.1:{closed_port}/tessera/latest.json"],
         "更新の確認に失敗しました"),
        # Without the test authority the program trusts only the system's store.
        ("untrusted certificate", [f"--update-endpoint={server.url('/tessera/latest.json')}"], "certificate"),
    ]
    try:
        for name, args, expected in cases:
            driver = start_driver(ctx, home, name.replace(" ", "-"), *args, f"--update-pubkey={key.public_base64}")
            try:
                wait_for(lambda: driver.url().startswith("tessera://localhost/"), "the entry page")
                reply = reply_of(driver, "update_check")
                check(expected in reply.get("err", ""), f"{name}: {reply}")
                version = reply_of(driver, "get_app_version")
                check(version.get("ok") == VERSION, f"{name}: the program stopped answering: {version}")
            finally:
                driver.close()
        check(server.requests == [], f"the untrusted server delivered {server.requests}")
    finally:
        server.close()


# ---------------------------------------------------------------------------

def main():
    # An outer time limit ends the suite with SIGTERM: clean up on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    build = sys.argv[1]
    name_filter = sys.argv[2] if len(sys.argv) > 2 else ""
    root = tempfile.mkdtemp(prefix="tessera-gui-")
    ctx = Context(build, root)
    passed = failed = 0
    window_manager = start_window_manager(ctx.processes, os.path.join(root, "openbox.log"))
    try:
        for test in TESTS:
            if name_filter not in test.__name__:
                continue
            print(f"gui: {test.__name__} ...", flush=True)
            try:
                test(ctx)
                passed += 1
                print(f"gui:   ok", flush=True)
            except Exception:
                failed += 1
                print(f"gui:   FAILED\n{traceback.format_exc()}", flush=True)
                print(f"gui:   (logs kept in {root})", flush=True)
            finally:
                leftovers = [p for p in ctx.processes.running if p is not window_manager]
                for process in leftovers:
                    ctx.processes.stop(process)
    finally:
        ctx.processes.stop_all()
    if failed == 0:
        shutil.rmtree(root, ignore_errors=True)
    print(f"gui: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
