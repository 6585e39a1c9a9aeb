/*
 * Shows a photo fitted to the page inside a scroll view that zooms it, and ties the image request
 * to the page's visibility. Becoming visible starts a request, whose result is stored in the image
 * view and followed by a refit; becoming invisible cancels it and clears the picture. The refit
 * derives the zoom range and the image frame from the current picture and page size, so it has to
 * run after either one changes. The tap handlers work within that range.
 */
#include "app/toolkit/QVImageViewerCell.h"

#include <algorithm>

#include "platform/ui/Action.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"

std::shared_ptr<QVImageViewerCell> QVImageViewerCell::create(ui::Rect frame) { return make<QVImageViewerCell>(frame); }

// A request still running when the page goes away is cancelled, since its result would have no
// page to go to.
QVImageViewerCell::~QVImageViewerCell() { cancelRequest(); }

void QVImageViewerCell::initialize() {
  ui::View::initialize();
  setFrame(initialFrame_);
  const uint32_t flexible = ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight;
  scrollView_ = ui::ScrollView::create(bounds());
  scrollView_->setAutoresizingMask(flexible);
  // Taking a shared pointer to this object needs an owner to exist already, which is why the
  // set-up is done here and not in the constructor, which just stores the frame.
  scrollView_->setScrollDelegate(std::dynamic_pointer_cast<ui::ScrollViewDelegate>(shared_from_this()));
  scrollView_->setBackgroundColor(ui::Color::clearColor());
  imageView_ = ui::ImageView::create(bounds());
  imageView_->setAutoresizingMask(flexible);
  imageView_->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  addMultipleGesture();
  scrollView_->addSubview(imageView_);
  addSubview(scrollView_);
}

void QVImageViewerCell::setVisible(bool visible) {
  // The viewer calls this for its cells on each scroll callback, so an unchanged state must return
  // early or a request would start every time.
  if (visible == isVisible_) return;
  isVisible_ = visible;
  if (visible) {
    photos::ImageRequestOptions options;
    options.networkAccessAllowed = true;
    // The manager is kept in a member because the request is later cancelled through the same one.
    manager_ = photos::CachingImageManager::create();
    auto weak = weak_from_this();
    request_ = manager_->requestImageForAsset(imageAsset_, photos::ImageManagerMaximumSize,
                                              photos::ImageContentMode::AspectFit, options,
                                              [weak](std::shared_ptr<ui::Image> image, const photos::ImageResultInfo&) {
                                                auto self = std::static_pointer_cast<QVImageViewerCell>(weak.lock());
                                                // A failed request leaves whatever the page shows.
                                                if (!self || !image) return;
                                                self->imageView_->setImage(std::move(image));
                                                // The refit reads the size of the picture just
                                                // stored, so the order matters. It also returns the
                                                // page to zoom 1.
                                                self->resetFrame();
                                              });
  } else {
    // A page that scrolled away must not take a picture that arrives late.
    cancelRequest();
    imageView_->setImage(nullptr);
    resetFrame();
  }
}

void QVImageViewerCell::cancelRequest() {
  if (manager_ && request_) manager_->cancelImageRequest(request_);
  // An identifier of 0 stands for no request, so a second call does nothing.
  request_ = 0;
}

void QVImageViewerCell::resetFrame() {
  // Zoom goes back to 1 first, because the frame set at the end is the fitted rectangle for an
  // unzoomed page.
  scrollView_->setZoomScale(1);
  scrollView_->setMinimumZoomScale(1);
  double maximum = scrollView_->minimumZoomScale();
  const ui::Size page = scrollView_->bounds().size;
  if (auto image = imageView_->image(); image && page.width > 0 && page.height > 0) {
    // The larger ratio is the zoom at which the fitted photo reaches its own size: 3000 by 2000 on
    // a 300 by 600 page gives 10 and 3.33, so the maximum is 10. A photo smaller than the page
    // keeps a maximum of 1 and cannot be zoomed.
    maximum = std::max(maximum, std::max(image->size().width / page.width, image->size().height / page.height));
  }
  scrollView_->setMaximumZoomScale(maximum);
  scrollView_->setContentOffset({0, 0});
  imageView_->setFrame(defaultScaleImageRect());
}

ui::Rect QVImageViewerCell::defaultScaleImageRect() const {
  const ui::Rect page{{0, 0}, scrollView_->bounds().size};
  auto image = imageView_->image();
  if (!image) return page;
  // A 3000 by 2000 photo on a 300 by 600 page becomes 300 by 200, centred 200 from the top.
  return ui::ContentModeRect(ui::ViewContentMode::ScaleAspectFit, image->size(), page);
}

std::shared_ptr<ui::View> QVImageViewerCell::viewForZoomingInScrollView(ui::ScrollView*) { return imageView_; }

void QVImageViewerCell::scrollViewDidZoom(ui::ScrollView* scrollView) {
  const ui::Size bounds = scrollView->bounds().size;
  const ui::Size content = scrollView->contentSize();
  // Half of the spare room on an axis is added to the centre, so a photo smaller than the page
  // stays in the middle. With a 300 by 600 page and 600 by 400 content, the vertical share is 100
  // and the centre is (300, 300).
  const double horizontal = std::max(0.0, (bounds.width - content.width) / 2);
  const double vertical = std::max(0.0, (bounds.height - content.height) / 2);
  imageView_->setCenter({content.width / 2 + horizontal, content.height / 2 + vertical});
}

void QVImageViewerCell::addMultipleGesture() {
  auto singleTap = ui::TapGestureRecognizer::create(this, ui::action(this, &QVImageViewerCell::didSingleTap));
  auto doubleTap = ui::TapGestureRecognizer::create(this, ui::action(this, &QVImageViewerCell::didDoubleTap));
  doubleTap->setNumberOfTapsRequired(2);
  auto twoFingerTap = ui::TapGestureRecognizer::create(this, ui::action(this, &QVImageViewerCell::didTwoFingerTap));
  twoFingerTap->setNumberOfTouchesRequired(2);
  // Without this the first tap of a double tap would already reset the zoom.
  singleTap->requireGestureRecognizerToFail(doubleTap);
  scrollView_->addGestureRecognizer(singleTap);
  scrollView_->addGestureRecognizer(doubleTap);
  scrollView_->addGestureRecognizer(twoFingerTap);
}

void QVImageViewerCell::didSingleTap(ui::GestureRecognizer&) {
  auto weak = weak_from_this();
  ui::View::animate(0.25, [weak] {
    if (auto self = std::static_pointer_cast<QVImageViewerCell>(weak.lock())) self->resetFrame();
  });
}

void QVImageViewerCell::didDoubleTap(ui::GestureRecognizer& recognizer) {
  const double target = scrollView_->zoomScale() * kZoomStep;
  // A step that would overshoot is dropped, not shortened: with a maximum of 2, a double tap at
  // zoom 1 gives 1.5, and the next one, aiming at 2.25, does nothing.
  if (target > scrollView_->maximumZoomScale()) return;
  const ui::Point tap = recognizer.locationInView(imageView_.get());
  // The rectangle to show is the page divided by the target zoom, in the image view's own
  // coordinates like the tap. For a 300 by 600 page at 1.5 it is 200 by 400, centred on the tap.
  const ui::Size size{scrollView_->bounds().width() / target, scrollView_->bounds().height() / target};
  scrollView_->zoomToRect({{tap.x - size.width / 2, tap.y - size.height / 2}, size}, true);
}

void QVImageViewerCell::didTwoFingerTap(ui::GestureRecognizer&) {
  const double target = scrollView_->zoomScale() / kZoomStep;
  // As with zooming in, a step that would pass the limit is ignored: from 1.2 the target would be
  // 0.8, below the minimum of 1.
  if (target < scrollView_->minimumZoomScale()) return;
  scrollView_->setZoomScale(target, true);
}
