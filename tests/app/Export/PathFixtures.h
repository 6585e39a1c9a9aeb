// Routes and tracks with loaded bulk data for the export and import tests: a track of
// `count` timed samples running north-east from (lon, 46.2), and a two-destination
// route through Paris with three line points.
#pragma once

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "base/WorldCoordinates.h"

namespace testfixtures {

inline Vec2Ci World(double lon, double lat) { return LonLatToWorldCi(lon, lat); }

inline RefPtr<UserTrack> MakeTrack(const char* name, int count, double lon = 7.1) {
  RefPtr<UserTrack> track = new UserTrack();
  track->name = name;
  track->InitIdentity(true);
  RefPtr<UserTrackSegment> segment = new UserTrackSegment();
  segment->InitIdentity(true);
  segment->auxLoaded = true;
  for (int i = 0; i < count; ++i) {
    segment->AppendPoint(World(lon + i * 1e-4, 46.2 + i * 1e-4));
    TrackSample& sample = segment->AppendSample();
    sample.time = 700000000 + i;
    sample.altitude = 400.0f + static_cast<float>(i);
    sample.verticalAccuracy = 4;
    sample.speed = 1.5f;
  }
  track->AddSegment(segment.get());
  return track;
}

inline RefPtr<UserRoute> MakeRoute(const char* name) {
  RefPtr<UserRoute> route = new UserRoute();
  route->name = name;
  route->InitIdentity(true);
  RefPtr<UserPin> a = CreateUserPin(UserPin::kNewPin, World(2.35, 48.85), "A");
  RefPtr<UserPin> b = CreateUserPin(UserPin::kNewPin, World(2.37, 48.86), "B");
  route->AppendDestination(a.get(), nullptr);
  route->AppendDestination(b.get(), nullptr);
  UserRouteSegment* segment = route->segmentAt(0);
  segment->auxLoaded = true;
  segment->AppendPoint(a->location);
  segment->AppendPoint(World(2.36, 48.855));
  segment->AppendPoint(b->location);
  return route;
}

}  // namespace testfixtures
