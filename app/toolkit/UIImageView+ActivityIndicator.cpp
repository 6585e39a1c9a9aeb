/*
 * Puts an activity indicator into an image view and takes it out again, finding it by its tag
 * among the direct subviews instead of keeping a pointer to it. Injecting sets a blank image, adds
 * the indicator and starts it. Assigning an image to an OVIndicatorImageView removes the indicator
 * on the way; for a plain image view dejectIndicator has to be called directly.
 */
#include "app/toolkit/UIImageView+ActivityIndicator.h"

#include <map>

#include "platform/ui/GraphicsContext.h"

namespace {

// Blank images by indicator width, shared by every image view.
std::shared_ptr<ui::Image> PlaceholderForIndicator(const ui::View& indicator) {
  static std::map<double, std::shared_ptr<ui::Image>> placeholders;
  const ui::Size size = indicator.bounds().size;
  // A new width starts as a null entry, which is filled through this reference, so later
  // indicators of that width reuse the image.
  auto& placeholder = placeholders[size.width];
  if (!placeholder) placeholder = ui::ImageRenderer(size, 0, false).image([](ui::GraphicsContext&) {});
  return placeholder;
}

std::shared_ptr<ui::View> IndicatorOf(const ui::ImageView& imageView) {
  for (const auto& subview : imageView.subviews()) {
    if (subview->tag() == kImageViewIndicatorTag) return subview;
  }
  return nullptr;
}

}  // namespace

void injectIndicator(ui::ImageView& imageView) {
  injectIndicatorWithStyle(imageView, ui::ActivityIndicatorViewStyle::Gray);
}

void injectIndicatorWithStyle(ui::ImageView& imageView, ui::ActivityIndicatorViewStyle style) {
  auto existing = IndicatorOf(imageView);
  auto indicator = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(existing);
  // The test is on the tagged view, not on the cast: a view of another class with this tag leaves
  // the indicator null, and then nothing is added or started.
  if (!existing) {
    indicator = ui::ActivityIndicatorView::create(style);
    indicator->setTag(kImageViewIndicatorTag);
    // Flexible margins on all four sides keep the indicator centred when the image view changes
    // size.
    indicator->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin |
                                   ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    // Set before the indicator is in place, so that this assignment does not remove it.
    imageView.setImage(PlaceholderForIndicator(*indicator));
    imageView.addSubview(indicator);
    const ui::Rect bounds = imageView.bounds();
    indicator->setCenter({bounds.size.width / 2, bounds.size.height / 2});
  }
  if (indicator) indicator->startAnimating();
}

void dejectIndicator(ui::ImageView& imageView) {
  auto existing = IndicatorOf(imageView);
  if (!existing) return;
  // A tagged view of another class cannot be stopped, but it is still removed.
  if (auto indicator = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(existing)) indicator->stopAnimating();
  existing->removeFromSuperview();
}

std::shared_ptr<OVIndicatorImageView> OVIndicatorImageView::create(ui::Rect frame) {
  auto view = make<OVIndicatorImageView>();
  view->setFrame(frame);
  return view;
}

void OVIndicatorImageView::setImage(std::shared_ptr<ui::Image> image) {
  // A null image removes the indicator too.
  dejectIndicator(*this);
  ui::ImageView::setImage(std::move(image));
}
