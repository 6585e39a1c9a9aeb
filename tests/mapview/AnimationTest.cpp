/*
 * Drives single animation records through init, start, step and stop with hand-made clock times,
 * so that no result depends on real time. Times passed to start and step are in nanoseconds, while
 * durations and the remaining time are in milliseconds. A step computes the value and may mark the
 * record done, but the record stays active until it is stopped.
 */
#include "mapview/Animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int64_t kMs = 1000000;  // nanoseconds

// Runs from 0 to 1, so the result is the curve's own fraction. The clock starts at 5 ms rather
// than 0, so a step that used absolute time instead of elapsed time would show.
double ValueAt(int32_t curve, double duration, double extra, double ms) {
  animation_t a;
  AnimationInit(a, curve, nullptr, nullptr, 0, 1, duration, extra);
  AnimationStart(a, 5 * kMs, 0);
  AnimationStep(a, 5 * kMs + static_cast<int64_t>(ms * kMs));
  return a.value;
}

// With extra 6 the curves do not meet their ends exactly: the logistic one starts near 0.0025 and
// the ease-out reaches only about 0.9975 just before 480 ms, then the end value takes over.
TEST(AnimationTest, CurvesReadTheirShapeAtKnownTimes) {
  struct Row {
    int32_t curve;
    double duration, extra, ms, expected;
  } rows[] = {
      {kAnimationCurveLinear, 240, 0, 120, 0.5},
      {kAnimationCurveLinear, 240, 0, 60, 0.25},
      {kAnimationCurveLogistic, 240, 6, 120, 0.5},
      {kAnimationCurveLogistic, 240, 6, 0, 1 / (1 + std::exp(6.0))},
      {kAnimationCurveExponentialEaseOut, 480, 6, 240, 1 - std::exp(-3.0)},
      {kAnimationCurveExponentialEaseOut, 480, 6, 479.999, 1 - std::exp(-6 * 479.999 / 480)},
      // Past the end every known curve sits on the end value.
      {kAnimationCurveLogistic, 240, 6, 240, 1},
      {kAnimationCurveExponentialEaseOut, 240, 6, 900, 1},
  };
  for (const Row& row : rows) {
    EXPECT_NEAR(ValueAt(row.curve, row.duration, row.extra, row.ms), row.expected, 1e-9)
        << "curve " << row.curve << " at " << row.ms;
  }
}

TEST(AnimationTest, ZeroDurationEndsOnTheFirstStep) {
  animation_t a;
  AnimationInit(a, kAnimationCurveLogistic, nullptr, nullptr, 3, 7, 0, 6);
  EXPECT_EQ(a.r_duration, 0);
  AnimationStart(a, 100, 0);
  // Steps at the start time itself: no time has passed, yet the record must be done.
  AnimationStep(a, 100);
  EXPECT_TRUE(a.done);
  EXPECT_EQ(a.value, 7);
}

TEST(AnimationTest, UnknownCurveHoldsItsValueAndNeverEnds) {
  animation_t a;
  AnimationInit(a, 1, nullptr, nullptr, 2, 9, 10, 0);
  AnimationStart(a, 0, 0);
  // Five times the duration has passed, and the value is still the start value.
  AnimationStep(a, 50 * kMs);
  EXPECT_FALSE(a.done);
  EXPECT_EQ(a.value, 2);
}

TEST(AnimationTest, UpdateSeesTheEndValueThenCompletionRunsOnceOnStop) {
  std::string log;
  animation_t a;
  AnimationInit(
      a, kAnimationCurveLinear, [&](animation_t& x) { log += "u" + std::to_string(static_cast<int>(x.value * 10)); },
      [&](animation_t& x) { log += x.active ? "c!" : "c"; }, 0, 1, 100, 0);
  AnimationStart(a, 0, kAnimationKindFling);
  EXPECT_TRUE(a.active);
  EXPECT_EQ(a.kind, kAnimationKindFling);
  AnimationStep(a, 50 * kMs);
  EXPECT_DOUBLE_EQ(a.yester_value, 0);
  AnimationStep(a, 100 * kMs);
  EXPECT_TRUE(a.done);
  EXPECT_DOUBLE_EQ(a.yester_value, 0.5);
  AnimationStop(a);
  AnimationStop(a);  // the blocks are gone: nothing runs twice
  EXPECT_EQ(log, "u5u10c");
  EXPECT_FALSE(a.update_block);
}

// Stopping must clear the record before it calls the completion, since clearing afterwards would
// wipe the new set-up. The first stop restarts the record, the second makes rounds 2 and leaves it
// inactive.
TEST(AnimationTest, CompletionMaySetTheSameRecordUpAgain) {
  animation_t a;
  int rounds = 0;
  std::function<void(animation_t&)> again = [&](animation_t& x) {
    if (++rounds < 2) {
      AnimationInit(x, kAnimationCurveLinear, nullptr, again, 0, 1, 10, 0);
      AnimationStart(x, 0, 0);
    }
  };
  AnimationInit(a, kAnimationCurveLinear, nullptr, again, 0, 1, 10, 0);
  AnimationStart(a, 0, 0);
  AnimationStop(a);
  EXPECT_TRUE(a.active);
  EXPECT_TRUE(a.completion_block);
  AnimationStop(a);
  EXPECT_EQ(rounds, 2);
  EXPECT_FALSE(a.active);
}

TEST(AnimationTest, StopWithoutCompletionOnlyClears) {
  animation_t a;
  AnimationInit(
      a, kAnimationCurveLinear, [](animation_t&) {}, nullptr, 0, 1, 10, 0);
  AnimationStart(a, 0, 0);
  AnimationStop(a);
  EXPECT_FALSE(a.active);
  EXPECT_FALSE(a.update_block);
}

TEST(AnimationTest, RemainingCountsFromTheLatestStep) {
  animation_t a;
  AnimationInit(a, kAnimationCurveLogistic, nullptr, nullptr, 0, 1, 375, 6);
  AnimationStart(a, 1000 * kMs, 0);
  EXPECT_DOUBLE_EQ(AnimationRemaining(a), 375);
  AnimationStep(a, 1100 * kMs);
  // 375 - 100 elapsed at the latest step.
  EXPECT_DOUBLE_EQ(AnimationRemaining(a), 275);
}

}  // namespace
