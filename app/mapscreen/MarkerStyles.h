// The pin marker styles: which picture a pin is drawn with, where it sits relative to
// the pin's point and which halo marks it when it is focused.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Geometry.h"

struct MarkerStyle {
  const char* name;        // the picture, tinted with the pin's colour
  bool centered;           // the picture's centre at the point, before the offset
  Vec2<float> offset;      // points, y up: the bubble pins stand above their point
  const char* focusImage;  // the halo drawn under the focused pin
};

// The rows in their fixed order.
const std::array<MarkerStyle, 12>& MarkerStyles();
// The row of exactly that picture name, or null.
const MarkerStyle* MarkerStyleNamed(std::string_view name);

// The style of a pin of the type with the icon name: route, movable, track-marker and
// measuring points use the small path pin; an icon picks the row of that name (none for
// an icon no row has); without an icon the type decides.
const MarkerStyle* FindMarkerStyle(int32_t pinType, std::string_view icon);

// The colour a pin is drawn in, as "#" and six hexadecimal digits: its own, "#666666"
// when it has none (or none that reads as a colour), and always "#ff8300" for a pin
// being moved.
std::string PinColorText(int32_t pinType, const std::string& color);
