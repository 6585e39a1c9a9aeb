#!/usr/bin/env python3
"""Draws the search lists' own row pictures as @2x PNGs into resources/images/: the
contact placeholder and the online address search. The guide, coordinates, show-more,
no-results and map pictures the lists also name are drawn by the detail and info-panel
scripts.

Run it again after changing a shape; the PNGs are checked in.

    tools/search_images/draw_search_images.py [output folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolkit_images"))
from draw_toolkit_images import inside_polygon, render, write_png  # noqa: E402

SIZE = 30
C = SIZE / 2
TINT = (0, 122, 204, 255)
GREY = (142, 142, 147, 255)
WHITE = (255, 255, 255, 255)


def disc(color, radius=13.5):
    return (lambda x, y: math.hypot(x - C, y - C) <= radius, color)


def contact():
    # A head and shoulders on a grey disc.
    def person(x, y):
        head = math.hypot(x - C, y - 11.5) <= 5
        body = math.hypot(x - C, y - 27) <= 10 and y >= 18
        return head or body
    return render(SIZE, [disc(GREY, 15), (person, WHITE)])


def addresses():
    # A house.
    roof = [(7, 15), (15, 7.5), (23, 15)]
    def house(x, y):
        walls = 9.5 <= x <= 20.5 and 14 <= y <= 22.5
        door = 13.5 <= x <= 16.5 and 17.5 <= y <= 22.5
        return (inside_polygon(x, y, roof) or walls) and not door
    return render(SIZE, [disc(TINT), (house, WHITE)])


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    images = {
        "contact": contact(),
        "info-addresses": addresses(),
    }
    for name, (w, h, rgba) in images.items():
        write_png(os.path.join(folder, name + "@2x.png"), w, h, rgba)


if __name__ == "__main__":
    main()
