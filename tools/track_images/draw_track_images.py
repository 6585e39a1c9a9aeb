#!/usr/bin/env python3
"""Draws the row icons of the track screen that no other script draws: the recording
(segment) row's piece of a track between two markers, and the add-waypoint menu's map
centre crosshair, as @2x and @3x PNGs into resources/images/.

Run it again after changing a shape; the PNGs are checked in, so the build needs no
drawing library. It shares the toolkit image script's sampler and PNG writer.

    tools/track_images/draw_track_images.py [output folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolkit_images"))
from draw_toolkit_images import TINT, render, segment_distance, write_png  # noqa: E402

STROKE = 1.6


def polyline(points, width=STROKE):
    pairs = list(zip(points, points[1:]))
    return lambda x, y: min(segment_distance(x, y, *a, *b) for a, b in pairs) <= width / 2


def ring(cx, cy, radius, width=STROKE):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - radius) <= width / 2


def disc(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) <= radius


def segment():
    # A winding stretch of track from a start dot to an end dot.
    line = [(5, 18), (8, 12), (12, 14), (15, 8), (19, 6)]
    return [(polyline(line), TINT), (disc(5, 18, 2.6), TINT), (ring(19, 6, 2.4), TINT)]


def center():
    return [(ring(12, 12, 6), TINT), (disc(12, 12, 1.6), TINT),
            (polyline([(12, 2), (12, 6)]), TINT), (polyline([(12, 18), (12, 22)]), TINT),
            (polyline([(2, 12), (6, 12)]), TINT), (polyline([(18, 12), (22, 12)]), TINT)]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    images = {
        "info-segment": (24, segment()),
        "info-center": (24, center()),
    }
    for name, (size, layers) in images.items():
        for scale in (2, 3):
            w, h, rgba = render(size, layers, scale=scale)
            write_png(os.path.join(folder, "%s@%dx.png" % (name, scale)), w, h, rgba)


if __name__ == "__main__":
    main()
