// A location source that replays a fix file on the run loop's clock, so a test under a
// virtual clock moves through a drive by moving time. Timestamps are written as offsets
// from the start of the replay and re-stamped against the clock's wall time when the
// replay starts, so fixes are as recent as they would be on a device.
//
// The file: one event per line, "#" starts a comment, numbers in the C locale.
//   <at> fix <stamp> <lat> <lon> <hacc> [<alt> <vacc> <course> <speed>]
//   <at> end-deferral [<error code>]
//   <at> error <code>
//   <at> heading <magnetic> <true> <accuracy>
//   <at> pause | resume
// <at> is seconds after the start at which the event is delivered; consecutive fix lines
// with the same <at> arrive as one batch. <stamp> is the fix's time in seconds after the
// start (a fix may be stamped before or after its delivery). Missing optional values are
// unknown (vertical accuracy, course and speed -1, altitude 0).
//
// Under a virtual clock that nothing else moves (a whole run of the application on one),
// deliverAsTaken() has the replay move the clock on to its next event as soon as the
// application has taken the last one: the main queue is empty and no work is left off the
// main thread or on the wire. Frames and timers between two events are skipped, as on a
// device too busy to draw them, and the fixes keep their own times.
//
// Deferral behaves as the device's receiver does: once allowed, it ends by itself when
// its timeout passes (reported without an error) and when it is disallowed (reported as
// cancelled), so that what the application held back while it deferred reaches it. An
// end-deferral line ends it at its time as well.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loc/LocationManager.h"

namespace loc {

class FixReplay : public LocationSource, public std::enable_shared_from_this<FixReplay> {
 public:
  struct Event {
    enum Kind { Fix, EndDeferral, Fail, HeadingReading, Pause, Resume } kind = Fix;
    double at = 0;
    double stamp = 0;
    double latitude = 0, longitude = 0, horizontalAccuracy = 0;
    double altitude = 0, verticalAccuracy = -1, course = -1, speed = -1;
    std::optional<int64_t> code;
    Heading heading;
  };

  // Nothing, with the reason in error ("line 3: ..."), for text that is no fix file.
  static std::shared_ptr<FixReplay> parse(std::string_view text, std::string* error = nullptr);
  static std::shared_ptr<FixReplay> load(const std::string& path, std::string* error = nullptr);

  explicit FixReplay(std::vector<Event> events) : events_(std::move(events)) {}

  void start(const std::shared_ptr<LocationManager>& manager) override;
  void stop() override;
  bool deferredUpdatesAvailable() const override { return deferredAvailable_; }
  void setDeferredUpdatesAvailable(bool available) { deferredAvailable_ = available; }
  // Only where the run loop runs for good: a test that runs the loop to a date of its own
  // would find the clock past it.
  void deliverAsTaken();
  bool headingAvailable() const override;
  void startHeading() override { heading_ = true; }
  void stopHeading() override { heading_ = false; }
  void allowDeferredUpdates(double distance, double timeout) override;
  void disallowDeferredUpdates() override;

  const std::vector<Event>& events() const { return events_; }
  // How often the manager asked to allow and to disallow deferral.
  int deferralRequests() const { return allowCount_; }
  int deferralStops() const { return disallowCount_; }

 private:
  void fire(size_t first, size_t end, uint64_t generation);
  void hurry();
  // Reports the end of the deferral in progress, if one is.
  void endDeferral(std::optional<Error> error);

  std::vector<Event> events_;
  std::weak_ptr<LocationManager> manager_;
  uint64_t generation_ = 0;
  double wallOrigin_ = 0;
  double origin_ = 0;  // the clock's monotonic time when the replay started
  size_t next_ = 0;    // the first event not delivered yet
  bool running_ = false;
  bool asTaken_ = false;
  bool observing_ = false;
  bool deferredAvailable_ = true;
  bool heading_ = false;
  bool deferring_ = false;
  // Counts deferrals, so that the timeout of one ended already ends no later one.
  uint64_t deferral_ = 0;
  int allowCount_ = 0;
  int disallowCount_ = 0;
};

}  // namespace loc
