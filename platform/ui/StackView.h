// A view that lines up its arranged subviews along an axis, laying them out directly
// from their intrinsic sizes (a view without one keeps the size it had when arranged). Hidden views
// take no room. With the fill distribution the room left over (or missing) goes to the
// view that hugs (or resists compression) least, the last of equals; fill-equally gives
// every view the same length. Across the axis the alignment decides.
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include "platform/ui/View.h"

namespace ui {

enum class StackViewDistribution { Fill = 0, FillEqually = 1 };
enum class StackViewAlignment {
  Fill = 0,
  Leading = 1,
  Top = 1,
  FirstBaseline = 2,
  Center = 3,
  Trailing = 4,
  Bottom = 4
};

class StackView : public View {
 public:
  static std::shared_ptr<StackView> create(std::vector<std::shared_ptr<View>> arrangedSubviews = {});
  std::string className() const override { return "StackView"; }

  const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
  void addArrangedSubview(std::shared_ptr<View> view);
  void insertArrangedSubviewAtIndex(std::shared_ptr<View> view, size_t index);
  // Stops arranging the view; it stays a subview, as on the platform.
  void removeArrangedSubview(const View* view);

  LayoutConstraintAxis axis() const { return axis_; }
  void setAxis(LayoutConstraintAxis axis);
  StackViewDistribution distribution() const { return distribution_; }
  void setDistribution(StackViewDistribution distribution);
  StackViewAlignment alignment() const { return alignment_; }
  void setAlignment(StackViewAlignment alignment);
  double spacing() const { return spacing_; }
  void setSpacing(double spacing);

  void layoutSubviews() override;
  Size intrinsicContentSize() const override;
  // A vertical stack answers its height for the width given: its views measured at the
  // width they will have there.
  Size sizeThatFits(Size size) const override;
  bool heightDependsOnWidth() const override;
  void willRemoveSubview(View* subview) override;

 protected:
  StackView() = default;

 private:
  friend class View;
  std::vector<View*> visible() const;
  // A view's natural size: intrinsic where it has one, else the size it was arranged with.
  // The view's size along the stack; across a given width, a view whose height depends on
  // its width is measured at the width it gets there.
  Size naturalSize(const View& view, double cross = -1) const;

  std::vector<std::shared_ptr<View>> arranged_;
  std::vector<Size> arrangedSizes_;
  LayoutConstraintAxis axis_ = LayoutConstraintAxis::Horizontal;
  StackViewDistribution distribution_ = StackViewDistribution::Fill;
  StackViewAlignment alignment_ = StackViewAlignment::Fill;
  double spacing_ = 0;
};

}  // namespace ui
