/*
 * Turns location fixes into a recorded track segment, filtering them by the user's GPS settings
 * and saving the track as it grows. startRecording opens a segment, tries the current location and
 * subscribes to location batches; every fix then goes through recordLocationSample, which filters,
 * appends, marks and saves. The newest fix is held back until a later batch arrives or
 * stopRecording ends the segment with it. A null currentSegment_ means that no recording is
 * running, and the methods that add data then return at once.
 */
#include "app/routing/TrackRecorder.h"

#include <GeographicLib/Geodesic.hpp>

#include <cmath>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/routing/OVLocationManager.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/Clock.h"
#include "platform/ns/NotificationCenter.h"

namespace {

// Fix timestamps and startTime_ count seconds from 1970, while stored sample times count from
// 2001: a fix stamped 978307260 is stored as 60.
constexpr double kUnixTimeOf2001 = 978307200;
constexpr int32_t kTrackMarkerPinType = 7;

double Now2001() { return ns::wallClockNow() - kUnixTimeOf2001; }

double FixDistance(const loc::Location& a, const loc::Location& b) {
  double metres = 0;
  GeographicLib::Geodesic::WGS84().Inverse(a.coordinate().latitude, a.coordinate().longitude, b.coordinate().latitude,
                                           b.coordinate().longitude, metres);
  return metres;
}

}  // namespace

std::unique_ptr<TrackRecorder> TrackRecorder::recorderWithTrack(UserTrack* track) {
  return std::make_unique<TrackRecorder>(track);
}

TrackRecorder::TrackRecorder(UserTrack* track) : track_(track) {
  if (track_) {
    // A failed load still counts, and the destructor gives it back; the segments that did not read stay without bulk
    // data and are not written over.
    UDBHelper::sharedHelper().loadObject(track_);
  }
}

TrackRecorder::~TrackRecorder() {
  // The observer's lambda captures this, so it must be gone before the object is. Destruction does
  // not finish a recording: the held fix and the end marker are written only by stopRecording.
  ns::NotificationCenter::defaultCenter().removeObserver(observer_);
  if (track_ && UDBHelper::isSharedHelperLoaded()) UDBHelper::sharedHelper().unloadObject(track_);
}

void TrackRecorder::startRecording() {
  if (!track_ || currentSegment_) return;
  RefPtr<UserTrackSegment> segment(new UserTrackSegment);
  segment->InitIdentity(true);
  segment->auxLoaded = true;
  track_->AddSegment(segment.get());
  currentSegment_ = segment.get();
  // One second of slack lets in a fix taken just before the start, while an older cached location
  // is dropped by the timestamp check.
  startTime_ = ns::wallClockNow() - 1;
  if (const loc::LocationPtr& fix = OVLocationManager::sharedManager()->currentLocation())
    recordLocationSample(*fix, false);
  observer_ = ns::NotificationCenter::defaultCenter().addObserver(
      kOVLocationUpdates, nullptr, [this](const ns::Notification& n) {
        if (auto batch = n.object.shared<const std::vector<loc::LocationPtr>>()) locationsUpdateNotification(*batch);
      });
}

// Holds back the last fix of each batch so that stopRecording has one to end with. After [A, B,
// C], A and B are recorded and C waits; when [D] arrives, C is recorded and D waits. The held fix
// goes first because it is older than the new batch, and a fix earlier than the last recorded one
// is rejected.
void TrackRecorder::locationsUpdateNotification(const std::vector<loc::LocationPtr>& locations) {
  if (!currentSegment_ || locations.empty()) return;
  if (nextLocation_) recordLocationSample(*nextLocation_, false);
  nextLocation_ = locations.back();
  for (size_t i = 0; i + 1 < locations.size(); ++i)
    if (locations[i]) recordLocationSample(*locations[i], false);
}

// A terminating fix skips all the filters, so the segment ends where the user stopped even if that
// point is too close or too inaccurate for a normal sample.
void TrackRecorder::recordLocationSample(const loc::Location& fix, bool terminate) {
  UserTrackSegment* segment = currentSegment_;
  if (!segment) return;
  if (!terminate) {
    auto settings = SettingsManager::sharedManager();
    const double accuracy = fix.horizontalAccuracy();
    if (accuracy < 0) return;
    const double minAccuracy = settings->gpsTrackMinAccuracy();
    // A setting of zero turns its filter off, here and for the distance, time and speed limits
    // below.
    if (minAccuracy > 0 && accuracy > minAccuracy) return;
    if (fix.timestamp() < startTime_) return;
    if (lastRecordedLocation_) {
      const loc::Location& last = *lastRecordedLocation_;
      if (fix.timestamp() < last.timestamp()) return;
      const double minDistance = settings->gpsTrackMinDistance();
      if (minDistance > 0 && FixDistance(last, fix) < minDistance) return;
      const int32_t minTime = settings->gpsTrackMinTime();
      // The 0.2 s tolerance absorbs jitter in fix times: with a minimum of 5 s, a fix 4.9 s after
      // the last one passes and one after 4.7 s is dropped.
      if (minTime >= 1 && fix.timestamp() - last.timestamp() < minTime - 0.2) return;
      const double minSpeed = settings->gpsTrackMinSpeed();
      // A negative speed is not compared, so a fix without a usable speed is kept.
      if (minSpeed > 0 && fix.speed() >= 0 && fix.speed() < minSpeed) return;
    }
  }

  // Points and samples are appended in pairs, so the same index in both describes one fix.
  segment->AppendPoint(LonLatToWorldCi(fix.coordinate().longitude, fix.coordinate().latitude));
  TrackSample& sample = segment->AppendSample();
  sample.time = fix.timestamp() - kUnixTimeOf2001;
  sample.altitude = static_cast<float>(fix.altitude());
  sample.verticalAccuracy = static_cast<float>(fix.verticalAccuracy());
  sample.speed = static_cast<float>(fix.speed());
  const size_t count = segment->samples.size();
  if (count >= 2) {
    const Vec2Ci a = segment->points[segment->points.size() - 2], b = segment->points.back();
    segment->distance += DAVived::lineDistanceFromPointToPoint({a.x + 0.5, a.y + 0.5}, {b.x + 0.5, b.y + 0.5});
    // Measured from the first sample rather than summed, so dropped fixes leave no gap in the
    // duration.
    segment->duration = sample.time - segment->samples.front().time;
  }

  UDBHelper& udb = UDBHelper::sharedHelper();
  const double now = Now2001();
  bool mayWrite = true;
  if (count == 1) {
    addMarker(kStartMarker);
    if (!udb.isFavObject(track_)) {
      // The map shows the track while it records, and the track kept is that one, shown:
      // a new track's hidden flag was for a track still empty.
      track_->hidden = false;
      // Not saved (said by the facade), the recording goes on in memory, and leaving the
      // track asks to save it.
      savedTrack_ = udb.saveObject(track_);
      mayWrite = false;  // just saved whole
    }
  } else if (terminate) {
    addMarker(kEndMarker);
    udb.updateObject(track_);
    lastSaveTime_ = now;
    lastRecordedLocation_ = std::make_shared<const loc::Location>(fix);
    return;
  }
  // Writing is limited to once in more than 30 s; between writes, a change notification goes out
  // at most once in more than 5 s. The terminating branch above returns early, so the final write
  // is not held up by this limit.
  if (mayWrite && now - lastSaveTime_ > 30) {
    udb.updateObject(track_);
    lastSaveTime_ = now;
  } else if (now - lastNotifyTime_ > 5) {
    UDBHelper::postObjectChangedNotification(track_);
    lastNotifyTime_ = now;
  }
  lastRecordedLocation_ = std::make_shared<const loc::Location>(fix);
}

void TrackRecorder::addMarker(int32_t kind) {
  UserTrackSegment* segment = currentSegment_;
  if (!segment || segment->points.empty()) return;
  RefPtr<UserPin> pin(CreateUserPin(kTrackMarkerPinType, segment->points.back(), ""));
  // The marker is tied to the index of the newest point, so the point must be appended before this
  // is called.
  segment->InsertWaypoint(pin.get(), segment->points.size() - 1);
  if (auto& lookup = UDBHelper::services().updateAssociatedPDB) lookup(pin.get(), true);
  static const char* const kColors[] = {"#00ff00", "#ffff00", "#ff0000"};
  if (kind >= 0 && kind <= 2) pin->color = kColors[kind];
}

void TrackRecorder::stopRecording() {
  if (!currentSegment_) return;
  if (nextLocation_) {
    recordLocationSample(*nextLocation_, true);
    nextLocation_.reset();
  } else if (currentSegment_->samples.size() < 2) {
    // With no held fix and fewer than two samples there is no line to keep, so the segment is
    // deleted instead of ended.
    UDBHelper& udb = UDBHelper::sharedHelper();
    RefPtr<UserObject> segment(currentSegment_);
    udb.deleteObject(segment);
    // A track this recording put into the favourites goes too when nothing else is in
    // it, or an empty track would be left behind.
    if (savedTrack_ && track_->segments().empty() && track_->waypoints().empty()) {
      RefPtr<UserObject> track(track_);
      udb.deleteObject(track);
    }
  }
  currentSegment_ = nullptr;
  ns::NotificationCenter::defaultCenter().removeObserver(observer_);
  observer_ = 0;
}
