/*
 * Runs the location manager and its deferral buffer against scripted fixes on a virtual clock, and
 * compares the callbacks and notifications that come out. A replay feeds the platform manager,
 * whose batches pass through DeferredLocationBuffer to OVLocationManager, which then tells its
 * delegate and the notification centre. Source, authorisation and shared manager are process-wide,
 * so they are set before the manager is requested and reset after each fixture test. Nothing
 * arrives until a test runs the clock forward. The last test drives a buffer directly, without
 * OVLocationManager.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/routing/DeferredLocationBuffer.h"
#include "app/routing/OVLocationManager.h"
#include "app/settings/SettingsManager.h"
#include "platform/loc/FixReplay.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

// Gives a fix's time in seconds after the origin, to one decimal, so that expected events read
// like the times in the scripts.
std::string Stamp(const loc::Location& fix, double origin) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", fix.timestamp() - origin);
  return text;
}

// Writes callbacks of different kinds into one list, so that a test can check their order across
// kinds. Headings go into a list of their own and do not disturb that order.
class RecordingDelegate : public OVLocationManagerDelegate {
 public:
  void locationManagerLocationEnabled(OVLocationManager&, bool enabled) override {
    calls.push_back(enabled ? "enabled" : "disabled");
  }
  void locationManagerUpdateLocation(OVLocationManager&, const loc::LocationPtr& fix) override {
    calls.push_back("location " + Stamp(*fix, origin));
  }
  void locationManagerUpdateHeading(OVLocationManager&, double heading) override { headings.push_back(heading); }
  void locationManagerHasSignal(OVLocationManager&, bool signal) override {
    calls.push_back(signal ? "signal" : "no signal");
  }
  void locationManagerDidFailWithError(OVLocationManager&, const loc::Error& e) override {
    calls.push_back("error " + std::to_string(e.code));
  }
  void locationManagerAuthorizationDenied(OVLocationManager&) override { calls.push_back("denied"); }
  void locationManagerAuthorizationRestricted(OVLocationManager&) override { calls.push_back("restricted"); }

  // Wall time at the start of the test, which the fixture fills in; stamps are relative to it.
  double origin = 0;
  std::vector<std::string> calls;
  std::vector<double> headings;
};

class LocationServiceTest : public testing::Test {
 protected:
  LocationServiceTest() {
    SettingsManager::resetSharedManager();
    loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusAuthorizedAlways);
    // The clock and the delegate are members, so both exist before this body runs.
    delegate->origin = clock.wallNow();
    ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
    for (const char* name : {kOVLocationGainedHighAccuracy, kOVLocationChanged, kOVLocationUpdates}) {
      tokens.push_back(center.addObserver(name, nullptr, [this](const ns::Notification& n) {
        // The payload's type tells the notifications apart: a single fix for gained and changed, a
        // vector of fixes for updates.
        if (auto fix = n.object.shared<const loc::Location>()) {
          events.push_back(std::string(n.name == kOVLocationChanged ? "changed " : "gained ") +
                           Stamp(*fix, delegate->origin));
        } else if (auto batch = n.object.shared<const std::vector<loc::LocationPtr>>()) {
          std::string text = "updates";
          for (const auto& f : *batch) text += " " + Stamp(*f, delegate->origin);
          events.push_back(text);
        }
      }));
    }
  }
  ~LocationServiceTest() override {
    // The observers capture this fixture, so they go first; nothing sent during the teardown below
    // can then reach the event list.
    for (auto token : tokens) ns::NotificationCenter::defaultCenter().removeObserver(token);
    OVLocationManager::resetSharedManager();
    // Work already queued runs now, while the clock and the sandbox still exist, instead of
    // leaking into the next test.
    testsupport::runUntilIdle();
    loc::LocationManager::setSource(nullptr);
    loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusNotDetermined);
    testsupport::runUntilIdle();
    SettingsManager::resetSharedManager();
  }

  // Installs a script as the receiver. In each line the first number is the time of delivery and
  // the number after "fix" is the fix's own timestamp, followed by latitude, longitude and
  // accuracy, so a fix can arrive late or out of order.
  std::shared_ptr<loc::FixReplay> Replay(const char* text) {
    std::string error;
    auto replay = loc::FixReplay::parse(text, &error);
    EXPECT_TRUE(replay) << error;
    loc::LocationManager::setSource(replay);
    return replay;
  }
  std::shared_ptr<OVLocationManager> Manager() {
    auto manager = OVLocationManager::sharedManager();
    manager->setDelegate(delegate);
    return manager;
  }

  testsupport::TemporarySandbox sandbox;
  testsupport::VirtualClock clock;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::vector<std::string> events;
  std::vector<ns::NotificationCenter::Token> tokens;
};

TEST_F(LocationServiceTest, AReplayedDriveReachesTheNotificationsInOrder) {
  auto replay = Replay(
      "0.5 fix 0.4 48.10000 11.50000 500   # the first batch: never a change\n"
      "1.0 fix 0.9 48.10010 11.50010 30    # high accuracy gained; 0.5 s after the first\n"
      "1.5 fix 1.5 48.10020 11.50020 20\n"
      "2.0 fix 1.9 48.10030 11.50030 20\n"
      "2.0 fix 9.0 48.10040 11.50040 20    # stamped in the future: dropped\n"
      "2.5 fix 2.6 48.10050 11.50050 -1    # no usable accuracy: ignored\n"
      "3.0 fix 3.0 48.10060 11.50060 20\n"
      "4.0 fix 3.9 48.10070 11.50070 20    # deferred from here\n"
      "4.5 fix 4.4 48.10080 11.50080 20\n"
      "4.5 fix 4.2 48.10090 11.50090 20\n"
      "5.0 end-deferral\n"
      "6.0 fix 6.0 48.10100 11.50100 20\n");
  auto manager = Manager();
  manager->setLocationEnabled(true);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"enabled"});
  // Stops at 3.2, after the fix at 3.0 and before the one at 4.0, so deferral begins between two
  // batches.
  testsupport::runFor(3.2);
  ns::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification);
  EXPECT_EQ(manager->deferredLocationBuffer().deferState(), DeferredLocationBuffer::kDeferring);
  testsupport::runFor(1.5);  // to 4.7: two batches held back
  // One fix came at 4.0 and two at 4.5; all three wait in the buffer.
  EXPECT_EQ(manager->deferredLocationBuffer().bufferedCount(), 3u);
  ns::NotificationCenter::defaultCenter().post(ui::ApplicationWillEnterForegroundNotification);
  // Asking to stop does not release the fixes. They stay until the platform reports the end, which
  // the script does at 5.0.
  EXPECT_EQ(manager->deferredLocationBuffer().deferState(), DeferredLocationBuffer::kStopRequested);
  // To 6.7, past both the end of deferral and the last fix.
  testsupport::runFor(2);

  // Within a batch, gained or changed comes before updates. The fixes at 0.9 and 1.9 are only 0.5
  // s and 0.4 s after the ones before them and give no change. The deferred fixes arrived as 3.9,
  // 4.4, 4.2 but come out sorted as one batch, with a single change for the newest.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "updates 0.4",
                        "gained 0.9",
                        "updates 0.9",
                        "changed 1.5",
                        "updates 1.5",
                        "updates 1.9",
                        "changed 3.0",
                        "updates 3.0",
                        "changed 4.4",
                        "updates 3.9 4.2 4.4",
                        "changed 6.0",
                        "updates 6.0",
                    }));
  // The delegate gets one location per batch, so 3.9 and 4.2 do not appear. The signal is reported
  // once, before the first location.
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"enabled", "signal", "location 0.4", "location 0.9", "location 1.5",
                                      "location 1.9", "location 3.0", "location 4.4", "location 6.0"}));
  EXPECT_EQ(replay->deferralRequests(), 1);
  // The stop was requested before the deferral ended, so the buffer goes idle and makes no second
  // request.
  EXPECT_EQ(replay->deferralStops(), 1);
  EXPECT_EQ(manager->deferredLocationBuffer().deferState(), DeferredLocationBuffer::kIdle);
  // After the one-fix batch, the fix before it (the sorted deferred batch's newest, not
  // its last to arrive) is the previous fix.
  EXPECT_NEAR(manager->previousLocation()->coordinate().latitude, 48.1008, 1e-9);
}

TEST_F(LocationServiceTest, DeniedAuthorisationGivesOnlyTheDeniedCallback) {
  Replay("0.5 fix 0.5 48.1 11.5 10\n");
  // Replaces the status that the fixture set, before the manager is first requested.
  loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusDenied);
  auto manager = Manager();
  manager->setLocationEnabled(true);
  testsupport::runFor(1);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"denied"});
  // A refusal leaves the service off although it was just switched on, and the fix due at 0.5
  // reaches nobody.
  EXPECT_FALSE(manager->locationEnabled());
  EXPECT_TRUE(events.empty());

  // Undetermined: asking grants, and updates start once the change is reported.
  delegate->calls.clear();
  loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusNotDetermined);
  // Lets queued work from the status change finish before the service is switched on again.
  testsupport::runUntilIdle();
  manager->setLocationEnabled(true);
  testsupport::runFor(1);
  EXPECT_TRUE(manager->platformManager()->updatingLocation());
}

TEST_F(LocationServiceTest, ATaskBeforeAnyFixRunsAtTheFirstAccurateOne) {
  Replay(
      "0.5 fix 0.5 48.10000 11.50000 400\n"
      "1.0 fix 1.0 48.10010 11.50010 15\n"
      "1.5 fix 1.5 48.10020 11.50020 15\n");
  auto manager = Manager();
  std::vector<double> ran;
  // Adding a task starts the momentary service by itself; the ordinary enabled flag stays false.
  manager->addTask([&](const loc::LocationPtr& fix, Vec2Cd position) {
    ran.push_back(fix->coordinate().latitude);
    EXPECT_GT(position.x, 0);
  });
  EXPECT_TRUE(manager->locationEnabledMomentary());
  EXPECT_FALSE(manager->locationEnabled());
  // Only the fix with accuracy 400 has arrived by 0.7, and that is too coarse to run the task.
  testsupport::runFor(0.7);
  EXPECT_TRUE(ran.empty());
  testsupport::runFor(0.5);
  // By 1.2 the fix with accuracy 15 has arrived, and the task has run once with it.
  EXPECT_EQ(ran, std::vector<double>{48.1001});
  // The momentary service ended with the task and forgot the fix.
  EXPECT_FALSE(manager->locationEnabledMomentary());
  EXPECT_FALSE(manager->currentLocation());
  EXPECT_FALSE(manager->platformManager()->updatingLocation());
  // Fixes taken for a momentary task are not announced as notifications.
  EXPECT_TRUE(events.empty());
}

TEST_F(LocationServiceTest, FixTestsAndSmoothing) {
  // An empty script still counts as a receiver, one that delivers nothing, so the test makes its
  // own fixes.
  Replay("");
  auto manager = Manager();
  manager->setLocationEnabled(true);
  double now = clock.wallNow();
  // Captures now by reference, so the assignment after the clock moves applies to every fix made
  // later. Age is in seconds before now; a course or speed of -1 means there is none.
  auto fix = [&](double age, double accuracy, double course = -1, double speed = -1) {
    return loc::Location({48, 11}, 0, accuracy, -1, course, speed, now - age);
  };
  clock.advance(5);
  now = clock.wallNow();
  EXPECT_TRUE(manager->isLocationRecent(fix(1.9, 10)));
  // The limits are exclusive: an age of exactly 2.0 s is no longer recent, and an accuracy of
  // exactly 200 is no longer high.
  EXPECT_FALSE(manager->isLocationRecent(fix(2.0, 10)));
  EXPECT_TRUE(manager->isLocationHighAccuracy(fix(1, 199.9)));
  EXPECT_FALSE(manager->isLocationHighAccuracy(fix(1, 200)));
  EXPECT_FALSE(manager->isLocationRecent(fix(5.5, 10)));  // before the start
  // The speed must be above this limit, not equal to it, for the course to count. A course of -1
  // fails at any speed.
  EXPECT_FALSE(OVLocationManager::isLocationValidCourse(fix(0, 5, 90, 0.8333333333333334)));
  EXPECT_TRUE(OVLocationManager::isLocationValidCourse(fix(0, 5, 90, 0.84)));
  EXPECT_FALSE(OVLocationManager::isLocationValidCourse(fix(0, 5, -1, 5)));

  // Heading: 350 then 10 degrees average near 0.9, not 180.
  manager->locationManagerDidUpdateHeading(*manager->platformManager(), {350, 350, 5});
  manager->locationManagerDidUpdateHeading(*manager->platformManager(), {10, 10, 5});
  manager->locationManagerDidUpdateHeading(*manager->platformManager(), {10, 10, -1});  // invalid: ignored
  // The average goes round the circle: 350 and 10 lie 10 degrees either side of north, so the
  // result is near 0. A plain mean would be 180.
  EXPECT_NEAR(manager->currentHeading(), 0.918, 0.01);
  testsupport::runFor(0.2);
  // After 0.2 s without new readings the 350 no longer has any weight and the heading rests at the
  // last valid one.
  EXPECT_NEAR(manager->currentHeading(), 10, 1e-9);
}

TEST_F(LocationServiceTest, NoReceiverReportsNoSignal) {
  loc::LocationManager::setSource(nullptr);
  auto manager = Manager();
  manager->setLocationEnabled(true);
  testsupport::runFor(1);
  // Unlike a refusal, a missing receiver leaves the service enabled and reports only that there is
  // no signal.
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"enabled", "no signal"}));
  EXPECT_TRUE(manager->locationEnabled());
}

// Keeps the timestamps of each delivery. An empty delivery is stored too, so the number of batches
// is the number of calls.
class BufferDelegate : public DeferredLocationBufferDelegate {
 public:
  void deferredLocationBufferDidUpdateLocations(DeferredLocationBuffer&,
                                                const std::vector<loc::LocationPtr>& locations) override {
    std::vector<double> stamps;
    for (const auto& l : locations) stamps.push_back(l->timestamp());
    batches.push_back(stamps);
  }
  std::vector<std::vector<double>> batches;
};

TEST(DeferredLocationBufferTest, StatesAndSortedDelivery) {
  testsupport::VirtualClock clock;
  auto replay = loc::FixReplay::parse("");
  // The source is set before the platform manager is created; the replay also counts the deferral
  // requests that the buffer makes.
  loc::LocationManager::setSource(replay);
  auto manager = loc::LocationManager::create();
  DeferredLocationBuffer buffer(manager);
  auto delegate = std::make_shared<BufferDelegate>();
  buffer.setDelegate(delegate);
  double now = clock.wallNow();
  // Makes a fix t seconds from now. The clock stands still in this test, so a positive t always
  // lies in the future.
  auto at = [&](double t) { return std::make_shared<loc::Location>(loc::Coordinate{1, 2}, 0, 5, -1, -1, -1, now + t); };
  auto mark = [&](double t, double tag) {
    return std::make_shared<loc::Location>(loc::Coordinate{tag, 2}, 0, 5, -1, -1, -1, now + t);
  };

  // Idle: straight through; every fix in the future gives an empty batch.
  buffer.locationManagerDidUpdateLocations(*manager, {at(-1), at(0)});
  buffer.locationManagerDidUpdateLocations(*manager, {at(1)});
  ASSERT_EQ(delegate->batches.size(), 2u);
  EXPECT_EQ(delegate->batches[0], (std::vector<double>{now - 1, now}));
  // The fix in the future is dropped, but the delegate is still called.
  EXPECT_TRUE(delegate->batches[1].empty());

  // Background twice: one request.
  buffer.allowDeferredLocationUpdates();
  buffer.allowDeferredLocationUpdates();
  // The second call finds the buffer already deferring and asks for nothing more.
  EXPECT_EQ(replay->deferralRequests(), 1);
  auto first = mark(-3, 10), second = mark(-3, 20);
  buffer.locationManagerDidUpdateLocations(*manager, {at(-2), first});
  buffer.locationManagerDidUpdateLocations(*manager, {second, at(-4)});
  // Still the two batches from before: the four new fixes are held back.
  EXPECT_EQ(delegate->batches.size(), 2u);
  // Ends without error: delivered sorted (equal times keep their order), deferral again.
  std::vector<loc::LocationPtr> seen;
  buffer.locationManagerDidFinishDeferredUpdatesWithError(*manager, std::nullopt);
  ASSERT_EQ(delegate->batches.size(), 3u);
  // Two deliveries, -2, -3 and -3, -4, are merged into one batch, oldest first.
  EXPECT_EQ(delegate->batches[2], (std::vector<double>{now - 4, now - 3, now - 3, now - 2}));
  EXPECT_EQ(buffer.deferState(), DeferredLocationBuffer::kDeferring);
  // An end without error while deferral is still allowed leads straight to a new request, so the
  // count goes from 1 to 2.
  EXPECT_EQ(replay->deferralRequests(), 2);

  // Cancelled while deferring: stays deferring without a new request.
  buffer.locationManagerDidFinishDeferredUpdatesWithError(*manager, loc::Error{loc::kErrorDomain, 15, "cancelled"});
  EXPECT_EQ(buffer.deferState(), DeferredLocationBuffer::kDeferring);
  EXPECT_EQ(replay->deferralRequests(), 2);
  EXPECT_EQ(delegate->batches.size(), 3u);  // nothing buffered, nothing delivered

  // Foreground: stop requested; the buffer waits for the platform's report.
  buffer.disallowDeferredLocationUpdates();
  EXPECT_EQ(buffer.deferState(), DeferredLocationBuffer::kStopRequested);
  buffer.locationManagerDidUpdateLocations(*manager, {at(-1)});
  // While the stop is pending, new fixes still go into the buffer.
  EXPECT_EQ(delegate->batches.size(), 3u);
  buffer.locationManagerDidFinishDeferredUpdatesWithError(*manager, loc::Error{loc::kErrorDomain, 11, "failed"});
  EXPECT_EQ(buffer.deferState(), DeferredLocationBuffer::kIdle);
  // The fix held back is delivered although the deferral ended with an error.
  ASSERT_EQ(delegate->batches.size(), 4u);
  buffer.locationManagerDidUpdateLocations(*manager, {at(-0.5)});
  // Idle again, so this fix goes straight through without waiting.
  EXPECT_EQ(delegate->batches.size(), 5u);

  // Another error while deferring: back to idle.
  buffer.allowDeferredLocationUpdates();
  buffer.locationManagerDidFinishDeferredUpdatesWithError(*manager, loc::Error{loc::kErrorDomain, 11, "failed"});
  // Unlike a cancellation, this error ends the deferral, and the buffer does not stay in the
  // deferring state.
  EXPECT_EQ(buffer.deferState(), DeferredLocationBuffer::kIdle);

  // A receiver that cannot defer leaves the buffer idle.
  replay->setDeferredUpdatesAvailable(false);
  buffer.allowDeferredLocationUpdates();
  EXPECT_EQ(buffer.deferState(), DeferredLocationBuffer::kIdle);
  // This test has no fixture to reset the process-wide source, so it does so itself.
  loc::LocationManager::setSource(nullptr);
}

}  // namespace
