#!/usr/bin/env python3
"""Draws the expand and collapse marks of expanding action-table rows (a chevron down,
and up) as @2x PNGs into resources/images/, with the shape helpers of
draw_toolkit_images.py.

    tools/toolkit_images/draw_expander_marks.py [output folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_toolkit_images import render, segment_distance, write_png  # noqa: E402

DARK_TINT = (57, 150, 117, 255)


def chevron(pointing_down):
    pts = [(4.5, 6.5), (9.0, 11.5), (13.5, 6.5)] if pointing_down else [(4.5, 11.5), (9.0, 6.5), (13.5, 11.5)]
    return render(18, [(lambda x, y: min(segment_distance(x, y, *pts[0], *pts[1]),
                                         segment_distance(x, y, *pts[1], *pts[2])) <= 1.2, DARK_TINT)])


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    for name, image in {"cell-accessory-expand": chevron(True), "cell-accessory-collapse": chevron(False)}.items():
        w, h, rgba = image
        write_png(os.path.join(folder, name + "@2x.png"), w, h, rgba)


if __name__ == "__main__":
    main()
