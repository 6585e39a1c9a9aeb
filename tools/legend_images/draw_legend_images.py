#!/usr/bin/env python3
"""Draws the pictures of the sample map legend, one "<item>.png" per legend row, into
resources/sample-data/legend/, with the shape helpers of
tools/toolkit_images/draw_toolkit_images.py. Each is 24 points drawn at scale 2 (48 x 48
pixels), in the colours the standard style paints the same things with:

- roads and paths: a stretch of line with its casing, dashes where the style dashes;
- areas: a rounded square of the area's fill with a darker rim;
- places: a disc in the colour of their kind with a white glyph.

The item names are those of the legend in tools/sample_data/SampleData.cpp. Run it again
after changing a shape; the PNGs are checked in.

    tools/legend_images/draw_legend_images.py [output folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolkit_images"))
from draw_toolkit_images import inside_polygon, render, segment_distance, write_png  # noqa: E402

SIZE = 24
WHITE = (255, 255, 255, 255)


def rgb(hex_text, alpha=255):
    value = int(hex_text.lstrip("#"), 16)
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255, alpha)


def along(x, y):
    """Distance from the picture's diagonal band, and the position along it."""
    return segment_distance(x, y, 3, 21, 21, 3), (x - y + 24) / 2


def road(fill, casing, width, casing_width=1.2, dash=None, dash_colour=None):
    layers = [(lambda x, y: along(x, y)[0] <= width / 2 + casing_width, rgb(casing))]
    layers.append((lambda x, y: along(x, y)[0] <= width / 2, rgb(fill)))
    if dash:
        on, off = dash
        layers.append((lambda x, y: along(x, y)[0] <= width / 2 and (along(x, y)[1] % (on + off)) < on,
                       rgb(dash_colour)))
    return render(SIZE, layers)


def dashed_line(colour, width, on, off):
    return render(SIZE, [(lambda x, y: along(x, y)[0] <= width / 2 and (along(x, y)[1] % (on + off)) < on,
                          rgb(colour))])


def rounded_square(x, y, inset, radius):
    lo, hi = inset, SIZE - inset
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return math.hypot(x - cx, y - cy) <= radius


def area(fill, rim):
    return render(SIZE, [(lambda x, y: rounded_square(x, y, 2, 4), rgb(rim)),
                         (lambda x, y: rounded_square(x, y, 3.2, 2.8), rgb(fill))])


def water():
    def wave(x, y, base):
        return abs(y - (base + 1.2 * math.sin(x * 0.9))) <= 0.7 and 5 <= x <= 19
    return render(SIZE, [(lambda x, y: rounded_square(x, y, 2, 4), rgb("#7fb7c9")),
                         (lambda x, y: rounded_square(x, y, 3.2, 2.8), rgb("#aad3df")),
                         (lambda x, y: wave(x, y, 9.5) or wave(x, y, 14.5), WHITE)])


def place(colour, glyph):
    return render(SIZE, [(lambda x, y: math.hypot(x - 12, y - 12) <= 11, rgb(colour)),
                         (glyph, WHITE)])


def cup(x, y):
    body = 7 <= x <= 15 and 9 <= y <= 16 and not (8.4 <= x <= 13.6 and 9 <= y <= 14.6)
    bottom = 7 <= x <= 15 and 14.6 <= y <= 16.5
    handle = abs(math.hypot(x - 15.5, y - 12) - 2.2) <= 0.7 and x > 15
    saucer = 5.5 <= x <= 16.5 and 17.5 <= y <= 18.6
    return body or bottom or handle or saucer


def fork_and_knife(x, y):
    knife = segment_distance(x, y, 15, 6, 15, 18) <= 0.9 or (15 <= x <= 17 and 6 <= y <= 12)
    prongs = any(segment_distance(x, y, px, 6, px, 10) <= 0.5 for px in (7.5, 9, 10.5))
    neck = 7 <= x <= 11 and 10 <= y <= 11.5
    handle = segment_distance(x, y, 9, 11, 9, 18) <= 0.9
    return knife or prongs or neck or handle


def bed(x, y):
    frame = segment_distance(x, y, 5, 8, 5, 17.5) <= 0.9 or segment_distance(x, y, 19, 13, 19, 17.5) <= 0.9
    mattress = 5 <= x <= 19 and 13 <= y <= 15
    pillow = math.hypot(x - 8.2, y - 11) <= 1.8
    cover = 10.5 <= x <= 19 and 10 <= y <= 13
    return frame or mattress or pillow or cover


def columns(x, y):
    roof = inside_polygon(x, y, [(4.5, 9), (12, 5), (19.5, 9)])
    base = 5 <= x <= 19 and 17 <= y <= 18.6
    pillars = any(abs(x - px) <= 0.9 and 10 <= y <= 16.5 for px in (7, 10.3, 13.7, 17))
    return roof or base or pillars


def star(x, y):
    points = []
    for i in range(10):
        angle = -math.pi / 2 + i * math.pi / 5
        radius = 7 if i % 2 == 0 else 3
        points.append((12 + radius * math.cos(angle), 12.5 + radius * math.sin(angle)))
    return inside_polygon(x, y, points)


def bus(x, y):
    body = rounded_square_box(x, y, 6.5, 5.5, 17.5, 16.5, 1.8) and not (8 <= x <= 16 and 7.5 <= y <= 11.5)
    wheels = math.hypot(x - 9, y - 17) <= 1.5 or math.hypot(x - 15, y - 17) <= 1.5
    return body or wheels


def rounded_square_box(x, y, x0, y0, x1, y1, radius):
    cx = min(max(x, x0 + radius), x1 - radius)
    cy = min(max(y, y0 + radius), y1 - radius)
    return math.hypot(x - cx, y - cy) <= radius


def letter_p(x, y):
    stem = segment_distance(x, y, 9, 6.5, 9, 18) <= 1.3
    bowl = abs(math.hypot(x - 12, y - 10) - 3.3) <= 1.3 and x >= 9.5
    bars = (9 <= x <= 12 and (abs(y - 6.7) <= 1.3 or abs(y - 13.3) <= 1.3))
    return stem or bowl or bars


IMAGES = {
    # Roads and paths.
    "Motorway": lambda: road("#e892a2", "#c24e6b", 5),
    "Primary": lambda: road("#fcd6a4", "#a06b00", 4.5),
    "Secondary": lambda: road("#f7fabf", "#707d05", 4),
    "Residential": lambda: road("#ffffff", "#bbbbbb", 3.5),
    "Footway": lambda: dashed_line("#fa8072", 1.6, 2, 1.5),
    "Cycleway": lambda: dashed_line("#0000ff", 1.6, 2, 1.5),
    "Railway": lambda: road("#707070", "#707070", 2.5, 0, (3, 3), "#ffffff"),
    # Areas.
    "Forest": lambda: area("#add19e", "#8fb582"),
    "Park": lambda: area("#c8facc", "#9bd6a0"),
    "Grass": lambda: area("#cdebb0", "#a9c88b"),
    "Water": water,
    "Beach": lambda: area("#fff1ba", "#e0cf8f"),
    "Building": lambda: area("#d9d0c9", "#c4b6ab"),
    "ResidentialArea": lambda: area("#e0dfdf", "#c6c4c4"),
    # Places.
    "Restaurant": lambda: place("#c77400", fork_and_knife),
    "Cafe": lambda: place("#c77400", cup),
    "Hotel": lambda: place("#0092da", bed),
    "Museum": lambda: place("#734a08", columns),
    "Viewpoint": lambda: place("#734a08", star),
    "BusStop": lambda: place("#0092da", bus),
    "Parking": lambda: place("#0092da", letter_p),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                                 "..", "resources", "sample-data", "legend")
    os.makedirs(folder, exist_ok=True)
    for name, draw in IMAGES.items():
        w, h, rgba = draw()
        write_png(os.path.join(folder, name + ".png"), w, h, rgba)


if __name__ == "__main__":
    main()
