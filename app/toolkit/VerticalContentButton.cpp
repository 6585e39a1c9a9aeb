#include "app/toolkit/VerticalContentButton.h"

#include <cmath>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

constexpr double kEdgeGap = 5;

}  // namespace

std::shared_ptr<VerticalContentButton> VerticalContentButton::create(ui::ButtonType type) {
  return make<VerticalContentButton>(type);
}

void VerticalContentButton::layoutSubviews() {
  ui::Button::layoutSubviews();
  const ui::Rect b = bounds();
  auto image = imageView();
  const ui::Size imageSize = image->frame().size;
  image->setFrame(ui::RectMake(std::trunc((b.width() - imageSize.width) / 2), kEdgeGap, imageSize.width,
                               imageSize.height));
  auto title = titleLabel();
  const double titleHeight = title->frame().height();
  title->setFrame(ui::RectMake(0, b.height() - titleHeight - kEdgeGap, b.width(), titleHeight));
  title->setTextAlignment(ui::TextAlignment::Center);
}
