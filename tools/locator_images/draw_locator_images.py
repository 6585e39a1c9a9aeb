#!/usr/bin/env python3
"""Draws the location indicator's layers as @2x PNGs into resources/images/: the arrow
(left half, right half, outline, shadow) and the dot (disc, outline, shadow).

The halves, disc and outlines are white: the application tints each with the indicator
colour it works out, so only their shapes and alpha count. The shadows stay as drawn.
Run it again after changing a shape; the PNGs are checked in.

    tools/locator_images/draw_locator_images.py [output folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolkit_images"))
from draw_toolkit_images import render, segment_distance, write_png  # noqa: E402

WHITE = (255, 255, 255, 255)
SHADOW = (0, 0, 0, 90)

# The arrow points up on a 32 pt canvas: tip, left wing, notch, right wing.
TIP, LEFT, NOTCH, RIGHT = (16.0, 3.0), (6.0, 27.0), (16.0, 21.0), (26.0, 27.0)
ARROW = [TIP, LEFT, NOTCH, RIGHT]


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)


def edge_distance(x, y, points):
    return min(segment_distance(x, y, *points[i], *points[(i + 1) % len(points)]) for i in range(len(points)))


def in_arrow(x, y):
    return in_triangle(x, y, TIP, LEFT, NOTCH) or in_triangle(x, y, TIP, NOTCH, RIGHT)


def arrow_images():
    return {
        "marker-locator-arrow-left": render(32, [(lambda x, y: in_triangle(x, y, TIP, LEFT, NOTCH), WHITE)]),
        "marker-locator-arrow-right": render(32, [(lambda x, y: in_triangle(x, y, TIP, NOTCH, RIGHT), WHITE)]),
        "marker-locator-arrow-outline": render(32, [(lambda x, y: edge_distance(x, y, ARROW) <= 1.0, WHITE)]),
        "marker-locator-arrow-shadow": render(32, [
            (lambda x, y: in_arrow(x, y - 1.5) or edge_distance(x, y - 1.5, ARROW) <= 2.0, SHADOW)]),
    }


def dot_images():
    c, radius = 11.0, 7.0
    return {
        "marker-locator-circle": render(22, [(lambda x, y: math.hypot(x - c, y - c) <= radius, WHITE)]),
        "marker-locator-circle-outline": render(22, [
            (lambda x, y: abs(math.hypot(x - c, y - c) - radius) <= 1.0, WHITE)]),
        "marker-locator-circle-shadow": render(22, [
            (lambda x, y: math.hypot(x - c, y - c - 1.0) <= radius + 2.0, SHADOW)]),
    }


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    for name, (w, h, rgba) in {**arrow_images(), **dot_images()}.items():
        write_png(os.path.join(folder, name + "@2x.png"), w, h, rgba)


if __name__ == "__main__":
    main()
