#!/usr/bin/env python3
"""Draws the program icon (a page with a keyhole on a rounded square) and writes an .ico.

Shapes are signed-distance functions sampled 4x4 per pixel, so every size is rendered
from the same geometry and stays crisp at 16 px as well as at 256 px.
Usage: make_icon.py OUT.ico [preview.png]
"""
import math
import struct
import sys
import zlib

SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
BG_TOP = (0x2F, 0x4B, 0x8C)
BG_BOTTOM = (0x1B, 0x2A, 0x55)
PAGE = (0xF7, 0xF4, 0xEC)
FOLD = (0xC9, 0xC3, 0xB2)
INK = (0x1B, 0x2A, 0x55)


def rounded_box(x, y, cx, cy, hw, hh, r):
    qx = abs(x - cx) - (hw - r)
    qy = abs(y - cy) - (hh - r)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def page(x, y):
    # Page 0.50 x 0.62 of the icon with its top-right corner folded over.
    left, right, top, bottom = 0.25, 0.75, 0.19, 0.81
    fold = 0.15
    d = max(left - x, x - right, top - y, y - bottom)
    # cut the corner along the fold diagonal
    diag = ((x - (right - fold)) + (top - y + fold) - fold) / math.sqrt(2)
    return max(d, diag)


def fold_flap(x, y):
    right, top, fold = 0.75, 0.19, 0.15
    # triangle below the diagonal inside the corner square
    inside_sq = max((right - fold) - x, x - right, top - y, y - (top + fold))
    below = -(((x - (right - fold)) + (top - y + fold) - fold) / math.sqrt(2))
    return max(inside_sq, below)


def keyhole(x, y):
    cx, cy, r = 0.5, 0.47, 0.085
    circle = math.hypot(x - cx, y - cy) - r
    # tapered slot under the circle
    top, bottom = cy, 0.69
    t = min(max((y - top) / (bottom - top), 0.0), 1.0)
    half = 0.040 + 0.025 * t
    slot = max(abs(x - cx) - half, top - y, y - bottom)
    return min(circle, slot)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def render(size):
    ss = 4
    px = []
    for j in range(size):
        row = []
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(ss):
                for si in range(ss):
                    x = (i + (si + 0.5) / ss) / size
                    y = (j + (sj + 0.5) / ss) / size
                    if rounded_box(x, y, 0.5, 0.5, 0.47, 0.47, 0.12) > 0:
                        continue
                    col = mix(BG_TOP, BG_BOTTOM, y)
                    if page(x, y) <= 0:
                        col = INK if keyhole(x, y) <= 0 else PAGE
                    elif fold_flap(x, y) <= 0:
                        col = FOLD
                    acc[0] += col[0]; acc[1] += col[1]; acc[2] += col[2]; acc[3] += 1
            n = ss * ss
            a = acc[3] / n
            if acc[3]:
                row.append((acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], a * 255))
            else:
                row.append((0, 0, 0, 0))
        px.append(row)
    return [[tuple(int(round(c)) for c in p) for p in row] for row in px]


def png(size, pixels):
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(size, pixels):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(pixels) for p in row)
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(stride)
        for i, p in enumerate(row):
            if p[3] == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    return header + xor + bytes(mask)


def main():
    out = sys.argv[1]
    images = []
    for s in SIZES:
        pixels = render(s)
        images.append((s, png(s, pixels) if s >= 256 else dib(s, pixels)))
        if s == 256 and len(sys.argv) > 2:
            with open(sys.argv[2], "wb") as f:
                f.write(png(s, pixels))
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, blob in images:
        data += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for _, blob in images:
        data += blob
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
