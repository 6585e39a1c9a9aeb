/*
 * Feeds hand-made batches of fixes to a TrackRecorder through the notification centre and checks
 * which become samples, where the start and end markers go and when the track is saved. The
 * fixture gives each test its own settings, location manager and database in a temporary
 * directory. A test creates a recorder on the shared track, starts it, posts batches and stops it.
 * Because the recorder holds back the newest fix, the counts differ before and after the stop.
 */
#include "app/routing/TrackRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/routing/OVLocationManager.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "platform/loc/FixReplay.h"
#include "platform/loc/LocationManager.h"
#include "platform/ns/NotificationCenter.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

// Subtracted from a fix's time to get the time stored in a sample.
constexpr double k2001 = 978307200;

class TrackRecorderTest : public testing::Test {
 protected:
  TrackRecorderTest() {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->registerDefaultSettings();  // as the shell does at launch
    OVLocationManager::resetSharedManager();
    const std::string root = dir.path().string();
    // The data directory is created before the sync manager that is given its path.
    std::filesystem::create_directories(root + "/Data");
    UDBHelper::setSharedHelperForTesting(
        std::make_unique<UDBHelper>(root + "/UDB2", SyncManager::create(root + "/Data")));
    // The callback captures this, so the destructor removes the observer before anything else.
    changes = ns::NotificationCenter::defaultCenter().addObserver(kObjectsChangedNotification, nullptr,
                                                                  [this](const ns::Notification&) { ++changed; });
    track = new UserTrack;
    track->InitIdentity(true);
    track->setName("Walk");
    // Time zero for the fixes; Fix adds its offset in seconds to it.
    start = clock.wallNow();
  }
  ~TrackRecorderTest() override {
    ns::NotificationCenter::defaultCenter().removeObserver(changes);
    testsupport::runUntilIdle();
    // The track is released while the database helper it was saved through still exists.
    track = nullptr;
    UDBHelper::setSharedHelperForTesting(nullptr);
    OVLocationManager::resetSharedManager();
    SettingsManager::resetSharedManager();
  }

  // A fix `north` metres north of the start, at `at` seconds after the start.
  loc::LocationPtr Fix(double north, double at, double accuracy = 5, double speed = 1.4) const {
    // Altitude rises by 1 m per 100 m north, so the fix at 1.4 m has 500.014 m, which a check
    // below relies on.
    return std::make_shared<const loc::Location>(loc::Coordinate{48.0 + north / 111200.0, 11.0}, 500 + north / 100,
                                                 accuracy, 3, 0, speed, start + at);
  }
  // The recorder handles the batch before post returns, so tests can check the segment on the next
  // line.
  static void Post(std::vector<loc::LocationPtr> batch) {
    ns::NotificationCenter::defaultCenter().post(
        kOVLocationUpdates, std::shared_ptr<const std::vector<loc::LocationPtr>>(
                                std::make_shared<std::vector<loc::LocationPtr>>(std::move(batch))));
  }

  testsupport::TemporarySandbox sandbox;
  testsupport::TempDir dir;
  testsupport::VirtualClock clock;
  RefPtr<UserTrack> track;
  double start = 0;
  int changed = 0;
  ns::NotificationCenter::Token changes = 0;
};

TEST_F(TrackRecorderTest, AWalkIsFilteredAndMarked) {
  TrackRecorder recorder(track.get());
  recorder.startRecording();
  UserTrackSegment* segment = recorder.currentSegment();
  ASSERT_TRUE(segment);
  ASSERT_EQ(track->segments().size(), 1u);

  // Second by second: the accepted walk with every filter's reject in between. The
  // newest fix of a batch is held back until the next one.
  Post({Fix(0, 0)});
  EXPECT_TRUE(segment->points.empty());
  Post({Fix(-5, -1.5)});
  // The second batch releases the held fix at 0 s, and the first point brings the start marker and
  // saves the track.
  ASSERT_EQ(segment->points.size(), 1u);
  EXPECT_TRUE(UDBHelper::sharedHelper().isFavObject(track.get()));
  ASSERT_EQ(segment->children().size(), 1u);
  Post({Fix(1.4, 1)});  // the fix from before the start is dropped
  ASSERT_EQ(segment->points.size(), 1u);
  // In order: the held fix at 1 s is recorded, then come a negative accuracy, a poor one, a fix
  // older than the last, one 0.78125 s after it and one 0.8125 s after it. The last fix, at 4 s,
  // is held back.
  Post({Fix(2.8, 2, -1), Fix(2.8, 2, 300), Fix(1.0, 0.5), Fix(2.6, 1.78125), Fix(2.8, 1.8125), Fix(3.0, 2.5),
        Fix(4.2, 3, 5, 0.3), Fix(4.2, 3, 5, -1), Fix(5.6, 4)});
  // Recorded: 0, 1.4, 2.8 (0.8125 s later passes, 0.78125 s does not) and 4.2 of
  // unknown speed; 3.0 is too close and the slow one too slow.
  ASSERT_EQ(segment->points.size(), 4u);
  for (int s = 5; s < 100; ++s) {
    // Moves the clock along with the fixes, since the limit on change notices checked at the end
    // depends on time passing.
    clock.advance(1);
    Post({Fix(1.4 * s, s)});
  }
  recorder.stopRecording();
  EXPECT_FALSE(recorder.currentSegment());

  ASSERT_EQ(segment->points.size(), segment->samples.size());
  // The loop's 95 batches each release the fix before, from 4 s to 98 s, and stopping adds the one
  // at 99 s: 96 more points.
  EXPECT_EQ(segment->points.size(), 4u + 96u);
  EXPECT_DOUBLE_EQ(segment->samples.front().time, start - k2001);
  EXPECT_DOUBLE_EQ(segment->samples.back().time, start + 99 - k2001);
  EXPECT_DOUBLE_EQ(segment->duration, 99);
  EXPECT_NEAR(segment->distance, 1.4 * 99, 0.5);
  EXPECT_FLOAT_EQ(segment->samples[1].altitude, 500.014f);
  EXPECT_EQ(segment->samples[1].verticalAccuracy, 3);
  EXPECT_FLOAT_EQ(segment->samples[1].speed, 1.4f);
  EXPECT_EQ(segment->points[0], LonLatToWorldCi(11.0, 48.0));

  ASSERT_EQ(segment->children().size(), 2u);
  EXPECT_EQ(segment->waypointIndices(), (std::vector<uint64_t>{0, segment->points.size() - 1}));
  const auto* first = static_cast<const UserPin*>(segment->children()[0].get());
  const auto* last = static_cast<const UserPin*>(segment->children()[1].get());
  EXPECT_EQ(first->color, "#00ff00");
  EXPECT_EQ(first->pinType, 7);
  EXPECT_EQ(last->color, "#ff0000");
  EXPECT_EQ(last->location, segment->points.back());
  // 95 seconds of walking: a change notice at most every 5 seconds, writes included.
  EXPECT_LE(changed, 2 + 95 / 5 + 2);
  // The lower bound, 95 / 6 = 15 in whole numbers, makes sure that notices do keep coming during
  // the walk.
  EXPECT_GE(changed, 95 / 6);
}

TEST_F(TrackRecorderTest, FiltersSwitchOff) {
  auto settings = SettingsManager::sharedManager();
  // Zero turns a filter off. Negative accuracy and wrong time order are still rejected, as the
  // batch below shows.
  settings->setGpsTrackMinAccuracy(0);
  settings->setGpsTrackMinDistance(0);
  settings->setGpsTrackMinSpeed(0);
  settings->setGpsTrackMinTime(0);
  TrackRecorder recorder(track.get());
  recorder.startRecording();
  Post({Fix(0, 0, 900, 0.1), Fix(0, 0.1, 900, 0.1), Fix(0, 0.05), Fix(0, 0.2, -1), Fix(0, 0.3)});
  EXPECT_EQ(recorder.currentSegment()->points.size(), 2u);  // the out-of-order and negative ones go
  recorder.stopRecording();
  // Stopping adds the held fix at 0.3 s to those at 0 s and 0.1 s.
  EXPECT_EQ(track->segmentAt(0)->points.size(), 3u);
}

TEST_F(TrackRecorderTest, RecordingsWithoutTwoSamplesLeaveNothing) {
  {
    TrackRecorder recorder(track.get());
    recorder.startRecording();
    recorder.stopRecording();
    EXPECT_TRUE(track->segments().empty());
    EXPECT_FALSE(UDBHelper::sharedHelper().isFavObject(track.get()));
  }
  // A single fix at the start: the track saved with it goes again.
  std::string error;
  // An empty replay delivers no fixes of its own, so the one handed to the manager below is the
  // only position known.
  loc::LocationManager::setSource(loc::FixReplay::parse("", &error));
  auto manager = OVLocationManager::sharedManager();
  manager->setLocationEnabled(true);
  manager->locationManagerDidUpdateLocations(*manager->platformManager(), {Fix(0, 0)});
  ASSERT_TRUE(manager->currentLocation());
  {
    TrackRecorder recorder(track.get());
    recorder.startRecording();
    // The known position is recorded at the start, without waiting for a batch.
    ASSERT_EQ(recorder.currentSegment()->samples.size(), 1u);
    EXPECT_TRUE(UDBHelper::sharedHelper().isFavObject(track.get()));
    recorder.stopRecording();
    EXPECT_TRUE(track->segments().empty());
    EXPECT_FALSE(UDBHelper::sharedHelper().isFavObject(track.get()));
  }
  // A single fix by a batch is the last one: it stays with the start marker.
  OVLocationManager::resetSharedManager();
  track = new UserTrack;
  track->InitIdentity(true);
  {
    TrackRecorder recorder(track.get());
    recorder.startRecording();
    Post({Fix(3, 1)});
    recorder.stopRecording();
    ASSERT_EQ(track->segments().size(), 1u);
    ASSERT_EQ(track->segmentAt(0)->children().size(), 1u);
    EXPECT_EQ(static_cast<const UserPin*>(track->segmentAt(0)->children()[0].get())->color, "#00ff00");
  }
  // A second recording gets a segment of its own with both markers.
  {
    TrackRecorder recorder(track.get());
    recorder.startRecording();
    // The fix at 10 m is recorded at once and the one at 20 m on stopping. Two samples are enough
    // for an end marker as well.
    Post({Fix(10, 2), Fix(20, 4)});
    recorder.stopRecording();
    ASSERT_EQ(track->segments().size(), 2u);
    EXPECT_EQ(track->segmentAt(1)->children().size(), 2u);
  }
}

}  // namespace
