#!/usr/bin/env python3
"""Draws the tray icon and writes it as zuraded.ico: a 32x32 and a 16x16 image, both
32 bits per pixel with an AND mask, 5,430 bytes in all. Run: python3 make_icon.py"""
import math
import struct
import sys


def pixel(x, y, size):
    """A rounded blue tile with a rising orange bar chart, anti-aliased at the edge."""
    s = size
    cx = cy = (s - 1) / 2.0
    r = s * 0.47
    # rounded square: distance outside a square of half-side r - corner
    corner = s * 0.18
    dx = max(abs(x - cx) - (r - corner), 0.0)
    dy = max(abs(y - cy) - (r - corner), 0.0)
    d = math.hypot(dx, dy) - corner
    alpha = max(0.0, min(1.0, 0.5 - d))
    if alpha <= 0:
        return (0, 0, 0, 0)
    # background gradient, dark to light blue from bottom to top
    t = y / (s - 1)
    bg = (int(40 + 40 * (1 - t)), int(70 + 60 * (1 - t)), int(150 + 70 * (1 - t)))
    colour = bg
    # three bars rising to the right (y grows downwards)
    bars = [(0.22, 0.38, 0.62), (0.42, 0.58, 0.45), (0.62, 0.78, 0.25)]
    for left, right, top in bars:
        if left * s <= x < right * s and top * s <= y < 0.82 * s:
            colour = (250, 160, 40)
    # baseline
    if 0.82 * s <= y < 0.82 * s + max(1, s // 16) and 0.16 * s <= x < 0.84 * s:
        colour = (240, 240, 240)
    return colour + (int(round(alpha * 255)),)


def image(size):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = b''
        for x in range(size):
            r, g, b, a = pixel(x, y, size)
            row += bytes((b, g, r, a))
        rows.append(row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        bits = bytearray(mask_row)
        for x in range(size):
            if pixel(x, y, size)[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + b''.join(rows) + bytes(mask)


def main():
    images = [image(32), image(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    assert len(out) == 5430, len(out)
    path = sys.argv[1] if len(sys.argv) > 1 else 'zuraded.ico'
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
