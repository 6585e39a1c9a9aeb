// The set-up that DAVived's tests share: the application's bundle (its unit names), a
// fresh settings model with the distance unit of the test, and the compass point names.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/settings/SettingsManager.h"
#include "base/CompassPoints.h"
#include "tests/support/TemporarySandbox.h"

namespace testsupport {

class DAVivedTest : public testing::Test {
 protected:
  DAVivedTest() : sandbox_(ORVANTA_BUNDLE_DIR) {
    SettingsManager::resetSharedManager();
    SetCompassPointLetters("N", "E", "S", "W");
  }
  ~DAVivedTest() override { SettingsManager::resetSharedManager(); }

  static void SetDistanceUnit(int unit) { SettingsManager::sharedManager()->setDistanceUnit(unit); }

  TemporarySandbox sandbox_;
};

// "nil" for no text, so a table can expect one.
inline std::string OrNil(const std::optional<std::string>& text) { return text.value_or("nil"); }

}  // namespace testsupport
