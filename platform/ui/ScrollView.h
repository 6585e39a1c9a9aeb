// A view that shows part of a larger content area: the content offset is the bounds'
// origin. A one-finger drag scrolls (its pan recogniser cancels the touches of the views
// inside, so a drag over a table row does not select it). The adjusted inset adds the
// safe area to the content inset.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace ui {

class PanGestureRecognizer;
class PinchGestureRecognizer;
class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView*) {}
  virtual void scrollViewWillBeginDragging(ScrollView*) {}
  virtual void scrollViewDidEndDragging(ScrollView*, bool /*willDecelerate*/) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView*) {}
  virtual void scrollViewDidEndDecelerating(ScrollView*) {}
  // The view that zooming scales; null: the scroll view does not zoom.
  virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView*) { return nullptr; }
  virtual void scrollViewWillBeginZooming(ScrollView*, View*) {}
  virtual void scrollViewDidZoom(ScrollView*) {}
  virtual void scrollViewDidEndZooming(ScrollView*, View*, double /*scale*/) {}
};

class ScrollView : public View {
 public:
  static std::shared_ptr<ScrollView> create(Rect frame = {});
  std::string className() const override { return "ScrollView"; }

  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);
  Point contentOffset() const { return bounds().origin; }
  // Not clamped, as the platform's is not; animated offsets apply at once.
  void setContentOffset(Point offset, bool animated = false);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets inset);
  EdgeInsets adjustedContentInset() const;
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  bool isDragging() const { return dragging_; }
  // A drag may pull the content past its top and bottom edges, and it springs back into
  // range when the finger lifts: always with alwaysBounceVertical, else only when the
  // content is taller than the view.
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool bounces) { alwaysBounceVertical_ = bounces; }
  // The smallest move that shows rect (in content coordinates) within the inset bounds.
  void scrollRectToVisible(Rect rect, bool animated);
  // The offsets the content may take.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;

  std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }
  void setScrollDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { scrollDelegate_ = std::move(delegate); }
  std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const { return pan_; }
  // Made when the zoom range first opens (maximum above minimum).
  std::shared_ptr<PinchGestureRecognizer> pinchGestureRecognizer() const { return pinch_; }

  // Paging: a drag ends on a whole page (the bounds' size), the next one when the finger
  // moved fast or past half a page.
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }

  // Zooming scales the delegate's viewForZoomingInScrollView; the content size follows.
  double zoomScale() const { return zoomScale_; }
  // Clamped to the range; tells the delegate didZoom.
  void setZoomScale(double scale, bool animated = false);
  double minimumZoomScale() const { return minimumZoomScale_; }
  void setMinimumZoomScale(double scale);
  double maximumZoomScale() const { return maximumZoomScale_; }
  void setMaximumZoomScale(double scale);
  // Zooms so that rect (in the zoomed view's coordinates) fills the bounds, within the range.
  void zoomToRect(Rect rect, bool animated);
  bool isZooming() const { return zooming_; }
  bool isDecelerating() const { return false; }

  void setBounds(Rect bounds) override;

 protected:
  ScrollView() = default;
  friend class View;
  void initialize() override;
  // Called when the offset changed; tables lay out the rows that came into view.
  virtual void didScroll();
  // Whether a drag that has started may scroll; content that cannot move leaves it to
  // the views around.
  virtual bool panShouldBegin();

 private:
  void panned();
  void pinched();
  void updatePinch();
  // Scales the zoomed view about its top left and sizes the content to it.
  void applyZoom(double scale);
  Size contentSize_;
  bool pagingEnabled_ = false;
  double zoomScale_ = 1;
  double minimumZoomScale_ = 1;
  double maximumZoomScale_ = 1;
  bool zooming_ = false;
  double pinchStartScale_ = 1;
  std::shared_ptr<PinchGestureRecognizer> pinch_;
  EdgeInsets contentInset_;
  bool scrollEnabled_ = true;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool dragging_ = false;
  Point dragStartOffset_;
  std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
  std::shared_ptr<PanGestureRecognizer> pan_;
};

}  // namespace ui
