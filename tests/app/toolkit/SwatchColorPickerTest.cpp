// The swatch grid: swatch equality, the default palette, taps and drags, drawing.
#include "app/toolkit/SwatchColorPicker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Color.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

using ui::RectMake;

std::shared_ptr<const ui::Color> Rgb(double r, double g, double b) {
  return ui::Color::colorWithRedGreenBlueAlpha(r, g, b, 1);
}

std::vector<SwatchColorRef> Swatches(size_t count) {
  std::vector<SwatchColorRef> swatches;
  for (size_t i = 0; i < count; ++i) swatches.push_back(SwatchColor::swatchWithColor(Rgb(i / 10.0, 0, 1 - i / 10.0)));
  return swatches;
}

// A 200 × 40 default grid (10 × 2 cells of 20 × 20) in a window, with its events counted.
struct GridFixture {
  testsupport::VirtualClock clock;
  std::shared_ptr<ui::Window> window = ui::Window::create(RectMake(0, 0, 400, 400));
  testsupport::TouchDriver touch{window};
  std::shared_ptr<SwatchColorPicker> picker = SwatchColorPicker::create(RectMake(100, 100, 200, 40));
  std::vector<int64_t> changes;
  GridFixture() {
    window->makeKeyAndVisible();
    window->addSubview(picker);
    picker->setDefaultColors();
    picker->addTarget(this, ui::ControlEventValueChanged,
                      [this](ui::Control&) { changes.push_back(picker->selectedIndex()); });
    ui::HapticsLog::clear();
  }
  size_t ticks() const {
    size_t n = 0;
    for (const auto& entry : ui::HapticsLog::entries()) n += entry == "selection";
    return n;
  }
};

TEST(SwatchColorTest, EqualityComparesEightBitChannelsAndTheSplit) {
  auto fromText = SwatchColorPicker::defaultColors()[0];
  auto fromComponents = SwatchColor::swatchWithColor(Rgb(0, 209 / 255.0, 1));
  EXPECT_TRUE(fromText->isEqual(fromComponents.get()));
  EXPECT_TRUE(fromComponents->isEqual(fromText.get()));
  // Half a step of 8 bits apart still rounds to another value.
  EXPECT_FALSE(fromText->isEqual(SwatchColor::swatchWithColor(Rgb(0, 209.6 / 255.0, 1)).get()));
  // A grey and the same RGB colour are equal by their components.
  EXPECT_TRUE(SwatchColor::swatchWithColor(ui::Color::colorWithWhiteAlpha(0.4, 1))
                  ->isEqual(SwatchColor::swatchWithColor(Rgb(0.4, 0.4, 0.4)).get()));
  auto split = SwatchColor::swatchWithColorSecondaryColor(Rgb(0, 209 / 255.0, 1), Rgb(1, 1, 1));
  EXPECT_FALSE(fromText->isEqual(split.get()));
  EXPECT_FALSE(split->isEqual(fromText.get()));
  EXPECT_TRUE(split->isEqual(SwatchColor::swatchWithColorSecondaryColor(Rgb(0, 209 / 255.0, 1), Rgb(1, 1, 1)).get()));
  EXPECT_FALSE(fromText->isEqual(nullptr));
}

TEST(SwatchColorPickerTest, DefaultPaletteIsTwentyColoursInTwoRows) {
  auto colors = SwatchColorPicker::defaultColors();
  ASSERT_EQ(colors.size(), 20u);
  EXPECT_EQ(SwatchColorPicker::defaultColorsRowCount(), 2u);
  EXPECT_NE(colors[0], SwatchColorPicker::defaultColors()[0]);  // made anew
  const std::vector<std::string> hex = {"#00d1ff", "#0066ff", "#001aff", "#8f00ff", "#ff00f5", "#ff0000", "#ff7a00",
                                        "#ffff22", "#00ff1a", "#666666", "#007d99", "#003d99", "#000f99", "#560099",
                                        "#990093", "#990000", "#994900", "#999900", "#00990f", "#000000"};
  for (size_t i = 0; i < hex.size(); ++i) {
    Color c;
    ASSERT_TRUE(c.Parse(hex[i].data(), hex[i].data() + hex[i].size()));
    EXPECT_TRUE(colors[i]->isEqual(SwatchColor::swatchWithColor(Rgb(c.r, c.g, c.b)).get())) << hex[i];
    EXPECT_EQ(colors[i]->secondaryColor(), nullptr);
  }

  auto picker = SwatchColorPicker::create(RectMake(0, 0, 200, 40));
  EXPECT_EQ(picker->rowCount(), 1u);
  EXPECT_EQ(picker->selectedIndex(), SwatchColorPicker::kNone);
  picker->setDefaultColors();
  EXPECT_EQ(picker->rowCount(), 2u);
  EXPECT_EQ(picker->columnCount(), 10u);
}

TEST(SwatchColorPickerTest, TouchesMapToSwatchesClampedToTheEdges) {
  GridFixture f;
  struct Case {
    ui::Point point;  // in the picker
    int64_t index;
  };
  const Case cases[] = {
      {{0, 0}, 0},     {{19.9, 19.9}, 0}, {{20, 0}, 1},   {{199.9, 39.9}, 19}, {{200, 40}, 19},
      {{-30, -30}, 0}, {{250, -5}, 9},    {{-5, 90}, 10}, {{105, 25}, 15},     {{1e9, 1e9}, 19},
  };
  for (const auto& c : cases) EXPECT_EQ(f.picker->indexForPoint(c.point), c.index) << c.point.x << "," << c.point.y;

  // A real tap at the bottom row's right edge picks the last swatch, "#000000".
  f.touch.tap({299, 139});
  EXPECT_EQ(f.picker->selectedIndex(), 19);
  EXPECT_TRUE(f.picker->selectedColor()->isEqual(SwatchColor::swatchWithColor(Rgb(0, 0, 0)).get()));
  EXPECT_EQ(f.changes, (std::vector<int64_t>{19}));
  EXPECT_EQ(f.ticks(), 1u);

  // A finger that goes down on the grid and lifts away from it picks nothing.
  f.changes.clear();
  ui::HapticsLog::clear();
  f.touch.drag({110, 110}, {50, 20}, 4);
  EXPECT_EQ(f.picker->selectedIndex(), 19);
  EXPECT_TRUE(f.changes.empty());
  EXPECT_EQ(f.ticks(), 0u);
}

// A swatch acts when the finger lifts inside the swatch it went down on; a finger that
// slides on to other swatches, or leaves the grid, picks nothing.
TEST(SwatchColorPickerTest, ASwatchActsOnALiftInsideIt) {
  GridFixture f;
  struct Case {
    ui::Point from, to;  // in the window; the grid's cells are 20 × 20 from (100, 100)
    int64_t picked;      // the selection after the lift; kNone: nothing picked
  };
  const Case cases[] = {
      {{101, 110}, {299, 110}, SwatchColorPicker::kNone},  // along the top row
      {{150, 130}, {150, 630}, SwatchColorPicker::kNone},  // 500 points down, off the grid
      {{105, 105}, {125, 105}, SwatchColorPicker::kNone},  // onto the next swatch
      {{142, 102}, {158, 118}, 2},                         // inside the swatch it went down on
      {{165, 125}, {165, 125}, 13},                        // a tap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y);
    f.changes.clear();
    ui::HapticsLog::clear();
    const int64_t before = f.picker->selectedIndex();
    f.touch.drag(c.from, c.to, 10);
    const bool picks = c.picked != SwatchColorPicker::kNone;
    EXPECT_EQ(f.picker->selectedIndex(), picks ? c.picked : before);
    EXPECT_EQ(f.changes, picks ? std::vector<int64_t>{c.picked} : std::vector<int64_t>{});
    EXPECT_EQ(f.ticks(), picks ? 1u : 0u);
  }
  // Touching the selected swatch again changes nothing.
  f.changes.clear();
  f.touch.tap({165, 125});
  EXPECT_TRUE(f.changes.empty());
}

// Inside a screen that scrolls, a drag that starts on the grid scrolls it and leaves the
// colour as it was, wherever the finger lifts.
TEST(SwatchColorPickerTest, ADragThatStartsOnTheGridScrolls) {
  GridFixture f;
  auto scroll = ui::ScrollView::create(RectMake(0, 0, 400, 400));
  scroll->setContentSize({400, 1200});
  f.window->addSubview(scroll);
  f.picker->removeFromSuperview();
  scroll->addSubview(f.picker);
  f.touch.drag({150, 130}, {150, 40}, 10);
  EXPECT_GT(scroll->contentOffset().y, 0);
  EXPECT_EQ(f.picker->selectedIndex(), SwatchColorPicker::kNone);
  EXPECT_TRUE(f.changes.empty());
  // A tap on it still picks.
  scroll->setContentOffset({0, 0});
  f.touch.tap({150, 130});
  EXPECT_EQ(f.picker->selectedIndex(), 12);
}

TEST(SwatchColorPickerTest, ZeroRowsOrTooFewColoursShowNothingAndIgnoreTouches) {
  GridFixture f;
  f.picker->setRowCount(0);  // used to divide by zero
  EXPECT_EQ(f.picker->columnCount(), 0u);
  EXPECT_EQ(f.picker->indexForPoint({50, 10}), -1);
  f.touch.tap({150, 110});
  f.touch.drag({110, 110}, {290, 130}, 5);
  EXPECT_TRUE(f.changes.empty());
  EXPECT_EQ(f.ticks(), 0u);
  EXPECT_EQ(f.picker->selectedIndex(), SwatchColorPicker::kNone);
  f.picker->setBackgroundColor(ui::Color::whiteColor());
  auto image = ui::renderView(*f.picker, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgbaAt(10, 10), 0xffffffffu);  // nothing drawn over the background

  // Three colours in four rows: no column.
  f.picker->setColors(Swatches(3));
  f.picker->setRowCount(4);
  EXPECT_EQ(f.picker->columnCount(), 0u);
  f.touch.tap({150, 110});
  EXPECT_TRUE(f.changes.empty());
}

TEST(SwatchColorPickerTest, FiveColoursInTwoRowsShowFourSwatches) {
  GridFixture f;
  f.picker->setColors(Swatches(5));
  f.picker->setRowCount(2);
  EXPECT_EQ(f.picker->columnCount(), 2u);
  // The bottom right corner is swatch 3; the fifth cannot be reached.
  f.touch.tap({299, 139});
  EXPECT_EQ(f.picker->selectedIndex(), 3);
  for (double x : {101.0, 199.0, 201.0, 299.0})
    for (double y : {101.0, 139.0}) EXPECT_NE(f.picker->indexForPoint({x - 100, y - 100}), 4);
}

TEST(SwatchColorPickerTest, SelectedColourFollowsTheSwatches) {
  auto picker = SwatchColorPicker::create(RectMake(0, 0, 200, 40));
  picker->setDefaultColors();
  picker->setSelectedColor(SwatchColor::swatchWithColor(Rgb(1, 0, 0)));  // "#ff0000"
  EXPECT_EQ(picker->selectedIndex(), 5);
  picker->setSelectedColor(SwatchColor::swatchWithColor(Rgb(0.5, 0.25, 0.125)));
  EXPECT_EQ(picker->selectedIndex(), SwatchColorPicker::kNone);
  picker->setSelectedColor(nullptr);
  EXPECT_EQ(picker->selectedIndex(), SwatchColorPicker::kCleared);

  // Reordered swatches carry the selection to its new position; an equal array changes nothing.
  picker->setSelectedColor(SwatchColor::swatchWithColor(Rgb(1, 0, 0)));
  auto reversed = SwatchColorPicker::defaultColors();
  std::reverse(reversed.begin(), reversed.end());
  picker->setColors(reversed);
  EXPECT_EQ(picker->selectedIndex(), 14);
  picker->setSelectedIndex(3);
  picker->setColors(reversed);
  EXPECT_EQ(picker->selectedIndex(), 3);
  EXPECT_EQ(picker->selectedColor(), reversed[3]);
  // An index outside the swatches is refused.
  picker->setSelectedIndex(20);
  picker->setSelectedIndex(-1);
  EXPECT_EQ(picker->selectedIndex(), 3);
}

TEST(SwatchColorPickerTest, DrawsCellsSplitsAndAFrameOnlyOnASelectedShownSwatch) {
  auto picker = SwatchColorPicker::create(RectMake(0, 0, 80, 40));
  picker->setColors({SwatchColor::swatchWithColor(Rgb(1, 0, 0)),
                     SwatchColor::swatchWithColorSecondaryColor(Rgb(0, 0, 1), Rgb(0, 1, 0))});
  auto plain = ui::renderView(*picker, 1);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->rgbaAt(2, 2), 0xff0000ffu);    // no frame without a selection
  EXPECT_EQ(plain->rgbaAt(45, 5), 0x0000ffffu);   // upper-left half of the split
  EXPECT_EQ(plain->rgbaAt(75, 35), 0x00ff00ffu);  // lower-right half

  picker->setSelectedIndex(0);
  auto framed = ui::renderView(*picker, 1);
  EXPECT_EQ(framed->rgbaAt(3, 20), 0x00ffffffu);   // white minus red on the frame line
  EXPECT_EQ(framed->rgbaAt(20, 20), 0xff0000ffu);  // inside untouched

  picker->setSelectedColor(SwatchColor::swatchWithColor(Rgb(0.3, 0.3, 0.3)));  // not in the grid
  EXPECT_EQ(picker->selectedIndex(), SwatchColorPicker::kNone);
  auto unframed = ui::renderView(*picker, 1);
  EXPECT_EQ(unframed->rgbaAt(3, 20), 0xff0000ffu);
}

}  // namespace
