/*
 * Pins down the fixed table of marker looks and the rules that choose from it. One test walks the
 * table and ties the fields of a row to one another and to the lookup by name. The other two run
 * lists of input through the choice of style by pin type and icon, and through the choice of
 * colour text. The tests share no fixture, so the order they run in does not matter.
 */
#include "app/mapscreen/MarkerStyles.h"

#include <gtest/gtest.h>

#include <string>

#include "app/UDB/UserPin.h"

namespace {

TEST(MarkerStyleTest, TheTableHasTwelveCentredRowsWithBubblesAboveTheirPoint) {
  const auto& styles = MarkerStyles();
  ASSERT_EQ(styles.size(), 12u);
  int bubbles = 0;
  for (const MarkerStyle& style : styles) {
    EXPECT_TRUE(style.centered) << style.name;
    const std::string name = style.name;
    // The offset of 14 is what tells a bubble here, and it is asked before the name: a bubble with
    // "small" in its name would still need the bubble focus image.
    const bool bubble = style.offset.y == 14;
    bubbles += bubble;
    EXPECT_EQ(style.offset.x, 0) << name;
    EXPECT_EQ(std::string(style.focusImage), bubble                                    ? "marker-focus-bubble"
                                             : name.find("small") != std::string::npos ? "marker-focus-small"
                                                                                       : "marker-focus-default")
        << name;
    // Compares addresses, so the lookup has to return the table's own row and not a copy. Two rows
    // of the same name would fail, since the lookup can return only one of them.
    EXPECT_EQ(MarkerStyleNamed(name), &style);
  }
  EXPECT_EQ(bubbles, 8);
  EXPECT_EQ(MarkerStyleNamed("marker-pin-unknown"), nullptr);
  EXPECT_EQ(MarkerStyleNamed(""), nullptr);
}

TEST(MarkerStyleTest, StyleByTypeAndIcon) {
  struct Row {
    int32_t type;
    const char* icon;
    const char* style;  // null for none
  } rows[] = {
      // Route, movable, track-marker and measuring points: always the small path pin.
      {UserPin::kRouteControlPoint, "", "marker-path-pin-small"},
      {UserPin::kMovablePoint, "marker-pin-star", "marker-path-pin-small"},
      {UserPin::kTrackMarker, "text-AB", "marker-path-pin-small"},
      {UserPin::kMeasureEnd, "", "marker-path-pin-small"},
      // An icon picks its own row, or none.
      {UserPin::kNewPin, "marker-pin-star", "marker-pin-star"},
      {UserPin::kGeocodedContact, "marker-pin-food", "marker-pin-food"},
      {UserPin::kNewPin, "marker-path-pin", "marker-path-pin"},
      {UserPin::kNewPin, "text-AB", nullptr},
      {UserPin::kNewPin, "emoji-x", nullptr},
      {UserPin::kNewPin, "marker-pin-nothing", nullptr},
      // Without an icon the type decides.
      {UserPin::kNewPin, "", "marker-pin"},
      {UserPin::kGeocodedContact, "", "marker-pin-contact"},
      {UserPin::kAddressResult, "", "marker-pin-home"},
      {UserPin::kCoordinate, "", "marker-pin-small"},
      {UserPin::kTrackWaypoint, "", "marker-pin-small"},
      {UserPin::kCurrentLocation, "", "marker-pin"},
      {-1, "", "marker-pin"},
      {12, "", "marker-pin"},
  };
  for (const Row& row : rows) {
    const MarkerStyle* style = FindMarkerStyle(row.type, row.icon);
    if (!row.style) {
      EXPECT_EQ(style, nullptr) << row.type << " " << row.icon;
    } else {
      // A null ends the whole test, because the next line reads the name through the pointer; the
      // rows after it then go unchecked.
      ASSERT_NE(style, nullptr) << row.type << " " << row.icon;
      EXPECT_STREQ(style->name, row.style) << row.type << " " << row.icon;
    }
  }
}

TEST(MarkerStyleTest, ColourText) {
  struct Row {
    int32_t type;
    const char* color;
    const char* text;
  } rows[] = {
      {UserPin::kNewPin, "#12ab3f", "#12ab3f"},
      {UserPin::kNewPin, "", "#666666"},
      {UserPin::kCoordinate, "", "#666666"},
      // A pin being moved is always orange.
      {UserPin::kMovablePoint, "#0000ff", "#ff8300"},
      {UserPin::kMovablePoint, "", "#ff8300"},
      // Text that is not a colour of six digits would name a sprite per spelling.
      {UserPin::kNewPin, "#12ab3", "#666666"},
      {UserPin::kNewPin, "red", "#666666"},
      {UserPin::kNewPin, "#12ab3g", "#666666"},
  };
  // "#12ab3" has five digits and "#12ab3g" ends in one that is not hexadecimal, so both give the
  // grey #666666, just as "red" does.
  for (const Row& row : rows) EXPECT_EQ(PinColorText(row.type, row.color), row.text) << row.color;
}

}  // namespace
