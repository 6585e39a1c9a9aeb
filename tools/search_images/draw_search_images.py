#!/usr/bin/env python3
"""Draws the search lists' row pictures as @2x PNGs into resources/images/: the contact
placeholder, the travel guide, the online address search, coordinates, show more, the
no-results mark and the show-all-on-the-map row.

Run it again after changing a shape; the PNGs are checked in.

    tools/search_images/draw_search_images.py [output folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolkit_images"))
from draw_toolkit_images import inside_polygon, render, segment_distance, write_png  # noqa: E402

SIZE = 30
C = SIZE / 2
TINT = (0, 122, 204, 255)
GREY = (142, 142, 147, 255)
RED = (214, 48, 39, 255)
GREEN = (52, 160, 80, 255)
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


def guide():
    # An open book.
    left = [(6, 9), (14.3, 11), (14.3, 23), (6, 21)]
    right = [(15.7, 11), (24, 9), (24, 21), (15.7, 23)]
    return render(SIZE, [disc(GREEN), (lambda x, y: inside_polygon(x, y, left) or inside_polygon(x, y, right), WHITE)])


def addresses():
    # A house.
    roof = [(7, 15), (15, 7.5), (23, 15)]
    def house(x, y):
        walls = 9.5 <= x <= 20.5 and 14 <= y <= 22.5
        door = 13.5 <= x <= 16.5 and 17.5 <= y <= 22.5
        return (inside_polygon(x, y, roof) or walls) and not door
    return render(SIZE, [disc(TINT), (house, WHITE)])


def coordinates():
    # Cross hairs in a ring.
    def sight(x, y):
        ring = abs(math.hypot(x - C, y - C) - 6.5) <= 1.1
        hair = (abs(x - C) <= 0.9 and (y < 11 or y > 19) and 5 < y < 25) or \
               (abs(y - C) <= 0.9 and (x < 11 or x > 19) and 5 < x < 25)
        return ring or hair
    return render(SIZE, [disc(TINT), (sight, WHITE)])


def add():
    return render(SIZE, [disc(TINT), (lambda x, y: (abs(x - C) <= 1.3 and abs(y - C) <= 7) or
                                      (abs(y - C) <= 1.3 and abs(x - C) <= 7), WHITE)])


def error():
    # An exclamation mark on red.
    def mark(x, y):
        return segment_distance(x, y, C, 8, C, 17) <= 1.6 or math.hypot(x - C, y - 21.5) <= 1.7
    return render(SIZE, [disc(RED), (mark, WHITE)])


def map_row():
    # A folded map.
    panels = [[(6, 10), (12, 8), (12, 21), (6, 23)], [(12.8, 8), (17.2, 10), (17.2, 23), (12.8, 21)],
              [(18, 10), (24, 8), (24, 21), (18, 23)]]
    return render(SIZE, [disc(TINT), (lambda x, y: any(inside_polygon(x, y, p) for p in panels), WHITE)])


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    images = {
        "contact": contact(),
        "info-guide": guide(),
        "info-addresses": addresses(),
        "info-coordinates": coordinates(),
        "info-add": add(),
        "error": error(),
        "info-map": map_row(),
    }
    for name, (w, h, rgba) in images.items():
        write_png(os.path.join(folder, name + "@2x.png"), w, h, rgba)


if __name__ == "__main__":
    main()
