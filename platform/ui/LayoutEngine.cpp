// Constraint layout of a view subtree: the View members that record constraints, and the
// pass that turns them into frames (see LayoutConstraint.h).
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "platform/ns/Log.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutSolver.h"

namespace ui {

namespace {

using Variable = LayoutSolver::Variable;
using Term = LayoutSolver::Term;

// The solver variables of one view or guide, in the root's bounds coordinates. Other edges are
// sums of these, such as right = x + w.
struct Vars {
  Variable x, y, w, h;
};

// A linear expression: the sum of coefficient times variable, plus a constant. A horizontal centre
// is x + 0.5·w, so x = 10 and w = 100 give 60.
struct Expression {
  std::vector<Term> terms;
  double constant = 0;
};

// Present only when a size is being measured. The two floats are the priorities at which the
// root's width and height are pulled towards the target.
struct Fitting {
  Size target;
  float horizontal, vertical;
};

// A view solves its subtree's constraints when its own frame is not theirs to set.
bool IsLayoutRoot(const View& view) { return !view.superview() || view.translatesAutoresizingMaskIntoConstraints(); }

// Ends with null only when given null, since a view without a superview is itself a root.
View* LayoutRootOf(View* view) {
  while (view && !IsLayoutRoot(*view)) view = view->superview().get();
  return view;
}

// One solve of one subtree. The constructor gathers the constraints, solve() must run next and
// only once, and then rectOf, widthHints and apply read the results. It holds raw view pointers,
// so the hierarchy must stay alive meanwhile.
class Engine {
 public:
  Engine(View& root, std::optional<Fitting> fitting, const std::map<const View*, double>& widthHints)
      : root_(root), fitting_(fitting), widthHints_(widthHints) {
    collect(root_);
  }

  bool empty() const { return constraints_.empty(); }

  void solve() {
    // Variables for all items come first, because the steps below look them up with at() and would
    // throw for a missing one.
    for (const auto& c : constraints_) {
      addItem(c->firstItem());
      addItem(c->secondItem());
    }
    // The root needs variables even if no constraint names it, since rectOf reads them when
    // measuring. If they already exist, this does nothing.
    varsOf(&root_);
    // Frames and guides first, then what the application asked for, then sizes.
    for (size_t i = 0; i < order_.size(); ++i) frameConstraints(order_[i]);
    for (const auto& [guide, vars] : guides_) guideConstraints(guide, vars);
    // The order decides who loses: addConstraint reports a conflict for the constraint being
    // added, so application constraints yield to the frames and guides already in place.
    for (const auto& c : constraints_) userConstraint(*c);
    for (View* view : order_) intrinsicConstraints(view);
  }

  Rect rectOf(const View* view) const {
    // Throws std::out_of_range for a view that took no part in the solve.
    const Vars& v = views_.at(view);
    return {{solver_.value(v.x), solver_.value(v.y)}, {solver_.value(v.w), solver_.value(v.h)}};
  }

  // Views whose height depends on their width (multi-line labels, the stacks and rows that
  // hold them), with the width they were solved at.
  std::map<const View*, double> widthHints() const {
    std::map<const View*, double> hints;
    for (View* view : order_) {
      if (!view->heightDependsOnWidth()) continue;
      // These views get no intrinsic constraints, so a hint for them would have no use.
      if (view == &root_ || view->translatesAutoresizingMaskIntoConstraints()) continue;
      hints[view] = rectOf(view).size.width;
    }
    return hints;
  }

  void apply() {
    std::vector<View*> laid;
    for (View* view : order_) {
      // Only views that entered the solve are in order_, so a constraint-laid view that nothing
      // names keeps its present frame. The root, frame-laid views and views outside the subtree
      // are left alone too.
      if (view != &root_ && !view->translatesAutoresizingMaskIntoConstraints() && view->isDescendantOfView(&root_)) {
        laid.push_back(view);
      }
    }
    // Superviews before their subviews, so each frame is set in its superview's final space.
    auto depth = [](const View* v) {
      int d = 0;
      for (auto s = v->superview(); s; s = s->superview()) ++d;
      return d;
    };
    // Views at the same depth keep the order in which they were first named.
    std::stable_sort(laid.begin(), laid.end(), [&](View* a, View* b) { return depth(a) < depth(b); });
    for (View* view : laid) {
      const Rect solved = rectOf(view);
      auto superview = view->superview();
      // The superview's visible area in root coordinates. It is computed inside the loop because
      // the superview's own frame may have been set a moment earlier.
      const Rect space =
          superview.get() == &root_ ? root_.bounds() : superview->convertRectToView(superview->bounds(), &root_);
      // Changes root coordinates into the superview's own. With a solved x of 120, a superview
      // area starting at 100 and a bounds origin of 30, the frame's x is 120 - 100 + 30 = 50.
      const Point origin{solved.origin.x - space.origin.x + superview->bounds().origin.x,
                         solved.origin.y - space.origin.y + superview->bounds().origin.y};
      view->setFrame({origin, solved.size});
    }
  }

 private:
  void collect(View& view) {
    for (const auto& c : view.constraints()) constraints_.push_back(c);
    for (const auto& subview : view.subviews()) {
      // A frame-laid subview is a layout root of its own and solves its subtree itself, so the
      // walk stops there. While fitting, the whole tree counts towards the size and nothing is
      // skipped.
      if (fitting_ || !subview->translatesAutoresizingMaskIntoConstraints()) collect(*subview);
    }
  }

  Vars newVars() {
    return {solver_.newVariable(), solver_.newVariable(), solver_.newVariable(), solver_.newVariable()};
  }

  // Finds the view's variables or creates them; order_ gets the view just once, on creation.
  const Vars& varsOf(View* view) {
    auto it = views_.find(view);
    if (it != views_.end()) return it->second;
    Vars vars = newVars();
    order_.push_back(view);
    it = views_.emplace(view, vars).first;
    // Autoresizing relates a frame-laid view to its superview while fitting.
    if (fitting_ && view != &root_ && view->translatesAutoresizingMaskIntoConstraints() && view->superview() &&
        view->isDescendantOfView(&root_)) {
      // frameConstraints ties such a view to its superview, so the superview needs variables too.
      // The recursion climbs until it meets the root, a known view or a constraint-laid one; the
      // iterator stays valid because std::map insertion moves no elements.
      varsOf(view->superview().get());
    }
    return it->second;
  }

  void addItem(const LayoutItem& item) {
    if (auto view = item.view.lock()) {
      varsOf(view.get());
    } else if (auto guide = item.guide.lock()) {
      if (!guides_.count(guide.get())) {
        guides_.emplace(guide.get(), newVars());
        // guideConstraints places the guide relative to its owner, which no constraint may have
        // named.
        if (guide->owningView()) varsOf(guide->owningView());
      }
    }
  }

  // States terms + constant (relation) 0. Despite the name, weaker strengths are passed too, for
  // fitting targets and intrinsic sizes.
  void require(std::vector<Term> terms, double constant,
               LayoutSolver::Relation relation = LayoutSolver::Relation::Equal,
               double strength = LayoutSolver::kRequired) {
    solver_.addConstraint(terms, constant, relation, strength);
  }

  // v = value
  void fix(Variable v, double value, double strength = LayoutSolver::kRequired) {
    // The value moves to the left side, hence the minus: fixing a width at 320 states w - 320 = 0.
    require({{v, 1}}, -value, LayoutSolver::Relation::Equal, strength);
  }

  Rect rootSpaceFrame(View* view) const {
    auto superview = view->superview();
    // frame() is already in the superview's coordinates; for a view with no superview or outside
    // the root's tree it is used unconverted.
    if (!superview || !view->isDescendantOfView(&root_)) return view->frame();
    return superview->convertRectToView(view->frame(), &root_);
  }

  void frameConstraints(View* view) {
    const Vars v = views_.at(view);
    if (view == &root_) {
      // Pinning the origin to the bounds origin is what makes every solved position a root bounds
      // coordinate.
      fix(v.x, root_.bounds().origin.x);
      fix(v.y, root_.bounds().origin.y);
      if (fitting_) {
        // The target is a wish at the caller's priority: a target width of 0 at priority 50
        // shrinks the root only as far as stronger constraints on its content allow.
        fix(v.w, fitting_->target.width, LayoutSolver::strengthForPriority(fitting_->horizontal));
        fix(v.h, fitting_->target.height, LayoutSolver::strengthForPriority(fitting_->vertical));
        // The target can give way, so the size needs its own lower limit to keep it from turning
        // negative.
        require({{v.w, 1}}, 0, LayoutSolver::Relation::GreaterThanOrEqual);
        require({{v.h, 1}}, 0, LayoutSolver::Relation::GreaterThanOrEqual);
      } else {
        fix(v.w, root_.bounds().size.width);
        fix(v.h, root_.bounds().size.height);
      }
      return;
    }
    // A constraint-laid view gets nothing here; its place comes from application constraints and
    // its intrinsic size.
    if (!view->translatesAutoresizingMaskIntoConstraints()) return;
    auto superview = view->superview();
    if (!fitting_ || !superview || !views_.count(superview.get())) {
      // Outside fitting, a frame-laid view is a given: its current frame enters as four constants
      // that others can refer to.
      const Rect f = rootSpaceFrame(view);
      fix(v.x, f.origin.x);
      fix(v.y, f.origin.y);
      fix(v.w, f.size.width);
      fix(v.h, f.size.height);
      return;
    }
    // Fitting: the autoresizing mask as constraints to the superview.
    const Vars s = views_.at(superview.get());
    const Rect f = view->frame();
    const Size parent = superview->bounds().size;
    const uint32_t mask = view->autoresizingMask();
    // Position is measured from the superview's bounds origin, so a scrolled superview does not
    // shift the margins.
    axis(v.x, v.w, s.x, s.w, f.origin.x - superview->bounds().origin.x, f.size.width, parent.width,
         mask & ViewAutoresizingFlexibleLeftMargin, mask & ViewAutoresizingFlexibleWidth,
         mask & ViewAutoresizingFlexibleRightMargin);
    axis(v.y, v.h, s.y, s.h, f.origin.y - superview->bounds().origin.y, f.size.height, parent.height,
         mask & ViewAutoresizingFlexibleTopMargin, mask & ViewAutoresizingFlexibleHeight,
         mask & ViewAutoresizingFlexibleBottomMargin);
  }

  // Two constraints per axis: the fixed parts first, then proportions of the flexible ones.
  void axis(Variable pos, Variable len, Variable spos, Variable slen, double p, double l, double extent, bool flexLead,
            bool flexLength, bool flexTrail) {
    // Position and length need exactly two equations. Fixed parts take the places first, and count
    // stops a third equation that would over-determine the axis.
    int count = 0;
    if (!flexLead) {
      require({{pos, 1}, {spos, -1}}, -p);
      ++count;
    }
    if (!flexLength) {
      fix(len, l);
      ++count;
    }
    // When nothing is flexible, the leading edge and the length have already used both places, so
    // the trailing margin is left to follow.
    if (!flexTrail && count < 2) {
      // Keeps the trailing gap. With p = 10, l = 80 and extent = 100 the gap is 10, so if only the
      // width is flexible and the superview grows to 200, the view becomes 180 wide.
      require({{pos, 1}, {len, 1}, {spos, -1}, {slen, -1}}, extent - p - l);
      ++count;
    }
    if (count < 2 && flexLength) {
      // The length keeps its share of the superview: 80 of 100 becomes 0.8 times the superview's
      // length. A superview of no extent has no ratio to keep, so the current length is held.
      if (extent > 0) {
        require({{len, 1}, {slen, -l / extent}}, 0);
      } else {
        fix(len, l);
      }
      ++count;
    }
    // Reached when the leading margin is flexible and a place is still free, for instance with
    // both margins flexible. A leading margin of 30 in 120 becomes 0.25 of the superview's length.
    if (count < 2 && flexLead) {
      if (extent > 0) {
        require({{pos, 1}, {spos, -1}, {slen, -p / extent}}, 0);
      } else {
        require({{pos, 1}, {spos, -1}}, -p);
      }
    }
  }

  void guideConstraints(const LayoutGuide* guide, const Vars& g) {
    View* owner = guide->owningView();
    // A guide whose owner is gone or has no variables is left unconstrained.
    if (!owner || !views_.count(owner)) return;
    const Vars o = views_.at(owner);
    const EdgeInsets in =
        guide->kind() == LayoutGuide::Kind::Margins ? owner->layoutMargins() : owner->safeAreaInsets();
    require({{g.x, 1}, {o.x, -1}}, -in.left);
    require({{g.y, 1}, {o.y, -1}}, -in.top);
    // Moving the insets to the left side makes them positive: g.w - o.w + 32 = 0 gives 288 for an
    // owner 320 wide with insets of 16. Using the owner's variables keeps this right while its
    // size is still unknown.
    require({{g.w, 1}, {o.w, -1}}, in.left + in.right);
    require({{g.h, 1}, {o.h, -1}}, in.top + in.bottom);
  }

  std::optional<Expression> expression(const LayoutItem& item, LayoutAttribute attribute) {
    // Must come before the item is looked at: a constraint to a constant has no second item, and
    // would otherwise be taken for one whose item went away.
    if (attribute == LayoutAttribute::NotAnAttribute) return Expression{};
    Vars v;
    EdgeInsets m;
    View* view = nullptr;
    if (auto shared = item.view.lock()) {
      view = shared.get();
      v = views_.at(view);
      m = view->layoutMargins();
    } else if (auto guide = item.guide.lock()) {
      v = guides_.at(guide.get());
    } else {
      return std::nullopt;
    }
    using A = LayoutAttribute;
    switch (attribute) {
      // Leading is the same as left here, and trailing the same as right, whatever the text
      // direction.
      case A::Left:
      case A::Leading:
        return Expression{{{v.x, 1}}, 0};
      case A::Right:
      case A::Trailing:
        return Expression{{{v.x, 1}, {v.w, 1}}, 0};
      case A::Top:
        return Expression{{{v.y, 1}}, 0};
      case A::Bottom:
        return Expression{{{v.y, 1}, {v.h, 1}}, 0};
      case A::Width:
        return Expression{{{v.w, 1}}, 0};
      case A::Height:
        return Expression{{{v.h, 1}}, 0};
      case A::CenterX:
        return Expression{{{v.x, 1}, {v.w, 0.5}}, 0};
      case A::CenterY:
        return Expression{{{v.y, 1}, {v.h, 0.5}}, 0};
      case A::LeftMargin:
      case A::LeadingMargin:
        return Expression{{{v.x, 1}}, m.left};
      case A::RightMargin:
      case A::TrailingMargin:
        return Expression{{{v.x, 1}, {v.w, 1}}, -m.right};
      case A::TopMargin:
        return Expression{{{v.y, 1}}, m.top};
      case A::BottomMargin:
        return Expression{{{v.y, 1}, {v.h, 1}}, -m.bottom};
      case A::CenterXWithinMargins:
        // Unequal margins shift the centre by half their difference: left 20 and right 10 move it
        // 5 to the right.
        return Expression{{{v.x, 1}, {v.w, 0.5}}, (m.left - m.right) / 2};
      case A::CenterYWithinMargins:
        return Expression{{{v.y, 1}, {v.h, 0.5}}, (m.top - m.bottom) / 2};
      case A::FirstBaseline: {
        const double offset = view ? view->firstBaselineOffsetFromTop() : -1;
        // A negative offset means no baseline, as with guides; the bottom edge is used instead.
        if (offset < 0) return Expression{{{v.y, 1}, {v.h, 1}}, 0};
        return Expression{{{v.y, 1}}, offset};
      }
      case A::LastBaseline: {
        const double offset = view ? view->lastBaselineOffsetFromBottom() : -1;
        // The offset counts upwards from the bottom, so it is subtracted.
        return Expression{{{v.y, 1}, {v.h, 1}}, offset < 0 ? 0 : -offset};
      }
      case A::NotAnAttribute:
        break;
    }
    return Expression{};
  }

  void userConstraint(const LayoutConstraint& c) {
    auto e1 = expression(c.firstItem(), c.firstAttribute());
    auto e2 = expression(c.secondItem(), c.secondAttribute());
    if (!e1 || !e2) return;  // an item went away
    // e1 (relation) multiplier × e2 + constant   →   e1 − m·e2 − constant (relation) 0
    std::vector<Term> terms = e1->terms;
    // In the constant form the multiplier plays no part, whatever its value.
    const bool hasSecond = c.secondAttribute() != LayoutAttribute::NotAnAttribute;
    double constant = e1->constant - c.constant();
    if (hasSecond) {
      for (const Term& t : e2->terms) terms.push_back({t.variable, -c.multiplier() * t.coefficient});
      // The second item's own constant is scaled as well: with multiplier 0.5, a left margin of 16
      // contributes 8.
      constant -= c.multiplier() * e2->constant;
    }
    const auto relation = c.relation() == LayoutRelation::Equal ? LayoutSolver::Relation::Equal
                          : c.relation() == LayoutRelation::LessThanOrEqual
                              ? LayoutSolver::Relation::LessThanOrEqual
                              : LayoutSolver::Relation::GreaterThanOrEqual;
    const double strength = LayoutSolver::strengthForPriority(c.priority());
    // A refused constraint is logged but stays installed on its view, so the next solve tries it
    // again.
    if (!solver_.addConstraint(terms, constant, relation, strength)) {
      ns::log("Unable to simultaneously satisfy constraints; breaking %@", c.description());
    }
  }

  void intrinsicConstraints(View* view) {
    if (view == &root_ || view->translatesAutoresizingMaskIntoConstraints()) return;
    Size size = view->intrinsicContentSize();
    // Hints exist only in the second pass. A negative height means the view has no intrinsic
    // height, and it stays that way.
    if (auto hint = widthHints_.find(view); hint != widthHints_.end() && size.height >= 0) {
      size.height = view->sizeThatFits({hint->second, 0}).height;
    }
    const Vars v = views_.at(view);
    const struct {
      Variable var;
      double value;
      LayoutConstraintAxis axis;
    } dims[] = {{v.w, size.width, LayoutConstraintAxis::Horizontal},
                {v.h, size.height, LayoutConstraintAxis::Vertical}};
    for (const auto& d : dims) {
      // A negative value means no intrinsic size on this axis, so other constraints alone decide
      // it.
      if (d.value < 0) continue;
      const float hugging = view->contentHuggingPriorityForAxis(d.axis);
      const float compression = view->contentCompressionResistancePriorityForAxis(d.axis);
      // With the pair below this makes the size two one-sided wishes. At a width of 60, hugging
      // 250 and compression 750, a required width of 100 overrides only the hugging side, and one
      // of 40 only the compression side.
      require({{d.var, 1}}, -d.value, LayoutSolver::Relation::LessThanOrEqual,
              LayoutSolver::strengthForPriority(hugging));
      require({{d.var, 1}}, -d.value, LayoutSolver::Relation::GreaterThanOrEqual,
              LayoutSolver::strengthForPriority(compression));
    }
  }

  View& root_;
  std::optional<Fitting> fitting_;
  std::map<const View*, double> widthHints_;
  LayoutSolver solver_;
  std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
  std::map<const View*, Vars> views_;
  // Views in the order first named. Walking this list instead of views_ keeps the order of their
  // constraints independent of memory addresses.
  std::vector<View*> order_;
  std::map<const LayoutGuide*, Vars> guides_;
};

// Solves twice when multi-line labels need their height for the width they were given.
template <class Use>
void SolveSubtree(View& root, std::optional<Fitting> fitting, Use use) {
  Engine first(root, fitting, {});
  // With no constraints there is nothing to place, and use is not called. A fitting request goes
  // on regardless, because its caller needs a size.
  if (first.empty() && !fitting) return;
  first.solve();
  auto hints = first.widthHints();
  if (hints.empty()) {
    use(first);
    return;
  }
  // A fresh engine is needed because the first one's solver already holds the old heights. A label
  // solved at 200 wide now gets the height that sizeThatFits returns for 200. Widths that change
  // in this pass are not measured again.
  Engine second(root, fitting, hints);
  second.solve();
  use(second);
}

}  // namespace

void View::layoutSubviews() {
  // A view laid out by constraints does nothing here: the solve of the root above it sets its
  // frame.
  if (!IsLayoutRoot(*this)) return;
  SolveSubtree(*this, std::nullopt, [](Engine& engine) { engine.apply(); });
}

// Measures only: it reads the root's solved size and never calls apply, so no frame changes.
Size View::systemLayoutSizeFittingSize(Size target, float horizontalPriority, float verticalPriority) {
  Size result = target;
  SolveSubtree(*this, Fitting{target, horizontalPriority, verticalPriority},
               [&](Engine& engine) { result = engine.rectOf(this).size; });
  return result;
}

void View::constraintsChanged() {
  setNeedsLayout();
  // The solve runs in the layout root, so marking this view alone would not start one.
  if (View* root = LayoutRootOf(this)) root->setNeedsLayout();
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
  translatesAutoresizing_ = translates;
  constraintsChanged();
  // Once the flag is on, this view is its own layout root, and the call above no longer reaches
  // the root that used to place it. Going through the superview does.
  if (superview_) superview_->constraintsChanged();
}

void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint) {
  if (!constraint) return;
  // Adding the same constraint twice leaves a single entry.
  if (constraint->owner_ == this) return;
  // A constraint has one owner at a time, so it leaves the old view first. The shared pointer
  // parameter keeps it alive in between.
  if (constraint->owner_) constraint->owner_->removeConstraint(constraint.get());
  constraint->owner_ = this;
  constraints_.push_back(std::move(constraint));
  constraintsChanged();
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& c : constraints) addConstraint(c);
}

void View::removeConstraint(const LayoutConstraint* constraint) {
  for (auto it = constraints_.begin(); it != constraints_.end(); ++it) {
    if (it->get() != constraint) continue;
    (*it)->owner_ = nullptr;
    // This may release the last reference and destroy the constraint, so owner_ has to be cleared
    // first. It also invalidates the iterator, hence the return from inside the loop.
    constraints_.erase(it);
    constraintsChanged();
    return;
  }
}

void View::removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& c : constraints) removeConstraint(c.get());
}

float View::contentHuggingPriorityForAxis(LayoutConstraintAxis axis) const {
  // Slot 0 is horizontal and slot 1 vertical; the setter and compression_ use the same layout.
  return hugging_[axis == LayoutConstraintAxis::Horizontal ? 0 : 1];
}

void View::setContentHuggingPriorityForAxis(float priority, LayoutConstraintAxis axis) {
  hugging_[axis == LayoutConstraintAxis::Horizontal ? 0 : 1] = priority;
  constraintsChanged();
}

float View::contentCompressionResistancePriorityForAxis(LayoutConstraintAxis axis) const {
  return compression_[axis == LayoutConstraintAxis::Horizontal ? 0 : 1];
}

void View::setContentCompressionResistancePriorityForAxis(float priority, LayoutConstraintAxis axis) {
  compression_[axis == LayoutConstraintAxis::Horizontal ? 0 : 1] = priority;
  constraintsChanged();
}

std::shared_ptr<LayoutGuide> View::layoutMarginsGuide() {
  // Created on first use and then reused, so all constraints on this guide share one set of solver
  // variables. It must be a shared_ptr, because the guide's anchors take weak pointers from it.
  if (!marginsGuide_) marginsGuide_ = std::make_shared<LayoutGuide>(this, LayoutGuide::Kind::Margins);
  return marginsGuide_;
}

std::shared_ptr<LayoutGuide> View::safeAreaLayoutGuide() {
  if (!safeAreaGuide_) safeAreaGuide_ = std::make_shared<LayoutGuide>(this, LayoutGuide::Kind::SafeArea);
  return safeAreaGuide_;
}

}  // namespace ui
