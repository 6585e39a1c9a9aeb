#include <gtest/gtest.h>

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

TEST(RunLoopTest, VirtualClockReadsWallTimeAlongsideMonotonicTime) {
  testsupport::VirtualClock clock;
  const double wall = ns::wallClockNow();
  clock.advance(90);
  clock.advance(-10);  // time never runs backwards
  EXPECT_EQ(ns::wallClockNow() - wall, 90);
  EXPECT_EQ(ns::monotonicNow(), 90);
}

}  // namespace
