#!/usr/bin/env python3
"""The Linux and the Windows runner on one another's files.

A vault and a backup written by either runner open in the other, and the
files the Windows runner wrote open in Python's own PBKDF2 and AES-GCM, an
implementation that shares nothing with ours. Then both runners answer the
same command lines, on fresh folders, with the same lines.

usage: cross_platform.py LINUX_RUNNER WINDOWS_RUNNER_EXE
The Windows runner runs under wine (WINEPREFIX from the environment).
"""
import base64
import hashlib
import json
import os
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

LINUX, WINDOWS = sys.argv[1], sys.argv[2]
PASSWORD = "pässwörd 鍵"
BACKUP_PASSWORD = "バックアップ pw"
GROUPS = [{"id": "g", "name": "メモ", "columns": [{"id": "c", "name": "x", "isPassword": True}],
           "rows": [{"id": "r", "cells": {"c": "秘密\nline"}}]}]
SETTINGS = {"theme": "dark", "language": "en", "auto_lock_enabled": False, "auto_lock_time": 7}

passed = failed = 0


def check(name, condition, detail=""):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print(f"FAILED: {name} {detail}", flush=True)


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], check=True, capture_output=True, text=True).stdout.strip()


def run(which, folder, commands):
    """Runs one runner process on the folder; returns its answers as JSON."""
    if which == "windows":
        argv = ["wine", WINDOWS, "--data-dir", windows_path(folder)]
    else:
        argv = [LINUX, "--data-dir", folder]
    lines = "".join(json.dumps(c, ensure_ascii=False) + "\n" for c in commands).encode()
    done = subprocess.run(argv, input=lines, capture_output=True, check=False)
    check(f"{which} exits 0", done.returncode == 0, done.stderr.decode(errors="replace"))
    out = done.stdout
    check(f"{which} answers end in LF only", b"\r" not in out and out.endswith(b"\n"), repr(out[-40:]))
    return [json.loads(line) for line in out.decode().splitlines()], out


def cmd(name, **args):
    return {"cmd": name, "args": args}


def python_open(payload, password):
    salt = base64.b64decode(payload["salt"])
    key = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, 600000, 32)
    return AESGCM(key).decrypt(base64.b64decode(payload["nonce"]), base64.b64decode(payload["ciphertext"]), None)


def across(writer, reader, scratch):
    folder = os.path.join(scratch, f"{writer}-wrote")
    answers, _ = run(writer, folder, [
        cmd("set_master_password", password=PASSWORD),
        cmd("save_groups", groups=GROUPS),
        cmd("save_settings", settings=SETTINGS),
        cmd("export_data", exportPassword=BACKUP_PASSWORD),
    ])
    check(f"{writer} writes the vault", answers[:3] == [{"ok": None}] * 3, str(answers[:3]))
    backup = answers[3].get("ok")
    check(f"{writer} exports a backup", isinstance(backup, str), str(answers[3]))

    answers, _ = run(reader, folder, [
        cmd("is_master_password_set"),
        cmd("verify_master_password", password=PASSWORD),
        cmd("get_groups"),
        cmd("get_settings"),
    ])
    check(f"{reader} opens the vault {writer} wrote",
          answers == [{"ok": True}, {"ok": True}, {"ok": GROUPS}, {"ok": SETTINGS}], str(answers))

    restored = os.path.join(scratch, f"{reader}-restored-{writer}")
    answers, _ = run(reader, restored, [
        cmd("import_data", importPassword=BACKUP_PASSWORD, rawContent=backup or ""),
        # A restore into a vault without a password makes the backup's its own.
        cmd("verify_master_password", password=BACKUP_PASSWORD),
        cmd("get_groups"),
    ])
    check(f"{reader} restores the backup {writer} wrote",
          answers == [{"ok": GROUPS}, {"ok": True}, {"ok": GROUPS}], str(answers))

    if writer == "windows":
        with open(os.path.join(folder, "data.enc"), encoding="utf-8") as f:
            plaintext = python_open(json.load(f), PASSWORD)
        check("Python opens the Windows data.enc", json.loads(plaintext) == GROUPS, plaintext[:80])
        package = json.loads(python_open(json.loads(backup), BACKUP_PASSWORD))
        check("Python opens the Windows backup", package.get("groups") == GROUPS, str(package)[:80])
        with open(os.path.join(folder, "settings.json"), "rb") as f:
            settings = f.read()
        check("settings.json has LF line ends on Windows too", b"\r" not in settings, repr(settings[:40]))


def same_answers(scratch):
    script = [
        cmd("is_master_password_set"),
        cmd("get_settings"),
        {"cmd": "verify_master_password"},
        cmd("set_master_password", password=""),
        cmd("set_master_password", password=PASSWORD),
        cmd("get_groups"),
        cmd("lock_app"),
        cmd("get_groups"),
        cmd("verify_master_password", password="wrong"),
        cmd("verify_master_password", password=PASSWORD),
        cmd("save_groups", groups=GROUPS),
        cmd("get_groups"),
        cmd("change_master_password", currentPassword="wrong", newPassword="n"),
        cmd("change_master_password", currentPassword=PASSWORD, newPassword="new 新"),
        cmd("import_data", importPassword="x", rawContent="not a backup"),
        cmd("save_settings", settings={"theme": "dark"}),
        cmd("relaunch_app"),
        cmd("no_such_command"),
        cmd("get_app_version"),
    ]
    outputs = {}
    for which in ("linux", "windows"):
        _, outputs[which] = run(which, os.path.join(scratch, f"same-{which}"), script)
    linux_lines = outputs["linux"].decode().splitlines()
    windows_lines = outputs["windows"].decode().splitlines()
    check("both runners answer every line", len(linux_lines) == len(windows_lines) == len(script),
          f"{len(linux_lines)} {len(windows_lines)}")
    for index, (a, b) in enumerate(zip(linux_lines, windows_lines)):
        check(f"line {index + 1} ({script[index]['cmd']}) is answered the same", a == b, f"\n  linux:   {a}\n  windows: {b}")


with tempfile.TemporaryDirectory(prefix="tessera-interop-") as scratch:
    across("windows", "linux", scratch)
    across("linux", "windows", scratch)
    same_answers(scratch)

print(f"cross-platform: {passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
