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
from gi.repository import Atspi  # noqa: E402

MENU_ITEM_ROLES = {"menu item", "check menu item", "radio menu item", "tearoff menu item"}


def descendants(node):
    found = []
    pending = [node]
    while pending:
        current = pending.pop()
        try:
            count = current.get_child_count()
        except gi.repository.GLib.Error:
            continue
        found.append(current)
        for index in range(count):
            child = current.get_child_at_index(index)
            if child is not None:
                pending.append(child)
    return found


def application(name):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        candidate = desktop.get_child_at_index(index)
        if candidate is not None and candidate.get_name() == name:
            return candidate
    return None


def find(name, role):
    app = application(name)
    if app is None:
        return None
    for node in descendants(app):
        if node.get_role_name() == role:
            return node
    return None


def menu_items(name):
    app = application(name)
    if app is None:
        return []
    return [node.get_name() for node in descendants(app) if node.get_role_name() in MENU_ITEM_ROLES]


def main():
    name, target = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + 20
    field = document = None
    while time.monotonic() < deadline:
        field = find(name, "password text")
        document = find(name, "document web")
        if field is not None and document is not None:
            break
        time.sleep(0.25)
    if field is None or document is None:
        sys.exit(f"context-menu: {name} shows no page with a password field")
    where = (field if target == "field" else document).get_extents(Atspi.CoordType.SCREEN)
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
