/*
 * Decides whether a presentation shows as a popover, places it next to its source, and handles a
 * dismissal that starts outside it. The view controller creates its popover controller on demand,
 * and callers set the source on that object before presenting. Placement first settles the adapted
 * style, then finds the source in container coordinates, then fits the frame and records the
 * arrow.
 */
#include "platform/ui/PopoverPresentationController.h"

#include <algorithm>

#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
constexpr double kMargin = 10;
constexpr Size kDefaultSize{320, 480};
}  // namespace

std::shared_ptr<PopoverPresentationController> ViewController::popoverPresentationController() {
  if (presentationStyle_ != ModalPresentationStyle::Popover) return nullptr;
  // Created once and kept, so later calls return the same object with its settings.
  if (!popover_) popover_ = std::make_shared<PopoverPresentationController>(this);
  return popover_;
}

ModalPresentationStyle PopoverPresentationController::adaptedStyle() const {
  if (auto d = delegate()) {
    if (auto style =
            d->adaptivePresentationStyleForPresentationController(const_cast<PopoverPresentationController*>(this))) {
      // A delegate's None means no adaptation, so the popover stays; no answer at all falls
      // through to the device's idiom.
      return *style == ModalPresentationStyle::None ? ModalPresentationStyle::Popover : *style;
    }
  }
  return Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Tablet
             ? ModalPresentationStyle::Popover
             : ModalPresentationStyle::FullScreen;
}

std::optional<Rect> PopoverPresentationController::frameInContainer(Rect container, const View* containerView) {
  // Reset first, so a presentation that adapts to another style keeps no arrow from an earlier
  // layout.
  arrow_ = PopoverArrowDirectionUnknown;
  if (adaptedStyle() != ModalPresentationStyle::Popover) return std::nullopt;
  // The source in the container's coordinates.
  Rect source{{container.size.width - 44, 20}, {44, 44}};
  if (std::shared_ptr<View> view = sourceView()) {
    source = view->convertRectToView(sourceRect_, containerView);
  } else if (auto item = barButtonItem()) {
    // The bars place their items when they lay out: an item set just before it is
    // presented from has its place only after that.
    if (Window* window = containerView ? containerView->window() : nullptr) window->layoutIfNeeded();
    view = BarItemView(*item);
    // An item without a view, or in another window, leaves the source at the top right corner.
    if (view && containerView && view->window() == containerView->window()) {
      source = view->convertRectToView(view->bounds(), containerView);
    }
  }
  Size size = presented_->preferredContentSize();
  if (size.width <= 0 || size.height <= 0) size = kDefaultSize;
  // This cap also keeps the upper bound of the clamp below from falling under kMargin.
  size.width = std::min(size.width, container.size.width - 2 * kMargin);
  const double below = container.size.height - kMargin - source.maxY();
  const double above = source.minY() - kMargin;
  Rect frame;
  frame.size = size;
  frame.origin.x = std::clamp(source.midX() - size.width / 2, kMargin, container.size.width - kMargin - size.width);
  // With height 768, a source from y 600 to 644 and size 480, below is 114 and above 590, so the
  // frame goes above, at y 120.
  if ((permitted_ & PopoverArrowDirectionUp) && (below >= size.height || below >= above)) {
    frame.size.height = std::min(size.height, below);
    frame.origin.y = source.maxY();
    arrow_ = PopoverArrowDirectionUp;
  } else {
    frame.size.height = std::min(size.height, std::max(0.0, above));
    frame.origin.y = source.minY() - frame.size.height;
    arrow_ = PopoverArrowDirectionDown;
  }
  return frame;
}

bool PopoverPresentationController::dismissFromOutside() {
  auto d = delegate();
  if (d && !d->popoverPresentationControllerShouldDismissPopover(this)) return false;
  // The delegate that was asked is also the one told, even if another is set meanwhile.
  auto keep = d;
  presented_->dismissViewController(true, [keep, this] {
    if (keep) keep->popoverPresentationControllerDidDismissPopover(this);
  });
  return true;
}

}  // namespace ui
