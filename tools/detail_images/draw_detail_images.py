#!/usr/bin/env python3
"""Draws the detail screens' images (the buttons row's white glyphs, the row icons of the
groups, map switch and notes rows), the guides' Recents and Favorites tabs and the save
activity's image as @2x and @3x PNGs into resources/images/.

Run it again after changing a shape; the PNGs are checked in, so the build needs no
drawing library. It shares the toolkit image script's sampler and PNG writer.

    tools/detail_images/draw_detail_images.py [output folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolkit_images"))
from draw_toolkit_images import TINT, WHITE, inside_polygon, render, segment_distance, write_png  # noqa: E402

STROKE = 1.6


def polyline(points, width=STROKE, closed=False):
    pairs = list(zip(points, points[1:] + (points[:1] if closed else [])))
    return lambda x, y: min(segment_distance(x, y, *a, *b) for a, b in pairs) <= width / 2


def ring(cx, cy, radius, width=STROKE):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - radius) <= width / 2


def disc(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) <= radius


def star_points(cx, cy, outer, inner):
    pts = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


# ---- the buttons row: white on the header colour, 28 points

def share():
    return [(polyline([(9, 12), (6, 12), (6, 24), (22, 24), (22, 12), (19, 12)]), WHITE),
            (polyline([(14, 4), (14, 17)]), WHITE),
            (polyline([(10, 8), (14, 4), (18, 8)]), WHITE)]


def star(filled):
    pts = star_points(14, 15, 11, 4.6)
    if filled:
        return [(lambda x, y: inside_polygon(x, y, pts), WHITE)]
    return [(polyline(pts, closed=True), WHITE)]


def delete():
    return [(polyline([(5, 8), (23, 8)]), WHITE),
            (polyline([(11, 8), (11, 5), (17, 5), (17, 8)]), WHITE),
            (polyline([(7.5, 8), (9, 24), (19, 24), (20.5, 8)]), WHITE),
            (polyline([(12, 12), (12.3, 20)]), WHITE),
            (polyline([(16, 12), (15.7, 20)]), WHITE)]


def folded_map(color, size):
    s = size / 28.0
    pts = [(4 * s, 7 * s), (10 * s, 4 * s), (18 * s, 7 * s), (24 * s, 4 * s), (24 * s, 21 * s), (18 * s, 24 * s),
           (10 * s, 21 * s), (4 * s, 24 * s)]
    return [(polyline(pts, STROKE * s, closed=True), color),
            (polyline([(10 * s, 4 * s), (10 * s, 21 * s)], STROKE * s), color),
            (polyline([(18 * s, 7 * s), (18 * s, 24 * s)], STROKE * s), color)]


def flag():
    return [(polyline([(7, 4), (7, 25)]), WHITE),
            (lambda x, y: inside_polygon(x, y, [(7.5, 5), (22, 8.5), (7.5, 13)]), WHITE)]


def route():
    curve = [(8 + 12 * math.sin(t / 20 * math.pi) * 0.9, 21 - t * 0.7) for t in range(0, 21)]
    return [(ring(7, 22, 2.6), WHITE), (disc(21, 6, 3), WHITE), (polyline(curve), WHITE)]


# ---- row icons: the tint colour, 24 points

def group():
    body = [(3, 7), (9, 7), (11, 9), (21, 9), (21, 19), (3, 19)]
    return [(polyline(body, closed=True), TINT)]


def guide():
    return [(polyline([(5, 3), (15, 3), (19, 7), (19, 21), (5, 21)], closed=True), TINT),
            (polyline([(15, 3), (15, 7), (19, 7)]), TINT),
            (polyline([(8, 11), (16, 11)]), TINT),
            (polyline([(8, 14.5), (16, 14.5)]), TINT),
            (polyline([(8, 18), (13, 18)]), TINT)]


def recent():
    return [(ring(12, 12, 9), TINT), (polyline([(12, 6.5), (12, 12), (16, 14.5)]), TINT)]


def favourite():
    return [(polyline(star_points(12, 12.8, 10, 4.2), closed=True), TINT)]


def add():
    return [(ring(12, 12, 9), TINT), (polyline([(12, 7.5), (12, 16.5)]), TINT),
            (polyline([(7.5, 12), (16.5, 12)]), TINT)]


def save_document():
    return [(polyline([(5, 16), (5, 25), (25, 25), (25, 16)]), TINT),
            (polyline([(15, 4), (15, 19)]), TINT),
            (polyline([(10, 14), (15, 19), (20, 14)]), TINT)]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    images = {
        "overlay-share": (28, share()),
        "overlay-star": (28, star(False)),
        "overlay-star-on": (28, star(True)),
        "overlay-delete": (28, delete()),
        "overlay-map": (28, folded_map(WHITE, 28)),
        "overlay-flag": (28, flag()),
        "overlay-route": (28, route()),
        "info-group": (24, group()),
        "info-map": (24, folded_map(TINT, 24)),
        "info-guide": (24, guide()),
        "info-guide-recent": (24, recent()),
        "info-guide-fav": (24, favourite()),
        "info-add": (24, add()),
        "export-save-document": (30, save_document()),
    }
    for name, (size, layers) in images.items():
        for scale in (2, 3):
            w, h, rgba = render(size, layers, scale=scale)
            write_png(os.path.join(folder, "%s@%dx.png" % (name, scale)), w, h, rgba)


if __name__ == "__main__":
    main()
