/*
 * Parses timed events from text and plays them into a location manager through blocks on the main
 * queue. start queues a block for each event or batch of fixes, and fire passes what the block
 * covers to the manager. Queued blocks are not taken back: a generation count makes those of an
 * ended replay do nothing, and a second count does the same for deferral timeouts. After
 * deliverAsTaken, a run loop observer also moves a virtual clock on to the next event whenever the
 * application is idle.
 */
#include "platform/loc/FixReplay.h"

#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>

#include "platform/dispatch/Activity.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Scheduler.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/URLActivity.h"

namespace loc {

namespace {

bool Fail(std::string* error, size_t line, const std::string& why) {
  if (error) *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

bool ParseLine(const std::string& text, size_t lineNumber, std::vector<FixReplay::Event>& events, std::string* error) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  FixReplay::Event e;
  std::string kind;
  if (!(in >> e.at)) return true;  // blank line
  if (!(in >> kind)) return Fail(error, lineNumber, "no event");
  if (!(e.at >= 0)) return Fail(error, lineNumber, "negative time");
  if (kind == "fix") {
    if (!(in >> e.stamp >> e.latitude >> e.longitude >> e.horizontalAccuracy))
      return Fail(error, lineNumber, "a fix needs a stamp, latitude, longitude and accuracy");
    // The optional values count by position, up to the first that is missing: "10 fix 10 48 11 5
    // 300 4" sets altitude 300 and vertical accuracy 4, and leaves course and speed at -1.
    double values[4];
    int n = 0;
    while (n < 4 && in >> values[n]) ++n;
    if (n > 0) e.altitude = values[0];
    if (n > 1) e.verticalAccuracy = values[1];
    if (n > 2) e.course = values[2];
    if (n > 3) e.speed = values[3];
    if (e.latitude < -90 || e.latitude > 90 || e.longitude < -180 || e.longitude > 180)
      return Fail(error, lineNumber, "position out of range");
  } else if (kind == "end-deferral" || kind == "error") {
    e.kind = kind == "error" ? FixReplay::Event::Fail : FixReplay::Event::EndDeferral;
    // Read into a local because a failed extraction still writes to its target, while e.code has
    // to stay empty for an end-deferral without a code.
    int64_t code;
    if (in >> code)
      e.code = code;
    else if (kind == "error")
      return Fail(error, lineNumber, "an error needs a code");
  } else if (kind == "heading") {
    e.kind = FixReplay::Event::HeadingReading;
    if (!(in >> e.heading.magneticHeading >> e.heading.trueHeading >> e.heading.headingAccuracy))
      return Fail(error, lineNumber, "a heading needs magnetic, true and accuracy");
  } else if (kind == "pause" || kind == "resume") {
    e.kind = kind == "pause" ? FixReplay::Event::Pause : FixReplay::Event::Resume;
  } else {
    return Fail(error, lineNumber, "unknown event \"" + kind + "\"");
  }
  // Equal times pass, as batches need them. start groups neighbours and hurry takes next_ as the
  // earliest event left, so both rely on this order.
  if (!events.empty() && e.at < events.back().at) return Fail(error, lineNumber, "events out of time order");
  events.push_back(e);
  return true;
}

}  // namespace

std::shared_ptr<FixReplay> FixReplay::parse(std::string_view text, std::string* error) {
  std::vector<Event> events;
  std::istringstream in{std::string(text)};
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so an error names the line as it stands in the file.
    ++number;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    if (!ParseLine(line, number, events, error)) return nullptr;
  }
  return std::make_shared<FixReplay>(std::move(events));
}

std::shared_ptr<FixReplay> FixReplay::load(const std::string& path, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    if (error) *error = "cannot open " + path;
    return nullptr;
  }
  std::stringstream text;
  text << file.rdbuf();
  return parse(text.str(), error);
}

bool FixReplay::headingAvailable() const {
  for (const Event& e : events_)
    if (e.kind == Event::HeadingReading) return true;
  return false;
}

void FixReplay::start(const std::shared_ptr<LocationManager>& manager) {
  manager_ = manager;
  // Blocks still queued from an earlier start carry the old number, and fire drops them.
  uint64_t generation = ++generation_;
  wallOrigin_ = ns::wallClockNow();
  origin_ = ns::monotonicNow();
  next_ = 0;
  running_ = true;
  std::weak_ptr<FixReplay> weak = weak_from_this();
  for (size_t i = 0; i < events_.size();) {
    size_t end = i + 1;
    // Consecutive fixes of equal time share one block with a half-open range: fixes at 1, 1 and 2
    // give [0, 2) and [2, 3). An event of another kind gets a block of its own.
    if (events_[i].kind == Event::Fix)
      while (end < events_.size() && events_[end].kind == Event::Fix && events_[end].at == events_[i].at) ++end;
    dispatch::after(events_[i].at, dispatch::mainQueue(), [weak, i, end, generation] {
      if (auto self = weak.lock()) self->fire(i, end, generation);
    });
    i = end;
  }
}

void FixReplay::stop() {
  // The queued blocks stay in the queue and find at their time that the generation has moved on.
  ++generation_;
  running_ = false;
}

void FixReplay::deliverAsTaken() {
  asTaken_ = true;
  if (observing_) return;
  observing_ = true;
  // The loop asks each time it has run what was queued and would otherwise wait.
  std::weak_ptr<FixReplay> weak = weak_from_this();
  ns::RunLoop::main().addBeforeWaitingObserver([weak] {
    if (auto self = weak.lock()) self->hurry();
  });
}

void FixReplay::hurry() {
  if (!asTaken_ || !running_ || next_ >= events_.size()) return;
  auto* clock = dynamic_cast<ns::VirtualClock*>(ns::Clock::current().get());
  if (!clock) return;
  // The application has not finished with the last event while work it started is under
  // way, nor while what that work queued for the main queue as it finished waits there
  // (asked after the count, so a block that just finished has queued it); time then moves
  // only as far as the loop's own next deadline.
  if (dispatch::backgroundBlocks() != 0 || ns::urlTasksInProgress() != 0) return;
  if (dispatch::detail::Scheduler::shared().hasMainWork()) return;
  // Both times are monotonic: a replay started at 100 whose next event is at 12.5 moves the clock
  // to 112.5. next_ stays as it is until fire runs for that event.
  clock->advanceTo(origin_ + events_[next_].at);
}

void FixReplay::allowDeferredUpdates(double, double timeout) {
  ++allowCount_;
  deferring_ = true;
  const uint64_t deferral = ++deferral_;
  // A timeout that is zero, negative, infinite or not a number sets no timer; the deferral then
  // lasts until it is disallowed or an end-deferral event comes.
  if (!(timeout > 0) || !std::isfinite(timeout)) return;
  std::weak_ptr<FixReplay> weak = weak_from_this();
  dispatch::after(timeout, dispatch::mainQueue(), [weak, deferral] {
    auto self = weak.lock();
    if (self && self->deferral_ == deferral) self->endDeferral(std::nullopt);
  });
}

void FixReplay::disallowDeferredUpdates() {
  ++disallowCount_;
  endDeferral(Error{kErrorDomain, kErrorDeferredCanceled, "Deferred updates cancelled."});
}

void FixReplay::endDeferral(std::optional<Error> error) {
  if (!deferring_) return;
  deferring_ = false;
  ++deferral_;
  if (std::shared_ptr<LocationManager> manager = manager_.lock()) manager->finishDeferredUpdates(std::move(error));
}

void FixReplay::fire(size_t first, size_t end, uint64_t generation) {
  if (generation != generation_) return;
  next_ = end;
  std::shared_ptr<LocationManager> manager = manager_.lock();
  if (!manager) return;
  const Event& e = events_[first];
  switch (e.kind) {
    case Event::Fix: {
      std::vector<LocationPtr> batch;
      // Each fix is dated by its stamp and not by its delivery: with a wall time of 1000 at the
      // start, stamp 3 becomes 1003 even if the fix arrives at 5.
      for (size_t i = first; i < end; ++i) {
        const Event& f = events_[i];
        batch.push_back(std::make_shared<Location>(Coordinate{f.latitude, f.longitude}, f.altitude,
                                                   f.horizontalAccuracy, f.verticalAccuracy, f.course, f.speed,
                                                   wallOrigin_ + f.stamp));
      }
      manager->deliverLocations(std::move(batch));
      break;
    }
    case Event::EndDeferral:
      // The new count voids the timeout still queued for this deferral, so its end is not reported
      // a second time.
      deferring_ = false;
      ++deferral_;
      if (e.code)
        manager->finishDeferredUpdates(Error{kErrorDomain, *e.code, "Deferred updates ended."});
      else
        manager->finishDeferredUpdates(std::nullopt);
      break;
    case Event::Fail:
      // parse insists on a code for an error, so the 0 serves events handed straight to the
      // constructor.
      manager->deliverError({kErrorDomain, e.code.value_or(0), "Replayed failure."});
      break;
    case Event::HeadingReading:
      if (heading_) manager->deliverHeading(e.heading);
      break;
    case Event::Pause:
      manager->deliverPause();
      break;
    case Event::Resume:
      manager->deliverResume();
      break;
  }
}

}  // namespace loc
