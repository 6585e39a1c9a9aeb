#include "platform/ui/ScrollView.h"

#include <algorithm>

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
  addGestureRecognizer(pan_);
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

Point ScrollView::maximumContentOffset() const {
  const EdgeInsets inset = adjustedContentInset();
  const Point min = minimumContentOffset();
  return {std::max(min.x, contentSize_.width + inset.right - bounds().width()),
          std::max(min.y, contentSize_.height + inset.bottom - bounds().height())};
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  Rect b = bounds();
  if (b.origin == offset) return;
  b.origin = offset;
  setBounds(b);
  if (animated) {
    if (auto d = scrollDelegate()) d->scrollViewDidEndScrollingAnimation(this);
  }
}

void ScrollView::setBounds(Rect bounds) {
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
      [[fallthrough]];
    case GestureRecognizerState::Changed: {
      // The translation is read in the window, since our own bounds move under the finger.
      const Point t = pan_->translationInView(nullptr);
      const Point min = minimumContentOffset(), max = maximumContentOffset();
      Point offset = {dragStartOffset_.x, dragStartOffset_.y - t.y};
      if (contentSize_.width > bounds().width()) offset.x = dragStartOffset_.x - t.x;
      offset.x = std::clamp(offset.x, min.x, max.x);
      offset.y = std::clamp(offset.y, min.y, max.y);
      setContentOffset(offset);
      break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled:
      dragging_ = false;
      if (auto d = scrollDelegate()) d->scrollViewDidEndDragging(this, false);
      break;
    default:
      break;
  }
}

}  // namespace ui
