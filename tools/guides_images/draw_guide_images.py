#!/usr/bin/env python3
"""Draws the guide viewer's bar pictures and the country flags of the guides as @2x PNGs
into resources/images/, with the shape helpers of tools/toolkit_images/draw_toolkit_images.py
and tools/marker_images/draw_marker_images.py:

- the bar buttons (24 points, in the tint colour on a clear ground): "bar-toc" (contents),
  "bar-search", "bar-star" (an outlined star) and "bar-star-on" (a filled one);
- flags (30 x 20 points), simplified drawings of our own, named by the country's code in
  lower case as places look them up: gb, fr, de, us, ar, cl, mc, and "xx", the grey flag
  of a place without a flag of its own. Each has a thin grey edge, so that a flag with
  white at its border (Monaco's lower half) keeps its shape on a white row.

Run it again after changing a shape; the PNGs are checked in.

    tools/guides_images/draw_guide_images.py [output folder]
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "toolkit_images"))
sys.path.insert(0, os.path.join(HERE, "..", "marker_images"))
from draw_toolkit_images import render, segment_distance, write_png  # noqa: E402
from draw_marker_images import disc, minus, polygon, union  # noqa: E402

TINT = (0, 122, 204, 255)
LINE = 1.8
FLAG_W, FLAG_H = 30, 20


def seg(ax, ay, bx, by, w=LINE):
    return lambda x, y: segment_distance(x, y, ax, ay, bx, by) <= w / 2


def ring(cx, cy, r, w=LINE):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= w / 2


def star_points(cx, cy, r_out, r_in):
    pts = []
    for i in range(10):
        r = r_out if i % 2 == 0 else r_in
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def outline(points, w=LINE):
    closed = points + [points[0]]
    return lambda x, y: any(segment_distance(x, y, *closed[i], *closed[i + 1]) <= w / 2
                            for i in range(len(points)))


def toc():
    rows = [union(disc(5, y, 1.4), seg(9, y, 20, y)) for y in (7, 12, 17)]
    return union(*rows)


def search():
    return union(ring(10, 10, 5.5), seg(14, 14, 19.5, 19.5, 2.4))


def fullscreen():
    # Four arrows pointing out to the corners.
    parts = []
    for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
        cx, cy = 12 - 8 * sx, 12 - 8 * sy
        parts += [seg(cx, cy, cx + 6 * sx, cy), seg(cx, cy, cx, cy + 6 * sy), seg(cx, cy, cx + 6 * sx, cy + 6 * sy)]
    return union(*parts)


def star(filled):
    pts = star_points(12, 12.8, 9.5, 4.0)
    return polygon(pts) if filled else outline(pts)


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def stripes(colors, vertical):
    n = len(colors)
    layers = []
    for i, color in enumerate(colors):
        if vertical:
            layers.append((rect(FLAG_W * i / n, 0, FLAG_W * (i + 1) / n, FLAG_H), color))
        else:
            layers.append((rect(0, FLAG_H * i / n, FLAG_W, FLAG_H * (i + 1) / n), color))
    return layers


WHITE = (255, 255, 255, 255)
RED = (206, 17, 38, 255)
BLUE = (0, 35, 149, 255)
NAVY = (1, 33, 105, 255)
BLACK = (0, 0, 0, 255)
GOLD = (255, 206, 0, 255)
SKY = (116, 172, 223, 255)
SUN = (246, 180, 14, 255)
GREY = (170, 170, 170, 255)
DARK_GREY = (120, 120, 120, 255)


def flag_gb():
    diagonal = lambda w: union(seg(0, 0, FLAG_W, FLAG_H, w), seg(0, FLAG_H, FLAG_W, 0, w))  # noqa: E731
    cross = lambda w: union(rect(0, (FLAG_H - w) / 2, FLAG_W, (FLAG_H + w) / 2),  # noqa: E731
                            rect((FLAG_W - w) / 2, 0, (FLAG_W + w) / 2, FLAG_H))
    return [(rect(0, 0, FLAG_W, FLAG_H), NAVY), (diagonal(4), WHITE), (diagonal(1.4), RED), (cross(6), WHITE),
            (cross(3.4), RED)]


def flag_us():
    layers = []
    for i in range(13):
        layers.append((rect(0, FLAG_H * i / 13, FLAG_W, FLAG_H * (i + 1) / 13), RED if i % 2 == 0 else WHITE))
    layers.append((rect(0, 0, FLAG_W * 0.4, FLAG_H * 7 / 13), NAVY))
    dots = [disc(1.5 + 2.4 * c + (1.2 if r % 2 else 0), 1.4 + 1.9 * r, 0.45)
            for r in range(5) for c in range(5 if r % 2 == 0 else 4)]
    layers.append((union(*dots), WHITE))
    return layers


def flag_ar():
    return stripes([SKY, WHITE, SKY], False) + [(disc(FLAG_W / 2, FLAG_H / 2, 2.4), SUN)]


def flag_cl():
    return [(rect(0, 0, FLAG_W, FLAG_H / 2), WHITE), (rect(0, FLAG_H / 2, FLAG_W, FLAG_H), RED),
            (rect(0, 0, FLAG_H / 2, FLAG_H / 2), BLUE), (polygon(star_points(FLAG_H / 4, FLAG_H / 4, 3, 1.2)), WHITE)]


def flag_xx():
    return [(rect(0, 0, FLAG_W, FLAG_H), GREY), (outline([(0.5, 0.5), (FLAG_W - 0.5, 0.5), (FLAG_W - 0.5, FLAG_H - 0.5),
                                                        (0.5, FLAG_H - 0.5)], 1), DARK_GREY),
            (union(ring(FLAG_W / 2, 7.5, 3, 1.6), disc(FLAG_W / 2, 15, 1)), WHITE)]


# Half a point (a pixel at @2x) of translucent grey around the flag.
EDGE = (0, 0, 0, 72)


def edged(layers):
    frame = lambda x, y: not (0.5 <= x < FLAG_W - 0.5 and 0.5 <= y < FLAG_H - 0.5)  # noqa: E731
    return layers + [(frame, EDGE)]


FLAGS = {
    "gb": edged(flag_gb()),
    "fr": edged(stripes([BLUE, WHITE, RED], True)),
    "de": edged(stripes([BLACK, RED, GOLD], False)),
    "us": edged(flag_us()),
    "ar": edged(flag_ar()),
    "cl": edged(flag_cl()),
    "mc": edged(stripes([RED, WHITE], False)),
    # Drawn with an edge of its own.
    "xx": flag_xx(),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "resources", "images")
    bars = {"bar-toc": toc(), "bar-search": search(), "bar-star": star(False), "bar-star-on": star(True),
            "bar-fullscreen": fullscreen()}
    for name, shape in bars.items():
        write_png(os.path.join(folder, name + "@2x.png"), *render(24, [(shape, TINT)]))
    for name, layers in FLAGS.items():
        write_png(os.path.join(folder, name + "@2x.png"), *render(FLAG_W, layers, height_pt=FLAG_H))


if __name__ == "__main__":
    main()
