// The display link that drives the map view, and the list of running animations it
// steps at every tick.
#include <algorithm>
#include <cmath>

#include "mapview/MapView.h"
#include "platform/ns/Clock.h"
#include "platform/ui/DisplayLink.h"

void MapView::startAnimationLink() {
  if (displayLink_) {
    displayLink_->setPaused(false);
    return;
  }
  std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
  displayLink_ = ui::DisplayLink::create([weak](ui::DisplayLink& link) {
    if (auto view = weak.lock()) view->updateAnimations(link);
  });
  updateAnimationLinkRate();
  // The main run loop has one mode, which runs through scrolling and touch tracking.
  displayLink_->addToMainRunLoop();
}

void MapView::pauseAnimationLink() {
  if (displayLink_) displayLink_->setPaused(true);
}

void MapView::stopAnimationLink() {
  if (!displayLink_) return;
  displayLink_->removeFromMainRunLoop();
  displayLink_->invalidate();
  displayLink_.reset();
}

void MapView::updateAnimationLinkRate() {
  if (displayLink_) displayLink_->setFrameInterval(refreshRate_ != 0 ? 2 : 1);
}

void MapView::setRefreshRate(int32_t rate) {
  refreshRate_ = rate;
  updateAnimationLinkRate();
}

int64_t MapView::animationTime(const ui::DisplayLink& link) {
  // When the frame being prepared will appear.
  return static_cast<int64_t>((link.timestamp() + link.duration()) * 1e9);
}

void MapView::addAnimation(animation_t* animation) { addAnimationOfKind(animation, kAnimationKindOrdinary); }

void MapView::addAnimationOfKind(animation_t* animation, int32_t kind) {
  if (!animation || animation->active) return;  // a slot runs at most once
  // The link's last timestamp is stale when it has not fired for a while (paused, or
  // not yet fired): the next frame cannot appear before one refresh from now.
  const double duration = displayLink_ ? displayLink_->duration() : 1.0 / 60;
  const double last = displayLink_ ? displayLink_->timestamp() : 0;
  const int64_t time = static_cast<int64_t>((std::max(last, ns::monotonicNow()) + duration) * 1e9);
  AnimationStart(*animation, time, kind);
  if (animations_.empty()) startAnimationLink();
  animations_.push_back(animation);
  if (walkingAnimations_) addedDuringWalk_.push_back(animation);
}

void MapView::removeAt(size_t index) {
  animation_t* animation = animations_[index];
  animations_[index] = animations_.back();
  animations_.pop_back();
  AnimationStop(*animation);
}

void MapView::removeAnimation(animation_t* animation) {
  auto it = std::find(animations_.begin(), animations_.end(), animation);
  if (it == animations_.end()) return;
  removeAt(static_cast<size_t>(it - animations_.begin()));
}

void MapView::removeAnimationsOfKind(int32_t kind) {
  for (size_t n = animations_.size(); n-- > 0;) {
    if (n < animations_.size() && animations_[n]->kind == kind) removeAt(n);
  }
}

void MapView::updateAnimations(ui::DisplayLink& link) {
  const uint32_t n = ++tickCounter_;
  if (animations_.empty()) {
    if (refreshMode_ == 1) {
      frameDirty_ = true;
    } else if (!frameDirty_) {
      return;
    }
  } else {
    // While other views scroll, the map takes every second tick only. (Touch tracking
    // needs no test of its own here: the main run loop has a single mode.)
    if (!frameDirty_ && (n & 1) != 0 && viewsAreSmoothScrolling_) return;
    const int64_t t = animationTime(link);
    const std::vector<animation_t*> running = animations_;
    walkingAnimations_ = true;
    addedDuringWalk_.clear();
    for (size_t i = running.size(); i-- > 0;) {
      animation_t* animation = running[i];
      // A block earlier in this walk may have removed it, or removed and started it again.
      if (!animation->active ||
          std::find(addedDuringWalk_.begin(), addedDuringWalk_.end(), animation) != addedDuringWalk_.end()) {
        continue;
      }
      AnimationStep(*animation, t);
      if (animation->done && animation->active) removeAnimation(animation);
    }
    walkingAnimations_ = false;
    addedDuringWalk_.clear();
    frameDirty_ = true;
  }
  if (updateEnabled_ && renderer_) renderer_->display();
}
