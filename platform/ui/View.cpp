/*
 * Implements the view tree: geometry, parentage, coordinate conversion, hit testing, layout passes
 * and animation calls. A view stores its bounds, centre and transform, and its frame is computed
 * from them; a change of size resizes the subviews by their masks and marks the view for layout.
 * Parents own their subviews through shared pointers, while superview_ is a raw pointer back that
 * each tree change must keep in step. Setters only set the layout and display flags;
 * layoutIfNeeded() later walks down the tree and does the layout. Animations apply their changes
 * at once and are recorded in a log.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/Queue.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// A function-local static, so the list exists by its first use whatever the order of static
// initialisation. It is shared by the whole process and grows until clear().
std::vector<AnimationLog::Entry>& LogEntries() {
  static std::vector<AnimationLog::Entry> entries;
  return entries;
}

// Shares delta among the flexible parts of one axis (leading margin, length, trailing
// margin) in proportion to their lengths; parts of no length share it equally.
void ResizeAxis(double& position, double& length, double oldExtent, double delta, bool flexLeading, bool flexLength,
                bool flexTrailing) {
  // Example: position 10, length 80 in an old extent of 100 gives the parts 10, 80, 10. With delta
  // 20 and length and trailing margin flexible, the length takes 20 · 80 / 90, about 17.8, and the
  // margin the other 2.2.
  const double parts[3] = {position, length, oldExtent - position - length};
  const bool flexible[3] = {flexLeading, flexLength, flexTrailing};
  double sum = 0;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (!flexible[i]) continue;
    sum += std::max(parts[i], 0.0);
    ++count;
  }
  if (count == 0 || delta == 0) return;
  double share[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (!flexible[i]) continue;
    // A negative margin, from a subview that sticks out of its parent, counts as zero, so it
    // neither takes a share nor turns one negative.
    share[i] = sum > 0 ? delta * std::max(parts[i], 0.0) / sum : delta / count;
  }
  // The trailing share needs no assignment: that margin is whatever position and length leave
  // over.
  position += share[0];
  length += share[1];
}

}  // namespace

const std::vector<AnimationLog::Entry>& AnimationLog::entries() { return LogEntries(); }
void AnimationLog::clear() { LogEntries().clear(); }
void AnimationLog::record(const Entry& entry) { LogEntries().push_back(entry); }

View::View() = default;

// Subviews, recognisers, constraints and guides can outlive the view when others hold them, and
// they point back to it with raw pointers, which are cleared here so that none dangles.
View::~View() {
  for (auto& subview : subviews_) subview->superview_ = nullptr;
  for (auto& recognizer : recognizers_) recognizer->view_ = nullptr;
  for (auto& constraint : constraints_) constraint->owner_ = nullptr;
  if (marginsGuide_) marginsGuide_->owner_ = nullptr;
  if (safeAreaGuide_) safeAreaGuide_->owner_ = nullptr;
}

std::shared_ptr<View> View::create(Rect frame) {
  auto view = make<View>();
  view->setFrame(frame);
  return view;
}

// The box around the transformed bounds, placed by the centre. Bounds 100 by 50 centred at (50,
// 25) and turned a quarter give a frame 50 by 100 at (25, -25). The bounds origin plays no part,
// so scrolling the content leaves the frame alone.
Rect View::frame() const {
  const Rect local{{-bounds_.size.width / 2, -bounds_.size.height / 2}, bounds_.size};
  const Rect r = transform_.isIdentity() ? local : RectApplyAffineTransform(local, transform_);
  return {{center_.x + r.origin.x, center_.y + r.origin.y}, r.size};
}

void View::setFrame(Rect frame) {
  frame = RectStandardize(frame);
  center_ = {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
  if (!transform_.isIdentity()) {
    // The bounds size whose transformed bounding box is the frame:
    // W = |a|·w + |c|·h, H = |b|·w + |d|·h. Without a unique answer (a quarter-turn
    // rotation, for one) the size stays as it is.
    const double a = std::abs(transform_.a), b = std::abs(transform_.b);
    const double c = std::abs(transform_.c), d = std::abs(transform_.d);
    // Example: a scale of 2 has a = d = 2, b = c = 0 and det 4, so a frame of 200 by 100 gives
    // bounds of (2 · 200) / 4 = 100 by (2 · 100) / 4 = 50.
    const double det = a * d - b * c;
    if (std::abs(det) < 1e-12) {
      frame.size = bounds_.size;
    } else {
      frame.size = {(d * frame.size.width - c * frame.size.height) / det,
                    (a * frame.size.height - b * frame.size.width) / det};
    }
  }
  // A pure move ends here without marking layout; the bounds origin is kept in either case.
  if (bounds_.size != frame.size) {
    const Size old = bounds_.size;
    bounds_.size = frame.size;
    sizeChanged(old);
  }
}

// The centre stays put, so a new size grows or shrinks the frame around its middle. A change of
// origin alone, as in scrolling, does not call sizeChanged().
void View::setBounds(Rect bounds) {
  bounds = RectStandardize(bounds);
  const Size old = bounds_.size;
  bounds_ = bounds;
  if (old != bounds.size) sizeChanged(old);
}

void View::setCenter(Point center) { center_ = center; }

void View::setTransform(AffineTransform transform) { transform_ = transform; }

void View::setAlpha(double alpha) { alpha_ = std::clamp(alpha, 0.0, 1.0); }

void View::setHidden(bool hidden) { hidden_ = hidden; }

void View::setBackgroundColor(std::shared_ptr<const Color> color) {
  backgroundColor_ = std::move(color);
  setNeedsDisplay();
}

// The nearest colour set on the view or an ancestor wins, so setting null returns a view to
// inheriting; the blue is used when the whole chain has none.
std::shared_ptr<const Color> View::tintColor() const {
  for (const View* v = this; v; v = v->superview_) {
    if (v->tintColor_) return v->tintColor_;
  }
  static const auto blue = Color::colorWithRedGreenBlueAlpha(0, 122 / 255.0, 1, 1);
  return blue;
}

void View::setTintColor(std::shared_ptr<const Color> color) { tintColor_ = std::move(color); }

void View::setContentMode(ViewContentMode mode) {
  contentMode_ = mode;
  setNeedsDisplay();
}

void View::sizeChanged(Size oldSize) {
  // Masks are applied first, so that a later layoutSubviews() sees the resized subviews and has
  // the last word on their frames.
  if (autoresizesSubviews_) resizeSubviewsWithOldSize(oldSize);
  setNeedsLayout();
  setNeedsDisplay();
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
  const double dw = bounds_.size.width - oldSize.width;
  const double dh = bounds_.size.height - oldSize.height;
  for (const auto& subview : subviews_) {
    const uint32_t mask = subview->autoresizingMask_;
    if (mask == ViewAutoresizingNone || !subview->translatesAutoresizing_) continue;
    Rect f = subview->frame();
    ResizeAxis(f.origin.x, f.size.width, oldSize.width, dw, mask & ViewAutoresizingFlexibleLeftMargin,
               mask & ViewAutoresizingFlexibleWidth, mask & ViewAutoresizingFlexibleRightMargin);
    ResizeAxis(f.origin.y, f.size.height, oldSize.height, dh, mask & ViewAutoresizingFlexibleTopMargin,
               mask & ViewAutoresizingFlexibleHeight, mask & ViewAutoresizingFlexibleBottomMargin);
    // Going through setFrame() carries the change further down: a subview whose size changes
    // resizes its own subviews in turn.
    subview->setFrame(f);
  }
}

// ---- the tree

std::shared_ptr<View> View::superview() const { return superview_ ? superview_->shared_from_this() : nullptr; }

const View* View::root() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  return v;
}

// A view is in a window only if the root of its tree is one; for a window itself the result is
// that window, and for a detached tree it is null.
Window* View::window() const { return dynamic_cast<Window*>(const_cast<View*>(root())); }

// Returns subviews_.size() for a view that is not a direct subview; callers test for that value or
// use it as the end position.
size_t View::indexOf(const View* view) const {
  for (size_t i = 0; i < subviews_.size(); ++i) {
    if (subviews_[i].get() == view) return i;
  }
  return subviews_.size();
}

// Must run while the view is still attached, since the old window is found by walking up the tree.
// Each view is told before its subviews.
void View::notifyWillMoveToWindow(Window* window) {
  Window* old = this->window();
  if (old && old != window) old->viewLeaving(this);
  willMoveToWindow(window);
  for (auto& subview : subviews_) subview->notifyWillMoveToWindow(window);
}

void View::notifyDidMoveToWindow() {
  didMoveToWindow();
  for (auto& subview : subviews_) subview->notifyDidMoveToWindow();
}

void View::insertAt(std::shared_ptr<View> view, size_t index) {
  // Refuses a view that is this one or one of its ancestors, which would close the tree into a
  // loop.
  if (!view || view.get() == this || isDescendantOfView(view.get())) return;
  if (view->superview_ == this) {
    // Only the order changes.
    const size_t at = indexOf(view.get());
    subviews_.erase(subviews_.begin() + static_cast<std::ptrdiff_t>(at));
    // Taking the view out shifts later places down by one. In [A, B, C], moving A to index 3
    // becomes index 2 after the erase and gives [B, C, A].
    index = std::min(index > at ? index - 1 : index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), std::move(view));
    setNeedsDisplay();
    return;
  }
  Window* oldWindow = view->window();
  Window* newWindow = window();
  view->willMoveToSuperview(this);
  // The window hooks run only when the window really changes; a move between parents in one window
  // calls just the superview hooks.
  if (oldWindow != newWindow) view->notifyWillMoveToWindow(newWindow);
  // Detached by hand, not with removeFromSuperview(), so the view gets one round of hooks for the
  // move and no passing state without a parent.
  if (View* old = view->superview_) {
    old->willRemoveSubview(view.get());
    old->subviews_.erase(old->subviews_.begin() + static_cast<std::ptrdiff_t>(old->indexOf(view.get())));
    old->setNeedsLayout();
  }
  view->superview_ = this;
  index = std::min(index, subviews_.size());
  // The shared pointer is moved into the list on the next line; the hooks after it need a pointer
  // that still works.
  View* raw = view.get();
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), std::move(view));
  if (oldWindow != newWindow) raw->notifyDidMoveToWindow();
  raw->didMoveToSuperview();
  didAddSubview(raw);
  raw->setNeedsLayout();
  setNeedsLayout();
  setNeedsDisplay();
}

void View::addSubview(std::shared_ptr<View> view) { insertAt(std::move(view), subviews_.size()); }

void View::insertSubviewAtIndex(std::shared_ptr<View> view, size_t index) { insertAt(std::move(view), index); }

void View::insertSubviewAboveSubview(std::shared_ptr<View> view, const View* sibling) {
  const size_t at = indexOf(sibling);
  // With an unknown sibling, the view goes to the front.
  insertAt(std::move(view), at == subviews_.size() ? at : at + 1);
}

void View::insertSubviewBelowSubview(std::shared_ptr<View> view, const View* sibling) {
  insertAt(std::move(view), indexOf(sibling));
}

// The end of the list is the front. Rotating keeps the order of the others: bringing B forward in
// [A, B, C, D] gives [A, C, D, B].
void View::bringSubviewToFront(const View* view) {
  const size_t at = indexOf(view);
  if (at == subviews_.size()) return;
  std::rotate(subviews_.begin() + static_cast<std::ptrdiff_t>(at),
              subviews_.begin() + static_cast<std::ptrdiff_t>(at) + 1, subviews_.end());
}

void View::sendSubviewToBack(const View* view) {
  const size_t at = indexOf(view);
  if (at == subviews_.size()) return;
  // The range ends just past the view, so only those behind it shift: sending C back in [A, B, C,
  // D] gives [C, A, B, D].
  std::rotate(subviews_.begin(), subviews_.begin() + static_cast<std::ptrdiff_t>(at),
              subviews_.begin() + static_cast<std::ptrdiff_t>(at) + 1);
}

void View::exchangeSubviewAtIndexWithSubviewAtIndex(size_t index1, size_t index2) {
  if (index1 >= subviews_.size() || index2 >= subviews_.size()) return;
  std::swap(subviews_[index1], subviews_[index2]);
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  // Keeps the view alive until the hooks have run.
  std::shared_ptr<View> self = shared_from_this();
  Window* oldWindow = window();
  willMoveToSuperview(nullptr);
  if (oldWindow) notifyWillMoveToWindow(nullptr);
  parent->willRemoveSubview(this);
  parent->subviews_.erase(parent->subviews_.begin() + static_cast<std::ptrdiff_t>(parent->indexOf(this)));
  // Cleared between the will and did hooks: the first still find the old parent and window, the
  // second no longer do.
  superview_ = nullptr;
  if (oldWindow) notifyDidMoveToWindow();
  didMoveToSuperview();
  parent->setNeedsLayout();
  parent->setNeedsDisplay();
}

// A view counts as its own descendant; a null argument gives false.
bool View::isDescendantOfView(const View* view) const {
  for (const View* v = this; v; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

// Depth first, the view itself before its subviews, so the first match in that order wins when
// tags repeat.
std::shared_ptr<View> View::viewWithTag(int64_t tag) {
  if (tag_ == tag) return shared_from_this();
  for (auto& subview : subviews_) {
    if (auto found = subview->viewWithTag(tag)) return found;
  }
  return nullptr;
}

void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::willMoveToWindow(Window*) {}
void View::didMoveToWindow() {}
void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}

Responder* View::nextResponder() const {
  if (controller_) return controller_;
  return superview_;
}

// ---- coordinates

Point View::toSuperview(Point p) const {
  // Points are taken relative to the middle of the bounds, since the transform turns and scales
  // about the centre. With bounds origin (0, 20), size 100 by 100, centre (50, 50) and no
  // transform, (10, 30) becomes (-40, -40) and then (10, 10).
  const Point local{p.x - bounds_.origin.x - bounds_.size.width / 2, p.y - bounds_.origin.y - bounds_.size.height / 2};
  const Point moved = PointApplyAffineTransform(local, transform_);
  return {moved.x + center_.x, moved.y + center_.y};
}

Point View::fromSuperview(Point p) const {
  const Point local = PointApplyAffineTransform({p.x - center_.x, p.y - center_.y}, AffineTransformInvert(transform_));
  return {local.x + bounds_.origin.x + bounds_.size.width / 2, local.y + bounds_.origin.y + bounds_.size.height / 2};
}

// Climbs to the root, then descends into the target; a null view means the root's coordinates. The
// two views should share a root for the result to have meaning.
Point View::convertPointToView(Point point, const View* view) const {
  for (const View* v = this; v->superview_; v = v->superview_) point = v->toSuperview(point);
  return view ? view->convertPointFromView(point, nullptr) : point;
}

Point View::convertPointFromView(Point point, const View* view) const {
  if (view) point = view->convertPointToView(point, nullptr);
  std::vector<const View*> chain;
  for (const View* v = this; v->superview_; v = v->superview_) chain.push_back(v);
  // The chain was gathered from this view upward, but the conversion must start next to the root,
  // hence the reverse walk.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) point = (*it)->fromSuperview(point);
  return point;
}

namespace {

// Converts all four corners and takes the box around them, because under a rotation two opposite
// corners do not bound the result. A null rectangle is passed through, as it has no corners to
// convert.
template <class Convert>
Rect ConvertRect(Rect rect, Convert convert) {
  if (rect.isNull()) return rect;
  const Point corners[4] = {convert(Point{rect.minX(), rect.minY()}), convert(Point{rect.maxX(), rect.minY()}),
                            convert(Point{rect.minX(), rect.maxY()}), convert(Point{rect.maxX(), rect.maxY()})};
  Rect out = RectNull();
  for (const Point& p : corners) out = RectUnion(out, Rect{p, {0, 0}});
  return out;
}

}  // namespace

Rect View::convertRectToView(Rect rect, const View* view) const {
  return ConvertRect(rect, [&](Point p) { return convertPointToView(p, view); });
}

Rect View::convertRectFromView(Rect rect, const View* view) const {
  return ConvertRect(rect, [&](Point p) { return convertPointFromView(p, view); });
}

bool View::pointInside(Point point, const Event*) const { return RectContainsPoint(bounds_, point); }

// The point is in this view's own coordinates. Later subviews lie in front, so they are tried
// first, and the view itself answers only when none does. As pointInside() is tested before the
// subviews, parts of them outside it get no touches by default.
std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
  if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
  if (!pointInside(point, event)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    // The subview may leave the tree in its own hitTest.
    std::shared_ptr<View> subview = *it;
    if (auto hit = subview->hitTest(subview->fromSuperview(point), event)) return hit;
  }
  return shared_from_this();
}

// ---- layout

void View::setNeedsLayout() { needsLayout_ = true; }

void View::layoutIfNeeded() {
  // A view laid out against its safe area lays out again when that area changed on it:
  // it moved under the bars or the home indicator or out from under them, which a scroll
  // does without touching its frame.
  if (safeAreaGuide_) {
    const EdgeInsets insets = safeAreaInsets();
    if (!safeAreaGuide_->laidOut_ || !(safeAreaGuide_->laidOutInsets_ == insets)) {
      // The first pass only records the insets; safeAreaInsetsDidChange() is for a later
      // difference.
      const bool changed = safeAreaGuide_->laidOut_;
      safeAreaGuide_->laidOut_ = true;
      safeAreaGuide_->laidOutInsets_ = insets;
      needsLayout_ = true;
      if (changed) safeAreaInsetsDidChange();
    }
  }
  if (needsLayout_) {
    // Cleared before the calls, so that a setNeedsLayout() made during layout survives for the
    // next pass.
    needsLayout_ = false;
    if (controller_) controller_->viewWillLayoutSubviews();
    layoutSubviews();
    if (controller_) controller_->viewDidLayoutSubviews();
  }
  // Copied: layout may rearrange the subviews.
  const std::vector<std::shared_ptr<View>> subviews = subviews_;
  for (const auto& subview : subviews) subview->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const { return bounds_.size; }

// The top left of the frame stays in place while the size changes.
void View::sizeToFit() {
  const Size size = sizeThatFits(bounds_.size);
  Rect f = frame();
  f.size = size;
  setFrame(f);
}

Size View::intrinsicContentSize() const { return {ViewNoIntrinsicMetric, ViewNoIntrinsicMetric}; }

// The superview is marked too, since its arrangement may depend on this view's size.
void View::invalidateIntrinsicContentSize() {
  setNeedsLayout();
  if (superview_) superview_->setNeedsLayout();
  constraintsChanged();
}

void View::setLayoutMargins(EdgeInsets margins) {
  layoutMargins_ = margins;
  setNeedsLayout();
}

void View::setCoveredInsets(EdgeInsets insets) {
  if (coveredInsets_ == insets) return;
  coveredInsets_ = insets;
  setNeedsLayout();
}

// Cuts the window's safe rectangle down by the covered insets of this view and its ancestors, then
// measures how far each edge of the view lies outside it. With a safe top at 50, a view starting
// at 20 gets a top inset of 30, and one starting at 100 gets 0. Each inset is held between zero
// and the view's length on that axis. Without a window all are zero.
EdgeInsets View::safeAreaInsets() const {
  Window* w = window();
  if (!w) return {};
  Rect safe = EdgeInsetsInsetRect(w->bounds(), w->windowSafeAreaInsets());
  for (const View* v = this; v; v = v->superview_) {
    if (v->coveredInsets_ == EdgeInsets{}) continue;
    safe = RectIntersection(safe, EdgeInsetsInsetRect(v->convertRectToView(v->bounds_, nullptr), v->coveredInsets_));
  }
  const Rect mine = convertRectToView(bounds_, nullptr);
  auto clampTo = [](double v, double limit) { return std::clamp(v, 0.0, std::max(limit, 0.0)); };
  return {clampTo(safe.minY() - mine.minY(), mine.height()), clampTo(safe.minX() - mine.minX(), mine.width()),
          clampTo(mine.maxY() - safe.maxY(), mine.height()), clampTo(mine.maxX() - safe.maxX(), mine.width())};
}

// ---- display

void View::setNeedsDisplay() { needsDisplay_ = true; }
// The rectangle is not kept: the whole view is marked.
void View::setNeedsDisplayInRect(Rect) { needsDisplay_ = true; }
void View::drawRect(GraphicsContext&, Rect) {}

// ---- recognisers

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
  if (!recognizer || recognizer->view_ == this) return;
  // A recogniser belongs to one view at a time, so adding it here takes it off the old one; the
  // shared pointer in hand keeps it alive meanwhile.
  if (View* old = recognizer->view_) old->removeGestureRecognizer(recognizer.get());
  recognizer->view_ = this;
  recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
  for (auto it = recognizers_.begin(); it != recognizers_.end(); ++it) {
    if (it->get() != recognizer) continue;
    (*it)->view_ = nullptr;
    recognizers_.erase(it);
    return;
  }
}

// ---- animations

void View::animate(double duration, double delay, uint32_t options, std::function<void()> animations,
                   std::function<void(bool)> completion) {
  // The changes take effect before this returns, whatever the duration and delay, which are only
  // logged. The completion is queued on the main queue, so it does not run inside this call, and
  // it gets true.
  AnimationLog::record({duration, delay, options, 0, 0});
  if (animations) animations();
  if (completion) dispatch::async(dispatch::mainQueue(), [completion = std::move(completion)] { completion(true); });
}

void View::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
  animate(duration, 0, 0, std::move(animations), std::move(completion));
}

void View::animateWithSpring(double duration, double delay, double damping, double velocity, uint32_t options,
                             std::function<void()> animations, std::function<void(bool)> completion) {
  // Damping and velocity reach the log and nothing else; the changes are applied in one step as in
  // animate().
  AnimationLog::record({duration, delay, options, damping, velocity});
  if (animations) animations();
  if (completion) dispatch::async(dispatch::mainQueue(), [completion = std::move(completion)] { completion(true); });
}

}  // namespace ui
