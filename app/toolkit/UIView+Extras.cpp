/*
 * Sets layer corners and borders, builds blur views, finds and resigns the first responder and
 * slides changed content into place. Both resigning functions start from findFirstResponder and
 * report whether they resigned something. The responder search and the slide call
 * shared_from_this, so their views must be owned by a shared_ptr.
 */
#include "app/toolkit/UIView+Extras.h"

#include "app/toolkit/UIImage+Extras.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

void roundCornerAndMask(ui::View& view, double radius) {
  view.layer().setCornerRadius(radius);
  // A radius of 0 turns masking off again, so the same call also undoes the rounding.
  view.layer().setMasksToBounds(radius > 0);
}

void setBorderColorAndWidth(ui::View& view, std::shared_ptr<const ui::Color> color, double width) {
  view.layer().setBorderWidth(width);
  view.layer().setBorderColor(std::move(color));
}

std::shared_ptr<ui::VisualEffectView> blurViewWithStyle(ui::BlurEffectStyle style) {
  auto blur = ui::VisualEffectView::create(style);
  // No frame is set here; the caller gives the starting one, and these flags then follow the
  // superview's size.
  blur->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  return blur;
}

void blurBackgroundWithStyle(ui::View& view, ui::BlurEffectStyle style) {
  auto blur = blurViewWithStyle(style);
  blur->setFrame(view.bounds());
  view.insertSubviewAtIndex(blur, 0);
}

std::shared_ptr<ui::View> findFirstResponder(ui::View& view) {
  if (view.isFirstResponder()) return view.shared_from_this();
  for (const auto& subview : view.subviews()) {
    // The first hit ends the search, so later siblings are not visited.
    if (auto found = findFirstResponder(*subview)) return found;
  }
  return nullptr;
}

bool findAndResignFirstResponder(ui::View& view) {
  auto responder = findFirstResponder(view);
  if (!responder) return false;
  responder->resignFirstResponder();
  return true;
}

bool findAndResignFirstKeyResponder(ui::View& view) {
  auto responder = findFirstResponder(view);
  if (!responder) return false;
  const bool takesTyping = std::dynamic_pointer_cast<ui::TextField>(responder) ||
                           std::dynamic_pointer_cast<ui::TextView>(responder) ||
                           std::dynamic_pointer_cast<ui::SearchBar>(responder);
  // Another kind of responder keeps its status, and the caller gets false although one was found.
  if (!takesTyping) return false;
  responder->resignFirstResponder();
  return true;
}

void animatedSlideWithDurationDirection(ui::View& view, double duration, bool direction) {
  auto superview = view.superview();
  if (!superview) return;
  const ui::Rect start = view.frame();
  const double width = start.width();
  // The snapshot has to be taken before the view moves and before the caller changes its content.
  auto snapshot = ui::ImageView::create(imageFromViewSafeAndSlow(view, false));
  snapshot->setFrame(start);
  superview->addSubview(snapshot);
  // With a width of 320 and direction false, the view starts 320 to the right and slides home
  // while the snapshot leaves to −320; true swaps the signs.
  view.setFrame(ui::RectOffset(start, direction ? -width : width, 0));
  // The animation holds the view weakly, so it does not prolong the view's life; the snapshot is
  // held until the completion removes it.
  std::weak_ptr<ui::View> weakView = view.shared_from_this();
  ui::View::animate(
      duration,
      [weakView, snapshot, start, width, direction] {
        if (auto slid = weakView.lock()) slid->setFrame(start);
        snapshot->setFrame(ui::RectOffset(start, direction ? width : -width, 0));
      },
      [snapshot](bool) { snapshot->removeFromSuperview(); });
}

bool inWindow(const ui::ViewController& controller) {
  auto view = controller.viewIfLoaded();
  return view && view->window() != nullptr;
}
