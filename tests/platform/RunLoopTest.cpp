#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/dispatch/Queue.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Timer.h"
#include "tests/support/VirtualClock.h"

namespace {

TEST(RunLoopTest, RunUntilMovesVirtualTimeToTheDateWithoutWaiting) {
  testsupport::VirtualClock clock(100);
  int ran = 0;
  dispatch::async(dispatch::mainQueue(), [&] { ++ran; });
  ns::RunLoop::main().runUntil(3600 + 100);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(clock.now(), 3700);
  ns::RunLoop::main().runFor(-5);
  EXPECT_EQ(clock.now(), 3700);
}

TEST(RunLoopTest, StopEndsRunAndLeavesLaterBlocksQueued) {
  testsupport::VirtualClock clock;
  auto& loop = ns::RunLoop::main();
  std::string trace;
  dispatch::after(7, dispatch::mainQueue(), [&] {
    trace += "stop ";
    EXPECT_TRUE(loop.isRunning());
    loop.stop();
    dispatch::async(dispatch::mainQueue(), [&] { trace += "later"; });
  });
  loop.run();
  EXPECT_EQ(clock.now(), 7);
  EXPECT_FALSE(loop.isRunning());
  EXPECT_EQ(trace, "stop ");
  EXPECT_EQ(loop.runUntilIdle(), 1u);
  EXPECT_EQ(trace, "stop later");
  loop.stop();  // nothing runs: ignored
  loop.runFor(0);
}

TEST(RunLoopTest, IdleRealClockLoopWakesForWorkAndStopFromAnotherThread) {
  auto& loop = ns::RunLoop::main();
  bool delivered = false;
  dispatch::async(dispatch::mainQueue(), [&] {
    dispatch::async(dispatch::globalQueue(), [&] {
      dispatch::async(dispatch::mainQueue(), [&] {
        delivered = true;
        dispatch::async(dispatch::globalQueue(), [&] { loop.stop(); });
      });
    });
  });
  loop.run();
  EXPECT_TRUE(delivered);
}

// A window's frame timer whose swap takes longer than its interval, as with a display
// server that gets little of a loaded machine: the timer is due again whenever a firing
// ends, and a run for a while must still end.
TEST(RunLoopTest, RealClockRunEndsAtItsDateWhileATimerOutlastsItsInterval) {
  constexpr int kGiveUp = 1000;  // a run that never ended would reach it
  int firings = 0;
  auto timer = ns::Timer::scheduledTimer(0.001, true, [&](ns::Timer& self) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (++firings == kGiveUp) self.invalidate();
  });
  ns::RunLoop::main().runFor(0.02);
  timer->invalidate();
  // Whatever the machine's speed: the firings that begin before the date last 2 ms or
  // more each, and after it only the one already queued may run.
  EXPECT_GE(firings, 1);
  EXPECT_LE(firings, 11);
  ns::RunLoop::main().runUntilIdle();
}

TEST(RunLoopTest, VirtualClockReadsWallTimeAlongsideMonotonicTime) {
  testsupport::VirtualClock clock;
  const double wall = ns::wallClockNow();
  clock.advance(90);
  clock.advance(-10);  // time never runs backwards
  EXPECT_EQ(ns::wallClockNow() - wall, 90);
  EXPECT_EQ(ns::monotonicNow(), 90);
}

}  // namespace
