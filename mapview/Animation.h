// One animated value of the map view: a double that runs from a start value to an end
// value along a curve over a duration, calling its update block after every step.
//
// The owner embeds one record per purpose and keeps it alive while it runs; it steps the
// running ones once per display tick with the time, in nanoseconds of the display
// link's clock, at which the next frame will appear. Durations are milliseconds.
//
// Thread safety: main thread only, like the display link that drives it.
#pragma once

#include <cstdint>
#include <functional>

enum : int32_t {
  kAnimationCurveLinear = 0,
  kAnimationCurveExponentialEaseOut = 2,
  kAnimationCurveLogistic = 3,
};

enum : int32_t {
  kAnimationKindOrdinary = 0,
  kAnimationKindFling = 1,
};

struct animation_t;
using AnimationBlock = std::function<void(animation_t&)>;

struct animation_t {
  double value = 0;
  double from_value = 0;
  double to_value = 0;
  double duration = 0;    // milliseconds
  double r_duration = 0;  // 1 / duration, 0 for a duration of 0 or less
  int32_t repeat_count = 0;
  int32_t curve = kAnimationCurveLinear;
  double extra = 0;  // steepness of the exponential and logistic curves
  AnimationBlock update_block;
  AnimationBlock completion_block;
  bool active = false;  // in the owner's list of running animations
  bool done = false;    // the last step reached the end value
  int64_t start_now = 0;
  int64_t now = 0;
  int64_t yester_now = 0;
  double yester_value = 0;
  int32_t kind = kAnimationKindOrdinary;
};

// Sets the record up for a new run; leaves `active` as it was (the owner stops a running
// record before it initialises it again).
void AnimationInit(animation_t& animation, int32_t curve, AnimationBlock update, AnimationBlock completion, double from,
                   double to, double duration, double extra);
void AnimationStart(animation_t& animation, int64_t time, int32_t kind);
// Advances to `time` and calls the update block, also on the step that sets `done`.
void AnimationStep(animation_t& animation, int64_t time);
// Marks it inactive, detaches both blocks, then runs the completion block once, so the
// completion may set the same record up again.
void AnimationStop(animation_t& animation);
// Milliseconds left of the duration at the latest step.
double AnimationRemaining(const animation_t& animation);
