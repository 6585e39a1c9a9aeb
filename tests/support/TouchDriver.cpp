/*
 * Plays a finger's or keyboard's part by sending ui::Event objects to the window. The gestures are
 * built from the raw phases, which update the touches and end in send; that delivers the event and
 * runs the loop until idle, so its effects are in place on return. touches_ has a slot for each
 * finger put down, null once lifted, and is emptied when no finger is left. Indexes from down
 * therefore hold while any finger stays down, and are reused afterwards.
 */
#include "tests/support/TouchDriver.h"

#include <cmath>

#include "platform/ns/Clock.h"
#include "tests/support/MainQueuePump.h"

namespace testsupport {

namespace {

double Now() { return ns::Clock::current()->now(); }

}  // namespace

void TouchDriver::send(const std::vector<std::shared_ptr<ui::Touch>>& changed) {
  ui::Event event;
  event.type = ui::Event::Type::Touches;
  event.timestamp = Now();
  event.touches = changed;
  window_->sendEvent(event);
  runUntilIdle();
}

// lastUp_ is negative until a finger has been lifted, so the first touch counts as 1. After a lift
// at (100, 100), a quick touch at (130, 130) is 42.4 away and counts as 2; one at (132, 132) is
// 45.3 away and starts again at 1.
size_t TouchDriver::down(ui::Point point) {
  // Taps in quick succession at about the same place count up, as the platform's do.
  const bool again = lastUp_ >= 0 && Now() - lastUp_ <= ui::TapGestureRecognizer::kMaximumTapInterval &&
                     std::hypot(point.x - lastUpPoint_.x, point.y - lastUpPoint_.y) <= 45;
  tapCount_ = again ? tapCount_ + 1 : 1;
  auto touch = ui::Touch::create(point, Now(), tapCount_);
  touches_.push_back(touch);
  send({touch});
  return touches_.size() - 1;
}

void TouchDriver::move(size_t touch, ui::Point point) { moveAll({{touch, point}}); }

void TouchDriver::moveAll(const std::vector<std::pair<size_t, ui::Point>>& moves) {
  std::vector<std::shared_ptr<ui::Touch>> changed;
  for (const auto& [index, point] : moves) {
    // A lifted or unknown index is skipped, and when no touch remains no event is sent.
    if (index >= touches_.size() || !touches_[index]) continue;
    touches_[index]->update(ui::TouchPhase::Moved, point, Now());
    changed.push_back(touches_[index]);
  }
  if (!changed.empty()) send(changed);
}

void TouchDriver::up(size_t index) {
  if (index >= touches_.size() || !touches_[index]) return;
  auto touch = touches_[index];
  touch->update(ui::TouchPhase::Ended, touch->locationInView(nullptr), Now());
  // The slot is emptied rather than erased, which would shift the indexes of the fingers still
  // down.
  touches_[index] = nullptr;
  lastUp_ = Now();
  lastUpPoint_ = touch->locationInView(nullptr);
  bool any = false;
  for (const auto& t : touches_) any = any || t;
  if (!any) touches_.clear();
  send({touch});
}

void TouchDriver::upAll() {
  std::vector<std::shared_ptr<ui::Touch>> changed;
  for (const auto& t : touches_) {
    if (!t) continue;
    t->update(ui::TouchPhase::Ended, t->locationInView(nullptr), Now());
    // With several fingers, the last one in touches_ sets the place the next tap is compared with.
    lastUpPoint_ = t->locationInView(nullptr);
    changed.push_back(t);
  }
  touches_.clear();
  lastUp_ = Now();
  if (!changed.empty()) send(changed);
}

// Leaves lastUp_ and lastUpPoint_ alone: a cancelled touch is no tap for the next one to count on
// from.
void TouchDriver::cancelAll() {
  std::vector<std::shared_ptr<ui::Touch>> changed;
  for (const auto& t : touches_) {
    if (!t) continue;
    t->update(ui::TouchPhase::Cancelled, t->locationInView(nullptr), Now());
    changed.push_back(t);
  }
  touches_.clear();
  if (!changed.empty()) send(changed);
}

void TouchDriver::wait(double seconds) { runFor(seconds); }

void TouchDriver::tap(ui::Point point, int fingers) {
  if (fingers <= 1) {
    down(point);
    wait(0.05);
    upAll();
    return;
  }
  // All fingers in one event, as a real multi-finger tap mostly arrives.
  std::vector<std::shared_ptr<ui::Touch>> changed;
  for (int i = 0; i < fingers; ++i) {
    // The fingers are spread evenly about the point, 20 apart: two stand at -10 and +10, three at
    // -20, 0 and +20.
    auto touch = ui::Touch::create({point.x + (i - (fingers - 1) / 2.0) * 20, point.y}, Now());
    touches_.push_back(touch);
    changed.push_back(touch);
  }
  send(changed);
  wait(0.05);
  upAll();
}

void TouchDriver::doubleTap(ui::Point point) {
  tap(point);
  wait(0.1);
  tap(point);
}

// Ends with upAll, so any other finger a test holds down is lifted too.
void TouchDriver::longPress(ui::Point point, double seconds) {
  down(point);
  wait(seconds);
  upAll();
}

void TouchDriver::drag(ui::Point from, ui::Point to, int steps, double seconds, bool lift) {
  const size_t touch = down(from);
  // At least one step, as the step count divides the time and the distance below.
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    wait(seconds / steps);
    const double f = static_cast<double>(i) / steps;
    move(touch, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
  }
  // With lift false the finger stays down at the end point; its index is not returned, so upAll or
  // cancelAll ends the touch.
  if (lift) up(touch);
}

void TouchDriver::pinch(ui::Point center, double fromDistance, double toDistance, int steps, double seconds) {
  const size_t a = down({center.x - fromDistance / 2, center.y});
  const size_t b = down({center.x + fromDistance / 2, center.y});
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    wait(seconds / steps);
    // From 100 to 200 in 10 steps, step 5 gives 150, which puts the fingers 75 either side of the
    // center.
    const double d = fromDistance + (toDistance - fromDistance) * i / steps;
    moveAll({{a, {center.x - d / 2, center.y}}, {b, {center.x + d / 2, center.y}}});
  }
  upAll();
}

void TouchDriver::rotate(ui::Point center, double distance, double radians, int steps, double seconds) {
  const size_t a = down({center.x - distance / 2, center.y});
  const size_t b = down({center.x + distance / 2, center.y});
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    wait(seconds / steps);
    const double angle = radians * i / steps;
    // The fingers stay opposite each other, half the distance from the center; for a positive
    // angle b moves towards larger y and a towards smaller.
    const double dx = std::cos(angle) * distance / 2, dy = std::sin(angle) * distance / 2;
    moveAll({{a, {center.x - dx, center.y - dy}}, {b, {center.x + dx, center.y + dy}}});
  }
  upAll();
}

void TouchDriver::pressKey(const std::string& key) {
  ui::Event event;
  event.type = ui::Event::Type::Presses;
  event.presses = {ui::Press{key}};
  event.phase = ui::Event::Phase::Began;
  window_->sendEvent(event);
  event.phase = ui::Event::Phase::Ended;
  window_->sendEvent(event);
  runUntilIdle();
}

void TouchDriver::typeText(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    // The lead byte of a UTF-8 character tells its length: "é" is C3 A9, so 0xC3 gives 2 and both
    // bytes go out as one key. If the text ends inside a character, substr gives what is left and
    // the loop ends.
    size_t n = 1;
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0)
      n = 4;
    else if (lead >= 0xE0)
      n = 3;
    else if (lead >= 0xC0)
      n = 2;
    pressKey(text.substr(i, n));
    i += n;
  }
}

}  // namespace testsupport
