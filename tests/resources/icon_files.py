#!/usr/bin/env python3
"""Checks the program icon's PNG files: a rim blended into the clear surround, nothing left in
clear pixels, and at 16 px still both stones and both halves of the disc.

    icon_files.py ICON_DIR SIZE...
"""
import os
import struct
import sys
import zlib


def rgba(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    at, image = 8, b""
    while at < len(data):
        (size,) = struct.unpack(">I", data[at:at + 4])
        tag, body = data[at + 4:at + 8], data[at + 8:at + 8 + size]
        at += 12 + size
        if tag == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6), f"{path}: not 8-bit RGBA"
        elif tag == b"IDAT":
            image += body
    raw = zlib.decompress(image)
    stride = width * 4 + 1
    assert all(raw[y * stride] == 0 for y in range(height)), f"{path}: filtered rows are not expected"
    pixels = [tuple(raw[y * stride + 1 + x * 4:y * stride + 5 + x * 4]) for y in range(height) for x in range(width)]
    return width, height, pixels


def main():
    folder, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
    failures = []
    for n in sizes:
        path = os.path.join(folder, f"{n}x{n}.png")
        width, height, pixels = rgba(path)
        if (width, height) != (n, n):
            failures.append(f"{path}: {width}x{height}")
        clear = [p for p in pixels if p[3] == 0]
        rim = [p for p in pixels if 0 < p[3] < 255]
        if any(p[:3] != (0, 0, 0) for p in clear):
            failures.append(f"{path}: colour left in clear pixels")
        # The corners are clear; the rim is a ring of partly covered pixels, a few per row.
        if pixels[0][3] != 0 or pixels[-1][3] != 0:
            failures.append(f"{path}: the corners are not clear")
        if len(rim) < 2 * n:
            failures.append(f"{path}: only {len(rim)} pixels between clear and opaque")
        opaque = [p[:3] for p in pixels if p[3] == 255]
        near = lambda c, want: all(abs(a - b) <= 40 for a, b in zip(c, want))
        for name, colour in (("white stone", (255, 255, 255)), ("black stone", (0, 0, 0)),
                             ("yellow half", (255, 255, 0)), ("red half", (255, 0, 0))):
            if sum(near(c, colour) for c in opaque) < max(1, n * n // 200):
                failures.append(f"{path}: the {name} is not to be seen")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
