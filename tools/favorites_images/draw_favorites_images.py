#!/usr/bin/env python3
"""Draws the favourites screens' images (the edit toolbar's move-to-groups glyph and the
groups list's places row icon) as @2x and @3x PNGs into resources/images/.

Run it again after changing a shape; the PNGs are checked in, so the build needs no
drawing library. It shares the toolkit image script's sampler and PNG writer and the
detail image script's strokes.

    tools/favorites_images/draw_favorites_images.py [output folder]
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "toolkit_images"))
sys.path.insert(0, os.path.join(HERE, "..", "detail_images"))
from draw_toolkit_images import TINT, render, write_png  # noqa: E402
from draw_detail_images import polyline, ring  # noqa: E402


def move_to_group():
    # A folder with an arrow going into it, 28 points.
    body = [(3, 9), (10, 9), (12, 11), (25, 11), (25, 24), (3, 24)]
    return [(polyline(body, closed=True), TINT),
            (polyline([(14, 3), (14, 19)]), TINT),
            (polyline([(10, 15), (14, 19), (18, 15)]), TINT)]


def listing():
    # A place marker: a teardrop with a dot, 24 points.
    outline = []
    for i in range(0, 181, 15):
        a = math.radians(180 + i)
        outline.append((12 + 6.5 * math.cos(a), 10 + 6.5 * math.sin(a)))
    outline = [(12, 22)] + outline[::-1] + [(12, 22)]
    return [(polyline(outline), TINT),
            (polyline([(5.5, 10), (12, 22), (18.5, 10)]), TINT),
            (ring(12, 10, 2.2), TINT)]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    images = {
        "bar-group": (28, move_to_group()),
        "info-listing": (24, listing()),
    }
    for name, (size, layers) in images.items():
        for scale in (2, 3):
            w, h, rgba = render(size, layers, scale=scale)
            write_png(os.path.join(folder, "%s@%dx.png" % (name, scale)), w, h, rgba)


if __name__ == "__main__":
    main()
