/*
 * Draws a grid of colour swatches and turns a tap on one into a selection. The touch methods
 * remember the cell under the finger at the start and compare it with the cell at the end, and a
 * match goes through pick(), which selects, notifies and plays the feedback. The selected colour
 * and its index are kept in step: setting either updates the other, and a new list of swatches
 * looks the colour up again. Drawing and hit testing both take their columns from columnCount(),
 * so a cell is hit where it is drawn.
 */
#include "app/toolkit/SwatchColorPicker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/toolkit/UIColor+Color4f.h"
#include "base/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"

namespace {

// The grey of the edge drawn round a swatch that would vanish on a white row.
constexpr double kLightSwatchEdgeWhite = 0.75;

// The darkest channel decides, so 0.95, 0.95, 0.85 is not nearly white. A null colour, one without
// components and one at most half opaque do not count either.
bool IsNearlyWhite(const ui::Color* color) {
  double r = 0, g = 0, b = 0, a = 0;
  if (!color || !color->getRedGreenBlueAlpha(&r, &g, &b, &a)) return false;
  return a > 0.5 && std::min({r, g, b}) > 0.9;
}

}  // namespace

// ---- swatch

std::shared_ptr<const SwatchColor> SwatchColor::swatchWithColor(std::shared_ptr<const ui::Color> color) {
  return std::make_shared<const SwatchColor>(std::move(color), nullptr);
}

std::shared_ptr<const SwatchColor> SwatchColor::swatchWithColorSecondaryColor(
    std::shared_ptr<const ui::Color> color, std::shared_ptr<const ui::Color> secondary) {
  return std::make_shared<const SwatchColor>(std::move(color), std::move(secondary));
}

SwatchColor::SwatchColor(std::shared_ptr<const ui::Color> color, std::shared_ptr<const ui::Color> secondaryColor)
    : color_(std::move(color)), secondary_(std::move(secondaryColor)) {}

bool SwatchColor::ColorsEqual(const ui::Color* a, const ui::Color* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (*a == *b) return true;
  double ca[4], cb[4];
  a->getRedGreenBlueAlpha(&ca[0], &ca[1], &ca[2], &ca[3]);
  b->getRedGreenBlueAlpha(&cb[0], &cb[1], &cb[2], &cb[3]);
  for (int i = 0; i < 4; ++i) {
    // Rounding to 8 bits absorbs small differences: 0.502 gives 128.01 and 128/255 gives 128, so
    // the two match.
    if (std::round(static_cast<float>(ca[i] * 255)) != std::round(static_cast<float>(cb[i] * 255))) return false;
  }
  return true;
}

bool SwatchColor::isEqual(const SwatchColor* other) const {
  if (other == this) return true;
  if (!other) return false;
  return ColorsEqual(color_.get(), other->color_.get()) && ColorsEqual(secondary_.get(), other->secondary_.get());
}

// ---- picker

std::shared_ptr<SwatchColorPicker> SwatchColorPicker::create(ui::Rect frame) {
  auto picker = make<SwatchColorPicker>();
  picker->setFrame(frame);
  return picker;
}

std::vector<SwatchColorRef> SwatchColorPicker::defaultColors() {
  // Listed row by row: with two rows, the first ten texts fill the upper row and the last ten lie
  // beneath them.
  static const char* const kTexts[] = {
      "#00d1ff", "#0066ff", "#001aff", "#8f00ff", "#ff00f5", "#ff0000", "#ff7a00", "#ffff22", "#00ff1a", "#666666",
      "#007d99", "#003d99", "#000f99", "#560099", "#990093", "#990000", "#994900", "#999900", "#00990f", "#000000",
  };
  std::vector<SwatchColorRef> swatches;
  swatches.reserve(std::size(kTexts));
  for (const char* text : kTexts) {
    Color color;
    color.Parse(text, text + std::strlen(text));
    swatches.push_back(SwatchColor::swatchWithColor(colorWithColor4f(color)));
  }
  return swatches;
}

void SwatchColorPicker::setDefaultColors() {
  setColors(defaultColors());
  rowCount_ = defaultColorsRowCount();
}

// Compares by value, so an equal swatch built elsewhere is found; among duplicates the first one
// wins.
int64_t SwatchColorPicker::indexOfSwatch(const SwatchColor* swatch) const {
  if (!swatch) return kNone;
  for (size_t i = 0; i < colors_.size(); ++i) {
    if (swatch->isEqual(colors_[i].get())) return static_cast<int64_t>(i);
  }
  return kNone;
}

void SwatchColorPicker::setColors(const std::vector<SwatchColorRef>& colors) {
  // Compared by value too, so handing in a freshly built but equal list neither redraws nor moves
  // the selection. Two null entries count as equal.
  const bool same =
      std::equal(colors.begin(), colors.end(), colors_.begin(), colors_.end(),
                 [](const SwatchColorRef& a, const SwatchColorRef& b) { return a == b || (a && a->isEqual(b.get())); });
  if (same) return;
  colors_ = colors;
  // The selected colour outlives the change of list. Its index is found anew, or becomes kNone
  // when the new list lacks the colour or no colour is selected.
  selectedIndex_ = indexOfSwatch(selectedColor_.get());
  setNeedsDisplay();
}

void SwatchColorPicker::setSelectedColor(SwatchColorRef color) {
  // An equal colour keeps the object already held. A null colour gets past this test only when
  // there is a selection to clear.
  if (color == selectedColor_ || (color && color->isEqual(selectedColor_.get()))) return;
  selectedColor_ = std::move(color);
  selectedIndex_ = selectedColor_ ? indexOfSwatch(selectedColor_.get()) : kCleared;
  setNeedsDisplay();
}

void SwatchColorPicker::setSelectedIndex(int64_t index) {
  // The sign is tested before the cast, which would turn a negative index into a huge one; kNone
  // is turned away by the size test.
  if (index < 0 || static_cast<uint64_t>(index) >= colors_.size()) return;
  selectedIndex_ = index;
  selectedColor_ = colors_[static_cast<size_t>(index)];
  setNeedsDisplay();
}

// The division drops the remainder: 7 swatches in 2 rows give 3 columns, and the seventh swatch is
// neither drawn nor hit.
uint64_t SwatchColorPicker::columnCount() const {
  // A row count of 0 must not divide: it simply shows no grid.
  return rowCount_ == 0 ? 0 : colors_.size() / rowCount_;
}

// Cells run left to right, then down. In a 320 by 64 control with 10 columns and 2 rows, index 13
// is column 3 of row 1, at 96, 32 and 32 points square. Both counts must be above 0.
ui::Rect SwatchColorPicker::cellRect(uint64_t index, uint64_t columns) const {
  const ui::Rect b = bounds();
  const double width = b.width() / static_cast<double>(columns);
  const double height = b.height() / static_cast<double>(rowCount_);
  return ui::RectMake(static_cast<double>(index % columns) * width, static_cast<double>(index / columns) * height,
                      width, height);
}

int64_t SwatchColorPicker::indexForPoint(ui::Point point) const {
  const uint64_t columns = columnCount();
  const ui::Rect b = bounds();
  // Written as a negation so that a NaN size is refused as well. Columns above 0 also mean rows
  // above 0, so count - 1 below cannot wrap.
  if (columns == 0 || !(b.width() > 0) || !(b.height() > 0)) return -1;
  auto cell = [](double value, uint64_t count) {
    // NaN and positions outside fall on the nearest edge cell.
    if (!(value > 0)) return uint64_t{0};
    // The clamp comes before the cast, since converting a double too large for the integer type is
    // undefined. A point on the right edge gives exactly count and falls back to the last cell.
    const double last = static_cast<double>(count - 1);
    return static_cast<uint64_t>(std::min(std::floor(value), last));
  };
  // With 10 columns over 320 points, x = 100 gives 3.125 and so column 3.
  const uint64_t column = cell(point.x * static_cast<double>(columns) / b.width(), columns);
  const uint64_t row = cell(point.y * static_cast<double>(rowCount_) / b.height(), rowCount_);
  return static_cast<int64_t>(column + row * columns);
}

bool SwatchColorPicker::beginTrackingWithTouch(const ui::Touch& touch) {
  feedback_ = std::make_unique<ui::SelectionFeedbackGenerator>();
  pressedIndex_ = swatchUnder(touch);
  return true;
}

bool SwatchColorPicker::continueTrackingWithTouch(const ui::Touch&) { return true; }

void SwatchColorPicker::endTrackingWithTouch(const ui::Touch* touch) {
  // Taken and cleared first, so that the handlers pick() calls find no press still pending.
  const int64_t pressed = pressedIndex_;
  pressedIndex_ = -1;
  // The swatch acts only when the finger lifts where it went down: a finger that went on
  // to scroll the screen (and came to rest elsewhere) picks nothing.
  if (touch && pressed >= 0 && swatchUnder(*touch) == pressed) pick(pressed);
  feedback_.reset();
}

void SwatchColorPicker::cancelTracking() {
  // A scroll took the touch.
  pressedIndex_ = -1;
  feedback_.reset();
}

int64_t SwatchColorPicker::swatchUnder(const ui::Touch& touch) const {
  const ui::Point point = touch.locationInView(this);
  // Outside the grid no swatch is under the finger, though the nearest edge one is named.
  if (!ui::RectContainsPoint(bounds(), point)) return -1;
  return indexForPoint(point);
}

// Tapping the swatch already selected sends no event and gives no feedback.
void SwatchColorPicker::pick(int64_t index) {
  if (index < 0 || index == selectedIndex_) return;
  // A handler may drop the last outside reference to the picker; this one keeps it alive for the
  // lines after the event.
  auto keep = shared_from_this();
  // Selected before the event goes out, so that handlers read the new colour. Calling
  // setSelectedIndex() directly sends no event.
  setSelectedIndex(index);
  sendActionsForControlEvents(ui::ControlEventValueChanged);
  setNeedsDisplay();
  if (feedback_) feedback_->selectionChanged();
}

void SwatchColorPicker::drawRect(ui::GraphicsContext& context, ui::Rect) {
  const uint64_t columns = columnCount();
  if (columns == 0) return;
  // Never more than the number of swatches, which keeps the indexing below in range.
  const uint64_t shown = columns * rowCount_;
  context.setShouldAntialias(true);
  for (uint64_t i = 0; i < shown; ++i) {
    const SwatchColor* swatch = colors_[static_cast<size_t>(i)].get();
    // A null entry leaves its cell empty but still takes up its place in the grid.
    if (!swatch) continue;
    const ui::Rect cell = cellRect(i, columns);
    if (swatch->color()) {
      context.setFillColor(*swatch->color());
      context.fillRect(cell);
    }
    if (swatch->secondaryColor()) {
      context.setFillColor(*swatch->secondaryColor());
      // The triangle covers the lower right half, leaving the first colour in the upper left.
      context.beginPath();
      context.moveToPoint({cell.minX(), cell.maxY()});
      context.addLineToPoint({cell.maxX(), cell.maxY()});
      context.addLineToPoint({cell.maxX(), cell.minY()});
      context.closePath();
      context.fillPath();
    } else if (IsNearlyWhite(swatch->color().get())) {
      // White on a white row would not show: a hairline gives it its edge.
      context.saveGState();
      context.setStrokeColor(*ui::Color::colorWithWhiteAlpha(kLightSwatchEdgeWhite, 1));
      context.setLineWidth(1);
      // A stroke is centred on its path, so the half point inset keeps the whole line inside the
      // cell.
      context.strokeRect(ui::RectMake(cell.minX() + 0.5, cell.minY() + 0.5, cell.width() - 1, cell.height() - 1));
      context.restoreGState();
    }
  }
  // Neither kNone nor kCleared passes this test, so both draw no frame.
  if (selectedIndex_ >= 0 && static_cast<uint64_t>(selectedIndex_) < shown) {
    const ui::Rect cell = cellRect(static_cast<uint64_t>(selectedIndex_), columns);
    context.saveGState();
    context.setStrokeColor(*ui::Color::whiteColor());
    context.setLineWidth(4);
    // Difference with white inverts what lies beneath, so the frame contrasts with light and dark
    // swatches alike: over #ffff22 it shows #0000dd. The swatches must therefore be drawn first.
    context.setBlendMode(ui::BlendMode::Difference);
    context.strokeRect(ui::RectMake(cell.minX() + 2, cell.minY() + 2, cell.width() - 4, cell.height() - 4));
    context.restoreGState();
  }
}
