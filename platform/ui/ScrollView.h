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
class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView*) {}
  virtual void scrollViewWillBeginDragging(ScrollView*) {}
  virtual void scrollViewDidEndDragging(ScrollView*, bool /*willDecelerate*/) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView*) {}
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
  // The smallest move that shows rect (in content coordinates) within the inset bounds.
  void scrollRectToVisible(Rect rect, bool animated);
  // The offsets the content may take.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;

  std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }
  void setScrollDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { scrollDelegate_ = std::move(delegate); }
  std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const { return pan_; }

  void setBounds(Rect bounds) override;

 protected:
  ScrollView() = default;
  friend class View;
  void initialize() override;
  // Called when the offset changed; tables lay out the rows that came into view.
  virtual void didScroll();

 private:
  void panned();
  Size contentSize_;
  EdgeInsets contentInset_;
  bool scrollEnabled_ = true;
  bool dragging_ = false;
  Point dragStartOffset_;
  std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
  std::shared_ptr<PanGestureRecognizer> pan_;
};

}  // namespace ui
