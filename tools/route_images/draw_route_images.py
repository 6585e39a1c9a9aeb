#!/usr/bin/env python3
"""Draws the route screens' images (the transport and avoidance row icons, the options
row's list glyph, the segment row icon, the add-destination sources and the route
buttons' save and navigating glyphs) and the measuring line's icon in the info panel as
@2x and @3x PNGs into resources/images/.

Run it again after changing a shape; the PNGs are checked in, so the build needs no
drawing library. It shares the toolkit image script's sampler and PNG writer.

    tools/route_images/draw_route_images.py [output folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolkit_images"))
from draw_toolkit_images import TINT, WHITE, inside_polygon, render, segment_distance, write_png  # noqa: E402

STROKE = 1.6
ACTIVE = (90, 200, 90, 255)


def polyline(points, width=STROKE, closed=False):
    pairs = list(zip(points, points[1:] + (points[:1] if closed else [])))
    return lambda x, y: min(segment_distance(x, y, *a, *b) for a, b in pairs) <= width / 2


def ring(cx, cy, radius, width=STROKE):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - radius) <= width / 2


def disc(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) <= radius


def polygon(points):
    return lambda x, y: inside_polygon(x, y, points)


# ---- row icons: the tint colour, 24 points

def car():
    body = [(3, 16), (3, 12), (6, 11), (8, 7), (16, 7), (18, 11), (21, 12), (21, 16)]
    return [(polyline(body, closed=True), TINT), (disc(7.5, 17, 2.2), TINT), (disc(16.5, 17, 2.2), TINT)]


def car_shortest():
    return car() + [(polyline([(4, 21.5), (20, 21.5)]), TINT), (polyline([(4, 20), (4, 23)]), TINT),
                    (polyline([(20, 20), (20, 23)]), TINT)]


def bicycle():
    return [(ring(6, 16, 4), TINT), (ring(18, 16, 4), TINT),
            (polyline([(6, 16), (10, 9), (16, 9), (18, 16)]), TINT),
            (polyline([(10, 9), (12, 16), (16, 9)]), TINT), (polyline([(9, 7), (12, 7)]), TINT),
            (polyline([(16, 9), (15, 6), (17.5, 6)]), TINT)]


def walk():
    return [(disc(13, 4.5, 2.2), TINT), (polyline([(12.5, 8), (11, 15)], 2.2), TINT),
            (polyline([(11, 15), (8, 21)]), TINT), (polyline([(11, 15), (15, 18), (15, 21.5)]), TINT),
            (polyline([(12.5, 9), (8, 12)]), TINT), (polyline([(12.5, 9), (16, 12.5)]), TINT)]


def line():
    return [(disc(5, 19, 2.5), TINT), (disc(19, 5, 2.5), TINT),
            (polyline([(5, 19), (19, 5)], STROKE, False), TINT)]


def ferry():
    hull = [(3, 14), (21, 14), (18, 19), (6, 19)]
    waves = [(3 + t * 0.5, 21.5 + math.sin(t * 0.5 * math.pi / 3) * 0.9) for t in range(0, 37)]
    return [(polygon(hull), TINT), (polyline([(7, 14), (7, 9), (16, 9), (16, 14)]), TINT),
            (polyline([(11.5, 9), (11.5, 5)]), TINT), (polyline(waves), TINT)]


def unpaved():
    return [(polyline([(8, 3), (4, 21)]), TINT), (polyline([(16, 3), (20, 21)]), TINT),
            (disc(10, 8, 1.2), TINT), (disc(13.5, 12, 1.2), TINT), (disc(10.5, 16, 1.2), TINT),
            (disc(14, 19, 1.2), TINT)]


def tollway():
    return [(ring(12, 12, 9), TINT), (polyline([(12, 5.5), (12, 18.5)]), TINT),
            (polyline([(15, 8.5), (10.5, 8.5), (9.5, 10.5), (14.5, 13.5), (13.5, 15.5), (9, 15.5)]), TINT)]


def segment():
    return [(ring(5, 18, 2.4), TINT), (disc(19, 6, 2.6), TINT),
            (polyline([(6.8, 16.4), (11, 12), (13, 12), (17.3, 7.7)]), TINT)]


def wayline():
    # The measuring line: two ends and the ticks of a ruler between them.
    ticks = [(polyline([(7 + 2.5 * i - 1.4, 17 - 2.5 * i - 1.4), (7 + 2.5 * i + 1.4, 17 - 2.5 * i + 1.4)]), TINT)
             for i in range(1, 4)]
    return [(ring(5, 19, 2.4), TINT), (ring(19, 5, 2.4), TINT),
            (polyline([(6.8, 17.2), (17.2, 6.8)]), TINT)] + ticks


def centre():
    return [(ring(12, 12, 7), TINT), (disc(12, 12, 2), TINT), (polyline([(12, 2), (12, 6)]), TINT),
            (polyline([(12, 18), (12, 22)]), TINT), (polyline([(2, 12), (6, 12)]), TINT),
            (polyline([(18, 12), (22, 12)]), TINT)]


def current_location():
    return [(polygon([(20, 4), (4, 11), (11.5, 12.5), (13, 20)]), TINT)]


# The options row's list glyph, "bar-toc", is the guide viewer's contents button, drawn by
# tools/guides_images.

# ---- the buttons row: white on the header colour, 28 points

def plus():
    return [(polyline([(14, 5), (14, 23)], 2), WHITE), (polyline([(5, 14), (23, 14)], 2), WHITE)]


def nav_on():
    arrow = [(14, 3), (23, 24), (14, 19), (5, 24)]
    return [(polygon(arrow), ACTIVE)]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    images = {
        "info-transport-drive-fastest": (24, car()),
        "info-transport-drive-shortest": (24, car_shortest()),
        "info-transport-bicycle": (24, bicycle()),
        "info-transport-walk": (24, walk()),
        "info-transport-line": (24, line()),
        "info-avoid-ferry": (24, ferry()),
        "info-avoid-unpaved": (24, unpaved()),
        "info-avoid-tollway": (24, tollway()),
        "info-segment": (24, segment()),
        "info-wayline": (24, wayline()),
        "info-center": (24, centre()),
        "info-currentlocation": (24, current_location()),
        "overlay-plus": (28, plus()),
        "overlay-nav-on": (28, nav_on()),
    }
    for name, (size, layers) in images.items():
        for scale in (2, 3):
            w, h, rgba = render(size, layers, scale=scale)
            write_png(os.path.join(folder, "%s@%dx.png" % (name, scale)), w, h, rgba)


if __name__ == "__main__":
    main()
