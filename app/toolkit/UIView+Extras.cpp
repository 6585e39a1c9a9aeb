#include "app/toolkit/UIView+Extras.h"

void roundCornerAndMask(ui::View& view, double radius) {
  view.layer().setCornerRadius(radius);
  view.layer().setMasksToBounds(radius > 0);
}

void setBorderColorAndWidth(ui::View& view, std::shared_ptr<const ui::Color> color, double width) {
  view.layer().setBorderWidth(width);
  view.layer().setBorderColor(std::move(color));
}

std::shared_ptr<ui::VisualEffectView> blurViewWithStyle(ui::BlurEffectStyle style) {
  auto blur = ui::VisualEffectView::create(style);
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

bool inWindow(const ui::ViewController& controller) {
  auto view = controller.viewIfLoaded();
  return view && view->window() != nullptr;
}
