#!/usr/bin/python3
"""Draws Tessera's padlock artwork as PNG files.

The tray image is a black padlock silhouette on transparency (it sits on
panels of any colour, which recolour or outline it as they like); the
application icon is a white padlock on a rounded teal tile. Both come from
one shape description so they always match. Run from anywhere; it rewrites
the files next to the sources that embed or install them.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
SUPERSAMPLING = 8


def rounded_rect(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) <= radius


def in_padlock(x, y):
    """The padlock in a unit square: body, shackle, keyhole cut out."""
    body = rounded_rect(x, y, 0.18, 0.44, 0.82, 0.92, 0.09)
    ring = math.hypot(x - 0.5, y - 0.42)
    shackle = (0.145 <= ring <= 0.245 and y <= 0.42) or (
        0.42 < y <= 0.5 and (0.255 <= x <= 0.355 or 0.645 <= x <= 0.745))
    keyhole = math.hypot(x - 0.5, y - 0.63) <= 0.065 or (
        abs(x - 0.5) <= 0.03 and 0.63 <= y <= 0.8)
    return (body and not keyhole) or shackle


def coverage(size, inside, x, y):
    hits = 0
    for sy in range(SUPERSAMPLING):
        for sx in range(SUPERSAMPLING):
            u = (x + (sx + 0.5) / SUPERSAMPLING) / size
            v = (y + (sy + 0.5) / SUPERSAMPLING) / size
            hits += inside(u, v)
    return hits / (SUPERSAMPLING * SUPERSAMPLING)


def tray_pixels(size):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            row += bytes((0, 0, 0, round(255 * coverage(size, in_padlock, x, y))))
        rows.append(bytes(row))
    return rows


def icon_pixels(size):
    def tile(u, v):
        return rounded_rect(u, v, 0.04, 0.04, 0.96, 0.96, 0.2)

    def lock(u, v):
        # The padlock shrunk into the middle of the tile.
        return in_padlock(0.5 + (u - 0.5) / 0.72, 0.5 + (v - 0.5) / 0.72)

    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            t = coverage(size, tile, x, y)
            if t == 0:
                row += bytes(4)
                continue
            shade = y / max(size - 1, 1)
            base = (round(20 + 10 * shade), round(110 - 30 * shade), round(120 - 25 * shade))
            white = coverage(size, lock, x, y)
            rgb = [round(c * (1 - white) + 255 * white) for c in base]
            row += bytes(rgb + [round(255 * t)])
        rows.append(bytes(row))
    return rows


def write_png(path, size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9))
           + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(png)


def main():
    write_png(os.path.join(ROOT, "backend", "app", "assets", "tray-padlock.png"), 32, tray_pixels(32))
    for size in (16, 24, 32, 48, 64, 128, 256):
        write_png(os.path.join(HERE, "hicolor", f"{size}x{size}", "apps", "com.mirefold.tessera.png"),
                  size, icon_pixels(size))


if __name__ == "__main__":
    main()
