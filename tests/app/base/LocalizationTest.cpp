#include "app/base/Localization.h"

#include <gtest/gtest.h>

#include "tests/support/TemporarySandbox.h"

namespace {

TEST(LocalizationTest, LookupsAndTheirFallbacks) {
  testsupport::TemporarySandbox sandbox(ORVANTA_TEST_DATA_DIR "/data/Bundle");

  EXPECT_EQ(LocalizedString("Greeting"), "Hello");
  EXPECT_EQ(LocalizedString("Missing.Key"), "Missing.Key");
  EXPECT_EQ(LocalizedString("Empty"), "");

  EXPECT_EQ(LocalizedStringWithFallback("Greeting", "fallback"), "Hello");
  EXPECT_EQ(LocalizedStringWithFallback("Missing.Key", "fallback"), "fallback");
  EXPECT_EQ(LocalizedStringWithFallback("Same", "fallback"), "Same");
  EXPECT_EQ(LocalizedStringWithFallback("Empty", "fallback"), "");

  EXPECT_EQ(LocalizedStringOrNil("Greeting"), "Hello");
  EXPECT_EQ(LocalizedStringOrNil("Missing.Key"), std::nullopt);
  EXPECT_EQ(LocalizedStringOrNil("Same"), "Same");
}

TEST(LocalizationTest, TheApplicationsTableHasTheUnitNames) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  EXPECT_EQ(LocalizedStringOrNil("Settings.DistanceUnit.KilometersShort"), "km");
  EXPECT_EQ(LocalizedStringOrNil("Settings.DistanceUnit.MilesShort"), "mi");
  EXPECT_EQ(LocalizedStringOrNil("Settings.DistanceUnit.NauticalMilesShort"), "nmi");
}

}  // namespace
