/*
 * Lines up subviews by setting their frames directly, with no constraint solving. Two parallel
 * lists hold the arranged views and the sizes they had when they joined; inserting and removing
 * keep them in step. naturalSize() is the one measure from which the intrinsic size, the fitted
 * size and the layout are worked out. Changes to the list, the axis or the spacing invalidate the
 * intrinsic size, while the distribution and the alignment ask for a new layout.
 */
#include "platform/ui/StackView.h"

#include <algorithm>

namespace ui {

std::shared_ptr<StackView> StackView::create(std::vector<std::shared_ptr<View>> arrangedSubviews) {
  auto stack = make<StackView>();
  for (auto& view : arrangedSubviews) stack->addArrangedSubview(std::move(view));
  return stack;
}

void StackView::addArrangedSubview(std::shared_ptr<View> view) {
  insertArrangedSubviewAtIndex(std::move(view), arranged_.size());
}

void StackView::insertArrangedSubviewAtIndex(std::shared_ptr<View> view, size_t index) {
  if (!view || view.get() == this) return;
  // An arranged view inserted again moves. The index counts in the list without it: with A, B, C,
  // putting A at 2 gives B, C, A.
  removeArrangedSubview(view.get());
  if (view->superview().get() != this) addSubview(view);
  const auto at = static_cast<std::ptrdiff_t>(std::min(index, arranged_.size()));
  // The size is read before the view is moved from on the next line.
  arrangedSizes_.insert(arrangedSizes_.begin() + at, view->bounds().size);
  arranged_.insert(arranged_.begin() + at, std::move(view));
  invalidateIntrinsicContentSize();
}

void StackView::removeArrangedSubview(const View* view) {
  auto it = std::find_if(arranged_.begin(), arranged_.end(), [&](const auto& v) { return v.get() == view; });
  if (it == arranged_.end()) return;
  arrangedSizes_.erase(arrangedSizes_.begin() + (it - arranged_.begin()));
  arranged_.erase(it);
  invalidateIntrinsicContentSize();
}

void StackView::willRemoveSubview(View* subview) {
  // A subview that leaves is no longer arranged.
  removeArrangedSubview(subview);
  View::willRemoveSubview(subview);
}

void StackView::setAxis(LayoutConstraintAxis axis) {
  axis_ = axis;
  invalidateIntrinsicContentSize();
}

void StackView::setDistribution(StackViewDistribution distribution) {
  distribution_ = distribution;
  setNeedsLayout();
}

void StackView::setAlignment(StackViewAlignment alignment) {
  alignment_ = alignment;
  setNeedsLayout();
}

void StackView::setSpacing(double spacing) {
  spacing_ = spacing;
  invalidateIntrinsicContentSize();
}

std::vector<View*> StackView::visible() const {
  std::vector<View*> out;
  for (const auto& view : arranged_) {
    if (!view->isHidden()) out.push_back(view.get());
  }
  return out;
}

// A negative intrinsic width or height means there is none, and the remembered size stands in for
// that side alone. A negative cross means that no width is given, so nothing is measured against
// one.
Size StackView::naturalSize(const View& view, double cross) const {
  Size size = view.intrinsicContentSize();
  Size frame = view.bounds().size;
  for (size_t i = 0; i < arranged_.size(); ++i) {
    if (arranged_[i].get() == &view) frame = arrangedSizes_[i];
  }
  if (size.width < 0) size.width = frame.width;
  if (size.height < 0) size.height = frame.height;
  if (cross >= 0 && axis_ == LayoutConstraintAxis::Vertical && view.heightDependsOnWidth()) {
    const double width = alignment_ == StackViewAlignment::Fill ? cross : std::min(size.width, cross);
    size.height = view.sizeThatFits({width, 0}).height;
  }
  return size;
}

bool StackView::heightDependsOnWidth() const {
  if (axis_ != LayoutConstraintAxis::Vertical) return false;
  const auto views = visible();
  return std::any_of(views.begin(), views.end(), [](const View* view) { return view->heightDependsOnWidth(); });
}

Size StackView::sizeThatFits(Size size) const {
  const Size natural = intrinsicContentSize();
  if (size.width <= 0 || !heightDependsOnWidth()) return natural;
  const auto views = visible();
  double height = 0;
  for (const View* view : views) height += naturalSize(*view, size.width).height;
  if (views.size() > 1) height += spacing_ * static_cast<double>(views.size() - 1);
  // The width answered is the natural one, not the width asked for; the height alone follows the
  // request.
  return {natural.width, height};
}

Size StackView::intrinsicContentSize() const {
  const bool horizontal = axis_ == LayoutConstraintAxis::Horizontal;
  const auto views = visible();
  double along = 0, across = 0;
  for (const View* view : views) {
    const Size s = naturalSize(*view);
    along += horizontal ? s.width : s.height;
    across = std::max(across, horizontal ? s.height : s.width);
  }
  if (views.size() > 1) along += spacing_ * static_cast<double>(views.size() - 1);
  return horizontal ? Size{along, across} : Size{across, along};
}

void StackView::layoutSubviews() {
  View::layoutSubviews();
  const bool horizontal = axis_ == LayoutConstraintAxis::Horizontal;
  const auto views = visible();
  if (views.empty()) return;
  const Rect b = bounds();
  const double length = horizontal ? b.size.width : b.size.height;
  const double cross = horizontal ? b.size.height : b.size.width;
  const double gaps = spacing_ * static_cast<double>(views.size() - 1);

  std::vector<double> lengths;
  for (const View* view : views) {
    // A vertical stack has a width to measure against; a horizontal one passes -1, for none.
    const Size s = naturalSize(*view, horizontal ? -1 : cross);
    lengths.push_back(horizontal ? s.width : s.height);
  }
  if (distribution_ == StackViewDistribution::FillEqually) {
    // Three views in 320 with a spacing of 10 get (320 - 20) / 3 = 100 each.
    std::fill(lengths.begin(), lengths.end(), std::max(0.0, (length - gaps) / static_cast<double>(views.size())));
  } else {
    double used = gaps;
    for (double l : lengths) used += l;
    // One view takes up the whole difference. Natural lengths of 100 and 120 with a spacing of 10
    // in 300 leave 70, so the one that hugs less grows by 70. A shortfall is cut at zero length,
    // and what remains runs past the end.
    const double extra = length - used;
    if (extra != 0) {
      const LayoutConstraintAxis a = axis_;
      size_t pick = 0;
      float best = 0;
      for (size_t i = 0; i < views.size(); ++i) {
        const float p = extra > 0 ? views[i]->contentHuggingPriorityForAxis(a)
                                  : views[i]->contentCompressionResistancePriorityForAxis(a);
        // The <= lets a later view win a tie.
        if (i == 0 || p <= best) {
          best = p;
          pick = i;
        }
      }
      lengths[pick] = std::max(0.0, lengths[pick] + extra);
    }
  }

  double position = horizontal ? b.origin.x : b.origin.y;
  for (size_t i = 0; i < views.size(); ++i) {
    View* view = views[i];
    const Size natural = naturalSize(*view);
    // Unless it fills, a view is no larger across than the stack itself, so the offsets below are
    // not negative.
    double size =
        alignment_ == StackViewAlignment::Fill ? cross : std::min(horizontal ? natural.height : natural.width, cross);
    double offset = 0;
    switch (alignment_) {
      case StackViewAlignment::Fill:
      case StackViewAlignment::Leading:
      case StackViewAlignment::FirstBaseline:
        break;
      case StackViewAlignment::Center:
        offset = (cross - size) / 2;
        break;
      case StackViewAlignment::Trailing:
        offset = cross - size;
        break;
    }
    const double crossOrigin = (horizontal ? b.origin.y : b.origin.x) + offset;
    view->setFrame(horizontal ? Rect{{position, crossOrigin}, {lengths[i], size}}
                              : Rect{{crossOrigin, position}, {size, lengths[i]}});
    position += lengths[i] + spacing_;
  }
}

}  // namespace ui
