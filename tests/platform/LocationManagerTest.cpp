#include "platform/loc/LocationManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Activity.h"
#include "platform/dispatch/Queue.h"
#include "platform/loc/FixReplay.h"
#include "platform/loc/GpsdSource.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Timer.h"
#include "tests/support/HttpServer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/VirtualClock.h"

namespace {

class Recorder : public loc::LocationManagerDelegate {
 public:
  void locationManagerDidUpdateLocations(loc::LocationManager&, const std::vector<loc::LocationPtr>& l) override {
    std::vector<double> lats;
    for (const auto& fix : l) lats.push_back(fix->coordinate().latitude);
    batches.push_back(lats);
    last = l.back();
  }
  void locationManagerDidFinishDeferredUpdatesWithError(loc::LocationManager&,
                                                        const std::optional<loc::Error>& e) override {
    deferralEnds.push_back(e ? e->code : -1);
  }
  void locationManagerDidUpdateHeading(loc::LocationManager&, const loc::Heading& h) override {
    headings.push_back(h.magneticHeading);
  }
  void locationManagerDidChangeAuthorizationStatus(loc::LocationManager&, loc::AuthorizationStatus s) override {
    statuses.push_back(s);
  }
  void locationManagerDidFailWithError(loc::LocationManager&, const loc::Error& e) override {
    errors.push_back(e.code);
  }
  std::vector<std::vector<double>> batches;
  loc::LocationPtr last;
  std::vector<int64_t> deferralEnds, errors;
  std::vector<double> headings;
  std::vector<loc::AuthorizationStatus> statuses;
};

class LocationManagerTest : public testing::Test {
 protected:
  LocationManagerTest() {
    loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusAuthorizedAlways);
    manager->setDelegate(recorder);
  }
  ~LocationManagerTest() override {
    manager->stopUpdatingLocation();
    loc::LocationManager::setSource(nullptr);
    loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusNotDetermined);
    testsupport::runUntilIdle();
  }
  testsupport::VirtualClock clock;
  std::shared_ptr<loc::LocationManager> manager = loc::LocationManager::create();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST(FixReplayTest, ReadsEventsAndRejectsBadLines) {
  std::string error;
  auto replay = loc::FixReplay::parse(
      "# a drive\n"
      "0 fix 0 48.1 11.5 10 520 4 90 12.5\n"
      "\n"
      "1.5 heading 20 22 5\n"
      "2 end-deferral 15\n"
      "3 error 2   # a network failure\n",
      &error);
  ASSERT_TRUE(replay) << error;
  ASSERT_EQ(replay->events().size(), 4u);
  const auto& fix = replay->events()[0];
  EXPECT_EQ(fix.altitude, 520);
  EXPECT_EQ(fix.speed, 12.5);
  EXPECT_EQ(replay->events()[2].code, 15);
  EXPECT_TRUE(replay->headingAvailable());

  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"0 fix 0 48.1\n", "line 1: a fix needs"},
      {"0 fix 0 91 11 5\n", "line 1: position out of range"},
      {"1 fix 0 1 1 5\n0.5 fix 0 1 1 5\n", "line 2: events out of time order"},
      {"0 teleport\n", "line 1: unknown event"},
      {"0 error\n", "line 1: an error needs a code"},
      {"-1 fix 0 1 1 5\n", "line 1: negative time"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(loc::FixReplay::parse(c.text, &error)) << c.text;
    EXPECT_TRUE(error.starts_with(c.reason)) << error;
  }
  EXPECT_FALSE(loc::FixReplay::load("/nonexistent/drive.fix", &error));
}

TEST_F(LocationManagerTest, AReplayRunsOnTheRunLoopsClock) {
  auto replay = loc::FixReplay::parse(
      "1 fix 0.5 10.0000 20 5\n"
      "1 fix 1.0 10.0001 20 5\n"
      "2 fix 2 10.0002 20 5\n"
      "2.5 heading 30 31 5\n"
      "3 end-deferral\n"
      "4 fix 4 10.0003 20 5\n");
  loc::LocationManager::setSource(replay);
  double start = clock.wallNow();
  manager->startUpdatingLocation();
  manager->startUpdatingHeading();
  testsupport::runFor(0.9);
  EXPECT_TRUE(recorder->batches.empty());
  testsupport::runFor(0.2);
  ASSERT_EQ(recorder->batches.size(), 1u);
  EXPECT_EQ(recorder->batches[0], (std::vector<double>{10.0, 10.0001}));
  EXPECT_DOUBLE_EQ(recorder->last->timestamp(), start + 1.0);
  // The distance filter drops the fix 11 m from the last delivered one.
  manager->setDistanceFilter(20);
  testsupport::runFor(2);
  EXPECT_EQ(recorder->batches.size(), 1u);
  EXPECT_EQ(recorder->headings, std::vector<double>{30});
  EXPECT_EQ(recorder->deferralEnds, std::vector<int64_t>{-1});
  // Stopped: nothing more arrives.
  manager->stopUpdatingLocation();
  manager->setDistanceFilter(0);
  testsupport::runFor(2);
  EXPECT_EQ(recorder->batches.size(), 1u);
}

// A whole run on a virtual clock: the replay moves the clock to its next event once the
// loop has nothing left to run, so the timers in between are skipped, while the fixes keep
// their own times.
TEST_F(LocationManagerTest, AReplayDeliveredAsTakenSkipsTheTimeBetweenItsEvents) {
  auto replay = loc::FixReplay::parse(
      "1 fix 0.5 10.0000 20 5\n"
      "60 fix 59.5 10.0010 20 5\n");
  replay->deliverAsTaken();
  loc::LocationManager::setSource(replay);
  // Not started, it leaves the clock alone.
  testsupport::runFor(0.5);
  const double start = clock.wallNow(), origin = clock.now();
  EXPECT_DOUBLE_EQ(origin, 0.5);
  int ticks = 0;
  auto ticker = ns::Timer::scheduledTimer(0.1, true, [&ticks](ns::Timer&) { ++ticks; });
  manager->startUpdatingLocation();
  ns::RunLoop::main().runUntil(origin + 61);
  ticker->invalidate();
  ASSERT_EQ(recorder->batches.size(), 2u);
  EXPECT_DOUBLE_EQ(recorder->last->timestamp(), start + 59.5);
  // A tick on each jump and the ten of the second after the last fix, not the 610 of the
  // whole minute.
  EXPECT_LT(ticks, 20);
  // Stopped and started again, it replays from the start.
  manager->stopUpdatingLocation();
  manager->startUpdatingLocation();
  ns::RunLoop::main().runUntil(clock.now() + 61);
  EXPECT_EQ(recorder->batches.size(), 4u);
}

// Work a background block queued for the main queue as it finished belongs to the event
// before: the replay moves the clock on only once that work has run. Here the block
// finishes after the loop found its queue empty, just before the loop asks the replay.
TEST_F(LocationManagerTest, AReplayDeliveredAsTakenWaitsForWorkAFinishedBlockQueued) {
  auto replay = loc::FixReplay::parse(
      "1 fix 0.5 10.0000 20 5\n"
      "60 fix 59.5 10.0010 20 5\n");
  struct Probe {
    bool active = true, fired = false;
    double firstFixAt = -1, ranAt = -1;
  };
  auto probe = std::make_shared<Probe>();
  // Asked before the replay, which is asked from deliverAsTaken() on; it outlives the test.
  ns::RunLoop::main().addBeforeWaitingObserver([probe, recorder = recorder] {
    if (!probe->active || probe->fired || recorder->batches.size() != 1) return;
    probe->fired = true;
    probe->firstFixAt = ns::Clock::current()->now();
    std::atomic<bool> done{false};
    dispatch::async(dispatch::globalQueue(), [probe, &done] {
      dispatch::async(dispatch::mainQueue(), [probe] { probe->ranAt = ns::Clock::current()->now(); });
      done = true;
    });
    while (!done || dispatch::backgroundBlocks() != 0) std::this_thread::yield();
  });
  replay->deliverAsTaken();
  loc::LocationManager::setSource(replay);
  manager->startUpdatingLocation();
  ns::RunLoop::main().runUntil(clock.now() + 61);
  probe->active = false;
  EXPECT_EQ(recorder->batches.size(), 2u);
  ASSERT_TRUE(probe->fired);
  EXPECT_EQ(probe->ranAt, probe->firstFixAt) << "the clock moved on to the next fix before the queued work ran";
}

TEST_F(LocationManagerTest, AuthorisationAndMissingReceivers) {
  // No source: updates start and report an unknown position.
  manager->startUpdatingLocation();
  testsupport::runUntilIdle();
  EXPECT_EQ(recorder->errors, std::vector<int64_t>{loc::kErrorLocationUnknown});
  manager->stopUpdatingLocation();

  // Denied: no updates, a denial error; a change of status reaches the delegate.
  loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusDenied);
  testsupport::runUntilIdle();
  manager->startUpdatingLocation();
  testsupport::runUntilIdle();
  EXPECT_FALSE(manager->updatingLocation());
  EXPECT_EQ(recorder->errors.back(), loc::kErrorDenied);
  ASSERT_FALSE(recorder->statuses.empty());
  EXPECT_EQ(recorder->statuses.back(), loc::AuthorizationStatusDenied);

  // Undetermined: the request grants "always".
  loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusNotDetermined);
  manager->requestAlwaysAuthorization();
  testsupport::runUntilIdle();
  EXPECT_EQ(loc::LocationManager::authorizationStatus(), loc::AuthorizationStatusAuthorizedAlways);
  EXPECT_EQ(recorder->statuses.back(), loc::AuthorizationStatusAuthorizedAlways);
}

TEST_F(LocationManagerTest, WithoutGpsdThePositionIsUnknown) {
  auto gpsd = std::make_shared<loc::GpsdSource>("127.0.0.1", std::to_string(testsupport::HttpServer::closedPort()));
  loc::LocationManager::setSource(gpsd);
  manager->startUpdatingLocation();
  EXPECT_TRUE(testsupport::waitFor([&] { return !recorder->errors.empty(); }));
  EXPECT_EQ(recorder->errors, std::vector<int64_t>{loc::kErrorLocationUnknown});
  manager->stopUpdatingLocation();
}

}  // namespace
