/*
 * Runs a number from one value to another along a curve, with all state in the caller's record.
 * AnimationInit fills the record, AnimationStart stamps the start time, and each AnimationStep
 * computes the value from the time elapsed since then, so uneven ticks do not add up to an error.
 * A step merely sets `done`; it is up to the owner to call AnimationStop, which runs the
 * completion.
 */
#include "mapview/Animation.h"

#include <cmath>
#include <utility>

void AnimationInit(animation_t& animation, int32_t curve, AnimationBlock update, AnimationBlock completion, double from,
                   double to, double duration, double extra) {
  animation.done = false;
  animation.curve = curve;
  animation.value = from;
  animation.from_value = from;
  animation.to_value = to;
  animation.duration = duration;
  // With a duration of 0 the first step already satisfies t >= d and goes to the end value, so
  // this 0 is not used as a factor.
  animation.r_duration = duration > 0 ? 1.0 / duration : 0;
  animation.update_block = std::move(update);
  animation.completion_block = std::move(completion);
  animation.repeat_count = 0;
  animation.extra = extra;
  animation.start_now = 0;
  animation.now = 0;
  animation.yester_now = 0;
  animation.yester_value = from;
  animation.kind = kAnimationKindOrdinary;
}

void AnimationStart(animation_t& animation, int64_t time, int32_t kind) {
  animation.start_now = time;
  animation.now = time;
  animation.yester_now = time;
  animation.active = true;
  animation.kind = kind;
}

void AnimationStep(animation_t& animation, int64_t time) {
  animation.yester_value = animation.value;
  animation.now = time;
  animation.yester_now = time;
  // Nanoseconds to milliseconds: 16000000 becomes 16.
  double t = static_cast<double>(animation.now - animation.start_now) * 1e-6;
  double d = animation.duration;
  double from = animation.from_value;
  double to = animation.to_value;
  switch (animation.curve) {
    case kAnimationCurveLinear:
    case kAnimationCurveExponentialEaseOut:
    case kAnimationCurveLogistic:
      // The end value is set exactly, because the exponential and logistic curves only approach
      // it.
      if (t >= d) {
        animation.value = to;
        animation.done = true;
      } else if (animation.curve == kAnimationCurveLinear) {
        // From 10 to 20 over 200 ms, the value at 50 ms is 12.5.
        animation.value = from + t * (to - from) * animation.r_duration;
      } else if (animation.curve == kAnimationCurveExponentialEaseOut) {
        // With `extra` at 5 the curve has covered about 99.3% just before the end, and the last
        // step jumps the rest.
        animation.value = from + (to - from) * (1 - std::exp(-animation.r_duration * animation.extra * t));
      } else {
        // Halfway at d / 2. With `extra` at 5 it starts about 0.7% of the way in.
        animation.value = from + (to - from) / (1 + std::exp((d / 2 - t) * 2 * animation.r_duration * animation.extra));
      }
      break;
    default:
      // An unknown curve holds its value until the owner removes it.
      break;
  }
  if (animation.update_block) {
    // The block may stop and set the record up again; keep the callee alive for the call.
    AnimationBlock update = animation.update_block;
    update(animation);
  }
}

void AnimationStop(animation_t& animation) {
  // Cleared before the completion runs, since clearing it afterwards would undo a restart made
  // there.
  animation.active = false;
  AnimationBlock completion = std::move(animation.completion_block);
  animation.completion_block = nullptr;
  animation.update_block = nullptr;
  if (completion) completion(animation);
}

// Negative once a step has gone past the end: -16 for a step at 216 ms of 200.
double AnimationRemaining(const animation_t& animation) {
  return animation.duration - static_cast<double>(animation.now - animation.start_now) * 1e-6;
}
