/*
 * Shows a location fix as text, on one line or in three columns. Both sets of labels exist from
 * set-up on, and setMode chooses between them by alpha, so it has to run before the panel is first
 * shown. A fix fills only the labels of the current mode, while a lost signal fills them all. The
 * height depends on visibility and mode alone, never on the texts.
 */
#include "app/mapscreen/GPSView.h"

#include <cmath>
#include <optional>
#include <string>

#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "app/routing/OVLocationManager.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "platform/loc/Location.h"
#include "platform/ui/Font.h"

namespace {

constexpr double kColumnFontSize = 30;
constexpr double kCombinedFontSize = 14;
// A column's 30 point text may shrink to 24 before it is clipped, the one-line summary's 14 to
// 11.2.
constexpr double kMinimumScaleFactor = 0.8;
constexpr double kColumnInset = 2;
// The one-line summary keeps this far from the screen's edges when it shrinks to fit.
constexpr double kLineMargin = 8;
constexpr double kColumnGap = 2;
// The course column is wider than the other two: it carries a compass point name.
constexpr double kCourseExtraWidth = 18;
const char* const kNoValue = "--";
// Between the parts of the one-line summary.
const char* const kPartSeparator = "   ";

// "Speed: 12.5km/h" for the one-line summary.
void AppendPart(std::string& line, const char* key, const std::string& value) {
  if (!line.empty()) line += kPartSeparator;
  line += LocalizedString(key) + ": " + value;
}

}  // namespace

std::shared_ptr<GPSView> GPSView::create() { return make<GPSView>(); }

void GPSView::initialize() {
  ui::View::initialize();
  setAlpha(0);
  // The labels keep their full height when the panel is laid out with no height, so they must be
  // clipped.
  setClipsToBounds(true);
  setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleBottomMargin);
  combinedLabel_ = newLabel();
  // Replaces the column size that newLabel gives every label.
  combinedLabel_->setFont(ui::Font::boldSystemFontOfSize(kCombinedFontSize));
  speedLabel_ = newLabel();
  courseLabel_ = newLabel();
  altitudeLabel_ = newLabel();
  addSubview(combinedLabel_);
  addSubview(speedLabel_);
  addSubview(courseLabel_);
  addSubview(altitudeLabel_);
}

std::shared_ptr<ui::Label> GPSView::newLabel() {
  auto label = ui::Label::create();
  label->setTextColor(ui::Color::whiteColor());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setLineBreakMode(ui::LineBreakMode::ByClipping);
  label->setFont(ui::Font::boldSystemFontOfSize(kColumnFontSize));
  label->setMinimumScaleFactor(kMinimumScaleFactor);
  label->setAdjustsFontSizeToFitWidth(true);
  return label;
}

double GPSView::intrinsicHeightFor(bool visible, int32_t mode) {
  if (!visible) return 0;
  // Every mode except 1 gets the height of a single line.
  return mode == 1 ? kColumnsHeight : kLineHeight;
}

ui::Size GPSView::intrinsicContentSize() const {
  return {ui::ViewNoIntrinsicMetric, intrinsicHeightFor(visible_, mode_)};
}

void GPSView::layoutSubviews() {
  ui::View::layoutSubviews();
  const ui::Rect b = bounds();
  // Taken from the mode, not from the bounds, so the labels are not squeezed while the panel is
  // collapsed.
  const double h = mode_ == 1 ? kColumnsHeight : kLineHeight;
  combinedLabel_->setFrame(
      ui::RectMake(b.origin.x + kLineMargin, b.origin.y, std::max(0.0, b.width() - 2 * kLineMargin), h));
  const double x = b.origin.x + kColumnInset;
  const double y = b.origin.y + kColumnInset;
  const double w = b.width() - 2 * kColumnInset;
  const double innerHeight = h - 2 * kColumnInset;
  // The 6 taken from each of three columns pays for the 18 extra of the course column. At a width
  // of 320, w is 316 and c is 104 - 6 = 98; the columns run from 2 to 100, 102 to 218 and 220 to
  // 318, which leaves the inset of 2 at the right.
  const double c = std::trunc((w - 2 * kColumnGap) / 3) - 6;
  speedLabel_->setFrame(ui::RectMake(x, y, c, innerHeight));
  courseLabel_->setFrame(ui::RectMake(x + c + kColumnGap, y, c + kCourseExtraWidth, innerHeight));
  altitudeLabel_->setFrame(ui::RectMake(x + c + kColumnGap + c + kCourseExtraWidth + kColumnGap, y, c, innerHeight));
}

void GPSView::setMode(int32_t mode) {
  // Texts are not touched here: the labels that appear keep what they last held until the next
  // updateLocation.
  mode_ = mode;
  const double line = mode == 0 ? 1 : 0;
  combinedLabel_->setAlpha(line);
  speedLabel_->setAlpha(1 - line);
  courseLabel_->setAlpha(1 - line);
  altitudeLabel_->setAlpha(1 - line);
  setNeedsLayout();
}

void GPSView::updateLocation(const loc::Location* location) {
  if (!location) {
    // Written whatever the mode, so switching modes without a signal still shows the right texts.
    setUnitText(*speedLabel_, kNoValue);
    setUnitText(*courseLabel_, kNoValue);
    setUnitText(*altitudeLabel_, kNoValue);
    setUnitText(*combinedLabel_, LocalizedString("GPS.NoSignal"));
    return;
  }
  const bool courseCounts = OVLocationManager::isLocationValidCourse(*location);
  // A negative speed or vertical accuracy marks that value as invalid, so it is not formatted.
  const std::optional<std::string> speed =
      location->speed() >= 0 ? DAVived::stringForSpeed(location->speed()) : std::nullopt;
  const std::optional<std::string> course = courseCounts ? DAVived::stringForAzimuth(location->course()) : std::nullopt;
  const std::optional<std::string> altitude =
      location->verticalAccuracy() >= 0
          ? DAVived::stringForAltitudeAccuracy(location->altitude(), location->verticalAccuracy())
          : std::nullopt;
  if (mode_ == 0) {
    // Missing parts are left out, and a fix with no usable part gives an empty line; the columns
    // show dashes instead, so that each keeps its place.
    std::string line;
    if (speed) AppendPart(line, "Speed", *speed);
    if (course) AppendPart(line, "Course", *course);
    if (altitude) AppendPart(line, "Altitude", *altitude);
    setUnitText(*combinedLabel_, line);
  } else if (mode_ == 1) {
    setUnitText(*speedLabel_, speed.value_or(kNoValue));
    setUnitText(*courseLabel_, course.value_or(kNoValue));
    setUnitText(*altitudeLabel_, altitude.value_or(kNoValue));
  }
}
