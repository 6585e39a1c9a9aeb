// Tracks for graph tests: two short recordings with a pause between them, and a GPX
// file's track points as one recording (a small reader of the fixtures' plain layout:
// lat, lon, ele and an optional time per point). Each recording has a green start and a
// red end pin.
#pragma once

#include <cmath>
#include <ctime>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "base/WorldCoordinates.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// Points 0.001° of latitude apart going north from (48, 11), from `first` on.
inline std::vector<Vec2Ci> Points(size_t count, size_t first) {
  std::vector<Vec2Ci> points;
  for (size_t i = 0; i < count; ++i) points.push_back(LonLatToWorldCi(11.0, 48.0 + 0.001 * (first + i)));
  return points;
}

// Two recordings of three points each, 1000 s apart, altitudes 200, 210, … 250 m;
// speeds unknown.
inline RefPtr<UserTrack> TwoRecordings() {
  RefPtr<UserTrack> track(new UserTrack);
  double times[2][3] = {{0, 60, 120}, {1120, 1180, 1240}};
  for (int s = 0; s < 2; ++s) {
    RefPtr<UserTrackSegment> segment(new UserTrackSegment);
    segment->points = Points(3, 3 * s);
    for (int i = 0; i < 3; ++i) {
      TrackSample& sample = segment->AppendSample();
      sample.time = 800000000 + times[s][i];
      sample.altitude = static_cast<float>(200 + 10 * (3 * s + i));
      sample.verticalAccuracy = 5;
    }
    track->AddSegment(segment.get());
    RefPtr<UserPin> start(CreateUserPin(7, segment->points[0], ""));
    start->color = "#00ff00";
    segment->InsertWaypoint(start.get(), 0);
    RefPtr<UserPin> end(CreateUserPin(7, segment->points[2], ""));
    end->color = "#ff0000";
    segment->InsertWaypoint(end.get(), 2);
  }
  return track;
}

// The track points of a GPX file as one recording: elevations and, when asked and given,
// times.
inline RefPtr<UserTrack> TrackFromGpx(const std::string& path, bool withTimes) {
  const std::string text = ReadFile(path);
  RefPtr<UserTrack> track(new UserTrack);
  RefPtr<UserTrackSegment> segment(new UserTrackSegment);
  static const std::regex point(
      R"re(<trkpt lat="([-0-9.]+)" lon="([-0-9.]+)">\s*<ele>([-0-9.]+)</ele>\s*(?:<time>(\d+)-(\d+)-(\d+)T(\d+):(\d+):(\d+)[^<]*</time>)?)re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), point); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    segment->points.push_back(LonLatToWorldCi(std::stod(m[2]), std::stod(m[1])));
    TrackSample& sample = segment->AppendSample();
    sample.altitude = std::stof(m[3]);
    sample.verticalAccuracy = 5;
    sample.speed = -1;
    sample.time = std::numeric_limits<double>::quiet_NaN();
    if (withTimes && m[4].matched) {
      std::tm tm{};
      tm.tm_year = std::stoi(m[4]) - 1900;
      tm.tm_mon = std::stoi(m[5]) - 1;
      tm.tm_mday = std::stoi(m[6]);
      tm.tm_hour = std::stoi(m[7]);
      tm.tm_min = std::stoi(m[8]);
      tm.tm_sec = std::stoi(m[9]);
      sample.time = static_cast<double>(timegm(&tm)) - 978307200;
    }
  }
  track->AddSegment(segment.get());
  RefPtr<UserPin> start(CreateUserPin(7, segment->points.front(), ""));
  start->color = "#00ff00";
  segment->InsertWaypoint(start.get(), 0);
  RefPtr<UserPin> end(CreateUserPin(7, segment->points.back(), ""));
  end->color = "#ff0000";
  segment->InsertWaypoint(end.get(), segment->points.size() - 1);
  return track;
}

}  // namespace testsupport
