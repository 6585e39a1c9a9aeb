#include "app/mapscreen/OverlayStackView.h"

#include <algorithm>

namespace {

// A view without an intrinsic height (-1) takes no room in the stack.
double IntrinsicHeight(const ui::View& view) { return std::max(0.0, view.intrinsicContentSize().height); }

}  // namespace

std::shared_ptr<OverlayStackView> OverlayStackView::create(ui::Rect frame) {
  auto view = make<OverlayStackView>();
  view->setFrame(frame);
  return view;
}

ui::Size OverlayStackView::intrinsicContentSize() const {
  double height = 0;
  for (const auto& panel : subviews()) height += IntrinsicHeight(*panel);
  return {ui::ViewNoIntrinsicMetric, height};
}

void OverlayStackView::layoutSubviews() {
  ui::View::layoutSubviews();
  layoutPanelsForLeftInset(safeAreaInsets().left);
}

void OverlayStackView::layoutPanelsForLeftInset(double leftInset) {
  double x = bounds().origin.x;
  double width = bounds().width();
  if (leftInset > 0) {
    // Clear of the rounded corners and the sensor housing in landscape.
    x = kSideInset;
    width = frame().width() - 2 * kSideInset;
  }
  double y = 0;
  // A panel may add or remove views of its own while laid out; walk a copy.
  const auto panels = subviews();
  for (const auto& panel : panels) {
    const double height = IntrinsicHeight(*panel);
    panel->setFrame(ui::RectMake(x, y, width, height));
    setSeparatorVisibleOnView(y > 0, *panel);
    y += height;
  }
}

void OverlayStackView::setSeparatorVisibleOnView(bool visible, ui::View& panel) {
  auto separator = panel.viewWithTag(kSeparatorTag);
  if (!separator) {
    separator = ui::View::create();
    separator->setTag(kSeparatorTag);
    separator->setBackgroundColor(ui::Color::colorWithWhiteAlpha(1, 0.15));
    panel.addSubview(separator);
  }
  separator->setFrame(ui::RectMake(0, 0, panel.bounds().width(), 1));
  separator->setHidden(!visible);
}
