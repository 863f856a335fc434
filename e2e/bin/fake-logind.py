#!/usr/bin/python3
"""A stand-in for logind's Manager on the test's session bus, for sleep locks.

It owns org.freedesktop.login1 and answers Inhibit as logind does: the caller
gets the writing end of a pipe, and the lock lasts until every copy of it is
closed, which this side sees as the end of its reading end. Each event goes
as one JSON line to the file given as the only argument:

  {"event": "inhibit", "what", "who", "why", "mode", "lock": N}
  {"event": "released", "lock": N, "running": [pids]}

"running" lists, at the moment the lock was given back, the web processes
below the caller that were still running: not a zombie, not exiting and not
already killed (SIGKILL pending). Writes FILE.ready once the name is owned.
Exits on SIGTERM.
"""
import json
import os
import signal
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg name="what" type="s" direction="in"/>
      <arg name="who" type="s" direction="in"/>
      <arg name="why" type="s" direction="in"/>
      <arg name="mode" type="s" direction="in"/>
      <arg name="pipe_fd" type="h" direction="out"/>
    </method>
    <signal name="PrepareForSleep"><arg name="start" type="b"/></signal>
  </interface>
</node>
"""

SIGKILL_BIT = 1 << (signal.SIGKILL - 1)
PF_EXITING = 0x4


def children_of():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    return children


def still_running(pid):
    """Whether the process runs code of its own: not a zombie, not exiting, not killed."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        state, flags = fields[0], int(fields[6])
        with open(f"/proc/{pid}/status", encoding="utf-8") as status:
            pending = 0
            for line in status:
                if line.startswith(("SigPnd:", "ShdPnd:")):
                    pending |= int(line.split()[1], 16)
    except OSError:
        return False
    return state not in ("Z", "X", "x") and not flags & PF_EXITING and not pending & SIGKILL_BIT


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as comm:
            return comm.read().strip()
    except OSError:
        return ""


def running_web_processes(root):
    children = children_of()
    found = []
    pending = [root]
    while pending:
        for child in children.get(pending.pop(), []):
            pending.append(child)
            if command_name(child).startswith("WebKitWebProces") and still_running(child):
                found.append(child)
    return found


def main():
    record_path = sys.argv[1]
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    count = [0]

    def record(event):
        with open(record_path, "a", encoding="utf-8") as out:
            out.write(json.dumps(event) + "\n")

    def call(connection, sender, path, interface, method, parameters, invocation):
        what, who, why, mode = parameters.unpack()
        caller = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "GetConnectionUnixProcessID", GLib.Variant("(s)", (sender,)),
                                      GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        count[0] += 1
        lock = count[0]
        reading, writing = os.pipe()

        def released(source, condition):
            # The writing end's last copy is closed: read() meets the end.
            try:
                if os.read(reading, 64):
                    return True
            except BlockingIOError:
                return True
            record({"event": "released", "lock": lock, "running": running_web_processes(caller)})
            os.close(reading)
            return False

        os.set_blocking(reading, False)
        GLib.unix_fd_add_full(GLib.PRIORITY_HIGH, reading, GLib.IOCondition.IN | GLib.IOCondition.HUP, released)
        fds = Gio.UnixFDList.new()
        fds.append(writing)
        os.close(writing)
        record({"event": "inhibit", "what": what, "who": who, "why": why, "mode": mode, "lock": lock})
        invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)

    def acquired(connection, name):
        with open(record_path + ".ready", "w", encoding="utf-8") as ready:
            ready.write(name + "\n")

    def bus_acquired(connection, name):
        connection.register_object("/org/freedesktop/login1", node.interfaces[0], call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.login1", Gio.BusNameOwnerFlags.NONE, bus_acquired,
                     acquired, lambda *_: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
