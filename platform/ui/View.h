// A rectangle of the screen that draws itself and holds subviews: the node of the view
// tree. Frames are the truth: a view's frame follows from its center, its bounds' size
// and its transform (about the centre); a superview whose size changes moves its
// subviews by their autoresizing masks, then lays itself out again.
//
// Ownership: a superview holds its subviews (shared_ptr); a subview knows its superview
// by a raw pointer that the superview clears when it lets the subview go. Views are made
// by T::create(...), which runs initialize() once the object is shared.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Responder.h"

namespace ui {

class GraphicsContext;
class LayoutAnchor;
class LayoutConstraint;
class LayoutGuide;
class ViewController;
class Window;

// Which of a view's margins and sizes follow its superview's size.
enum AutoresizingMask : uint32_t {
  ViewAutoresizingNone = 0,
  ViewAutoresizingFlexibleLeftMargin = 1 << 0,
  ViewAutoresizingFlexibleWidth = 1 << 1,
  ViewAutoresizingFlexibleRightMargin = 1 << 2,
  ViewAutoresizingFlexibleTopMargin = 1 << 3,
  ViewAutoresizingFlexibleHeight = 1 << 4,
  ViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class ViewContentMode {
  ScaleToFill,
  ScaleAspectFit,
  ScaleAspectFill,
  Redraw,
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

enum class LayoutConstraintAxis { Horizontal, Vertical };

// "No intrinsic size on this axis".
inline constexpr double ViewNoIntrinsicMetric = -1;

// The drawing layer's look of a view: corner radius, masking and border.
class Layer {
 public:
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width) { borderWidth_ = width; }
  // Black when never set, as the platform's layer.
  std::shared_ptr<const Color> borderColor() const { return borderColor_; }
  void setBorderColor(std::shared_ptr<const Color> color) { borderColor_ = std::move(color); }

 private:
  double cornerRadius_ = 0;
  bool masksToBounds_ = false;
  double borderWidth_ = 0;
  std::shared_ptr<const Color> borderColor_ = Color::blackColor();
};

enum AnimationOptions : uint32_t {
  ViewAnimationOptionNone = 0,
  ViewAnimationOptionAllowUserInteraction = 1 << 1,
  ViewAnimationOptionBeginFromCurrentState = 1 << 2,
  ViewAnimationOptionCurveEaseInOut = 0 << 16,
  ViewAnimationOptionCurveEaseIn = 1 << 16,
  ViewAnimationOptionCurveEaseOut = 2 << 16,
  ViewAnimationOptionCurveLinear = 3 << 16,
};

// Animations are not played: their final state applies at once and each request is kept
// here, so tests can read what the application asked for.
class AnimationLog {
 public:
  struct Entry {
    double duration = 0;
    double delay = 0;
    uint32_t options = 0;
    double damping = 0;   // springs only
    double velocity = 0;  // springs only
  };
  static const std::vector<Entry>& entries();
  static void clear();
  static void record(const Entry& entry);
};

class View : public Responder, public std::enable_shared_from_this<View> {
 public:
  static std::shared_ptr<View> create(Rect frame = {});
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  std::string className() const override { return "View"; }

  // Geometry.
  Rect frame() const;
  virtual void setFrame(Rect frame);
  Rect bounds() const { return bounds_; }
  virtual void setBounds(Rect bounds);
  Point center() const { return center_; }
  void setCenter(Point center);
  AffineTransform transform() const { return transform_; }
  void setTransform(AffineTransform transform);

  // Appearance.
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  std::shared_ptr<const Color> backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(std::shared_ptr<const Color> color);
  // The nearest tint colour set on this view or an ancestor; the platform's blue by default.
  std::shared_ptr<const Color> tintColor() const;
  void setTintColor(std::shared_ptr<const Color> color);
  bool clipsToBounds() const { return layer_.masksToBounds(); }
  void setClipsToBounds(bool clips) { layer_.setMasksToBounds(clips); }
  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }
  ViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(ViewContentMode mode);
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
  uint32_t autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(uint32_t mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }

  // The tree.
  std::shared_ptr<View> superview() const;
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  // The window the view is in, or null.
  Window* window() const;
  // Adds view on top; a view already elsewhere leaves its old superview first, and one
  // already here moves to the top.
  void addSubview(std::shared_ptr<View> view);
  // index is clamped to the subview count.
  void insertSubviewAtIndex(std::shared_ptr<View> view, size_t index);
  void insertSubviewAboveSubview(std::shared_ptr<View> view, const View* sibling);
  void insertSubviewBelowSubview(std::shared_ptr<View> view, const View* sibling);
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  void exchangeSubviewAtIndexWithSubviewAtIndex(size_t index1, size_t index2);
  void removeFromSuperview();
  bool isDescendantOfView(const View* view) const;
  // This view or the first descendant (depth first) with the tag.
  std::shared_ptr<View> viewWithTag(int64_t tag);

  // Move hooks, called around every change of superview and window.
  virtual void willMoveToSuperview(View* newSuperview);
  virtual void didMoveToSuperview();
  virtual void willMoveToWindow(Window* newWindow);
  virtual void didMoveToWindow();
  virtual void didAddSubview(View* subview);
  virtual void willRemoveSubview(View* subview);

  // Coordinates. A null view means the window (the root of the tree).
  Point convertPointToView(Point point, const View* view) const;
  Point convertPointFromView(Point point, const View* view) const;
  Rect convertRectToView(Rect rect, const View* view) const;
  Rect convertRectFromView(Rect rect, const View* view) const;
  // The deepest visible, interactive view under point (in this view's coordinates).
  virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
  virtual bool pointInside(Point point, const Event* event) const;

  // Layout.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Lays out this view and its subtree where marked.
  void layoutIfNeeded();
  virtual void layoutSubviews();
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  virtual Size intrinsicContentSize() const;
  // Whether the height depends on the width given (text that wraps): constraint layout
  // then asks sizeThatFits({width, 0}) again at the width it solved, rather than keeping
  // the intrinsic height, which cannot know that width.
  virtual bool heightDependsOnWidth() const { return false; }
  // Where text baselines lie for constraints; negative means the bottom edge.
  virtual double firstBaselineOffsetFromTop() const { return -1; }
  virtual double lastBaselineOffsetFromBottom() const { return -1; }
  void invalidateIntrinsicContentSize();
  EdgeInsets layoutMargins() const { return layoutMargins_; }
  void setLayoutMargins(EdgeInsets margins);
  // The window's safe area where it overlaps this view, in this view's coordinates, less
  // what bars drawn over this view or its superviews cover (coveredInsets).
  EdgeInsets safeAreaInsets() const;
  // The room along this view's edges that a bar drawn over it covers, as a see-through
  // navigation bar covers the top of the screen laid out behind it.
  EdgeInsets coveredInsets() const { return coveredInsets_; }
  void setCoveredInsets(EdgeInsets insets);
  virtual void safeAreaInsetsDidChange() {}

  // Display.
  void setNeedsDisplay();
  void setNeedsDisplayInRect(Rect rect);
  bool needsDisplay() const { return needsDisplay_; }
  // Draws the view's own content in its bounds' coordinates; nothing by default.
  virtual void drawRect(GraphicsContext& context, Rect dirty);
  // Called by the compositor after drawing.
  void clearNeedsDisplay() { needsDisplay_ = false; }

  // Gesture recognisers that watch touches on this view.
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
  void removeGestureRecognizer(const GestureRecognizer* recognizer);

  // Constraints (see LayoutConstraint.h).
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizing_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
  const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
  void addConstraint(std::shared_ptr<LayoutConstraint> constraint);
  void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  void removeConstraint(const LayoutConstraint* constraint);
  void removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  float contentHuggingPriorityForAxis(LayoutConstraintAxis axis) const;
  void setContentHuggingPriorityForAxis(float priority, LayoutConstraintAxis axis);
  float contentCompressionResistancePriorityForAxis(LayoutConstraintAxis axis) const;
  void setContentCompressionResistancePriorityForAxis(float priority, LayoutConstraintAxis axis);
  // The smallest (or largest) size that satisfies the constraints of this view's subtree
  // with the target size at the given priorities (see LayoutConstraint.h).
  Size systemLayoutSizeFittingSize(Size target, float horizontalPriority = 50, float verticalPriority = 50);
  // Marks the view that solves this view's constraints for layout.
  void constraintsChanged();
  // Anchors for constraints (LayoutConstraint.h).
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
  LayoutAnchor firstBaselineAnchor();
  LayoutAnchor lastBaselineAnchor();
  // Guides of the view (margins, safe area), made on first use.
  std::shared_ptr<LayoutGuide> layoutMarginsGuide();
  std::shared_ptr<LayoutGuide> safeAreaLayoutGuide();

  // Animations: the final state applies now; the completion runs on the main queue.
  static void animate(double duration, double delay, uint32_t options, std::function<void()> animations,
                      std::function<void(bool)> completion = {});
  static void animate(double duration, std::function<void()> animations, std::function<void(bool)> completion = {});
  static void animateWithSpring(double duration, double delay, double damping, double velocity, uint32_t options,
                                std::function<void()> animations, std::function<void(bool)> completion = {});

  // The controller whose view this is, then the superview.
  Responder* nextResponder() const override;

 protected:
  View();
  // Runs once the object is shared; subclasses call the base first.
  virtual void initialize() {}
  // Moves and resizes subviews by their masks for a change of this view's size.
  virtual void resizeSubviewsWithOldSize(Size oldSize);
  Window* responderWindow() const override { return window(); }

  template <class T, class... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    std::shared_ptr<T> view(new T(std::forward<Args>(args)...));
    view->initialize();
    return view;
  }

 private:
  friend class Window;
  friend class ViewController;
  void insertAt(std::shared_ptr<View> view, size_t index);
  size_t indexOf(const View* view) const;
  void sizeChanged(Size oldSize);
  void notifyWillMoveToWindow(Window* window);
  void notifyDidMoveToWindow();
  Point toSuperview(Point p) const;
  Point fromSuperview(Point p) const;
  const View* root() const;

  Rect bounds_;
  Point center_;
  AffineTransform transform_;
  double alpha_ = 1;
  bool hidden_ = false;
  bool opaque_ = true;
  int64_t tag_ = 0;
  std::shared_ptr<const Color> backgroundColor_;
  std::shared_ptr<const Color> tintColor_;
  Layer layer_;
  ViewContentMode contentMode_ = ViewContentMode::ScaleToFill;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  uint32_t autoresizingMask_ = ViewAutoresizingNone;
  bool autoresizesSubviews_ = true;
  EdgeInsets layoutMargins_{8, 8, 8, 8};
  EdgeInsets coveredInsets_;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;

  View* superview_ = nullptr;
  ViewController* controller_ = nullptr;  // the controller whose view this is
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;

  bool translatesAutoresizing_ = true;
  std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
  float hugging_[2] = {250, 250};
  float compression_[2] = {750, 750};
  std::shared_ptr<LayoutGuide> marginsGuide_;
  std::shared_ptr<LayoutGuide> safeAreaGuide_;
};

}  // namespace ui
