// Colour swatches and the grid control that picks one of them by a tap: the swatch the
// finger went down on acts when the finger lifts inside it, so that a drag that starts on
// the grid scrolls the screen around it without changing the colour. A swatch may be
// split diagonally into two colours.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Pasteboard.h"

// Immutable; shared between pickers and the rows that describe them.
class SwatchColor {
 public:
  static std::shared_ptr<const SwatchColor> swatchWithColor(std::shared_ptr<const ui::Color> color);
  static std::shared_ptr<const SwatchColor> swatchWithColorSecondaryColor(std::shared_ptr<const ui::Color> color,
                                                                          std::shared_ptr<const ui::Color> secondary);
  SwatchColor(std::shared_ptr<const ui::Color> color, std::shared_ptr<const ui::Color> secondaryColor);

  // Colours match when their channels agree at 8 bits, so a parsed colour and the same
  // colour built from components compare equal.
  bool isEqual(const SwatchColor* other) const;
  static bool ColorsEqual(const ui::Color* a, const ui::Color* b);

  const std::shared_ptr<const ui::Color>& color() const { return color_; }
  // Null for a plain swatch.
  const std::shared_ptr<const ui::Color>& secondaryColor() const { return secondary_; }

 private:
  std::shared_ptr<const ui::Color> color_;
  std::shared_ptr<const ui::Color> secondary_;
};

using SwatchColorRef = std::shared_ptr<const SwatchColor>;

class SwatchColorPicker : public ui::Control {
 public:
  // No swatch selected because the selected colour is not among the swatches.
  static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  // The selected colour was cleared.
  static constexpr int64_t kCleared = -1;

  static std::shared_ptr<SwatchColorPicker> create(ui::Rect frame = {});
  std::string className() const override { return "SwatchColorPicker"; }

  // The product's palette: 20 swatches in 2 rows, made anew on each call.
  static std::vector<SwatchColorRef> defaultColors();
  static uint64_t defaultColorsRowCount() { return 2; }
  void setDefaultColors();

  const std::vector<SwatchColorRef>& colors() const { return colors_; }
  void setColors(const std::vector<SwatchColorRef>& colors);
  const SwatchColorRef& selectedColor() const { return selectedColor_; }
  void setSelectedColor(SwatchColorRef color);
  int64_t selectedIndex() const { return selectedIndex_; }
  // An index outside the swatches changes nothing.
  void setSelectedIndex(int64_t index);
  uint64_t rowCount() const { return rowCount_; }
  void setRowCount(uint64_t rowCount) { rowCount_ = rowCount; }

  // The grid's columns; 0 (nothing shown, touches ignored) when there are fewer swatches
  // than rows or no rows at all.
  uint64_t columnCount() const;
  // The swatch a point in the control falls on, clamped to the grid; -1 without a grid.
  int64_t indexForPoint(ui::Point point) const;

  bool beginTrackingWithTouch(const ui::Touch& touch) override;
  bool continueTrackingWithTouch(const ui::Touch& touch) override;
  void endTrackingWithTouch(const ui::Touch* touch) override;
  void cancelTracking() override;
  void drawRect(ui::GraphicsContext& context, ui::Rect dirty) override;

 protected:
  SwatchColorPicker() = default;
  friend class ui::View;

 private:
  int64_t indexOfSwatch(const SwatchColor* swatch) const;
  ui::Rect cellRect(uint64_t index, uint64_t columns) const;
  // The swatch under the touch; -1 off the grid.
  int64_t swatchUnder(const ui::Touch& touch) const;
  void pick(int64_t index);

  int64_t selectedIndex_ = kNone;
  uint64_t rowCount_ = 1;
  // The swatch the tracked touch went down on; -1 when none.
  int64_t pressedIndex_ = -1;
  SwatchColorRef selectedColor_;
  std::vector<SwatchColorRef> colors_;
  std::unique_ptr<ui::SelectionFeedbackGenerator> feedback_;
};
