// The elevation query that DAVived's elevation tests and those of the user objects'
// measurements install: it records every question and answers from a fixed world.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/base/DAVived.h"

namespace testsupport {

class ElevationTest : public testing::Test {
 protected:
  ~ElevationTest() override { DAVived::setElevationQuery(nullptr); }

  struct Call {
    Vec2Cd point;
    bool allowApproximation;
    bool cacheOnly;
  };
  std::vector<Call> calls_;

  // 100 m at every point west of the prime meridian's world x, 250 m east of it, NaN on
  // the meridian itself.
  void InstallQuery() {
    DAVived::setElevationQuery([this](Vec2Cd point, bool allowApproximation, bool cacheOnly) {
      calls_.push_back({point, allowApproximation, cacheOnly});
      if (point.x == 2147483648.5) return double(NAN);
      return point.x < 2147483648.0 ? 100.0 : 250.0;
    });
  }
};

}  // namespace testsupport
