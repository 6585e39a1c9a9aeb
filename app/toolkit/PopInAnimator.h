// The pop-in animation of the dismissible screens: presenting grows the screen from
// 0.8 of its size and fades it in from 0.3 on a damped spring; dismissing shrinks it
// back to 0.8 and fades it out.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/Transition.h"

class PopInAnimator : public ui::ViewControllerAnimatedTransitioning {
 public:
  static constexpr double kDuration = 0.4;
  static constexpr double kScale = 0.8;
  static constexpr double kStartAlpha = 0.3;
  static constexpr double kDamping = 0.7;

  static std::shared_ptr<PopInAnimator> create() { return std::make_shared<PopInAnimator>(); }

  double transitionDuration(const ui::TransitionContext* context) const override;
  void animateTransition(std::shared_ptr<ui::TransitionContext> context) override;
};
