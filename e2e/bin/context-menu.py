#!/usr/bin/python3
"""Right-clicks a running program's page and prints the context menu it shows.

Usage: context-menu.py PROGRAM_NAME TARGET, where TARGET is "field" (the
page's first password field) or "page" (an empty spot near the page's lower
left corner). The page is found through the accessibility tree (AT-SPI), the
clicks are real pointer events (xdotool), and the menu is read back from the
accessibility tree: one JSON object {"target": ..., "items": [names]} on
standard output. Waits up to 20 seconds for the page to show a field.
"""
import json
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

MENU_ITEM_ROLES = {"menu item", "check menu item", "radio menu item", "tearoff menu item"}


def safely(call, fallback=None):
    # The page's tree changes while it is walked (the lock screen renders,
    # the web process registers late): a node that vanished between two
    # calls is no node, and the caller's loop looks again.
    try:
        return call()
    except GLib.Error:
        return fallback


def role(node):
    return safely(node.get_role_name)


def name_of(node):
    return safely(node.get_name)


def descendants(node):
    found = []
    pending = [node]
    while pending:
        current = pending.pop()
        count = safely(current.get_child_count)
        if count is None:
            continue
        found.append(current)
        for index in range(count):
            child = safely(lambda: current.get_child_at_index(index))
            if child is not None:
                pending.append(child)
    return found


def application(name):
    desktop = Atspi.get_desktop(0)
    for index in range(safely(desktop.get_child_count, 0)):
        candidate = safely(lambda: desktop.get_child_at_index(index))
        if candidate is not None and name_of(candidate) == name:
            return candidate
    return None


def find(name, wanted):
    app = application(name)
    if app is None:
        return None
    for node in descendants(app):
        if role(node) == wanted:
            return node
    return None


def menu_items(name):
    app = application(name)
    if app is None:
        return []
    names = (name_of(node) for node in descendants(app) if role(node) in MENU_ITEM_ROLES)
    return [item for item in names if item is not None]


def main():
    name, target = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + 20
    where = None
    while time.monotonic() < deadline:
        field = find(name, "password text")
        document = find(name, "document web")
        if field is not None and document is not None:
            clicked = field if target == "field" else document
            where = safely(lambda: clicked.get_extents(Atspi.CoordType.SCREEN))
            if where is not None and where.width > 0 and where.height > 0:
                break
        where = None
        time.sleep(0.25)
    if where is None:
        sys.exit(f"context-menu: {name} shows no page with a password field")
    if target == "field":
        x, y = where.x + where.width // 2, where.y + where.height // 2
        clicks = ["click", "1", "click", "3"]
    else:
        x, y = where.x + 12, where.y + where.height - 12
        clicks = ["click", "3"]
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), *clicks], check=True)
    # The menu is given time to appear; one that never appears is no menu.
    items = []
    for _ in range(8):
        time.sleep(0.25)
        items = menu_items(name)
        if items:
            break
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    print(json.dumps({"target": target, "items": items}))


if __name__ == "__main__":
    main()
