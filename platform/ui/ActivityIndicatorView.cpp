/*
 * Draws a still ring of twelve fading spokes and ties the view's visibility to whether it is
 * animating. A new view is hidden, in step with its defaults: stopped, and hiding when stopped.
 * The style gives the natural size and the fallback colour, while the drawing scales with the
 * actual bounds.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <cmath>
#include <numbers>

#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {

bool IsLarge(ActivityIndicatorViewStyle style) {
  return style == ActivityIndicatorViewStyle::Large || style == ActivityIndicatorViewStyle::WhiteLarge;
}

std::shared_ptr<const Color> StyleColor(ActivityIndicatorViewStyle style) {
  if (style == ActivityIndicatorViewStyle::White || style == ActivityIndicatorViewStyle::WhiteLarge) {
    return Color::whiteColor();
  }
  return Color::grayColor();
}

}  // namespace

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::create(ActivityIndicatorViewStyle style) {
  auto view = make<ActivityIndicatorView>();
  view->style_ = style;
  view->setOpaque(false);
  view->setUserInteractionEnabled(false);
  view->setHidden(true);
  view->setFrame({{0, 0}, view->intrinsicContentSize()});
  return view;
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
  style_ = style;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void ActivityIndicatorView::setColor(std::shared_ptr<const Color> color) {
  color_ = std::move(color);
  setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // While animating, the flag is only stored and stopAnimating() applies it; on a stopped view,
  // false reveals the spokes at once.
  if (!animating_) setHidden(hides);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicatorView::intrinsicContentSize() const { return IsLarge(style_) ? Size{37, 37} : Size{20, 20}; }

void ActivityIndicatorView::drawRect(GraphicsContext& context, Rect) {
  const Rect b = bounds();
  const double radius = std::min(b.size.width, b.size.height) / 2;
  const auto color = color_ ? color_ : StyleColor(style_);
  context.setStrokeColor(*color);
  // In a 20 by 20 view the radius is 10: strokes are 1.8 wide and run from 4.5 to 9, and the round
  // cap ends at 9.9, inside the bounds.
  context.setLineWidth(radius * 0.18);
  context.setLineCap(LineCap::Round);
  for (int i = 0; i < 12; ++i) {
    // Clockwise from the top in steps of 30 degrees: i = 3 points right, and i = 11 is the
    // faintest at alpha 0.23.
    const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 6;
    context.setAlpha(1.0 - i * 0.07);
    context.beginPath();
    context.moveToPoint({b.midX() + std::cos(angle) * radius * 0.45, b.midY() + std::sin(angle) * radius * 0.45});
    context.addLineToPoint({b.midX() + std::cos(angle) * radius * 0.9, b.midY() + std::sin(angle) * radius * 0.9});
    context.strokePath();
  }
  context.setAlpha(1);
}

}  // namespace ui
