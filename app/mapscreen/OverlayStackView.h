// The vertical stack of panels at the top of the map (the GPS panel, the navigation
// panel, the downloads strip, the info panel): each panel takes the stack's width and its
// own intrinsic height, one below the other in subview order, with a thin separator line
// at the top of every panel but the first. The stack has no state of its own; its
// subviews are the panels.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/View.h"

class OverlayStackView : public ui::View {
 public:
  static std::shared_ptr<OverlayStackView> create(ui::Rect frame = {});
  std::string className() const override { return "OverlayStackView"; }

  // No intrinsic width; the height is the sum of the panels' intrinsic heights.
  ui::Size intrinsicContentSize() const override;
  void layoutSubviews() override;
  // The layout for a left safe-area inset of leftInset: the window's own in
  // layoutSubviews().
  void layoutPanelsForLeftInset(double leftInset);

  // Shows or hides the separator line along the top of panel, creating it on first use.
  void setSeparatorVisibleOnView(bool visible, ui::View& panel);

  // The tag of a panel's separator subview.
  static constexpr int64_t kSeparatorTag = 321654987;
  // Where the window has a left safe inset (a phone in landscape), the panels keep this
  // far from both sides.
  static constexpr double kSideInset = 25;

 protected:
  OverlayStackView() = default;
  friend class ui::View;
};
