// Shared set-up of the display-cache tests: a database facade of their own (display paths
// load and unload bulk data through it) and builders of routes and tracks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <vector>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/mapscreen/DisplayCache.h"
#include "tests/support/TempDir.h"

namespace displaycachetest {

// The equator: a world unit there is kMetersPerWorldUnit ground metres.
constexpr unsigned kEquator = 2147483648u;

class DisplayCacheFixture : public testing::Test {
 protected:
  DisplayCacheFixture() {
    const std::string root = dir.path().string();
    std::filesystem::create_directories(root + "/Data");
    UDBHelper::setSharedHelperForTesting(
        std::make_unique<UDBHelper>(root + "/UDB2", SyncManager::create(root + "/Data")));
  }
  ~DisplayCacheFixture() override {
    cache.Clear();
    UDBHelper::setSharedHelperForTesting(nullptr);
  }

  // A track with one segment per list of points, its bulk data in memory.
  static RefPtr<UserTrack> MakeTrack(std::initializer_list<std::vector<Vec2Ci>> segments) {
    RefPtr<UserTrack> track(new UserTrack);
    track->InitIdentity(true);
    for (const std::vector<Vec2Ci>& points : segments) {
      RefPtr<UserTrackSegment> segment(new UserTrackSegment);
      segment->InitIdentity(true);
      for (Vec2Ci point : points) segment->AppendPoint(point);
      segment->auxLoaded = true;
      track->AddSegment(segment.get());
    }
    return track;
  }

  // A route through the control points with the transport mode; a point of type 8 is
  // the current location.
  static RefPtr<UserRoute> MakeRoute(const std::vector<Vec2Ci>& points, int32_t mode,
                                     int32_t firstPinType = UserPin::kRouteControlPoint) {
    RefPtr<UserRoute> route(new UserRoute);
    route->InitIdentity(true);
    route->options.mode = mode;
    for (size_t i = 0; i < points.size(); ++i)
      route->AppendDestination(CreateUserPin(i == 0 ? firstPinType : UserPin::kRouteControlPoint, points[i], ""),
                               nullptr);
    return route;
  }

  testsupport::TempDir dir;
  DisplayCache cache;
};

}  // namespace displaycachetest
