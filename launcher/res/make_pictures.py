#!/usr/bin/env python3
"""Draws the launcher's pictures: background.bmp (384x604), closebox.bmp
(10x10), both 24 bits per pixel, and login.ico (32x32 and 16x16).
Run from this folder; the outputs are kept in the tree."""
import struct

W, H = 384, 604
HEADER = 72


def bmp(path, width, height, pixel):
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - width * 3)
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def background(x, y):
    if y < HEADER:
        top, bottom = (18, 46, 84), (36, 92, 142)
        c = mix(top, bottom, y / HEADER)
        # a faint diagonal sheen across the header
        if 0 <= (x - 2 * y) % 96 < 6:
            c = mix(c, (255, 255, 255), 0.06)
        return c
    if y < HEADER + 3:
        return (232, 160, 40)  # accent line
    body_top, body_bottom = (236, 243, 250), (214, 228, 242)
    return mix(body_top, body_bottom, (y - HEADER) / (H - HEADER))


def closebox(x, y):
    if x in (0, 9) or y in (0, 9):
        return (120, 30, 30)
    if x == y or x + y == 9:
        return (255, 255, 255)
    return (196, 52, 52)


def icon_image(size):
    """XOR bitmap (32 bpp, bottom-up) and AND mask of a 'K' on a blue tile."""
    xor = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            u, v = x / size, y / size
            inside = 0.08 < u < 0.92 and 0.08 < v < 0.92
            if not inside:
                xor += bytes((0, 0, 0, 0))
                continue
            stem = 0.28 < u < 0.40 and 0.2 < v < 0.8
            arm = abs((u - 0.40) - abs(v - 0.5) * 0.9) < 0.08 and 0.2 < v < 0.8 and u > 0.38
            r, g, b = (255, 255, 255) if (stem or arm) else mix((36, 92, 142), (18, 46, 84), v)
            xor += bytes((b, g, r, 255))
    mask_row = ((size + 31) // 32) * 4
    mask = b"\0" * (mask_row * size)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + mask


def icon(path, sizes):
    images = [icon_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    bmp("background.bmp", W, H, background)
    bmp("closebox.bmp", 10, 10, closebox)
    icon("login.ico", (32, 16))
