// Records location fixes into a new segment of a track: filters them by the GPS track
// settings, stores a point and a sample per accepted fix, keeps the segment's distance
// and duration up to date, marks the start and end with coloured marker pins and saves
// the track periodically (at most every 30 seconds; screens hear of changes in between
// at most every 5 seconds).
//
// The newest fix of each batch is held back until the next batch or the end of the
// recording, so the last fix of a recording always gets the end marker. A recording
// that keeps fewer than two samples leaves nothing behind: its segment goes, and so does
// a track it put into the favourites when that track holds nothing else.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/loc/LocationManager.h"

class UserTrack;
class UserTrackSegment;

class TrackRecorder {
 public:
  enum MarkerKind : int32_t { kStartMarker = 0, kIntermediateMarker = 1, kEndMarker = 2 };

  static std::unique_ptr<TrackRecorder> recorderWithTrack(UserTrack* track);
  explicit TrackRecorder(UserTrack* track);
  ~TrackRecorder();
  TrackRecorder(const TrackRecorder&) = delete;
  TrackRecorder& operator=(const TrackRecorder&) = delete;

  void startRecording();
  void stopRecording();
  void addMarker(int32_t kind);
  void recordLocationSample(const loc::Location& fix, bool terminate);
  // The batch of fixes, oldest first.
  void locationsUpdateNotification(const std::vector<loc::LocationPtr>& locations);

  UserTrack* track() const { return track_; }
  UserTrackSegment* currentSegment() const { return currentSegment_; }

 private:
  loc::LocationPtr nextLocation_;
  loc::LocationPtr lastRecordedLocation_;
  double lastSaveTime_ = 0;
  double lastNotifyTime_ = 0;
  double startTime_ = 0;  // seconds since 1970, as the fixes' timestamps
  UserTrack* track_ = nullptr;
  UserTrackSegment* currentSegment_ = nullptr;
  // Whether this recording put the track into the favourites.
  bool savedTrack_ = false;
  uint64_t observer_ = 0;
};
