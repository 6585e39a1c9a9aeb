#!/usr/bin/env python3
"""Draws the map screen's buttons and overlay pictures as @2x PNGs into resources/images/,
with the shape helpers of tools/toolkit_images/draw_toolkit_images.py:

- the geolocate button: "map-geolocate" (location off), and for its selected state
  "map-geolocate-on" (following), "map-geolocate-recenter" (the map moved away from the
  fix) and "map-geolocate-enabling" (waiting for a fix);
- the menu button "map-sidebar";
- the compact "-landscape" forms of the menu, on and recenter pictures, for the corners
  beside a three-column GPS panel on a landscape phone;
- the zoom controls "map-zoom-in" and "map-zoom-out", the rotation button "map-rotation"
  and the on-screen compass "map-compass".

Each is a 44-point round button: a dark disc in the overlay colour with a light rim and a
glyph. Run it again after changing a shape; the PNGs are checked in.

    tools/mapscreen_images/draw_map_buttons.py [output folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolkit_images"))
from draw_toolkit_images import inside_polygon, render, segment_distance, write_png  # noqa: E402

SIZE = 44
C = SIZE / 2
DISC = (8, 44, 55, 230)       # the overlay background
RIM = (255, 255, 255, 90)
TINT = (159, 199, 41, 255)    # the product's tint
WHITE = (255, 255, 255, 255)
GREY = (160, 170, 175, 255)
RED = (230, 26, 26, 255)

# The location arrow, pointing up and right, in points about the centre.
ARROW = [(9.5, -9.5), (-9.0, -1.5), (-1.0, 1.0), (1.5, 9.0)]


def polygon_edge_distance(x, y, points):
    return min(segment_distance(x, y, *points[i - 1], *points[i]) for i in range(len(points)))


def disc_layers(radius):
    return [
        (lambda x, y: math.hypot(x - C, y - C) <= radius, DISC),
        (lambda x, y: abs(math.hypot(x - C, y - C) - radius) <= 0.6, RIM),
    ]


def arrow_points(scale):
    return [(C + px * scale, C + py * scale) for px, py in ARROW]


def geolocate(fill, outline, radius=20.0, scale=1.0, waiting=False):
    points = arrow_points(scale)
    layers = disc_layers(radius)
    if fill:
        layers.append((lambda x, y: inside_polygon(x, y, points), fill))
    if outline:
        layers.append((lambda x, y: polygon_edge_distance(x, y, points) <= 1.1, outline))
    if waiting:
        # Three quarters of a ring around the arrow, as a spinner.
        def arc(x, y):
            angle = math.atan2(y - C, x - C)
            return abs(math.hypot(x - C, y - C) - 15.5) <= 1.0 and not (-math.pi / 2 < angle < 0)
        layers.append((arc, TINT))
    return render(SIZE, layers)


def sidebar(radius=20.0, scale=1.0):
    layers = disc_layers(radius)
    for dy in (-5.5, 0.0, 5.5):
        y0 = C + dy * scale
        layers.append((lambda x, y, y0=y0: segment_distance(x, y, C - 8 * scale, y0, C + 8 * scale, y0) <= 1.2 * scale,
                       WHITE))
    return render(SIZE, layers)


def zoom(plus):
    layers = disc_layers(20.0)
    layers.append((lambda x, y: segment_distance(x, y, C - 8, C, C + 8, C) <= 1.6, WHITE))
    if plus:
        layers.append((lambda x, y: segment_distance(x, y, C, C - 8, C, C + 8) <= 1.6, WHITE))
    return render(SIZE, layers)


def rotation():
    # A circular arrow, open at the top right, its head pointing clockwise.
    radius = 9.0

    def arc(x, y):
        angle = math.atan2(y - C, x - C)
        return abs(math.hypot(x - C, y - C) - radius) <= 1.4 and not (-math.pi / 2 < angle < -math.pi / 6)
    head_x, head_y = C, C - radius
    head = [(head_x + 5.0, head_y), (head_x - 1.5, head_y - 5.0), (head_x - 1.5, head_y + 5.0)]
    layers = disc_layers(20.0)
    layers.append((arc, WHITE))
    layers.append((lambda x, y: inside_polygon(x, y, head), WHITE))
    return render(SIZE, layers)


def compass():
    north = [(C, C - 14), (C - 4.5, C), (C + 4.5, C)]
    south = [(C, C + 14), (C - 4.5, C), (C + 4.5, C)]
    layers = disc_layers(20.0)
    layers.append((lambda x, y: inside_polygon(x, y, north), RED))
    layers.append((lambda x, y: inside_polygon(x, y, south), WHITE))
    layers.append((lambda x, y: math.hypot(x - C, y - C) <= 1.5, DISC))
    return render(SIZE, layers)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    compact = {"radius": 17.0, "scale": 0.8}
    images = {
        "map-geolocate": geolocate(None, WHITE),
        "map-geolocate-on": geolocate(TINT, TINT),
        "map-geolocate-on-landscape": geolocate(TINT, TINT, **compact),
        "map-geolocate-recenter": geolocate(None, TINT),
        "map-geolocate-recenter-landscape": geolocate(None, TINT, **compact),
        "map-geolocate-enabling": geolocate(GREY, GREY, waiting=True),
        "map-sidebar": sidebar(),
        "map-sidebar-landscape": sidebar(**compact),
        "map-zoom-in": zoom(True),
        "map-zoom-out": zoom(False),
        "map-rotation": rotation(),
        "map-compass": compass(),
    }
    for name, (w, h, rgba) in images.items():
        write_png(os.path.join(folder, name + "@2x.png"), w, h, rgba)


if __name__ == "__main__":
    main()
