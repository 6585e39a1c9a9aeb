#include "platform/launcher/FrameCompletion.h"

#include <memory>

#include "platform/ns/Clock.h"
#include "platform/ns/Timer.h"

namespace ui {

namespace {

std::function<bool()>& Check() {
  static std::function<bool()>* check = new std::function<bool()>;
  return *check;
}

}  // namespace

void setFrameCompleteCheck(std::function<bool()> check) { Check() = std::move(check); }

bool hasFrameCompleteCheck() { return static_cast<bool>(Check()); }

bool isFrameComplete() { return !Check() || Check()(); }

void whenSatisfied(std::function<bool()> condition, std::function<void(bool satisfied)> then, double patience) {
  const double giveUp = ns::Clock::current()->now() + patience;
  // The timer keeps itself until it has answered.
  auto self = std::make_shared<std::shared_ptr<ns::Timer>>();
  *self = ns::Timer::scheduledTimer(kFrameLookInterval, true, [self, condition, then, giveUp](ns::Timer& timer) {
    const bool satisfied = condition();
    if (!satisfied && ns::Clock::current()->now() < giveUp) return;
    timer.invalidate();
    auto keep = std::move(*self);
    then(satisfied);
  });
}

void whenFrameComplete(std::function<void(bool complete)> then, double patience) {
  whenSatisfied(isFrameComplete, std::move(then), patience);
}

}  // namespace ui
