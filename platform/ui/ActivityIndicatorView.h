// The spinning activity indicator: twelve spokes in its colour, brightest at the top
// (spinning is not played). Stopped, it hides itself unless told not to.
//
// Thread safety: main thread only.
#pragma once

#include "platform/ui/View.h"

namespace ui {

enum class ActivityIndicatorViewStyle { Medium, Large, WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
 public:
  static std::shared_ptr<ActivityIndicatorView> create(
      ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::Medium);
  std::string className() const override { return "ActivityIndicatorView"; }

  ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
  std::shared_ptr<const Color> color() const { return color_; }
  void setColor(std::shared_ptr<const Color> color);
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }

  Size sizeThatFits(Size) const override { return intrinsicContentSize(); }
  Size intrinsicContentSize() const override;
  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  ActivityIndicatorView() = default;

 private:
  friend class View;
  ActivityIndicatorViewStyle style_ = ActivityIndicatorViewStyle::Medium;
  std::shared_ptr<const Color> color_;
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

}  // namespace ui
