#!/usr/bin/env python3
"""Draws the demo pictures and the watermark shipped in samples/.

Everything here is drawn by this script (no outside pictures). It writes PNG
files with the standard library only; scripts/make-samples.sh then turns the
photographs into JPEG with mirovane-batch itself.
"""
import math
import struct
import sys
import zlib
from pathlib import Path


def write_png(path, width, height, pixel, alpha=False):
    """pixel(x, y) -> (r, g, b) or (r, g, b, a)."""
    channels = 4 if alpha else 3
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(max(0, min(255, int(v))) for v in pixel(x, y)[:channels]))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                           chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def harbour(x, y, w=640, h=427):
    """A harbour at dusk: sky, sun, sea and a sailing boat."""
    horizon = h * 0.58
    sun = (w * 0.68, horizon - 40)
    if y < horizon:
        c = mix((52, 40, 110), (250, 150, 70), y / horizon)
        d = math.hypot(x - sun[0], y - sun[1])
        if d < 34:
            return (255, 226, 140)
        glow = max(0.0, 1 - d / 160)
        c = mix(c, (255, 200, 120), glow * 0.6)
    else:
        t = (y - horizon) / (h - horizon)
        c = mix((200, 110, 80), (20, 40, 80), t ** 0.6)
        ripple = math.sin(y * 0.9 + math.sin(x * 0.05) * 3) * 0.5 + 0.5
        if abs(x - sun[0]) < 40 * (1 - t) + 6 and ripple > 0.55:
            c = mix(c, (255, 210, 140), 0.7 * (1 - t))
    # hull and sail
    bx, by = w * 0.28, horizon + 30
    if by - 6 < y < by + 8 and abs(x - bx) < 60 - (y - by) * 2:
        return (25, 20, 30)
    if by - 110 < y <= by - 6 and bx - 2 < x < bx + (y - (by - 110)) * 0.45:
        return (235, 230, 220)
    return c


def meadow(x, y, w=600, h=400):
    """Rolling hills under a blue sky, with flowers in front."""
    sky = mix((90, 150, 230), (200, 225, 250), y / h)
    far = h * 0.45 + math.sin(x * 0.012) * 25 + math.sin(x * 0.031) * 10
    near = h * 0.62 + math.sin(x * 0.008 + 1.5) * 35
    cloud = math.exp(-(((x - 160) / 70) ** 2 + ((y - 70) / 22) ** 2)) + \
        math.exp(-(((x - 230) / 50) ** 2 + ((y - 60) / 18) ** 2))
    c = mix(sky, (255, 255, 255), min(1.0, cloud))
    if y > far:
        c = mix((70, 140, 80), (50, 110, 60), (y - far) / h)
    if y > near:
        c = mix((100, 170, 60), (60, 120, 40), (y - near) / (h - near))
        cell_x, cell_y = x // 23, y // 17
        fx = cell_x * 23 + (cell_x * 7 + cell_y * 13) % 17 + 3
        fy = cell_y * 17 + (cell_x * 5 + cell_y * 3) % 11 + 3
        if (x - fx) ** 2 + (y - fy) ** 2 < 9 and (cell_x + cell_y) % 3:
            return (250, 220, 60) if (cell_x * cell_y) % 2 else (240, 90, 120)
    return c


def portrait(x, y, w=360, h=540):
    """A tall picture: a lighthouse against a striped evening sky."""
    c = mix((240, 180, 120), (70, 80, 150), y / h)
    if int(y / 18) % 2 == 0:
        c = mix(c, (255, 255, 255), 0.08)
    tower_half = 22 + (y - 140) * 0.05
    if y > 140 and abs(x - w / 2) < tower_half:
        band = int((y - 140) / 45) % 2
        c = (200, 40, 40) if band else (240, 240, 235)
    if 105 < y <= 140 and abs(x - w / 2) < 18:
        c = (255, 240, 170)
    if y > h * 0.88:
        c = (60, 60, 70)
    return c


def tiles(x, y):
    """Coloured rings on a transparent ground (a PNG with alpha)."""
    cx, cy = x % 100 - 50, y % 100 - 50
    r = math.hypot(cx, cy)
    hue = ((x // 100) * 3 + (y // 100) * 5) % 7 / 7.0
    rgb = tuple(127 + 127 * math.cos(2 * math.pi * (hue + k / 3)) for k in range(3))
    if 18 < r < 40:
        return rgb + (255,)
    if r <= 18:
        return rgb + (90,)
    return (0, 0, 0, 0)


def watermark(x, y, size=160):
    """A white ring with an M inside, half see-through at its edge."""
    cx = cy = size / 2
    r = math.hypot(x - cx, y - cy)
    inside = abs(r - 66) < 8
    u, v = (x - cx) / 44, (y - cy) / 44
    if -1 <= v <= 1:
        stroke = 0.22
        legs = abs(abs(u) - 0.8) < stroke
        diagonal = abs(u) < 0.8 and abs((1 - abs(u) / 0.8) * 1.0 - (v + 1) / 1.3) < stroke * 1.2 and v < 0.4
        inside = inside or legs or diagonal
    if inside:
        return (255, 255, 255, 220)
    if r < 74:
        return (0, 0, 0, 60)
    return (0, 0, 0, 0)


def main(out_dir):
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    write_png(out / "harbour-dusk.png", 640, 427, harbour)
    write_png(out / "meadow.png", 600, 400, meadow)
    write_png(out / "lighthouse.png", 360, 540, portrait)
    write_png(out / "rings.png", 300, 200, tiles, alpha=True)
    write_png(out / "watermark.png", 160, 160, watermark, alpha=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
