/*
 * Turns an image into a repeating background pattern; create sets the image before awakeFromNib,
 * which would otherwise find none and return.
 */
#include "app/toolkit/OVTiledImageView.h"

std::shared_ptr<OVTiledImageView> OVTiledImageView::create(ui::Rect frame, std::shared_ptr<ui::Image> image) {
  auto view = make<OVTiledImageView>();
  view->setFrame(frame);
  view->setImage(std::move(image));
  view->awakeFromNib();
  return view;
}

void OVTiledImageView::awakeFromNib() {
  auto tile = image();
  if (!tile) return;
  setImage(nullptr);
  setBackgroundColor(ui::Color::colorWithPatternImage(std::move(tile)));
}
