#!/usr/bin/env python3
"""Draws the toolkit's small interface images (check boxes, the hidden-object marker,
the activity arrows) as @2x PNGs into resources/images/.

Run it again after changing a shape; the PNGs are checked in, so the build needs no
drawing library. Shapes are distance functions sampled 4 x 4 per pixel.

    tools/toolkit_images/draw_toolkit_images.py [output folder]
"""
import math
import os
import struct
import sys
import zlib

SCALE = 2
SAMPLES = 4


def write_png(path, width, height, rgba):
    rows = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        out.write(chunk(b"IEND", b""))


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def inside_polygon(x, y, points):
    """Even-odd rule: whether (x, y) lies inside the closed polygon."""
    hit = False
    for i, (ax, ay) in enumerate(points):
        bx, by = points[i - 1]
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            hit = not hit
    return hit


def render(size_pt, layers, height_pt=None, scale=SCALE):
    """layers: list of (coverage(x, y) -> bool in points, (r, g, b, a)); square unless
    height_pt is given."""
    w = size_pt * scale
    h = (size_pt if height_pt is None else height_pt) * scale
    rgba = [0] * (w * h * 4)
    for y in range(h):
        for x in range(w):
            r = g = b = a = 0.0
            for inside, color in layers:
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        px = (x + (sx + 0.5) / SAMPLES) / scale
                        py = (y + (sy + 0.5) / SAMPLES) / scale
                        hits += inside(px, py)
                cov = hits / (SAMPLES * SAMPLES) * color[3] / 255.0
                # Source over, premultiplied.
                r = color[0] * cov + r * (1 - cov)
                g = color[1] * cov + g * (1 - cov)
                b = color[2] * cov + b * (1 - cov)
                a = cov + a * (1 - cov)
            i = (y * w + x) * 4
            if a > 0:
                rgba[i:i + 4] = [round(r / a), round(g / a), round(b / a), round(a * 255)]
    return w, h, rgba


TINT = (0, 122, 204, 255)
GREY = (150, 150, 150, 255)
WHITE = (255, 255, 255, 255)


def check_box(checked):
    c, radius = 11.0, 9.5
    if not checked:
        return render(22, [(lambda x, y: abs(math.hypot(x - c, y - c) - radius) <= 0.75, GREY)])
    tick = [(6.5, 11.5), (9.5, 14.5), (15.5, 7.5)]
    return render(22, [
        (lambda x, y: math.hypot(x - c, y - c) <= radius + 0.75, TINT),
        (lambda x, y: min(segment_distance(x, y, *tick[0], *tick[1]),
                          segment_distance(x, y, *tick[1], *tick[2])) <= 1.1, WHITE),
    ])


def hidden_marker():
    # An eye, struck through.
    def eye(x, y):
        upper = abs(math.hypot(x - 8, y - 14.5) - 8.5) <= 0.75 and y < 8
        lower = abs(math.hypot(x - 8, y - 1.5) - 8.5) <= 0.75 and y > 8
        return upper or lower or math.hypot(x - 8, y - 8) <= 2.2
    return render(16, [
        (eye, GREY),
        (lambda x, y: segment_distance(x, y, 2.5, 13.5, 13.5, 2.5) <= 0.9, GREY),
    ])


def arrow(pointing_left):
    pts = [(14.5, 5.0), (8.5, 12.0), (14.5, 19.0)] if pointing_left else [(9.5, 5.0), (15.5, 12.0), (9.5, 19.0)]
    return render(24, [(lambda x, y: min(segment_distance(x, y, *pts[0], *pts[1]),
                                         segment_distance(x, y, *pts[1], *pts[2])) <= 1.5, WHITE)])


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    images = {
        "edit-checked": check_box(True),
        "edit-unchecked": check_box(False),
        "info-hidden": hidden_marker(),
        "activity-arrow-left": arrow(True),
        "activity-arrow-right": arrow(False),
    }
    for name, (w, h, rgba) in images.items():
        write_png(os.path.join(folder, name + "@2x.png"), w, h, rgba)


if __name__ == "__main__":
    main()
