#!/usr/bin/env python3
"""Draws the info panel's button pictures as @2x PNGs into resources/images/, with the
shape helpers of tools/toolkit_images/draw_toolkit_images.py:

- "overlay-close" (a cross) and "overlay-close-chevron" (back to the object below);
- "overlay-reverse" (swap the ends of the measuring line) and "overlay-nav" (navigate);
- "overlay-record", "overlay-record-enabling" (waiting for an accurate fix) and
  "overlay-record-on" (recording);
- the route states "warning" (yellow) and "error" (red).

The panel's other buttons ("overlay-star", "overlay-star-on", "overlay-delete",
"overlay-route") are the detail screens' glyphs, drawn by tools/detail_images.

Each is a 28-point glyph on a clear ground; the panel centres it in its 44 x 48 button.
Run it again after changing a shape; the PNGs are checked in.

    tools/mapscreen_images/draw_info_panel_images.py [output folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolkit_images"))
from draw_toolkit_images import inside_polygon, render, segment_distance, write_png  # noqa: E402

SIZE = 28
C = SIZE / 2
WHITE = (255, 255, 255, 255)
TINT = (159, 199, 41, 255)    # the product's tint
GREY = (160, 170, 175, 255)
RED = (230, 26, 26, 255)
YELLOW = (255, 214, 0, 255)
DARK = (8, 44, 55, 255)       # the overlay background, for cut-outs


def stroke(points, width, color, closed=False):
    pairs = list(zip(points, points[1:])) + ([(points[-1], points[0])] if closed else [])
    return (lambda x, y: any(segment_distance(x, y, *a, *b) <= width / 2 for a, b in pairs), color)


def ring(radius, width, color, cx=C, cy=C):
    return (lambda x, y: abs(math.hypot(x - cx, y - cy) - radius) <= width / 2, color)


def disc(radius, color, cx=C, cy=C):
    return (lambda x, y: math.hypot(x - cx, y - cy) <= radius, color)


def close():
    return render(SIZE, [stroke([(C - 7, C - 7), (C + 7, C + 7)], 2.4, WHITE),
                         stroke([(C - 7, C + 7), (C + 7, C - 7)], 2.4, WHITE)])


def close_chevron():
    return render(SIZE, [stroke([(C + 4, C - 8), (C - 4, C), (C + 4, C + 8)], 2.6, WHITE)])


def reverse():
    top, bottom = C - 4.5, C + 4.5
    return render(SIZE, [
        stroke([(C - 9, top), (C + 8, top)], 2.2, WHITE),
        stroke([(C + 3.5, top - 4.5), (C + 8.5, top), (C + 3.5, top + 4.5)], 2.2, WHITE),
        stroke([(C + 9, bottom), (C - 8, bottom)], 2.2, WHITE),
        stroke([(C - 3.5, bottom - 4.5), (C - 8.5, bottom), (C - 3.5, bottom + 4.5)], 2.2, WHITE),
    ])


def nav():
    arrow = [(C, C - 11), (C + 9, C + 10), (C, C + 5), (C - 9, C + 10)]
    return render(SIZE, [(lambda x, y: inside_polygon(x, y, arrow), TINT), stroke(arrow, 1.2, WHITE, closed=True)])


def record(state):
    layers = [ring(11, 2, WHITE if state != "on" else TINT)]
    if state == "off":
        layers.append(disc(6.5, RED))
    elif state == "on":
        layers.append(disc(7.5, RED))
    else:
        # Waiting for an accurate fix: a grey dot and a quarter of the ring lit.
        layers.append(disc(6.5, GREY))

        def arc(x, y):
            angle = math.atan2(y - C, x - C)
            return abs(math.hypot(x - C, y - C) - 11) <= 1.3 and -math.pi / 2 < angle < 0
        layers.append((arc, TINT))
    return render(SIZE, layers)


def exclamation(color):
    return [stroke([(C, C - 4.5), (C, C + 2.5)], 2.6, color), disc(1.5, color, C, C + 6.5)]


def warning():
    triangle = [(C, C - 11), (C + 12, C + 10), (C - 12, C + 10)]
    return render(SIZE, [(lambda x, y: inside_polygon(x, y, triangle), YELLOW)] + exclamation(DARK))


def error():
    return render(SIZE, [disc(11.5, RED)] + exclamation(WHITE))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    images = {
        "overlay-close": close(),
        "overlay-close-chevron": close_chevron(),
        "overlay-reverse": reverse(),
        "overlay-nav": nav(),
        "overlay-record": record("off"),
        "overlay-record-enabling": record("enabling"),
        "overlay-record-on": record("on"),
        "warning": warning(),
        "error": error(),
    }
    for name, (w, h, rgba) in images.items():
        write_png(os.path.join(folder, name + "@2x.png"), w, h, rgba)


if __name__ == "__main__":
    main()
