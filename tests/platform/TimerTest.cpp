#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/Queue.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Timer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/VirtualClock.h"

namespace {

std::string At(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "@%g", t);
  return text;
}

TEST(TimerTest, ThirtySecondRepeatingTimerFiresFourTimesInTwoVirtualMinutes) {
  testsupport::VirtualClock clock;
  std::vector<double> fired;
  auto timer = ns::Timer::scheduledTimer(30, true, [&](ns::Timer& t) {
    fired.push_back(ns::monotonicNow());
    EXPECT_TRUE(t.isValid());
  });
  testsupport::runFor(120);
  EXPECT_EQ(fired, (std::vector<double>{30, 60, 90, 120}));
  EXPECT_EQ(clock.now(), 120);
  EXPECT_EQ(timer->fireDate(), 150);
  timer->invalidate();
}

TEST(TimerTest, DelayedBlocksAndTimersInterleaveInTimeOrder) {
  testsupport::VirtualClock clock;
  std::string log;
  auto note = [&](const std::string& what) { log += what + At(ns::monotonicNow()) + " "; };
  auto main = dispatch::mainQueue();
  auto timer = ns::Timer::scheduledTimer(30, true, [&](ns::Timer&) { note("timer"); });
  dispatch::after(45, main, [&] { note("a45"); });
  dispatch::after(10, main, [&] { note("a10"); });
  dispatch::after(90, main, [&] { note("a90"); });  // scheduled before the timer's third firing
  dispatch::after(100, main, [&] {
    note("a100");
    dispatch::after(5, main, [&] { note("a105"); });
  });
  testsupport::runFor(120);
  EXPECT_EQ(log, "a10@10 timer@30 a45@45 timer@60 a90@90 timer@90 a100@100 a105@105 timer@120 ");
  timer->invalidate();
}

TEST(TimerTest, MissedFiringsFoldIntoOneAndThePhaseIsKept) {
  testsupport::VirtualClock clock;
  int fired = 0;
  auto timer = ns::Timer::scheduledTimer(30, true, [&](ns::Timer&) { ++fired; });
  clock.advance(95);  // three firings due while the main thread was busy
  testsupport::runUntilIdle();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timer->fireDate(), 120);
  testsupport::runFor(25);
  EXPECT_EQ(fired, 2);
  timer->invalidate();
}

TEST(TimerTest, InvalidateStopsTheTimerAndReleasesItsBlock) {
  testsupport::VirtualClock clock;
  auto captured = std::make_shared<int>(0);
  auto timer = ns::Timer::scheduledTimer(10, true, [captured](ns::Timer& t) {
    if (++*captured == 2) t.invalidate();
  });
  EXPECT_EQ(captured.use_count(), 2);
  testsupport::runFor(100);
  EXPECT_EQ(*captured, 2);
  EXPECT_FALSE(timer->isValid());
  EXPECT_EQ(captured.use_count(), 1);
}

TEST(TimerTest, OneShotTimerFiresOnceThenIsInvalidAndFreed) {
  testsupport::VirtualClock clock;
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<ns::Timer> weak;
  {
    auto timer = ns::Timer::scheduledTimer(5, false, [captured](ns::Timer&) { ++*captured; });
    weak = timer;
  }
  EXPECT_FALSE(weak.expired()) << "the run loop holds a scheduled timer";
  testsupport::runFor(60);
  EXPECT_EQ(*captured, 1);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(captured.use_count(), 1);
}

TEST(TimerTest, TimerInvalidatedBeforeItsQueuedFiringRunsDoesNotFire) {
  testsupport::VirtualClock clock;
  int fired = 0;
  std::shared_ptr<ns::Timer> timer;
  // Due at the same time but scheduled earlier, so it reaches the main queue first.
  dispatch::after(1, dispatch::mainQueue(), [&] { timer->invalidate(); });
  timer = ns::Timer::scheduledTimer(1, false, [&](ns::Timer&) { ++fired; });
  testsupport::runFor(2);
  EXPECT_EQ(fired, 0);
}

TEST(TimerTest, PendingTimerKeepsItsRemainingTimeWhenTheClockChanges) {
  int fired = 0;
  auto timer = ns::Timer::scheduledTimer(30, false, [&](ns::Timer&) { ++fired; });
  testsupport::VirtualClock clock(1000);
  EXPECT_NEAR(timer->fireDate(), 1030, 0.5);
  testsupport::runFor(29);
  EXPECT_EQ(fired, 0);
  testsupport::runFor(1);
  EXPECT_EQ(fired, 1);
}

TEST(TimerTest, FiresUnderTheRealClock) {
  int fired = 0;
  auto timer = ns::Timer::scheduledTimer(0.01, true, [&](ns::Timer& t) {
    if (++fired == 3) t.invalidate();
  });
  EXPECT_TRUE(testsupport::waitFor([&] { return fired == 3; }));
  EXPECT_FALSE(timer->isValid());
}

}  // namespace
