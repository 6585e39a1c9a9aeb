#!/usr/bin/env python3
"""Draws the region browser's pictures as @2x PNGs into resources/images/, with the shape
helpers of tools/toolkit_images/draw_toolkit_images.py:

- "info-dest", the update row's icon (24 points, in the dark tint colour on a clear
  ground): two arrows turning round a circle;
- "cell-accessory-checkmark-gray", the check mark of a map package chosen for an enclosing
  region (14 by 11 points, gray).

Run it again after changing a shape; the PNGs are checked in.

    tools/datasets_images/draw_region_images.py [output folder]
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "toolkit_images"))
from draw_toolkit_images import render, segment_distance, write_png  # noqa: E402

TINT_DARK = (57, 150, 117, 255)
GRAY = (142, 142, 147, 255)
LINE = 1.6


def seg(ax, ay, bx, by, w=LINE):
    return lambda x, y: segment_distance(x, y, ax, ay, bx, by) <= w / 2


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def arc(cx, cy, r, start, end, w=LINE):
    """The ring's part from start to end (radians, clockwise on screen)."""
    def inside(x, y):
        if abs(math.hypot(x - cx, y - cy) - r) > w / 2:
            return False
        a = math.atan2(y - cy, x - cx) % (2 * math.pi)
        return (a - start) % (2 * math.pi) <= (end - start) % (2 * math.pi)
    return inside


def arrow_head(tx, ty, angle, size=3.2, w=LINE):
    """Two strokes meeting at the tip, opening back along angle."""
    left = (tx - size * math.cos(angle - 0.6), ty - size * math.sin(angle - 0.6))
    right = (tx - size * math.cos(angle + 0.6), ty - size * math.sin(angle + 0.6))
    return union(seg(tx, ty, *left, w), seg(tx, ty, *right, w))


def refresh():
    cx, cy, r = 12, 12, 7.5
    upper = arc(cx, cy, r, math.radians(200), math.radians(330))
    lower = arc(cx, cy, r, math.radians(20), math.radians(150))
    tip1 = (cx + r * math.cos(math.radians(330)), cy + r * math.sin(math.radians(330)))
    tip2 = (cx + r * math.cos(math.radians(150)), cy + r * math.sin(math.radians(150)))
    # The heads point along the turn (tangent, clockwise).
    return union(upper, lower, arrow_head(*tip1, math.radians(330 + 90)), arrow_head(*tip2, math.radians(150 + 90)))


def checkmark():
    return union(seg(1.5, 6, 5, 9.5, 2), seg(5, 9.5, 12.5, 1.5, 2))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "resources", "images")
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "info-dest@2x.png"), *render(24, [(refresh(), TINT_DARK)]))
    write_png(os.path.join(folder, "cell-accessory-checkmark-gray@2x.png"),
              *render(14, [(checkmark(), GRAY)], height_pt=11))


if __name__ == "__main__":
    main()
