// Constraints between views' edges and sizes, recorded as data:
//   item1.attribute1  relation  multiplier × item2.attribute2 + constant  @priority
// An active constraint is installed on the nearest common ancestor of its items. At
// layout, the view whose frame is fixed (one without a superview, or one laid out by
// frame and autoresizing) solves the constraints of its subtree with LayoutSolver and
// sets the frames of the constraint-laid views in it. Intrinsic sizes enter as hugging
// (≤) and compression (≥) constraints at the views' priorities, frame-laid views that a
// constraint names as required equalities. A required constraint that cannot hold with
// the others is dropped, with one line in the platform log.
//
// The visual format covers H: and V:, "|", "-N-", "-" (8 points between siblings, 20 to
// the superview), "-(>=N@P)-", "[view(>=N@P,==other)]", metrics and views by name, and
// the align-all options.
//
// Thread safety: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace ui {

enum class LayoutAttribute {
  NotAnAttribute = 0,
  Left = 1,
  Right = 2,
  Top = 3,
  Bottom = 4,
  Leading = 5,
  Trailing = 6,
  Width = 7,
  Height = 8,
  CenterX = 9,
  CenterY = 10,
  LastBaseline = 11,
  FirstBaseline = 12,
  LeftMargin = 13,
  RightMargin = 14,
  TopMargin = 15,
  BottomMargin = 16,
  LeadingMargin = 17,
  TrailingMargin = 18,
  CenterXWithinMargins = 19,
  CenterYWithinMargins = 20,
};

enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

inline constexpr float LayoutPriorityRequired = 1000;
inline constexpr float LayoutPriorityDefaultHigh = 750;
inline constexpr float LayoutPriorityDefaultLow = 250;
inline constexpr float LayoutPriorityFittingSizeLevel = 50;

// Align-all options of the visual format: 1 << the attribute.
enum LayoutFormatOptions : uint32_t {
  LayoutFormatAlignAllLeft = 1 << 1,
  LayoutFormatAlignAllRight = 1 << 2,
  LayoutFormatAlignAllTop = 1 << 3,
  LayoutFormatAlignAllBottom = 1 << 4,
  LayoutFormatAlignAllLeading = 1 << 5,
  LayoutFormatAlignAllTrailing = 1 << 6,
  LayoutFormatAlignAllCenterX = 1 << 9,
  LayoutFormatAlignAllCenterY = 1 << 10,
  LayoutFormatAlignAllLastBaseline = 1 << 11,
};

// A rectangle that takes part in layout without drawing: a view's margins or safe area.
// Its owner holds it; the guide follows the owner's bounds and insets.
class LayoutAnchor;

class LayoutGuide : public std::enable_shared_from_this<LayoutGuide> {
 public:
  enum class Kind { Margins, SafeArea };
  LayoutGuide(View* owner, Kind kind) : owner_(owner), kind_(kind) {}
  View* owningView() const { return owner_; }
  Kind kind() const { return kind_; }
  // In the owner's bounds coordinates.
  Rect layoutFrame() const;

  LayoutAnchor leadingAnchor();
  LayoutAnchor trailingAnchor();
  LayoutAnchor leftAnchor();
  LayoutAnchor rightAnchor();
  LayoutAnchor topAnchor();
  LayoutAnchor bottomAnchor();
  LayoutAnchor widthAnchor();
  LayoutAnchor heightAnchor();
  LayoutAnchor centerXAnchor();
  LayoutAnchor centerYAnchor();

 private:
  friend class View;
  View* owner_;
  Kind kind_;
  // The owner's safe-area insets when it was last laid out, to lay it out again when they
  // change.
  EdgeInsets laidOutInsets_;
  bool laidOut_ = false;
};

// What a constraint names: a view or a layout guide (held weakly, like the platform).
struct LayoutItem {
  std::weak_ptr<View> view;
  std::weak_ptr<LayoutGuide> guide;
  // The view, or the guide's owner.
  View* owner() const;
  bool isNull() const { return view.expired() && guide.expired(); }
  bool operator==(const LayoutItem& other) const;
};

class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
 public:
  static std::shared_ptr<LayoutConstraint> constraintWithItem(const std::shared_ptr<View>& view1,
                                                              LayoutAttribute attribute1, LayoutRelation relation,
                                                              const std::shared_ptr<View>& view2,
                                                              LayoutAttribute attribute2, double multiplier,
                                                              double constant);
  static std::shared_ptr<LayoutConstraint> create(LayoutItem item1, LayoutAttribute attribute1, LayoutRelation relation,
                                                  LayoutItem item2, LayoutAttribute attribute2, double multiplier,
                                                  double constant);
  // Empty, with one line in the platform log, when the format cannot be read or names a
  // view or metric it is not given.
  static std::vector<std::shared_ptr<LayoutConstraint>> constraintsWithVisualFormat(
      const std::string& format, uint32_t options, const std::map<std::string, double>& metrics,
      const std::map<std::string, std::shared_ptr<View>>& views);
  static void activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  static void deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

  const LayoutItem& firstItem() const { return item1_; }
  const LayoutItem& secondItem() const { return item2_; }
  LayoutAttribute firstAttribute() const { return attribute1_; }
  LayoutAttribute secondAttribute() const { return attribute2_; }
  LayoutRelation relation() const { return relation_; }
  double multiplier() const { return multiplier_; }
  double constant() const { return constant_; }
  void setConstant(double constant);
  float priority() const { return priority_; }
  void setPriority(float priority);
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

  bool isActive() const { return owner_ != nullptr; }
  // Installs the constraint on the nearest common ancestor of its items, or removes it.
  void setActive(bool active);
  // The view it is installed on.
  View* owner() const { return owner_; }

  // "label.top == 0.5 × superview.centerY + 8 @999", with the views' tags or class names.
  std::string description() const;

 private:
  friend class View;
  LayoutConstraint() = default;

  LayoutItem item1_, item2_;
  LayoutAttribute attribute1_ = LayoutAttribute::NotAnAttribute;
  LayoutAttribute attribute2_ = LayoutAttribute::NotAnAttribute;
  LayoutRelation relation_ = LayoutRelation::Equal;
  double multiplier_ = 1;
  double constant_ = 0;
  float priority_ = LayoutPriorityRequired;
  std::string identifier_;
  View* owner_ = nullptr;
};

// An edge, centre or size of an item, from which constraints are made.
class LayoutAnchor {
 public:
  LayoutAnchor(LayoutItem item, LayoutAttribute attribute) : item_(std::move(item)), attribute_(attribute) {}
  const LayoutItem& item() const { return item_; }
  LayoutAttribute attribute() const { return attribute_; }

  std::shared_ptr<LayoutConstraint> constraintEqualToAnchor(const LayoutAnchor& anchor, double constant = 0) const;
  std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToAnchor(const LayoutAnchor& anchor,
                                                                         double constant = 0) const;
  std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToAnchor(const LayoutAnchor& anchor,
                                                                      double constant = 0) const;
  // Dimensions and, for the platform's centre anchors, a multiplier.
  std::shared_ptr<LayoutConstraint> constraintEqualToAnchorMultiplier(const LayoutAnchor& anchor, double multiplier,
                                                                      double constant = 0) const;
  std::shared_ptr<LayoutConstraint> constraintEqualToConstant(double constant) const;
  std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToConstant(double constant) const;
  std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToConstant(double constant) const;

 private:
  std::shared_ptr<LayoutConstraint> make(LayoutRelation relation, const LayoutAnchor* other, double multiplier,
                                         double constant) const;
  LayoutItem item_;
  LayoutAttribute attribute_;
};

}  // namespace ui
