#!/usr/bin/env python3
"""Draws the sample game's icon: a square PNG with one bar per voice, as the
game's window shows them.

    make_icon.py SIZE OUT.png
"""

import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    size, out = int(sys.argv[1]), sys.argv[2]
    heights = [0.45, 0.8, 0.6, 0.95, 0.35]
    bar = size // (2 * len(heights) + 1)
    rows = []
    for y in range(size):
        row = bytearray([0])  # filter: none
        for x in range(size):
            slot, inside = divmod(x - bar, 2 * bar)
            lit = 0 <= slot < len(heights) and inside < bar and y >= size * (1 - heights[slot])
            row += bytes((250, 190, 60, 255)) if lit else bytes((30, 34, 48, 255))
        rows.append(bytes(row))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
