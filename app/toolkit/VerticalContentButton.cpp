/*
 * Lays out a button with its image above its title. The base layout runs first and sizes both; the
 * image then keeps its size and the title its height.
 */
#include "app/toolkit/VerticalContentButton.h"

#include <cmath>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

std::shared_ptr<VerticalContentButton> VerticalContentButton::create(ui::ButtonType type) {
  return make<VerticalContentButton>(type);
}

void VerticalContentButton::layoutSubviews() {
  ui::Button::layoutSubviews();
  const ui::Rect b = bounds();
  auto image = imageView();
  const ui::Size size = image->frame().size;
  // An image 24 wide in a button 81 wide gets x = 57 / 2 = 28.5, cut to 28.
  image->setFrame(ui::RectMake(std::trunc((b.width() - size.width) / 2), 5, size.width, size.height));
  auto title = titleLabel();
  const double height = title->frame().height();
  title->setFrame(ui::RectMake(0, b.height() - height - 5, b.width(), height));
  title->setTextAlignment(ui::TextAlignment::Center);
}
