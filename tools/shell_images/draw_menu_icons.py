#!/usr/bin/env python3
"""Draws the menu's pictures as @2x PNGs into resources/images/, with the shape helpers of
tools/toolkit_images/draw_toolkit_images.py and tools/marker_images/draw_marker_images.py:

- the row icons "info-*" (24 points, in the dark tint colour on a clear ground): search,
  pin, route, track, all favourites, groups by type, nearby, contacts,
  recents, settings, share, screenshot, export, import, map legend, contact, about, and
  the search bar's coordinates button;
- the new-object buttons "overlay-pin" and "overlay-track" (28 points, white, for the dark
  button row).

The rows "info-map" and "info-guide" and the new-route button "overlay-route" share the
detail screens' pictures (tools/detail_images/draw_detail_images.py).

Run it again after changing a shape; the PNGs are checked in.

    tools/shell_images/draw_menu_icons.py [output folder]
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "toolkit_images"))
sys.path.insert(0, os.path.join(HERE, "..", "marker_images"))
from draw_toolkit_images import render, segment_distance, write_png  # noqa: E402
from draw_marker_images import disc, minus, polygon as poly, union  # noqa: E402

TINT_DARK = (57, 150, 117, 255)
WHITE = (255, 255, 255, 255)
LINE = 1.6


def seg(ax, ay, bx, by, w=LINE):
    return lambda x, y: segment_distance(x, y, ax, ay, bx, by) <= w / 2


def polyline(points, w=LINE):
    return lambda x, y: any(segment_distance(x, y, *points[i], *points[i + 1]) <= w / 2
                            for i in range(len(points) - 1))


def outline(points, w=LINE):
    return polyline(points + [points[0]], w)


def ring(cx, cy, r, w=LINE):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= w / 2


def rect(x0, y0, x1, y1):
    return outline([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def star(cx, cy, r_out, r_in):
    pts = []
    for i in range(10):
        r = r_out if i % 2 == 0 else r_in
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def pin(s):
    """A map pin in a box of size s: a head with a hole and a point below."""
    cx, cy, r = s / 2, s * 0.38, s * 0.26
    body = union(disc(cx, cy, r), poly([(cx - r * 0.86, cy + r * 0.5), (cx + r * 0.86, cy + r * 0.5),
                                        (cx, s * 0.94)]))
    return minus(body, disc(cx, cy, r * 0.42))


def route(s):
    a, b = (s * 0.22, s * 0.78), (s * 0.78, s * 0.22)
    path = polyline([a, (s * 0.5, s * 0.74), (s * 0.5, s * 0.26), b], LINE * s / 24)
    return union(path, disc(*a, s * 0.1), disc(*b, s * 0.1))


def track(s):
    pts = [(s * 0.15, s * 0.8), (s * 0.35, s * 0.45), (s * 0.55, s * 0.62), (s * 0.85, s * 0.2)]
    dots = []
    for i in range(len(pts) - 1):
        for t in (0.0, 0.33, 0.66):
            x = pts[i][0] + (pts[i + 1][0] - pts[i][0]) * t
            y = pts[i][1] + (pts[i + 1][1] - pts[i][1]) * t
            dots.append(disc(x, y, s * 0.055))
    dots.append(disc(*pts[-1], s * 0.1))
    return union(*dots)


def gear():
    cx = cy = 12

    def teeth(x, y):
        a = math.atan2(y - cy, x - cx)
        d = math.hypot(x - cx, y - cy)
        tooth = (math.cos(8 * a) > 0.3)
        return d <= (9.5 if tooth else 7.5)
    return minus(teeth, disc(cx, cy, 3.2))


ICONS = {
    "info-search": union(ring(10, 10, 6), seg(14.5, 14.5, 20, 20, 2.6)),
    "info-pin": pin(24),
    "info-route": route(24),
    "info-track": track(24),
    "info-all-favs": poly(star(12, 12.5, 10, 4.2)),
    "info-by-type": union(rect(4, 4, 10.5, 10.5), rect(13.5, 4, 20, 10.5), rect(4, 13.5, 10.5, 20),
                          rect(13.5, 13.5, 20, 20)),
    "info-nearby": union(ring(12, 12, 9), ring(12, 12, 5.5), disc(12, 12, 2.2)),
    "info-contacts": union(ring(12, 8.5, 4), polyline([(4.5, 20.5), (6, 15.5), (9.5, 13.8), (14.5, 13.8),
                                                       (18, 15.5), (19.5, 20.5)])),
    "info-recent": union(ring(12, 12, 9), polyline([(12, 6.5), (12, 12), (16, 14.5)])),
    "info-settings": gear(),
    "info-share": union(polyline([(8.5, 10), (5, 10), (5, 21), (19, 21), (19, 10), (15.5, 10)]),
                        seg(12, 3, 12, 15), polyline([(8, 7), (12, 3), (16, 7)])),
    "info-screenshot": union(outline([(3, 8), (8, 8), (9.5, 5), (14.5, 5), (16, 8), (21, 8), (21, 19), (3, 19)]),
                             ring(12, 13.5, 3.5)),
    "info-export": union(polyline([(13, 5), (4, 5), (4, 19), (13, 19)]), seg(9, 12, 21, 12),
                         polyline([(17, 8), (21, 12), (17, 16)])),
    "info-import": union(polyline([(4, 14), (4, 20), (20, 20), (20, 14)]), seg(12, 3, 12, 15),
                         polyline([(8, 11), (12, 15), (16, 11)])),
    "info-map-legend": union(disc(5.5, 6.5, 1.6), disc(5.5, 12, 1.6), disc(5.5, 17.5, 1.6),
                             seg(9.5, 6.5, 20, 6.5), seg(9.5, 12, 20, 12), seg(9.5, 17.5, 20, 17.5)),
    "info-contact": union(rect(3, 6, 21, 18), polyline([(3, 6), (12, 13), (21, 6)])),
    "info-about": union(ring(12, 12, 9.5), disc(12, 7.5, 1.4), seg(12, 10.5, 12, 17, 2.2)),
    "info-coordinates": union(ring(12, 12, 6.5), seg(12, 2.5, 12, 8), seg(12, 16, 12, 21.5), seg(2.5, 12, 8, 12),
                              seg(16, 12, 21.5, 12), disc(12, 12, 1.5)),
}

OVERLAYS = {
    "overlay-pin": pin(28),
    "overlay-track": track(28),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    for name, shape in ICONS.items():
        write_png(os.path.join(folder, name + "@2x.png"), *render(24, [(shape, TINT_DARK)]))
    for name, shape in OVERLAYS.items():
        write_png(os.path.join(folder, name + "@2x.png"), *render(28, [(shape, WHITE)]))


if __name__ == "__main__":
    main()
