/*
 * Decides how a pin looks: FindMarkerStyle turns a pin type and icon into a picture name, which
 * MarkerStyleNamed looks up in one constant table, and PinColorText picks the tint on its own. The
 * table is the only shared state, and callers get pointers into it that they neither own nor free.
 */
#include "app/mapscreen/MarkerStyles.h"

#include <cctype>

#include "app/UDB/UserPin.h"

namespace {

constexpr char kDefaultPinColor[] = "#666666";
constexpr char kMovingPinColor[] = "#ff8300";

// Only "#rrggbb" names a sprite: anything else would make a new sprite per spelling.
bool IsHexColor(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (size_t i = 1; i < text.size(); ++i) {
    // The cast keeps bytes above 127 from reaching isxdigit as negative values, for which its
    // behaviour is undefined.
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

const std::array<MarkerStyle, 12>& MarkerStyles() {
  // Built on the first call and never changed, so row pointers stay valid until the program ends.
  static const std::array<MarkerStyle, 12> styles{{
      {"marker-pin", true, {0, 0}, "marker-focus-default"},
      {"marker-pin-small", true, {0, 0}, "marker-focus-small"},
      {"marker-pin-flag", true, {0, 14}, "marker-focus-bubble"},
      {"marker-pin-home", true, {0, 14}, "marker-focus-bubble"},
      {"marker-pin-contact", true, {0, 14}, "marker-focus-bubble"},
      {"marker-pin-camera", true, {0, 14}, "marker-focus-bubble"},
      {"marker-pin-sleep", true, {0, 14}, "marker-focus-bubble"},
      {"marker-pin-food", true, {0, 14}, "marker-focus-bubble"},
      {"marker-pin-footprint", true, {0, 14}, "marker-focus-bubble"},
      {"marker-pin-star", true, {0, 14}, "marker-focus-bubble"},
      {"marker-path-pin", true, {0, 0}, "marker-focus-default"},
      {"marker-path-pin-small", true, {0, 0}, "marker-focus-small"},
  }};
  return styles;
}

const MarkerStyle* MarkerStyleNamed(std::string_view name) {
  for (const MarkerStyle& style : MarkerStyles()) {
    if (name == style.name) return &style;
  }
  return nullptr;
}

const MarkerStyle* FindMarkerStyle(int32_t pinType, std::string_view icon) {
  switch (pinType) {
    case UserPin::kRouteControlPoint:
    case UserPin::kMovablePoint:
    case UserPin::kTrackMarker:
    case UserPin::kMeasureEnd:
      return MarkerStyleNamed("marker-path-pin-small");
    default:
      break;
  }
  // An icon without a row gives null here and does not fall through to the type's style, so
  // callers must expect null.
  if (!icon.empty()) return MarkerStyleNamed(icon);
  switch (pinType) {
    case UserPin::kGeocodedContact:
      return MarkerStyleNamed("marker-pin-contact");
    case UserPin::kAddressResult:
      return MarkerStyleNamed("marker-pin-home");
    case UserPin::kCoordinate:
    case UserPin::kTrackWaypoint:
      return MarkerStyleNamed("marker-pin-small");
    default:
      return MarkerStyleNamed("marker-pin");
  }
}

std::string PinColorText(int32_t pinType, const std::string& color) {
  if (pinType == UserPin::kMovablePoint) return kMovingPinColor;
  // A valid colour keeps its spelling: "#AB12cd" comes back unchanged, while "", "#abc" and "red"
  // become the default.
  return IsHexColor(color) ? color : kDefaultPinColor;
}
