/*
 * The tests climb from the bare linear solver, through the visual format parser, to constraints
 * installed on real view trees, and end with stack views. Most layout tests build a tree, activate
 * constraints, call layoutIfNeeded and then compare frames, since the frames are read after that
 * pass. Label tests compare against measured text sizes instead of fixed numbers, so they don't
 * depend on the metrics of a particular font. Refused formats and contradictory constraints are
 * observed through captured log lines.
 */
#include <gtest/gtest.h>

#include "platform/ns/Log.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutSolver.h"
#include "platform/ui/Window.h"
#include "tests/platform/UiTestSupport.h"

namespace ui {
namespace {

using testing::ExpectRectNear;
// Solved frames come from floating-point arithmetic, so they are compared within this tolerance,
// in points.
constexpr double kEps = 1e-6;

// With translation switched off, the view's frame is decided by the constraints a test adds, not
// by the frame it was created with.
std::shared_ptr<View> Constrained() {
  auto v = View::create();
  v->setTranslatesAutoresizingMaskIntoConstraints(false);
  return v;
}

// The fixed font and the text give the label an intrinsic size, which stands in for explicit width
// and height constraints in the tests below.
std::shared_ptr<Label> ConstrainedLabel(const std::string& text) {
  auto l = Label::create();
  l->setTranslatesAutoresizingMaskIntoConstraints(false);
  l->setFont(Font::systemFontOfSize(14));
  l->setText(text);
  return l;
}

// Keeps the order of the input, so the expectations pin down the sequence of constraints as well
// as their content.
std::vector<std::string> Descriptions(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  std::vector<std::string> out;
  for (const auto& c : constraints) out.push_back(c->description());
  return out;
}

TEST(LayoutSolverTest, WeightedPreferencesAndRequiredLimits) {
  LayoutSolver solver;
  const auto x = solver.newVariable(), y = solver.newVariable();
  using R = LayoutSolver::Relation;
  // x + y == 100 (required); x wants 80 weakly, y wants 70 strongly; x >= 10.
  EXPECT_TRUE(solver.addConstraint({{x, 1}, {y, 1}}, -100, R::Equal));
  EXPECT_TRUE(solver.addConstraint({{x, 1}}, -80, R::Equal, LayoutSolver::strengthForPriority(250)));
  EXPECT_TRUE(solver.addConstraint({{y, 1}}, -70, R::Equal, LayoutSolver::strengthForPriority(750)));
  EXPECT_TRUE(solver.addConstraint({{x, 1}}, -10, R::GreaterThanOrEqual));
  // Both wishes together would need 150 where the sum allows 100. Priority 750 outweighs 250, so y
  // gets its 70 and x is left with 30, still above its lower limit of 10.
  EXPECT_NEAR(30, solver.value(x), 1e-9);
  EXPECT_NEAR(70, solver.value(y), 1e-9);
  // A required contradiction is refused and changes nothing.
  EXPECT_FALSE(solver.addConstraint({{x, 1}}, -5, R::LessThanOrEqual));
  EXPECT_NEAR(30, solver.value(x), 1e-9);
  // A required limit overrides even the strong wish for 70: y rises to 85 and the sum pushes x
  // down to 15.
  EXPECT_TRUE(solver.addConstraint({{y, 1}}, -85, R::GreaterThanOrEqual));
  EXPECT_NEAR(15, solver.value(x), 1e-9);
}

TEST(VisualFormatTest, RecordsTheConstraintsAFormatStates) {
  auto superview = View::create(RectMake(0, 0, 320, 100));
  auto v = Constrained(), keyLabel = Constrained(), valLabel = Constrained(), contentView = Constrained();
  // The tags appear in the descriptions as View#1 to View#4, which tells the views apart; the
  // untagged superview prints as plain View.
  v->setTag(1), keyLabel->setTag(2), valLabel->setTag(3), contentView->setTag(4);
  // The views need a parent before parsing, because the bar in a format stands for the superview.
  for (auto& s : {v, keyLabel, valLabel, contentView}) superview->addSubview(s);
  const std::map<std::string, std::shared_ptr<View>> views{
      {"v", v}, {"keyLabel", keyLabel}, {"valLabel", valLabel}, {"contentView", contentView}};
  auto vfl = [&](const std::string& format, std::map<std::string, double> metrics = {}) {
    return Descriptions(LayoutConstraint::constraintsWithVisualFormat(format, 0, metrics, views));
  };
  // The trailing constraint names the superview first, which keeps its constant a positive 8.
  EXPECT_EQ((std::vector<std::string>{"View#1.leading == View.leading + 8", "View.trailing == View#1.trailing + 8"}),
            vfl("H:|-8-[v]-8-|"));
  EXPECT_EQ((std::vector<std::string>{"View#4.height >= 44 @999"}), vfl("V:[contentView(>=44@999)]"));
  EXPECT_EQ((std::vector<std::string>{"View#3.leading == View#2.trailing + 4", "View.trailing == View#3.trailing"}),
            vfl("H:[keyLabel]-4-[valLabel]|"));
  // A bare dash means 20 points next to the superview's edge, but 8 between two siblings, as the
  // next case shows.
  EXPECT_EQ((std::vector<std::string>{"View#1.leading == View.leading + 20"}), vfl("H:|-[v]"));
  EXPECT_EQ((std::vector<std::string>{"View#2.height == View#1.height", "View#2.top == View#1.bottom + 8"}),
            vfl("V:[v]-[keyLabel(==v)]"));
  // Without an H: or V: prefix the format is horizontal. The name m is looked up in the metrics
  // and becomes 30, and one pair of brackets can hold several size conditions, each with its own
  // priority.
  EXPECT_EQ((std::vector<std::string>{"View#1.width >= 30", "View#1.width <= 90 @500",
                                      "View#2.leading >= View#1.trailing + 12"}),
            vfl("[v(>=m,<=90@500)]-(>=12)-[keyLabel]", {{"m", 30}}));
  // Bad formats log one line each and give nothing.
  ns::LogCapture log;
  // The three failures are an unknown view name, a view without brackets and a dash that leads
  // nowhere. In each case the whole result is empty, with no partial list.
  EXPECT_TRUE(vfl("H:|-8-[missing]").empty());
  EXPECT_TRUE(vfl("H:|-8-v").empty());
  EXPECT_TRUE(vfl("H:[v]-[keyLabel]-").empty());
  EXPECT_EQ(3u, log.lines().size());
}

TEST(LayoutConstraintTest, PinsToTheSuperviewAndFollowsItsSize) {
  auto window = Window::create(RectMake(0, 0, 320, 200));
  auto v = Constrained();
  window->addSubview(v);
  LayoutConstraint::activateConstraints(
      LayoutConstraint::constraintsWithVisualFormat("H:|-8-[v]-8-|", 0, {}, {{"v", v}}));
  LayoutConstraint::activateConstraints({v->topAnchor().constraintEqualToAnchor(window->topAnchor(), 10),
                                         v->heightAnchor().constraintEqualToConstant(30)});
  // Installed on the common ancestor; a constant size on the view itself.
  EXPECT_EQ(3u, window->constraints().size());
  EXPECT_EQ(1u, v->constraints().size());
  window->layoutIfNeeded();
  ExpectRectNear(RectMake(8, 10, 304, 30), v->frame(), kEps);
  // No constraint changes here: resizing the window is enough for the next pass to solve again,
  // and the width goes from 320 - 16 = 304 to 400 - 16 = 384.
  window->setFrame(RectMake(0, 0, 400, 200));
  window->layoutIfNeeded();
  ExpectRectNear(RectMake(8, 10, 384, 30), v->frame(), kEps);
}

TEST(LayoutConstraintTest, CenterYWithMultiplierAndMinimumHeight) {
  auto root = View::create(RectMake(0, 0, 100, 200));
  auto v = Constrained();
  root->addSubview(v);
  LayoutConstraint::activateConstraints({
      v->centerYAnchor().constraintEqualToAnchorMultiplier(root->centerYAnchor(), 0.5, 0),
      v->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
      v->widthAnchor().constraintEqualToConstant(20),
      v->heightAnchor().constraintEqualToConstant(10),
  });
  // Honouring this minimum would make the view 44 high with its top at 28. The required height of
  // 10 keeps the top at 100 × 0.5 - 5 = 45.
  LayoutConstraint::activateConstraints(
      LayoutConstraint::constraintsWithVisualFormat("V:[v(>=44@999)]", 0, {}, {{"v", v}}));
  root->layoutIfNeeded();
  // The required height wins over the minimum at 999; the centre is a quarter down.
  ExpectRectNear(RectMake(0, 45, 20, 10), v->frame(), kEps);
}

TEST(LayoutConstraintTest, HuggingAndCompressionDecideBetweenTwoLabels) {
  auto root = View::create(RectMake(0, 0, 300, 40));
  auto a = ConstrainedLabel("Key"), b = ConstrainedLabel("Value");
  root->addSubview(a);
  root->addSubview(b);
  const std::map<std::string, std::shared_ptr<View>> views{{"a", a}, {"b", b}};
  // The chain has no gaps and touches both edges, so the two widths must add up to the root's
  // width and one label has to absorb any difference. Vertically just the top is pinned, which
  // leaves the height to the intrinsic size.
  LayoutConstraint::activateConstraints(LayoutConstraint::constraintsWithVisualFormat("H:|[a][b]|", 0, {}, views));
  LayoutConstraint::activateConstraints(LayoutConstraint::constraintsWithVisualFormat("V:|[a]", 0, {}, views));
  LayoutConstraint::activateConstraints(LayoutConstraint::constraintsWithVisualFormat("V:|[b]", 0, {}, views));
  const double aw = a->intrinsicContentSize().width, bw = b->intrinsicContentSize().width;

  // Extra room goes to the label that hugs less.
  b->setContentHuggingPriorityForAxis(251, LayoutConstraintAxis::Horizontal);
  root->layoutIfNeeded();
  EXPECT_NEAR(300 - bw, a->frame().size.width, 1e-6);
  EXPECT_NEAR(bw, b->frame().size.width, 1e-6);
  EXPECT_NEAR(a->intrinsicContentSize().height, a->frame().size.height, 1e-6);
  // Now a hugs harder than b, so a returns to its text width and the slack moves to b.
  a->setContentHuggingPriorityForAxis(252, LayoutConstraintAxis::Horizontal);
  root->layoutIfNeeded();
  EXPECT_NEAR(aw, a->frame().size.width, 1e-6);

  // Too little room: the label that resists less gives way.
  root->setFrame(RectMake(0, 0, 50, 40));
  // At 50 points the hugging priorities no longer decide. Resistance does, and one step above b's
  // is enough for a to keep its full width while b gets the remainder.
  a->setContentCompressionResistancePriorityForAxis(751, LayoutConstraintAxis::Horizontal);
  root->layoutIfNeeded();
  EXPECT_NEAR(aw, a->frame().size.width, 1e-6);
  EXPECT_NEAR(50 - aw, b->frame().size.width, 1e-6);
}

TEST(LayoutConstraintTest, UnsatisfiableRequiredConstraintIsDroppedWithOneLogLine) {
  auto root = View::create(RectMake(0, 0, 300, 100));
  auto v = Constrained();
  root->addSubview(v);
  LayoutConstraint::activateConstraints(
      {v->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
       v->topAnchor().constraintEqualToAnchor(root->topAnchor()), v->heightAnchor().constraintEqualToConstant(10),
       v->widthAnchor().constraintEqualToConstant(100), v->widthAnchor().constraintEqualToConstant(200)});
  // The capture starts after activation, so the logged line has to come from the layout pass,
  // where the contradiction is found.
  ns::LogCapture log;
  root->layoutIfNeeded();
  // Of the two required widths the one activated first survives, so the order in the list above
  // matters.
  EXPECT_NEAR(100, v->frame().size.width, 1e-9);
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_NE(std::string::npos, log.lines()[0].find("View.width == 200")) << log.lines()[0];
}

TEST(LayoutConstraintTest, FittingSizeOfATwoLabelCell) {
  // A cell: a frame-laid content view that follows it, with two labels stacked inside.
  auto cell = View::create(RectMake(0, 0, 320, 44));
  auto content = View::create(cell->bounds());
  // The content view keeps mask translation on, so its frame follows the cell while its labels are
  // laid out by constraints; the fitting size has to work across both kinds of layout.
  content->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  cell->addSubview(content);
  auto title = ConstrainedLabel("Title");
  auto detail = ConstrainedLabel("A detail text long enough to wrap over more than one line at this width");
  detail->setFont(Font::systemFontOfSize(12));
  // Zero lifts the line limit, so the text can wrap to as many lines as the width calls for.
  detail->setNumberOfLines(0);
  content->addSubview(title);
  content->addSubview(detail);
  const std::map<std::string, std::shared_ptr<View>> views{{"title", title}, {"detail", detail}, {"content", content}};
  auto add = [&](const std::string& f) {
    LayoutConstraint::activateConstraints(LayoutConstraint::constraintsWithVisualFormat(f, 0, {}, views));
  };
  add("H:|-16-[title]-16-|");
  add("H:|-16-[detail]-16-|");
  add("V:|-11-[title]-4-[detail]-11-|");

  // The width of 320 is required, while the height of 0 is wanted just at the fitting level. The
  // vertical chain of labels therefore pushes the height up to what the content needs.
  const Size fitted =
      cell->systemLayoutSizeFittingSize({320, 0}, LayoutPriorityRequired, LayoutPriorityFittingSizeLevel);
  EXPECT_NEAR(320, fitted.width, 1e-6);
  // 288 is the cell's 320 less the two margins of 16, the width at which the detail text has to
  // wrap.
  const double detailHeight = detail->sizeThatFits({288, 0}).height;
  EXPECT_GT(detailHeight, 20.0);  // it wraps
  EXPECT_NEAR(11 + title->intrinsicContentSize().height + 4 + detailHeight + 11, fitted.height, 1e-6);

  // A minimum at 999 beats the fitting level.
  title->setText("");
  detail->setText("");
  add("V:[content(>=80@999)]");
  EXPECT_NEAR(80, cell->systemLayoutSizeFittingSize({320, 0}, 1000, 50).height, 1e-6);
}

TEST(LayoutConstraintTest, MarginsGuideAndDeactivation) {
  auto root = View::create(RectMake(0, 0, 200, 100));
  // The insets run top, left, bottom, right. The guide therefore starts at (10, 5) and is 200 - 20
  // = 180 wide.
  root->setLayoutMargins({5, 10, 5, 10});
  auto v = Constrained();
  root->addSubview(v);
  auto guide = root->layoutMarginsGuide();
  auto leading = v->leadingAnchor().constraintEqualToAnchor(guide->leadingAnchor());
  LayoutConstraint::activateConstraints({leading, v->trailingAnchor().constraintEqualToAnchor(guide->trailingAnchor()),
                                         v->topAnchor().constraintEqualToAnchor(guide->topAnchor()),
                                         v->heightAnchor().constraintEqualToConstant(20)});
  root->layoutIfNeeded();
  ExpectRectNear(RectMake(10, 5, 180, 20), v->frame(), kEps);
  leading->setActive(false);
  EXPECT_FALSE(leading->isActive());
  // The root held leading, trailing and top; the height sits on the view itself. Removing leading
  // leaves two and clears its owner.
  EXPECT_EQ(2u, root->constraints().size());
  EXPECT_EQ(nullptr, leading->owner());
}

TEST(LayoutConstraintTest, ConstraintsKeepNoViewAlive) {
  std::weak_ptr<View> weakRoot, weakChild;
  std::shared_ptr<LayoutConstraint> kept;
  {
    auto root = View::create(RectMake(0, 0, 100, 100));
    auto child = Constrained();
    root->addSubview(child);
    // This constraint refers to both views and is also held outside the block. A strong reference
    // to either view would keep it from expiring when the block ends.
    kept = child->widthAnchor().constraintEqualToAnchor(root->widthAnchor());
    kept->setActive(true);
    weakRoot = root;
    weakChild = child;
  }
  EXPECT_TRUE(weakRoot.expired());
  EXPECT_TRUE(weakChild.expired());
  // The constraint object outlives its views and then reports itself inactive.
  EXPECT_FALSE(kept->isActive());
}

}  // namespace
}  // namespace ui

#include "platform/ui/StackView.h"

namespace ui {
namespace {

// A plain view has no content to measure, so the stack takes the size of this frame as the view's
// natural size.
std::shared_ptr<View> Sized(double w, double h) { return View::create(RectMake(0, 0, w, h)); }

TEST(StackViewTest, FillGivesTheRoomToTheLeastHuggingAndSkipsHiddenViews) {
  auto a = Sized(40, 10), b = Sized(60, 20), hidden = Sized(500, 500), c = Sized(30, 30);
  hidden->setHidden(true);
  auto stack = StackView::create({a, b, hidden, c});
  stack->setSpacing(5);
  // 40 + 60 + 30 plus two gaps of 5 is 140, and the tallest visible view gives 30. The hidden view
  // adds neither its size nor a gap.
  EXPECT_EQ((Size{140, 30}), stack->intrinsicContentSize());
  stack->setFrame(RectMake(0, 0, 200, 40));
  // The stack has 200 - 140 = 60 points to spare. The lowered priority sends them all to b, which
  // grows from 60 to 120 and moves c to x = 170.
  b->setContentHuggingPriorityForAxis(200, LayoutConstraintAxis::Horizontal);
  stack->layoutIfNeeded();
  EXPECT_EQ(RectMake(0, 0, 40, 40), a->frame());
  EXPECT_EQ(RectMake(45, 0, 120, 40), b->frame());
  EXPECT_EQ(RectMake(170, 0, 30, 40), c->frame());

  stack->setDistribution(StackViewDistribution::FillEqually);
  stack->setAlignment(StackViewAlignment::Center);
  stack->layoutIfNeeded();
  // Each visible view gets (200 - 10) / 3 points. Centring leaves the heights alone, so a sits at
  // (40 - 10) / 2 = 15 and c at (40 - 30) / 2 = 5.
  EXPECT_EQ(RectMake(0, 15, 63.333333333333336, 10), a->frame());
  EXPECT_EQ(RectMake(136.66666666666669, 5, 63.333333333333336, 30), c->frame());

  // Vertical, aligned to the trailing edge; a removed subview is no longer arranged.
  stack->setAxis(LayoutConstraintAxis::Vertical);
  stack->setDistribution(StackViewDistribution::Fill);
  stack->setAlignment(StackViewAlignment::Trailing);
  c->removeFromSuperview();
  // The hidden view still counts as arranged, next to a and b; hiding affects layout, not
  // membership.
  EXPECT_EQ(3u, stack->arrangedSubviews().size());
  // The two views and their gap need 10 + 5 + 20 = 35 of the 40 points. The priority of 200 given
  // to b earlier applies to the horizontal axis, so vertically a and b still hug equally.
  stack->setFrame(RectMake(0, 0, 100, 40));
  stack->layoutIfNeeded();
  EXPECT_EQ(RectMake(60, 0, 40, 10), a->frame());
  // Five points over: the last of the equally hugging views takes them.
  EXPECT_EQ(RectMake(40, 15, 60, 25), b->frame());
}

}  // namespace
}  // namespace ui
