/*
 * Exercises the UI layer from rectangle and transform arithmetic up through the view tree to
 * windows and their root controllers. Many tests build a small tree, change one thing and read
 * back frames, subview order or a string log that overriding subclasses fill in call order. Frames
 * and move hooks are checked right after the call that causes them, whereas animation completions
 * and did-appear callbacks are queued and need testsupport::runUntilIdle() first. The logging
 * classes hold a bare pointer to the log, so each test declares it before the objects that write
 * to it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/ui/Action.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "tests/platform/UiTestSupport.h"
#include "tests/support/MainQueuePump.h"

namespace ui {
namespace {

using testing::ExpectRectNear;

TEST(GeometryTest, RectOperations) {
  // a and b share the square from 5 to 10, while far touches neither, so these three cover both
  // the overlapping and the disjoint case.
  const Rect a = RectMake(0, 0, 10, 10), b = RectMake(5, 5, 10, 10), far = RectMake(20, 20, 1, 1);
  EXPECT_EQ(RectMake(5, 5, 5, 5), RectIntersection(a, b));
  EXPECT_TRUE(RectIntersection(a, far).isNull());
  EXPECT_FALSE(RectIntersectsRect(a, far));
  EXPECT_EQ(RectMake(0, 0, 15, 15), RectUnion(a, b));
  // The null rectangle adds nothing to a union, so a running union can start from it.
  EXPECT_EQ(a, RectUnion(RectNull(), a));
  EXPECT_EQ(RectMake(2, 1, 6, 8), RectInset(a, 2, 1));
  // Taking 6 from both sides of a width of 10 would leave -2; a negative size gives the null
  // rectangle instead.
  EXPECT_TRUE(RectInset(a, 6, 0).isNull());
  EXPECT_EQ(RectMake(0, 0, 10, 10), RectStandardize(RectMake(10, 10, -10, -10)));
  EXPECT_TRUE(RectContainsPoint(a, {0, 0}));
  EXPECT_FALSE(RectContainsPoint(a, {10, 5}));  // maximum edge is outside
  // The inner rectangle ends at 1 + 9 = 10, level with a's maximum edge. That still counts as
  // contained, although a point on that edge does not.
  EXPECT_TRUE(RectContainsRect(a, RectMake(1, 1, 9, 9)));
  // Edges are rounded outwards: x runs from 0.5 to 10.6 and becomes 0 to 11, y runs from 1.2 to
  // 3.8 and becomes 1 to 4.
  EXPECT_EQ(RectMake(0, 1, 11, 3), RectIntegral(RectMake(0.5, 1.2, 10.1, 2.6)));
  // The insets read top, left, bottom, right: the width is 10 - 1 - 2 = 7 and the height 10 - 2 -
  // 3 = 5.
  EXPECT_EQ(RectMake(1, 2, 7, 5), EdgeInsetsInsetRect(a, {2, 1, 3, 2}));
}

TEST(GeometryTest, TransformsConcatInOrderAndInvert) {
  const auto scale = AffineTransformMakeScale(2, 3);
  const auto move = AffineTransformMakeTranslation(10, 20);
  // Scale first, then move.
  EXPECT_EQ((Point{12, 23}), PointApplyAffineTransform({1, 1}, AffineTransformConcat(scale, move)));
  // In the other order the point first moves to (11, 21), and the scale then multiplies the offset
  // as well.
  EXPECT_EQ((Point{22, 63}), PointApplyAffineTransform({1, 1}, AffineTransformConcat(move, scale)));
  const auto rotate = AffineTransformRotate(AffineTransformConcat(scale, move), 0.3);
  const Point p = PointApplyAffineTransform(PointApplyAffineTransform({4, -7}, rotate), AffineTransformInvert(rotate));
  EXPECT_NEAR(4, p.x, 1e-12);
  EXPECT_NEAR(-7, p.y, 1e-12);
  // A zero x scale flattens the plane and cannot be undone. The transform comes back unchanged
  // instead of being divided by a zero determinant.
  const auto singular = AffineTransformMakeScale(0, 1);
  EXPECT_EQ(singular, AffineTransformInvert(singular));
  // A quarter turn maps a square centred on the origin onto itself. The cosine of the rounded
  // angle is not exactly zero, hence the near comparison.
  ExpectRectNear(RectMake(-1, -1, 2, 2),
                 RectApplyAffineTransform(RectMake(-1, -1, 2, 2), AffineTransformMakeRotation(std::numbers::pi / 2)));
}

TEST(ViewTest, FrameFollowsCenterBoundsAndTransform) {
  auto view = View::create(RectMake(10, 20, 100, 50));
  EXPECT_EQ((Point{60, 45}), view->center());
  EXPECT_EQ(RectMake(0, 0, 100, 50), view->bounds());
  view->setTransform(AffineTransformMakeScale(2, 2));
  // The transform works about the centre: doubling 100 x 50 around (60, 45) gives 200 x 100
  // starting at 60 - 100 = -40 and 45 - 50 = -5. The bounds stay as they were.
  ExpectRectNear(RectMake(-40, -5, 200, 100), view->frame());
  EXPECT_EQ(RectMake(0, 0, 100, 50), view->bounds());
  // Setting the frame under a transform keeps the transform and sizes the bounds to fit.
  view->setFrame(RectMake(0, 0, 300, 120));
  EXPECT_EQ(RectMake(0, 0, 150, 60), view->bounds());
  ExpectRectNear(RectMake(0, 0, 300, 120), view->frame());
  view->setTransform(AffineTransformIdentity);
  view->setBounds(RectMake(0, 0, 100, 50));
  view->setCenter({0, 0});
  // With the identity transform the frame is the centre less half the bounds: 0 - 50 and 0 - 25.
  EXPECT_EQ(RectMake(-50, -25, 100, 50), view->frame());
}

// One resize of a superview placed at the origin: a child with this mask starts at before and must
// end at expected once the superview has gone from superBefore to superAfter.
struct AutoresizeCase {
  uint32_t mask;
  Rect before;
  Size superBefore, superAfter;
  Rect expected;
};

TEST(ViewTest, AutoresizingSharesTheChangeInProportion) {
  // Shrinking follows the same rule as growing. In the row with flexible height and top margin,
  // the superview loses 60, split 25:50 between margin and height: the top goes from 25 to 5, the
  // height from 50 to 10, and the fixed bottom margin stays 25.
  const AutoresizeCase cases[] = {
      {ViewAutoresizingNone, RectMake(10, 10, 80, 30), {100, 100}, {200, 150}, RectMake(10, 10, 80, 30)},
      {ViewAutoresizingFlexibleWidth, RectMake(10, 10, 80, 30), {100, 100}, {200, 100}, RectMake(10, 10, 180, 30)},
      {ViewAutoresizingFlexibleLeftMargin, RectMake(10, 10, 80, 30), {100, 100}, {200, 100}, RectMake(110, 10, 80, 30)},
      {ViewAutoresizingFlexibleRightMargin, RectMake(10, 10, 80, 30), {100, 100}, {200, 100}, RectMake(10, 10, 80, 30)},
      // Left 10, width 80 share 100 as 10:80.
      {ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleWidth,
       RectMake(10, 0, 80, 30),
       {100, 100},
       {190, 100},
       RectMake(20, 0, 160, 30)},
      // Margins 20 and 40, width 40: a change of 100 splits 20:40:40.
      {ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleRightMargin,
       RectMake(20, 0, 40, 10),
       {100, 100},
       {200, 100},
       RectMake(40, 0, 80, 10)},
      // Centred by both margins.
      {ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin,
       RectMake(30, 0, 40, 10),
       {100, 100},
       {200, 100},
       RectMake(80, 0, 40, 10)},
      // Margins of zero share equally.
      {ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin,
       RectMake(0, 0, 100, 10),
       {100, 100},
       {120, 100},
       RectMake(10, 0, 100, 10)},
      {ViewAutoresizingFlexibleHeight | ViewAutoresizingFlexibleTopMargin,
       RectMake(0, 25, 10, 50),
       {100, 100},
       {100, 40},
       RectMake(0, 5, 10, 10)},
      {ViewAutoresizingFlexibleBottomMargin, RectMake(0, 25, 10, 50), {100, 100}, {100, 40}, RectMake(0, 25, 10, 50)},
  };
  for (const auto& c : cases) {
    auto parent = View::create({{0, 0}, c.superBefore});
    auto child = View::create(c.before);
    child->setAutoresizingMask(c.mask);
    // The child has to be in the tree before the parent's frame changes, because it is that change
    // of size which is shared out.
    parent->addSubview(child);
    parent->setFrame({{0, 0}, c.superAfter});
    SCOPED_TRACE(c.mask);
    ExpectRectNear(c.expected, child->frame());
  }
  // Turned off on the superview, nothing moves.
  auto parent = View::create(RectMake(0, 0, 100, 100));
  parent->setAutoresizesSubviews(false);
  auto child = View::create(RectMake(0, 0, 10, 10));
  child->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  parent->addSubview(child);
  parent->setFrame(RectMake(0, 0, 300, 100));
  EXPECT_EQ(RectMake(0, 0, 10, 10), child->frame());
}

TEST(ViewTest, SubviewOrderOperations) {
  auto parent = View::create();
  std::vector<std::shared_ptr<View>> v;
  for (int i = 0; i < 4; ++i) {
    v.push_back(View::create());
    v.back()->setTag(i + 1);
  }
  // Spells the subviews' tags from back to front, so the last digit is the frontmost view.
  auto order = [&] {
    std::string s;
    for (auto& sub : parent->subviews()) s += std::to_string(sub->tag());
    return s;
  };
  parent->addSubview(v[0]);
  parent->addSubview(v[1]);
  parent->insertSubviewAtIndex(v[2], 0);
  EXPECT_EQ("312", order());
  parent->insertSubviewAboveSubview(v[3], v[2].get());
  EXPECT_EQ("3412", order());
  parent->bringSubviewToFront(v[2].get());
  EXPECT_EQ("4123", order());
  parent->sendSubviewToBack(v[1].get());
  EXPECT_EQ("2413", order());
  parent->exchangeSubviewAtIndexWithSubviewAtIndex(0, 3);
  EXPECT_EQ("3412", order());
  // v[1] is already a subview, so it is moved and not added twice: taking 2 out of 3412 leaves
  // 341, and it goes back in just before 4.
  parent->insertSubviewBelowSubview(v[1], v[3].get());
  EXPECT_EQ("3241", order());
  parent->addSubview(v[2]);  // already here: moves to the top
  EXPECT_EQ("2413", order());
  // An index past the end counts as the end: taking 1 out of 2413 leaves 243, and it is appended.
  parent->insertSubviewAtIndex(v[0], 99);
  EXPECT_EQ("2431", order());
  v[3]->removeFromSuperview();
  EXPECT_EQ("231", order());
  EXPECT_EQ(nullptr, v[3]->superview());
  // A view cannot become its own ancestor's subview.
  v[0]->addSubview(parent);
  // v[0] sits inside parent, so accepting parent here would close a loop in the tree. The call is
  // ignored.
  EXPECT_TRUE(v[0]->subviews().empty());
  EXPECT_EQ(v[2], parent->viewWithTag(3));
  EXPECT_EQ(nullptr, parent->viewWithTag(42));
}

// Writes one line per hook into a log that several views share, so the order between parent and
// child can be compared as one list. It accepts first responder status and takes presses, which
// shows who receives a key.
class HookView : public View {
 public:
  // The log is not owned and must outlive the view. It is set only after construction, so until
  // then log_ is null and no hook may run.
  static std::shared_ptr<HookView> create(std::vector<std::string>* log, std::string name) {
    auto v = make<HookView>();
    v->log_ = log;
    v->name_ = std::move(name);
    return v;
  }
  void willMoveToSuperview(View* s) override {
    log_->push_back(name_ + ".willMoveToSuperview(" + (s ? "v" : "-") + ")");
  }
  void didMoveToSuperview() override { log_->push_back(name_ + ".didMoveToSuperview"); }
  void willMoveToWindow(Window* w) override { log_->push_back(name_ + ".willMoveToWindow(" + (w ? "w" : "-") + ")"); }
  void didMoveToWindow() override { log_->push_back(name_ + ".didMoveToWindow"); }
  void didAddSubview(View*) override { log_->push_back(name_ + ".didAddSubview"); }
  void willRemoveSubview(View*) override { log_->push_back(name_ + ".willRemoveSubview"); }
  bool canBecomeFirstResponder() const override { return true; }
  void pressesBegan(const std::vector<Press>& presses, const Event&) override {
    log_->push_back(name_ + ".press " + presses.at(0).key);
  }

 private:
  friend class View;
  std::vector<std::string>* log_ = nullptr;
  std::string name_;
};

TEST(ViewTest, MoveHooksAndFirstResponder) {
  std::vector<std::string> log;
  auto window = Window::create(RectMake(0, 0, 100, 100));
  auto a = HookView::create(&log, "a");
  auto b = HookView::create(&log, "b");
  a->addSubview(b);
  // Drops the lines from joining b to a, so that the next list holds only the move into the
  // window.
  log.clear();
  window->addSubview(a);
  // All will hooks run before the first did hook, parent before child, and a's superview pair
  // encloses the window pair. b gets no superview hooks, since its own parent does not change.
  EXPECT_EQ((std::vector<std::string>{"a.willMoveToSuperview(v)", "a.willMoveToWindow(w)", "b.willMoveToWindow(w)",
                                      "a.didMoveToWindow", "b.didMoveToWindow", "a.didMoveToSuperview"}),
            log);
  EXPECT_EQ(window.get(), b->window());

  EXPECT_TRUE(b->becomeFirstResponder());
  EXPECT_TRUE(b->isFirstResponder());
  log.clear();
  // The window hands the press to its first responder, b, and since b handles it, a logs nothing.
  window->sendEvent({Event::Type::Presses, Event::Phase::Began, {{"+"}}});
  EXPECT_EQ((std::vector<std::string>{"b.press +"}), log);
  // Unhandled presses travel up the chain.
  EXPECT_TRUE(a->becomeFirstResponder());
  EXPECT_FALSE(b->isFirstResponder());

  log.clear();
  a->removeFromSuperview();
  // Leaving the window also clears its first responder, which was a; otherwise the window would go
  // on naming a view that is no longer in its tree.
  EXPECT_EQ(nullptr, window->firstResponder());
  EXPECT_EQ((std::vector<std::string>{"a.willMoveToSuperview(-)", "a.willMoveToWindow(-)", "b.willMoveToWindow(-)",
                                      "a.didMoveToWindow", "b.didMoveToWindow", "a.didMoveToSuperview"}),
            log);
  // Outside a window nothing becomes first responder.
  EXPECT_FALSE(b->becomeFirstResponder());
}

TEST(ViewTest, ConversionAndHitTestThroughTransformsAndBounds) {
  auto window = Window::create(RectMake(0, 0, 400, 400));
  auto outer = View::create(RectMake(100, 100, 200, 200));
  outer->setBounds(RectMake(0, 50, 200, 200));  // scrolled down by 50
  auto inner = View::create(RectMake(10, 60, 20, 20));
  inner->setTransform(AffineTransformMakeScale(2, 2));  // frame now 0, 50, 40, 40
  window->addSubview(outer);
  outer->addSubview(inner);
  window->makeKeyAndVisible();

  // A null target means window coordinates. (0, 0) in inner is (0, 50) in outer, which is outer's
  // bounds origin and so lands on its top left corner at (100, 100).
  const Point p = inner->convertPointToView({0, 0}, nullptr);
  EXPECT_NEAR(100, p.x, 1e-9);
  EXPECT_NEAR(100, p.y, 1e-9);
  // The way back: (120, 120) is (20, 70) in outer, which is inner's centre, and the middle of its
  // 20 x 20 bounds is (10, 10).
  const Point back = inner->convertPointFromView({120, 120}, window.get());
  EXPECT_NEAR(10, back.x, 1e-9);
  EXPECT_NEAR(10, back.y, 1e-9);
  ExpectRectNear(RectMake(100, 100, 40, 40), inner->convertRectToView(inner->bounds(), nullptr));
  ExpectRectNear(RectMake(0, 50, 40, 40), inner->convertRectToView(inner->bounds(), outer.get()));

  // Inner covers 100 to 140 in the window, so a point one unit inside its corner and one unit past
  // it tell it apart from outer.
  EXPECT_EQ(inner.get(), window->hitTest({139, 139}, nullptr).get());
  EXPECT_EQ(outer.get(), window->hitTest({141, 141}, nullptr).get());
  EXPECT_EQ(window.get(), window->hitTest({50, 50}, nullptr).get());
  EXPECT_EQ(nullptr, window->hitTest({450, 50}, nullptr).get());
  // A window that is not shown takes no touches.
  window->setHidden(true);
  EXPECT_EQ(nullptr, window->hitTest({50, 50}, nullptr).get());
  window->setHidden(false);
  // Hidden, transparent and non-interactive views are passed over.
  inner->setHidden(true);
  EXPECT_EQ(outer.get(), window->hitTest({120, 120}, nullptr).get());
  inner->setHidden(false);
  // The limit lies at 0.01: a view with that alpha still takes touches, one just below it does
  // not.
  inner->setAlpha(0.009);
  EXPECT_EQ(outer.get(), window->hitTest({120, 120}, nullptr).get());
  inner->setAlpha(0.01);
  EXPECT_EQ(inner.get(), window->hitTest({120, 120}, nullptr).get());
  inner->setAlpha(1);
  // Switching off outer takes its whole subtree out, so even a point over inner falls through to
  // the window.
  outer->setUserInteractionEnabled(false);
  EXPECT_EQ(window.get(), window->hitTest({120, 120}, nullptr).get());
}

TEST(ViewTest, SafeAreaComesFromTheDeviceWhereTheWindowOverlaps) {
  auto window = Window::create(RectMake(0, 0, 390, 844));
  auto top = View::create(RectMake(0, 0, 390, 100));
  auto middle = View::create(RectMake(0, 100, 390, 100));
  window->addSubview(top);
  window->addSubview(middle);
  EXPECT_EQ((EdgeInsets{47, 0, 34, 0}), window->safeAreaInsets());
  // This view ends at 100, above the bottom inset's start at 844 - 34 = 810, so only the top 47
  // reaches it. The middle view starts below 47 and gets none.
  EXPECT_EQ((EdgeInsets{47, 0, 0, 0}), top->safeAreaInsets());
  EXPECT_EQ((EdgeInsets{}), middle->safeAreaInsets());
  EXPECT_EQ(47, window->statusBarHeight());
}

TEST(ViewTest, LayoutRunsOncePerInvalidation) {
  struct Counting : View {
    int count = 0;
    void layoutSubviews() override { ++count; }
  };
  auto view = std::shared_ptr<Counting>(new Counting);
  // A new view starts with its layout due. The first call runs it, the second finds nothing to do;
  // a new size further down makes it due again.
  view->layoutIfNeeded();
  view->layoutIfNeeded();
  EXPECT_EQ(1, view->count);
  view->setFrame(RectMake(0, 0, 5, 5));
  view->layoutIfNeeded();
  EXPECT_EQ(2, view->count);
  view->setFrame(RectMake(3, 3, 5, 5));  // a move alone needs no layout
  view->layoutIfNeeded();
  EXPECT_EQ(2, view->count);
}

TEST(ViewTest, AnimationsApplyAtOnceAndCompleteOnTheNextTurn) {
  // The log is shared by all animations, so entries left by earlier tests would upset the count of
  // one below.
  AnimationLog::clear();
  auto view = View::create();
  bool finished = false;
  // The animations block has run by the time this call returns, so alpha already holds its final
  // value. The completion is only queued and waits for the main queue to be pumped.
  View::animate(
      0.3, 0.1, ViewAnimationOptionCurveEaseOut, [&] { view->setAlpha(0.5); }, [&](bool done) { finished = done; });
  EXPECT_EQ(0.5, view->alpha());
  EXPECT_FALSE(finished);
  testsupport::runUntilIdle();
  EXPECT_TRUE(finished);
  ASSERT_EQ(1u, AnimationLog::entries().size());
  EXPECT_EQ(0.3, AnimationLog::entries()[0].duration);
  EXPECT_EQ(uint32_t{ViewAnimationOptionCurveEaseOut}, AnimationLog::entries()[0].options);
}

TEST(ViewTest, ThousandTreesLeaveNothingAlive) {
  std::vector<std::weak_ptr<View>> watched;
  for (int i = 0; i < 1000; ++i) {
    auto window = Window::create(RectMake(0, 0, 100, 100));
    auto parent = View::create(RectMake(0, 0, 50, 50));
    auto child = View::create(RectMake(0, 0, 10, 10));
    auto recognizer = std::make_shared<GestureRecognizer>();
    child->addGestureRecognizer(recognizer);
    parent->addSubview(child);
    window->addSubview(parent);
    child->becomeFirstResponder();
    // Labels, constraints, guides and blocks that point back up the tree.
    auto label = Label::create();
    label->setText("Row " + std::to_string(i));
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(label);
    // The label now refers to its parent's guide and to its sibling. Strong references held both
    // ways would form a cycle that is never freed.
    LayoutConstraint::activateConstraints(
        {label->leadingAnchor().constraintEqualToAnchor(parent->layoutMarginsGuide()->leadingAnchor()),
         label->topAnchor().constraintEqualToAnchor(child->bottomAnchor(), 2)});
    window->layoutIfNeeded();
    // The queue is pumped only after the loop, so completions from all the rounds pile up. Each
    // holds its parent weakly and so does not keep the tree.
    View::animate(
        0.2, [] {}, [weak = std::weak_ptr<View>(parent)](bool) { (void)weak; });
    // Samples i = 0, 100 and so on to 900, which gives ten windows and ten children.
    if (i % 100 == 0) {
      watched.push_back(window);
      watched.push_back(child);
    }
  }
  testsupport::runUntilIdle();
  for (auto& weak : watched) EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(Window::allWindows().empty());
}

TEST(ViewTest, ActionsCallTheirObjectOnlyWhileItLives) {
  struct Counter : View {
    int calls = 0;
    void bump(int by) { calls += by; }
  };
  auto counter = std::shared_ptr<Counter>(new Counter);
  // The block is made from a bare pointer but watches the object without owning it, so it may
  // outlive the object and still be called.
  auto block = action(counter.get(), &Counter::bump);
  block(2);
  block(3);
  EXPECT_EQ(5, counter->calls);
  std::weak_ptr<Counter> weak = counter;
  counter.reset();
  EXPECT_TRUE(weak.expired());  // the block did not keep it
  block(1);                     // and calling it now does nothing
}

}  // namespace
}  // namespace ui

#include "platform/ns/RunLoop.h"
#include "tests/support/VirtualClock.h"

namespace ui {
namespace {

TEST(WindowTest, TheRunLoopLaysWindowsOutBeforeItWaits) {
  testsupport::VirtualClock clock;
  struct Counting : View {
    int count = 0;
    void layoutSubviews() override { ++count; }
  };
  auto window = Window::create(RectMake(0, 0, 10, 10));
  auto view = std::shared_ptr<Counting>(new Counting);
  window->addSubview(view);
  // Nothing here calls layoutIfNeeded(); the loop does the layout itself. The count of 1 also
  // shows that a view already laid out is left alone for the rest of the 0.1 seconds.
  ns::RunLoop::main().runFor(0.1);
  EXPECT_EQ(1, view->count);
  view->setNeedsLayout();
  ns::RunLoop::main().runFor(0.1);
  EXPECT_EQ(2, view->count);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Logs the loading and appearance callbacks under a name, so two controllers writing to one log
// show how their callbacks interleave. As with HookView, the log is borrowed.
class LoggingController : public ViewController {
 public:
  static std::shared_ptr<LoggingController> create(std::vector<std::string>* log, std::string name) {
    auto c = make<LoggingController>();
    c->log_ = log;
    c->name_ = std::move(name);
    return c;
  }
  // An override of loadView() has to supply the view itself through setView().
  void loadView() override {
    log_->push_back(name_ + ".loadView");
    setView(View::create());
  }
  void viewDidLoad() override { log_->push_back(name_ + ".viewDidLoad"); }
  void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
  void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
  void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }

 private:
  friend class ViewController;
  std::vector<std::string>* log_ = nullptr;
  std::string name_;
};

TEST(WindowTest, RootControllerSwapsInstantlyWithDidCallbacksOnTheNextTurn) {
  std::vector<std::string> log;
  auto window = Window::create(RectMake(0, 0, 100, 200));
  auto first = LoggingController::create(&log, "a");
  window->setRootViewController(first);
  EXPECT_EQ((std::vector<std::string>{"a.loadView", "a.viewDidLoad"}), log);  // not shown yet
  // Installing the controller loads its view at once and sizes it to the window, before anything
  // is shown.
  EXPECT_EQ(RectMake(0, 0, 100, 200), first->view()->frame());
  EXPECT_EQ(window.get(), first->view()->window());
  log.clear();
  window->makeKeyAndVisible();
  EXPECT_EQ((std::vector<std::string>{"a.willAppear"}), log);
  testsupport::runUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"a.willAppear", "a.didAppear"}), log);

  log.clear();
  auto second = LoggingController::create(&log, "b");
  window->setRootViewController(second);
  // The window is visible now, so the swap sends the will callbacks at once, the old controller's
  // before the new one's.
  EXPECT_EQ((std::vector<std::string>{"b.loadView", "b.viewDidLoad", "a.willDisappear", "b.willAppear"}), log);
  EXPECT_EQ(nullptr, first->view()->superview());
  EXPECT_EQ(second->view(), window->subviews().front());
  testsupport::runUntilIdle();
  // The log was not cleared after the swap, so entries 4 and 5 follow the four lines checked
  // above.
  EXPECT_EQ("a.didDisappear", log[4]);
  EXPECT_EQ("b.didAppear", log[5]);
  // The chain runs from the view through its controller to the window.
  EXPECT_EQ(second.get(), second->view()->nextResponder());
  EXPECT_EQ(window.get(), second->nextResponder());

  std::weak_ptr<ViewController> weakFirst = first;
  first.reset();
  // The test held the last reference: neither the window nor the callbacks that have run still
  // keep the old controller.
  EXPECT_TRUE(weakFirst.expired());
}

}  // namespace
}  // namespace ui
