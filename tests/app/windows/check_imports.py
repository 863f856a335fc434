#!/usr/bin/python3
"""Reads the import tables of Windows programs and DLLs with a PE reader
(pefile) and fails on any DLL that Windows does not carry itself and that is
not shipped in the same folder. A wine prefix proves nothing here: wine puts
DLLs of its own (zlib1.dll among them) into every prefix.

    check_imports.py PATH...

A PATH is a PE file, a folder (every .exe and .dll in it, not below), or a
.zip (every .exe and .dll inside, each judged against its own folder in the
archive).
"""
import os
import posixpath
import sys
import zipfile

import pefile

# Windows' own DLLs that these programs (and NSIS's installer stub) may
# import, lower case. Anything else must travel beside the program.
SYSTEM_DLLS = frozenset(
    {
        "advapi32.dll",
        "bcrypt.dll",
        "comctl32.dll",
        "comdlg32.dll",
        "crypt32.dll",
        "gdi32.dll",
        "kernel32.dll",
        "msvcrt.dll",
        "ole32.dll",
        "oleaut32.dll",
        "powrprof.dll",
        "rpcrt4.dll",
        "shell32.dll",
        "shlwapi.dll",
        "ucrtbase.dll",
        "user32.dll",
        "userenv.dll",
        "uxtheme.dll",
        "version.dll",
        "winhttp.dll",
        "ws2_32.dll",
        "wtsapi32.dll",
    }
)
# The API sets of the universal C runtime and the core, which every Windows
# 10 and 11 resolves itself.
SYSTEM_PREFIXES = ("api-ms-win-crt-", "api-ms-win-core-")


def is_system_dll(name):
    lower = name.lower()
    return lower in SYSTEM_DLLS or lower.startswith(SYSTEM_PREFIXES)


def imported_dlls(data):
    pe = pefile.PE(data=data, fast_load=True)
    pe.parse_data_directories(
        directories=[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"],
        ]
    )
    names = []
    for attribute in ("DIRECTORY_ENTRY_IMPORT", "DIRECTORY_ENTRY_DELAY_IMPORT"):
        for entry in getattr(pe, attribute, []):
            names.append(entry.dll.decode("ascii", "replace"))
    return names


def unshipped(data, beside):
    """The imported DLLs that are neither Windows' own nor among `beside`
    (the lower-case names of the files in the program's folder)."""
    return [name for name in imported_dlls(data) if not is_system_dll(name) and name.lower() not in beside]


def is_pe_name(name):
    return name.lower().endswith((".exe", ".dll"))


def files_to_check(path):
    """(label, bytes, names beside it) for every PE file that PATH stands for."""
    if os.path.isdir(path):
        beside = {entry.lower() for entry in os.listdir(path)}
        for entry in sorted(os.listdir(path)):
            full = os.path.join(path, entry)
            if os.path.isfile(full) and is_pe_name(entry):
                with open(full, "rb") as handle:
                    yield full, handle.read(), beside
    elif path.lower().endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            members = [name for name in archive.namelist() if not name.endswith("/")]
            for member in members:
                if not is_pe_name(member):
                    continue
                folder = posixpath.dirname(member)
                beside = {posixpath.basename(other).lower() for other in members if posixpath.dirname(other) == folder}
                yield path + ":" + member, archive.read(member), beside
    else:
        beside = {entry.lower() for entry in os.listdir(os.path.dirname(os.path.abspath(path)))}
        with open(path, "rb") as handle:
            yield path, handle.read(), beside


def main(paths):
    if not paths:
        print(__doc__)
        return 2
    failures = 0
    checked = 0
    for path in paths:
        for label, data, beside in files_to_check(path):
            checked += 1
            missing = unshipped(data, beside)
            if missing:
                failures += 1
                print(f"FAILED: {label} imports {', '.join(missing)}, which Windows does not have and nothing ships")
    if checked == 0:
        print("FAILED: no program or DLL found in " + " ".join(paths))
        return 1
    if failures:
        return 1
    print(f"ok: {checked} programs and DLLs import only Windows' own DLLs and what ships beside them")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
