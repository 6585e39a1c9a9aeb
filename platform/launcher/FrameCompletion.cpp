#include "platform/launcher/FrameCompletion.h"

#include <chrono>
#include <memory>
#include <thread>

#include "platform/dispatch/Activity.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Timer.h"
#include "platform/ns/URLActivity.h"

namespace ui {

namespace {

std::function<bool()>& Check() {
  static std::function<bool()>* check = new std::function<bool()>;
  return *check;
}

// Under a virtual clock time moves on as fast as the looks come, while work off the main
// thread keeps real time: a look that finds such work under way gives it a look's
// interval of real time, so that the patience is the machine's, however busy, and not
// that of a loop on the main thread.
void PaceVirtualTime() {
  if (!dynamic_cast<const ns::VirtualClock*>(ns::Clock::current().get())) return;
  if (dispatch::backgroundBlocks() == 0 && ns::urlTasksInProgress() == 0) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(kFrameLookInterval));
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
    if (!satisfied && ns::Clock::current()->now() < giveUp) return PaceVirtualTime();
    timer.invalidate();
    auto keep = std::move(*self);
    then(satisfied);
  });
}

void whenFrameComplete(std::function<void(bool complete)> then, double patience) {
  whenSatisfied(isFrameComplete, std::move(then), patience);
}

}  // namespace ui
