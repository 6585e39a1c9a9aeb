/*
 * Scrolls and zooms by moving the bounds' origin over the content. Drags, paging, pinches and
 * calls from code all end in setContentOffset(), which goes through the virtual setBounds() to
 * didScroll() and so to the delegate. The allowed range comes from the content size, the adjusted
 * inset and the bounds, and is worked out anew each time because zooming and layout can change it.
 * A pan or pinch records its starting offset or scale on Began, and later steps are computed from
 * that start.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GestureRecognizer.h"

namespace ui {

std::shared_ptr<ScrollView> ScrollView::create(Rect frame) {
  auto view = make<ScrollView>();
  view->setFrame(frame);
  return view;
}

void ScrollView::initialize() {
  View::initialize();
  setClipsToBounds(true);
  pan_ = PanGestureRecognizer::create(this, [this](GestureRecognizer&) { panned(); });
  pan_->setShouldBegin([this](GestureRecognizer&) { return panShouldBegin(); });
  addGestureRecognizer(pan_);
}

bool ScrollView::panShouldBegin() {
  // Content that cannot move leaves the drag to the views around, as a page inside a
  // paging scroll view needs.
  const Point min = minimumContentOffset(), max = maximumContentOffset();
  // With no insets, 300 points of content in a 500-point view gives equal limits, so the drag is
  // refused unless both bounce flags are set.
  return max.x > min.x || max.y > min.y || (bounces_ && alwaysBounceVertical_);
}

void ScrollView::setContentSize(Size size) { contentSize_ = size; }

void ScrollView::setContentInset(EdgeInsets inset) { contentInset_ = inset; }

EdgeInsets ScrollView::adjustedContentInset() const {
  const EdgeInsets safe = safeAreaInsets();
  return {contentInset_.top + safe.top, contentInset_.left + safe.left, contentInset_.bottom + safe.bottom,
          contentInset_.right + safe.right};
}

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  pan_->setEnabled(enabled);
}

Point ScrollView::minimumContentOffset() const {
  const EdgeInsets inset = adjustedContentInset();
  return {-inset.left, -inset.top};
}

// The upper limit never falls below the lower one, which std::clamp requires of its callers. With
// a bottom inset of 20 and a height of 400, content of 1000 gives 620, while content of 100 would
// give -280 and is raised to the minimum.
Point ScrollView::maximumContentOffset() const {
  const EdgeInsets inset = adjustedContentInset();
  const Point min = minimumContentOffset();
  return {std::max(min.x, contentSize_.width + inset.right - bounds().width()),
          std::max(min.y, contentSize_.height + inset.bottom - bounds().height())};
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  Rect b = bounds();
  // An unchanged offset returns before the animated branch, so no end-of-animation call follows a
  // move that did not happen.
  if (b.origin == offset) return;
  b.origin = offset;
  setBounds(b);
  if (animated) {
    if (auto d = scrollDelegate()) d->scrollViewDidEndScrollingAnimation(this);
  }
}

void ScrollView::setBounds(Rect bounds) {
  // Compared before the base class stores the new bounds; afterwards the old origin is gone. A
  // change of size alone does not count as scrolling.
  const bool moved = bounds.origin != this->bounds().origin;
  View::setBounds(bounds);
  if (moved) didScroll();
}

void ScrollView::didScroll() {
  setNeedsLayout();
  if (auto d = scrollDelegate()) d->scrollViewDidScroll(this);
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
  const EdgeInsets inset = adjustedContentInset();
  const Rect visible = EdgeInsetsInsetRect(bounds(), inset);
  Point offset = bounds().origin;
  // The far edge is handled first and the near edge second, so a rectangle larger than the visible
  // area ends up showing its start. With 0 to 400 visible and no inset, a rectangle from 300 to
  // 900 first gives 500, then 300 because its top would be hidden. One from 500 to 550 gives 150
  // and stays there.
  if (rect.maxY() > visible.maxY()) offset.y += rect.maxY() - visible.maxY();
  if (rect.minY() < visible.minY() + (offset.y - bounds().origin.y)) offset.y = rect.minY() - inset.top;
  if (rect.maxX() > visible.maxX()) offset.x += rect.maxX() - visible.maxX();
  if (rect.minX() < visible.minX() + (offset.x - bounds().origin.x)) offset.x = rect.minX() - inset.left;
  const Point min = minimumContentOffset(), max = maximumContentOffset();
  offset.x = std::clamp(offset.x, min.x, max.x);
  offset.y = std::clamp(offset.y, min.y, max.y);
  setContentOffset(offset, animated);
}

void ScrollView::panned() {
  switch (pan_->state()) {
    case GestureRecognizerState::Began:
      dragging_ = true;
      dragStartOffset_ = contentOffset();
      if (auto d = scrollDelegate()) d->scrollViewWillBeginDragging(this);
      // Began also applies the translation gathered so far, so the first event already moves the
      // content.
      [[fallthrough]];
    case GestureRecognizerState::Changed: {
      // The translation is read in the window, since our own bounds move under the finger.
      const Point t = pan_->translationInView(nullptr);
      const Point min = minimumContentOffset(), max = maximumContentOffset();
      // The content follows the finger, so the offset moves against the translation: from 100, a
      // finger going up 30 (t.y of -30) gives 130. Horizontal movement counts only when the
      // content is wider than the view.
      Point offset = {dragStartOffset_.x, dragStartOffset_.y - t.y};
      if (contentSize_.width > bounds().width()) offset.x = dragStartOffset_.x - t.x;
      offset.x = std::clamp(offset.x, min.x, max.x);
      const EdgeInsets inset = adjustedContentInset();
      const bool bouncesVertically =
          bounces_ && (alwaysBounceVertical_ || contentSize_.height + inset.top + inset.bottom > bounds().height());
      // Only the vertical offset may leave its range during a drag; the horizontal one was clamped
      // above in every case.
      if (!bouncesVertically) offset.y = std::clamp(offset.y, min.y, max.y);
      setContentOffset(offset);
      break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled: {
      // Cleared before the delegate calls below, so isDragging() is already false inside them.
      dragging_ = false;
      // Touches can come faster than frames: a list that measures its rows as they come
      // into view must measure the ones this drag uncovered before the offset is held to
      // its end, or a quick drag springs back to where the list ended before it.
      layoutIfNeeded();
      if (!pagingEnabled_) {
        if (auto d = scrollDelegate()) d->scrollViewDidEndDragging(this, false);
        // Content pulled past an edge springs back.
        const Point min = minimumContentOffset(), max = maximumContentOffset();
        const Point offset = contentOffset();
        // The range is read after layoutIfNeeded() and the delegate call, so content that grew in
        // either counts.
        setContentOffset({offset.x, std::clamp(offset.y, min.y, max.y)});
        break;
      }
      // Snap to a page: the nearest one, or the next in the direction of a quick flick.
      const Point v = pan_->velocityInView(nullptr);
      const Size page = bounds().size;
      // Works on one axis at a time. With pages of 320, a drag from 320 released at 400 rounds to
      // page 1, where it started; a velocity of -500 then raises the target to page 2, offset 640,
      // if the range allows it. A slower release returns to 320. A page length of zero keeps the
      // offset and avoids the division.
      auto snap = [](double offset, double start, double pageLength, double velocity, double lo, double hi) {
        if (pageLength <= 0) return offset;
        double startPage = std::round(start / pageLength);
        double target = std::round(offset / pageLength);
        if (target == startPage && std::abs(velocity) > 300) target += velocity < 0 ? 1 : -1;
        return std::clamp(target * pageLength, lo, hi);
      };
      const Point min = minimumContentOffset(), max = maximumContentOffset();
      Point offset = contentOffset();
      offset.x = snap(offset.x, dragStartOffset_.x, page.width, v.x, min.x, max.x);
      offset.y = snap(offset.y, dragStartOffset_.y, page.height, v.y, min.y, max.y);
      auto d = scrollDelegate();
      if (d) d->scrollViewDidEndDragging(this, true);
      // The move applies at once, so the delegate hears the end of the drag, then any scroll, then
      // the end of deceleration, all within this call.
      setContentOffset(offset);
      if (d) d->scrollViewDidEndDecelerating(this);
      break;
    }
    default:
      break;
  }
}

// ---- zoom

void ScrollView::setMinimumZoomScale(double scale) {
  minimumZoomScale_ = scale;
  updatePinch();
}

void ScrollView::setMaximumZoomScale(double scale) {
  maximumZoomScale_ = scale;
  updatePinch();
}

void ScrollView::updatePinch() {
  // The recogniser is made once and then only switched on or off, so closing and reopening the
  // zoom range does not add a second one.
  if (maximumZoomScale_ > minimumZoomScale_ && !pinch_) {
    pinch_ = PinchGestureRecognizer::create(this, [this](GestureRecognizer&) { pinched(); });
    addGestureRecognizer(pinch_);
  }
  if (pinch_) pinch_->setEnabled(maximumZoomScale_ > minimumZoomScale_);
}

void ScrollView::applyZoom(double scale) {
  auto d = scrollDelegate();
  std::shared_ptr<View> view = d ? d->viewForZoomingInScrollView(this) : nullptr;
  // Without a view to zoom nothing changes, not even zoomScale_.
  if (!view) return;
  zoomScale_ = scale;
  // The view keeps its bounds; its transform scales it and its frame starts at 0, 0.
  const Size size = view->bounds().size;
  view->setTransform(AffineTransformMakeScale(scale, scale));
  // Half the scaled size as centre puts the top left at 0, 0: a 200 by 100 view at scale 2 is
  // centred at 200, 100 in content of 400 by 200.
  view->setCenter({size.width * scale / 2, size.height * scale / 2});
  setContentSize({size.width * scale, size.height * scale});
  d->scrollViewDidZoom(this);
}

void ScrollView::setZoomScale(double scale, bool animated) {
  // NaN has to be stopped here because std::clamp would pass it through.
  if (!std::isfinite(scale)) return;
  // The inner std::max keeps the bounds in order when the maximum is below the minimum; with 2 and
  // 1 the result is 2.
  scale = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
  applyZoom(scale);
  if (animated) {
    if (auto d = scrollDelegate()) d->scrollViewDidEndScrollingAnimation(this);
  }
}

void ScrollView::zoomToRect(Rect rect, bool animated) {
  if (rect.size.width <= 0 || rect.size.height <= 0) return;
  // The smaller ratio lets the whole rectangle fit: 100 by 100 in bounds of 300 by 600 gives 3,
  // not 6.
  double scale = std::min(bounds().width() / rect.size.width, bounds().height() / rect.size.height);
  setZoomScale(scale, animated);
  const Point min = minimumContentOffset(), max = maximumContentOffset();
  // Uses zoomScale_ rather than the scale asked for, since setZoomScale() may have clamped it.
  Point offset = {rect.origin.x * zoomScale_, rect.origin.y * zoomScale_};
  offset.x = std::clamp(offset.x, min.x, max.x);
  offset.y = std::clamp(offset.y, min.y, max.y);
  setContentOffset(offset, animated);
}

void ScrollView::pinched() {
  auto d = scrollDelegate();
  std::shared_ptr<View> view = d ? d->viewForZoomingInScrollView(this) : nullptr;
  if (!view) return;
  switch (pinch_->state()) {
    case GestureRecognizerState::Began:
      zooming_ = true;
      pinchStartScale_ = zoomScale_;
      d->scrollViewWillBeginZooming(this, view.get());
      [[fallthrough]];
    case GestureRecognizerState::Changed: {
      // Keep the content point under the fingers' centre where it is.
      const Point centre = pinch_->locationInView(this);
      // Both points must be taken before applyZoom() changes the scale. With offset 100, scale 1
      // and the fingers at 150, the content point is 150 and lies 50 into the view; at scale 2 the
      // new offset is 150 * 2 - 50 = 250.
      const Point content = {centre.x / zoomScale_, centre.y / zoomScale_};
      const Point onScreen = {centre.x - contentOffset().x, centre.y - contentOffset().y};
      // Multiplies the scale held at Began, not the current one, so successive updates do not
      // compound.
      double scale = std::clamp(pinchStartScale_ * pinch_->scale(), minimumZoomScale_, maximumZoomScale_);
      applyZoom(scale);
      const Point min = minimumContentOffset(), max = maximumContentOffset();
      Point offset = {content.x * scale - onScreen.x, content.y * scale - onScreen.y};
      offset.x = std::clamp(offset.x, min.x, max.x);
      offset.y = std::clamp(offset.y, min.y, max.y);
      setContentOffset(offset);
      break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled:
      zooming_ = false;
      d->scrollViewDidEndZooming(this, view.get(), zoomScale_);
      break;
    default:
      break;
  }
}

}  // namespace ui
