#!/usr/bin/env python3
"""Draws the map's pin, focus, arrow, turn and crosshair pictures, and the badges that
stand for routes (one per transport mode) and tracks in the info panel and in lists, as
@2x and @3x PNGs into resources/images/.

The pins, the badges, the arrow and the turn marker are tinted by the application with the overlay
blend mode: their mid grey (128) becomes the pin's colour, white stays white and dark
stays dark. The focus pictures are the dark halos drawn under a highlighted pin, 12
points wider than its pin. Run it again after changing a shape; the PNGs are checked in.

    tools/marker_images/draw_marker_images.py [output folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolkit_images"))
from draw_toolkit_images import inside_polygon, render, segment_distance, write_png  # noqa: E402

GREY = (128, 128, 128, 255)
WHITE = (255, 255, 255, 255)
SHADOW = (0, 0, 0, 70)
HALO = (0, 0, 0, 150)


def disc(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) <= radius


def polyline(points, half_width):
    segments = list(zip(points, points[1:]))
    return lambda x, y: min(segment_distance(x, y, *p, *q) for p, q in segments) <= half_width


def polygon(points):
    return lambda x, y: inside_polygon(x, y, points)


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def shifted(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


# ---- Round pins, anchored at their centre.

def round_pin(side, ring, body, dot=0.0):
    c = side / 2
    layers = [(shifted(disc(c, c, ring + 1.0), 0, 1), SHADOW), (disc(c, c, ring), WHITE), (disc(c, c, body), GREY)]
    if dot:
        layers.append((disc(c, c, dot), WHITE))
    return side, side, layers


# ---- Bubble pins: a disc on a tail whose tip is 14 points below the picture's centre.

BUBBLE_W, BUBBLE_H = 30, 36
BUBBLE_C = (15.0, 14.0)
BUBBLE_TIP = (15.0, 32.0)


def bubble(grow):
    cx, cy = BUBBLE_C
    r = 13.0 + grow
    tail = [(cx - 8.0 - grow * 0.6, cy + 8.0), (BUBBLE_TIP[0], BUBBLE_TIP[1] + grow), (cx + 8.0 + grow * 0.6, cy + 8.0)]
    return union(disc(cx, cy, r), polygon(tail))


def glyph_flag(cx, cy):
    pole = polyline([(cx - 4.5, cy - 6.5), (cx - 4.5, cy + 7.0)], 1.0)
    cloth = polygon([(cx - 4.0, cy - 6.5), (cx + 6.0, cy - 3.5), (cx - 4.0, cy + 0.5)])
    return union(pole, cloth)


def glyph_home(cx, cy):
    roof = polygon([(cx - 7.5, cy - 0.5), (cx, cy - 7.5), (cx + 7.5, cy - 0.5)])
    walls = minus(polygon([(cx - 5.0, cy - 1.0), (cx + 5.0, cy - 1.0), (cx + 5.0, cy + 6.5), (cx - 5.0, cy + 6.5)]),
                  polygon([(cx - 1.5, cy + 2.0), (cx + 1.5, cy + 2.0), (cx + 1.5, cy + 6.6), (cx - 1.5, cy + 6.6)]))
    return union(roof, walls)


def glyph_contact(cx, cy):
    head = disc(cx, cy - 3.0, 3.2)
    shoulders = lambda x, y: y <= cy + 6.5 and math.hypot(x - cx, y - (cy + 6.5)) <= 6.5  # noqa: E731
    return union(head, shoulders)


def glyph_camera(cx, cy):
    body = polygon([(cx - 7.0, cy - 3.5), (cx + 7.0, cy - 3.5), (cx + 7.0, cy + 5.5), (cx - 7.0, cy + 5.5)])
    bump = polygon([(cx - 3.0, cy - 5.5), (cx + 3.0, cy - 5.5), (cx + 3.5, cy - 3.0), (cx - 3.5, cy - 3.0)])
    lens = lambda x, y: abs(math.hypot(x - cx, y - (cy + 1.0)) - 2.6) <= 0.9  # noqa: E731
    return minus(union(body, bump), lambda x, y: math.hypot(x - cx, y - (cy + 1.0)) <= 3.5 and not lens(x, y))


def glyph_sleep(cx, cy):
    # A crescent moon.
    return minus(disc(cx, cy, 6.5), disc(cx + 3.5, cy - 2.5, 5.5))


def glyph_food(cx, cy):
    fork = union(polyline([(cx - 3.5, cy - 6.5), (cx - 3.5, cy + 7.0)], 0.9),
                 polyline([(cx - 6.0, cy - 6.5), (cx - 6.0, cy - 2.0), (cx - 1.0, cy - 2.0), (cx - 1.0, cy - 6.5)],
                          0.7))
    knife = union(polyline([(cx + 4.0, cy - 1.0), (cx + 4.0, cy + 7.0)], 0.9),
                  polygon([(cx + 2.8, cy), (cx + 2.8, cy - 4.0), (cx + 5.5, cy - 7.0), (cx + 5.5, cy)]))
    return union(fork, knife)


def glyph_footprint(cx, cy):
    def foot(fx, fy):
        sole = lambda x, y: ((x - fx) / 2.4) ** 2 + ((y - fy) / 3.8) ** 2 <= 1.0  # noqa: E731
        heel = disc(fx, fy + 5.2, 1.7)
        return union(sole, heel)
    return union(foot(cx - 3.0, cy - 3.0), foot(cx + 3.0, cy - 0.5))


def glyph_star(cx, cy):
    points = []
    for i in range(10):
        angle = -math.pi / 2 + i * math.pi / 5
        radius = 7.5 if i % 2 == 0 else 3.1
        points.append((cx + radius * math.cos(angle), cy + 0.5 + radius * math.sin(angle)))
    return polygon(points)


def bubble_pin(glyph):
    cx, cy = BUBBLE_C
    return BUBBLE_W, BUBBLE_H, [
        (shifted(bubble(1.0), 0, 1), SHADOW),
        (bubble(0.0), WHITE),
        (bubble(-2.0), GREY),
        (glyph(cx, cy), WHITE),
    ]


# ---- Focus halos: the pin's shape grown by 6 points, on a picture 12 points larger.

def focus_round(pin_side, ring):
    side = pin_side + 12
    return side, side, [(disc(side / 2, side / 2, ring + 6.0), HALO)]


def focus_bubble():
    return BUBBLE_W + 12, BUBBLE_H + 12, [(shifted(bubble(5.0), 6, 6), HALO)]


# ---- Route pictures, pointing north (up); the map turns them.

def arrow():
    head = [(8.0, 2.5), (14.0, 13.0), (8.0, 10.0), (2.0, 13.0)]
    return 16, 16, [
        (lambda x, y: inside_polygon(x, y, head) or polyline(head + head[:1], 1.6)(x, y), WHITE),
        (polygon(head), GREY),
    ]


def route_turn():
    return 20, 20, [
        (shifted(disc(10, 10, 8.5), 0, 0.8), SHADOW),
        (disc(10, 10, 8.0), WHITE),
        (disc(10, 10, 6.0), GREY),
        (polyline([(7.0, 12.5), (10.0, 8.0), (13.0, 12.5)], 1.1), WHITE),
    ]


# ---- Object badges: the icon of a route (by its transport mode) and of a track in the
# info panel and in lists, tinted like the pins with the object's colour: a white-ringed
# disc with a white glyph. Glyphs are drawn in a 24-point box and fitted into the disc.

BADGE = 30
GLYPH_BOX = 16.0
STROKE = 2.6  # in the glyph's 24-point box
HALF = STROKE / 2  # the polylines take their half width


def badge(*glyph_shapes):
    c = BADGE / 2
    k = 24.0 / GLYPH_BOX
    o = c - GLYPH_BOX / 2
    glyph = union(*glyph_shapes)
    return BADGE, BADGE, [
        (shifted(disc(c, c, 14.0), 0, 1), SHADOW),
        (disc(c, c, 13.5), WHITE),
        (disc(c, c, 11.5), GREY),
        (lambda x, y: glyph((x - o) * k, (y - o) * k), WHITE),
    ]


def ring(cx, cy, radius, width=STROKE):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - radius) <= width / 2


def car_glyph():
    body = polygon([(2, 17), (2, 12), (5.5, 10.5), (8, 5.5), (16, 5.5), (18.5, 10.5), (22, 12), (22, 17)])
    windows = union(polygon([(8.8, 7.5), (11.2, 7.5), (11.2, 10.3), (7.4, 10.3)]),
                    polygon([(12.8, 7.5), (15.2, 7.5), (16.6, 10.3), (12.8, 10.3)]))
    return [minus(body, windows), disc(7, 18, 3.0), disc(17, 18, 3.0)]


def car_shortest_glyph():
    # The car over a measuring bar: the shortest way, not the fastest.
    return [shifted(shape, 0, -3) for shape in car_glyph()] + [
        polyline([(3, 22), (21, 22)], HALF * 0.8), polyline([(3, 19.5), (3, 24)], HALF * 0.8),
        polyline([(21, 19.5), (21, 24)], HALF * 0.8)]


def bicycle_glyph():
    return [ring(5.5, 16, 4.5), ring(18.5, 16, 4.5),
            polyline([(5.5, 16), (10, 8), (16.5, 8), (18.5, 16)], HALF),
            polyline([(10, 8), (12, 16), (16.5, 8)], HALF), polyline([(8.5, 5.5), (12, 5.5)], HALF),
            polyline([(16.5, 8), (15.5, 4.5), (18.5, 4.5)], HALF)]


def walk_glyph():
    return [disc(13, 3.5, 2.8), polyline([(12.5, 8), (11, 15)], 1.7),
            polyline([(11, 15), (7.5, 22)], HALF), polyline([(11, 15), (15.5, 18), (15.5, 22.5)], HALF),
            polyline([(12.5, 9), (7.5, 12.5)], HALF), polyline([(12.5, 9), (16.5, 13)], HALF)]


def line_glyph():
    # Straight from point to point.
    return [disc(5, 19, 3.2), disc(19, 5, 3.2), polyline([(5, 19), (19, 5)], HALF)]


def route_glyph():
    # A way that winds from its start to its end.
    return [disc(4.5, 20, 3.2), disc(19.5, 4, 3.2),
            polyline([(4.5, 20), (10, 16), (8, 11), (14, 8.5), (19.5, 4)], HALF)]


def track_glyph():
    # The trail of points a recording leaves.
    points = [(3.5, 20.5), (7, 17.5), (10.5, 15.5), (12.5, 12), (15, 9), (18.5, 7)]
    return [disc(x, y, 1.9) for x, y in points] + [disc(21, 4, 3.0)]


# ---- The crosshair over the map's centre: not tinted, dark lines edged in white so that
# it shows on land and sea alike, with a gap where the centre point is.

def crosshair():
    arms = [[(12.0, 2.0), (12.0, 9.0)], [(12.0, 15.0), (12.0, 22.0)],
            [(2.0, 12.0), (9.0, 12.0)], [(15.0, 12.0), (22.0, 12.0)]]
    return 24, 24, [
        (union(*(polyline(arm, 1.9) for arm in arms)), WHITE),
        (union(*(polyline(arm, 0.9) for arm in arms)), (40, 40, 40, 255)),
    ]


def images():
    return {
        "marker-pin": round_pin(26, 10.0, 7.5, 2.5),
        "marker-pin-small": round_pin(16, 6.0, 4.5),
        "marker-pin-flag": bubble_pin(glyph_flag),
        "marker-pin-home": bubble_pin(glyph_home),
        "marker-pin-contact": bubble_pin(glyph_contact),
        "marker-pin-camera": bubble_pin(glyph_camera),
        "marker-pin-sleep": bubble_pin(glyph_sleep),
        "marker-pin-food": bubble_pin(glyph_food),
        "marker-pin-footprint": bubble_pin(glyph_footprint),
        "marker-pin-star": bubble_pin(glyph_star),
        "marker-path-pin": round_pin(22, 8.5, 6.5),
        "marker-path-pin-small": round_pin(14, 5.0, 3.5),
        "marker-focus-default": focus_round(26, 10.0),
        "marker-focus-small": focus_round(16, 6.0),
        "marker-focus-bubble": focus_bubble(),
        "marker-arrow": arrow(),
        "marker-route-turn": route_turn(),
        "marker-center": crosshair(),
        "marker-transport-drive-fastest": badge(*car_glyph()),
        "marker-transport-drive-shortest": badge(*car_shortest_glyph()),
        "marker-transport-bicycle": badge(*bicycle_glyph()),
        "marker-transport-walk": badge(*walk_glyph()),
        "marker-transport-line": badge(*line_glyph()),
        "marker-route": badge(*route_glyph()),
        "marker-track": badge(*track_glyph()),
    }


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    for name, (w, h, layers) in images().items():
        for scale in (2, 3):
            pw, ph, rgba = render(w, layers, h, scale)
            write_png(os.path.join(folder, "%s@%dx.png" % (name, scale)), pw, ph, rgba)


if __name__ == "__main__":
    main()
