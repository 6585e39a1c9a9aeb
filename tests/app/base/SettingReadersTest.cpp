// The settings the foundation's texts follow come through installed readers; without
// them the texts fall back to the settings' zero values.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "app/base/DAVived.h"
#include "app/base/DisplaySettings.h"
#include "app/base/NameTransliteration.h"
#include "app/settings/SettingReaders.h"
#include "tests/app/base/DAVivedTestSupport.h"

namespace {

std::atomic<int32_t> stubSetting{0};
int32_t ReadStubSetting() { return stubSetting.load(); }

class SettingReadersTest : public testsupport::DAVivedTest {
 protected:
  // The shell's readers stay installed for the other tests of this program.
  ~SettingReadersTest() override { InstallSettingReaders(); }
};

TEST_F(SettingReadersTest, WithoutReadersTheTextsUseTheZeroValues) {
  DAVived::setDistanceUnitReader(nullptr);
  DAVived::setCoordDisplayModeReader(nullptr);
  SetTransliterationSettingReader(nullptr);
  // Whatever the settings model says is not heard any more.
  SetDistanceUnit(DistanceUnitMiles);
  EXPECT_EQ(DAVived::stringForDistance(1500), "1.5km");
  EXPECT_FALSE(DAVived::stringForCoord({0, 0}).has_value());
  EXPECT_EQ(TransliterateName("Москва"), "Москва");
}

TEST_F(SettingReadersTest, TheInstalledReaderAnswersEveryCall) {
  DAVived::setDistanceUnitReader(ReadStubSetting);
  DAVived::setCoordDisplayModeReader(ReadStubSetting);
  SetTransliterationSettingReader(ReadStubSetting);
  stubSetting = DistanceUnitMiles;  // 1: miles, decimal degrees, to Latin
  EXPECT_EQ(DAVived::stringForDistance(1609.344), "1.0mi");
  EXPECT_TRUE(DAVived::stringForCoord({0, 0}).has_value());
  EXPECT_EQ(TransliterateName("Москва"), "Moskva");
  stubSetting = 0;
  EXPECT_EQ(DAVived::stringForDistance(1500), "1.5km");
  EXPECT_FALSE(DAVived::stringForCoord({0, 0}).has_value());
  EXPECT_EQ(TransliterateName("Москва"), "Москва");
}

}  // namespace
