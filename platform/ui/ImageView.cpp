/*
 * Chooses which of a view's images shows and where it lands in the bounds. The image setters here
 * store their value and ask for a redraw. Drawing and both size queries go through shownImage(),
 * so they agree on the picture, and drawRect() stretches it over the rectangle that
 * ContentModeRect() works out.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"

namespace ui {

Rect ContentModeRect(ViewContentMode mode, Size image, Rect bounds) {
  const double bw = bounds.size.width, bh = bounds.size.height;
  const double x0 = bounds.origin.x, y0 = bounds.origin.y;
  switch (mode) {
    case ViewContentMode::ScaleToFill:
    case ViewContentMode::Redraw:
      return bounds;
    case ViewContentMode::ScaleAspectFit:
    case ViewContentMode::ScaleAspectFill: {
      // An empty image would divide by zero below.
      if (image.width <= 0 || image.height <= 0) return bounds;
      const double sx = bw / image.width, sy = bh / image.height;
      // A 200x100 image in 100x100 bounds has ratios 0.5 and 1. Fit takes 0.5 and gives 100x50 at
      // y 25; fill takes 1 and gives 200x100 at x -50, overhanging both sides.
      const double s = mode == ViewContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      const Size fitted{image.width * s, image.height * s};
      return {{x0 + (bw - fitted.width) / 2, y0 + (bh - fitted.height) / 2}, fitted};
    }
    default:
      break;
  }
  // The remaining modes keep the image's size. Both axes start centred and each case moves only
  // the ones it pins; an image larger than the bounds gets a negative offset.
  double x = x0 + (bw - image.width) / 2, y = y0 + (bh - image.height) / 2;
  switch (mode) {
    case ViewContentMode::Top:
      y = y0;
      break;
    case ViewContentMode::Bottom:
      y = y0 + bh - image.height;
      break;
    case ViewContentMode::Left:
      x = x0;
      break;
    case ViewContentMode::Right:
      x = x0 + bw - image.width;
      break;
    case ViewContentMode::TopLeft:
      x = x0, y = y0;
      break;
    case ViewContentMode::TopRight:
      x = x0 + bw - image.width, y = y0;
      break;
    case ViewContentMode::BottomLeft:
      x = x0, y = y0 + bh - image.height;
      break;
    case ViewContentMode::BottomRight:
      x = x0 + bw - image.width, y = y0 + bh - image.height;
      break;
    default:
      break;
  }
  return {{x, y}, image};
}

ImageView::ImageView() {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

std::shared_ptr<ImageView> ImageView::create(std::shared_ptr<Image> image) {
  auto view = make<ImageView>();
  // The size must be read before the move below empties the pointer.
  if (image) view->setFrame({{0, 0}, image->size()});
  view->setImage(std::move(image));
  return view;
}

std::shared_ptr<ImageView> ImageView::create(Rect frame) {
  auto view = make<ImageView>();
  view->setFrame(frame);
  return view;
}

void ImageView::setImage(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  // The intrinsic size follows the image, so layout has to ask for it again.
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
  highlightedImage_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

// Animation frames win over the highlighted image, which wins over the plain one; the result may
// be null.
std::shared_ptr<Image> ImageView::shownImage() const {
  // The list can be replaced with an empty one while animating_ stays true, hence the second test.
  if (animating_ && !animationImages_.empty()) return animationImages_.front();
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

Size ImageView::sizeThatFits(Size) const {
  auto image = shownImage();
  return image ? image->size() : Size{0, 0};
}

Size ImageView::intrinsicContentSize() const {
  auto image = shownImage();
  // Without an image there is no intrinsic size at all, whereas sizeThatFits() answers zero.
  return image ? image->size() : Size{ViewNoIntrinsicMetric, ViewNoIntrinsicMetric};
}

void ImageView::drawRect(GraphicsContext& context, Rect) {
  auto image = shownImage();
  if (!image) return;
  // The dirty rectangle is ignored and the whole image is drawn.
  context.drawImage(ContentModeRect(contentMode(), image->size(), bounds()), *image);
}

}  // namespace ui
