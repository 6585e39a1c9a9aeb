#!/usr/bin/env python3
"""Draws the turn signs of route instructions as @2x PNGs into resources/images/, with
the shape helpers of tools/toolkit_images/draw_toolkit_images.py.

Each sign is a rounded square in the route blue with a white arrow showing the turn:
straight on, left and right (slight, normal, sharp), U-turns, merges, roundabout entries
and exits, forks, the start, the arrival and a plain point for anything else. Every
sign comes twice: "route-sign-X" (30 points, the rows of instruction lists) and
"route-sign-X-big" (44 points, the navigation overlay). Run it again after changing a
shape; the PNGs are checked in.

    tools/route_sign_images/draw_route_signs.py [output folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolkit_images"))
from draw_toolkit_images import inside_polygon, render, segment_distance, write_png  # noqa: E402

BLUE = (28, 96, 170, 255)
RIM = (255, 255, 255, 200)
WHITE = (255, 255, 255, 255)
FADED = (255, 255, 255, 110)

# Shapes are drawn in a unit square from -1 to 1, y downwards.
STROKE = 0.13
HEAD = 0.30


def rounded_square(u, v, radius=0.28, half=0.94):
    dx = max(abs(u) - (half - radius), 0.0)
    dy = max(abs(v) - (half - radius), 0.0)
    return math.hypot(dx, dy) <= radius


def polyline_distance(u, v, points):
    return min(segment_distance(u, v, *points[i - 1], *points[i]) for i in range(1, len(points)))


def head(tip, direction):
    """The arrowhead triangle at tip, pointing along direction (radians, 0 = up)."""
    dx, dy = math.sin(direction), -math.cos(direction)
    back = (tip[0] - dx * HEAD, tip[1] - dy * HEAD)
    side = (-dy * HEAD * 0.85, dx * HEAD * 0.85)
    return [tip, (back[0] + side[0], back[1] + side[1]), (back[0] - side[0], back[1] - side[1])]


def arrow(points, color=WHITE):
    """A stroked path with an arrowhead at its last point; the stroke stops short of the tip."""
    (ax, ay), (bx, by) = points[-2], points[-1]
    direction = math.atan2(bx - ax, -(by - ay))
    tip = points[-1]
    shaft = points[:-1] + [(bx - math.sin(direction) * HEAD * 0.8, by + math.cos(direction) * HEAD * 0.8)]
    triangle = head(tip, direction)
    return [(lambda u, v: polyline_distance(u, v, shaft) <= STROKE / 2 or inside_polygon(u, v, triangle), color)]


def turn(degrees, mirror=False, color=WHITE):
    """Up to the corner, then off at the angle (degrees right of straight on)."""
    a = math.radians(-degrees if mirror else degrees)
    sharp = abs(degrees) >= 120
    # A sharp turn starts on the far side, so the way back down clears the way up.
    x = (0.35 if mirror else -0.35) if sharp else 0.0
    corner = (x, -0.4 if sharp else 0.0)
    length = 0.8 if sharp else 0.62
    end = (corner[0] + math.sin(a) * length, corner[1] - math.cos(a) * length)
    return arrow([(x, 0.72), corner, end], color)


def uturn(left):
    """Up on one side, over the top and down the other: to the right unless left."""
    s = -1 if left else 1
    top = [(-s * 0.3 * math.cos(t * math.pi / 8), -0.15 - 0.3 * math.sin(t * math.pi / 8)) for t in range(9)]
    return arrow([(-s * 0.3, 0.72)] + top + [(s * 0.3, 0.5)])


def merge(left):
    s = -1 if left else 1
    branch = [(-s * 0.55, 0.75), (-s * 0.05, 0.05)]
    layers = [(lambda u, v: polyline_distance(u, v, branch) <= STROKE / 2, FADED)]
    return layers + arrow([(0.0, 0.75), (0.0, -0.72)])


def roundabout(left, leaving):
    s = -1 if left else 1
    ring = [(lambda u, v: abs(math.hypot(u, v + 0.05) - 0.32) <= STROKE / 2, FADED)]
    if leaving:
        return ring + arrow([(0.0, 0.75), (0.0, 0.27), (s * 0.25, -0.25), (s * 0.72, -0.55)])
    return ring + arrow([(0.0, 0.8), (0.0, 0.27), (-s * 0.30, 0.0)])


def fork(left):
    s = -1 if left else 1
    other = [(0.0, 0.75), (0.0, 0.15), (-s * 0.55, -0.6)]
    layers = [(lambda u, v: polyline_distance(u, v, other) <= STROKE / 2, FADED)]
    return layers + arrow([(0.0, 0.75), (0.0, 0.15), (s * 0.55, -0.72)])


def start():
    return [(lambda u, v: math.hypot(u, v) <= 0.42, WHITE), (lambda u, v: math.hypot(u, v) <= 0.22, BLUE)]


def arrival():
    # A chequered flag on a pole.
    pole = [(-0.45, 0.75), (-0.45, -0.7)]

    def flag(u, v):
        if not (-0.45 <= u <= 0.55 and -0.7 <= v <= -0.05):
            return False
        return (int((u + 0.45) / 0.25) + int((v + 0.7) / 0.2167)) % 2 == 0

    return [(lambda u, v: -0.45 <= u <= 0.55 and -0.7 <= v <= -0.05, FADED),
            (flag, WHITE),
            (lambda u, v: polyline_distance(u, v, pole) <= 0.06, WHITE)]


def point():
    return [(lambda u, v: math.hypot(u, v) <= 0.3, WHITE)]


SIGNS = {
    "default": point(),
    "start": start(),
    "end": arrival(),
    "straight": arrow([(0.0, 0.75), (0.0, -0.72)]),
    "left": turn(90, mirror=True),
    "left-sl": turn(45, mirror=True),
    "left-sh": turn(135, mirror=True),
    "right": turn(90),
    "right-sl": turn(45),
    "right-sh": turn(135),
    "right-uturn": uturn(left=False),
    "left-uturn": uturn(left=True),
    "right-merge": merge(left=False),
    "left-merge": merge(left=True),
    "right-enter": roundabout(left=False, leaving=False),
    "left-enter": roundabout(left=True, leaving=False),
    "right-exit": roundabout(left=False, leaving=True),
    "left-exit": roundabout(left=True, leaving=True),
    "right-fork": fork(left=False),
    "left-fork": fork(left=True),
}


def sign(layers, size):
    half = size / 2

    def unit(inside):
        return lambda x, y: inside((x - half) / half, (y - half) / half)

    base = [(unit(lambda u, v: rounded_square(u, v, half=0.97)), RIM), (unit(rounded_square), BLUE)]
    return render(size, base + [(unit(inside), color) for inside, color in layers])


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                                 "images")
    os.makedirs(folder, exist_ok=True)
    for name, layers in SIGNS.items():
        for suffix, size in (("", 30), ("-big", 44)):
            w, h, rgba = sign(layers, size)
            write_png(os.path.join(folder, "route-sign-" + name + suffix + "@2x.png"), w, h, rgba)


if __name__ == "__main__":
    main()
