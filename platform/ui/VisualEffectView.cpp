/*
 * Lays a flat tint, chosen from the stored effect each time the view draws, beneath a content view
 * that is added once at initialisation.
 */
#include "platform/ui/VisualEffectView.h"

#include "platform/ui/GraphicsContext.h"

namespace ui {

std::shared_ptr<VisualEffectView> VisualEffectView::create(std::optional<BlurEffectStyle> effect) {
  auto view = make<VisualEffectView>();
  view->effect_ = effect;
  return view;
}

void VisualEffectView::initialize() {
  View::initialize();
  // The tint is translucent, and absent without an effect, so what lies behind must show through.
  setOpaque(false);
  contentView_ = View::create();
  contentView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  addSubview(contentView_);
}

void VisualEffectView::setEffect(std::optional<BlurEffectStyle> effect) {
  effect_ = effect;
  setNeedsDisplay();
}

void VisualEffectView::drawRect(GraphicsContext& context, Rect) {
  if (!effect_) return;
  std::shared_ptr<const Color> tint;
  // A lower alpha lets more of the background through: Light at 0.6 keeps 40% of it, Prominent at
  // 0.85 only 15%.
  switch (*effect_) {
    case BlurEffectStyle::ExtraLight:
      tint = Color::colorWithWhiteAlpha(0.97, 0.8);
      break;
    case BlurEffectStyle::Light:
      tint = Color::colorWithWhiteAlpha(0.97, 0.6);
      break;
    case BlurEffectStyle::Dark:
      tint = Color::colorWithWhiteAlpha(0.11, 0.73);
      break;
    case BlurEffectStyle::Regular:
      tint = Color::colorWithWhiteAlpha(0.97, 0.7);
      break;
    case BlurEffectStyle::Prominent:
      tint = Color::colorWithWhiteAlpha(0.97, 0.85);
      break;
  }
  context.setFillColor(*tint);
  // The tint is uniform, so the whole bounds are filled and the dirty rectangle is ignored.
  context.fillRect(bounds());
}

}  // namespace ui
