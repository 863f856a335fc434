#!/usr/bin/python3
"""Reads the resources of the Windows program with a PE reader (pefile) and
checks what the system shows of it: a GUI-subsystem x86-64 program, the icon
group 32512 with its six 32-bit sizes, the tray icon, the version block and
the manifest (common controls 6, per-monitor DPI awareness).

    check_resources.py PROGRAM.exe
"""
import sys
import xml.etree.ElementTree as ElementTree

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        failures.append(what)


def entries(pe, kind):
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == kind:
            for named in entry.directory.entries:
                for language in named.directory.entries:
                    yield named.id, pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)


def main():
    pe = pefile.PE(sys.argv[1])
    check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], "x86-64")
    check(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"], "GUI subsystem")

    icons = dict(entries(pe, RT_ICON))
    groups = dict(entries(pe, RT_GROUP_ICON))
    check(32512 in groups, "icon group 32512")
    sizes = []
    if 32512 in groups:
        data = groups[32512]
        count = int.from_bytes(data[4:6], "little")
        for i in range(count):
            entry = data[6 + 14 * i:6 + 14 * (i + 1)]
            width = entry[0] or 256
            bits = int.from_bytes(entry[6:8], "little")
            image = icons.get(int.from_bytes(entry[12:14], "little"), b"")
            # The image itself says how large it is: a DIB header or a PNG's.
            if image[:8] == b"\x89PNG\r\n\x1a\n":
                actual = int.from_bytes(image[16:20], "big")
                actual_bits = 32 if image[24] == 8 and image[25] == 6 else 0
            else:
                actual = int.from_bytes(image[4:8], "little")
                actual_bits = int.from_bytes(image[14:16], "little")
            check(actual == width and bits == 32 and actual_bits == 32,
                  "icon of %d pixels at 32 bits (image %d pixels, %d bits)" % (width, actual, actual_bits))
            sizes.append(width)
    check(sorted(sizes) == [16, 24, 32, 48, 64, 256], "icon sizes %s" % sorted(sizes))
    check(len(groups) == 2, "a second icon group for the tray (%d groups)" % len(groups))

    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    fixed = pe.VS_FIXEDFILEINFO[0]
    version = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
               fixed.FileVersionLS & 0xFFFF)
    product = (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF, fixed.ProductVersionLS >> 16,
               fixed.ProductVersionLS & 0xFFFF)
    check(version == (0, 1, 6, 0) and product == (0, 1, 6, 0), "file and product version 0.1.6.0")
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    for key, value in [("CompanyName", "mirefold"), ("FileDescription", "Tessera"), ("ProductName", "Tessera"),
                       ("FileVersion", "0.1.6"), ("ProductVersion", "0.1.6")]:
        check(strings.get(key) == value, "%s is %r (found %r)" % (key, value, strings.get(key)))

    manifests = dict(entries(pe, RT_MANIFEST))
    check(1 in manifests, "manifest 1")
    if 1 in manifests:
        root = ElementTree.fromstring(manifests[1])
        controls = [e for e in root.iter("{urn:schemas-microsoft-com:asm.v1}assemblyIdentity")
                    if e.get("name") == "Microsoft.Windows.Common-Controls"]
        check(len(controls) == 1 and controls[0].get("version") == "6.0.0.0", "common controls 6.0.0.0")
        awareness = [e.text for e in root.iter("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")]
        check(awareness and awareness[0].split(",")[0].strip() == "PerMonitorV2", "per-monitor DPI awareness (v2)")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
