// What a controller presented with the popover style points at: a view and a rectangle in
// it, or a bar button item. On a tablet the popover takes the presented controller's
// preferred size (320 × 480 when none) beside its source, inside the window less a
// 10-point margin, below it when there is room, else above. On a phone it adapts to
// full screen unless the delegate asks for no adaptation.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/ViewController.h"

namespace ui {

class BarButtonItem;

enum PopoverArrowDirection : uint32_t {
  PopoverArrowDirectionUp = 1 << 0,
  PopoverArrowDirectionDown = 1 << 1,
  PopoverArrowDirectionLeft = 1 << 2,
  PopoverArrowDirectionRight = 1 << 3,
  PopoverArrowDirectionAny = 0xF,
  PopoverArrowDirectionUnknown = 0xFFFFFFFF,
};

class PopoverPresentationControllerDelegate {
 public:
  virtual ~PopoverPresentationControllerDelegate() = default;
  // FullScreen on a phone by default, None on a tablet; None keeps the popover.
  virtual std::optional<ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
      PopoverPresentationController*) {
    return std::nullopt;
  }
  virtual bool popoverPresentationControllerShouldDismissPopover(PopoverPresentationController*) { return true; }
  virtual void popoverPresentationControllerDidDismissPopover(PopoverPresentationController*) {}
};

class PopoverPresentationController {
 public:
  explicit PopoverPresentationController(ViewController* presented) : presented_(presented) {}

  std::shared_ptr<View> sourceView() const { return sourceView_.lock(); }
  void setSourceView(std::weak_ptr<View> view) { sourceView_ = std::move(view); }
  Rect sourceRect() const { return sourceRect_; }
  void setSourceRect(Rect rect) { sourceRect_ = rect; }
  std::shared_ptr<BarButtonItem> barButtonItem() const { return barButtonItem_.lock(); }
  void setBarButtonItem(std::weak_ptr<BarButtonItem> item) { barButtonItem_ = std::move(item); }
  uint32_t permittedArrowDirections() const { return permitted_; }
  void setPermittedArrowDirections(uint32_t directions) { permitted_ = directions; }
  // Where the arrow points after presentation; unknown before or when adapted.
  uint32_t arrowDirection() const { return arrow_; }
  std::shared_ptr<PopoverPresentationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PopoverPresentationControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // The style used: Popover, or what the controller adapts to.
  ModalPresentationStyle adaptedStyle() const;
  // The popover's frame in a container of these bounds; null when it adapts.
  std::optional<Rect> frameInContainer(Rect container, const View* containerView);
  // A tap outside the popover: asks the delegate, dismisses, then tells it.
  bool dismissFromOutside();

 private:
  ViewController* presented_;  // owns this
  std::weak_ptr<View> sourceView_;
  Rect sourceRect_;
  std::weak_ptr<BarButtonItem> barButtonItem_;
  uint32_t permitted_ = PopoverArrowDirectionAny;
  uint32_t arrow_ = PopoverArrowDirectionUnknown;
  std::weak_ptr<PopoverPresentationControllerDelegate> delegate_;
};

}  // namespace ui
