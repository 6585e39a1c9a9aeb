// Numbers in display texts must not follow the process locale: a process running under
// a German LC_NUMERIC would otherwise write "12,3km" and "48,85830°N".
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "app/base/DAVived.h"
#include "tests/app/base/DAVivedTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::OrNil;

// A locale whose decimal mark is a comma: an installed one, else one compiled into dir
// from the system's locale sources (LOCPATH then points there). Empty when neither works.
std::string CommaLocale(const std::string& dir) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (locale_t l = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0))) {
      freelocale(l);
      return name;
    }
  }
  const std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  setenv("LOCPATH", dir.c_str(), 1);
  return "de_DE.UTF-8";
}

class DAVivedLocaleTest : public testsupport::DAVivedTest {
 protected:
  ~DAVivedLocaleTest() override {
    setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
  }
  testsupport::TempDir localeDir_;
};

TEST_F(DAVivedLocaleTest, NumbersIgnoreTheProcessLocale) {
  const std::string name = CommaLocale(localeDir_.path().string());
  if (name.empty() || !setlocale(LC_NUMERIC, name.c_str())) GTEST_SKIP() << "no locale with a decimal comma here";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the process really writes commas now

  SetDistanceUnit(0);
  EXPECT_EQ(DAVived::stringForDistance(12345), "12.3km");
  EXPECT_EQ(OrNil(DAVived::stringForSpeed(10)), "36.0km/h");
  EXPECT_EQ(OrNil(DAVived::stringForPaceSpeed(1000.0 / 300)), "5.0min/km");
  EXPECT_EQ(OrNil(DAVived::stringForAzimuth(11.25)), "11.2°NNE");
  EXPECT_EQ(OrNil(DAVived::stringForCoordFormatIsSrcLatLon({2.2945, 48.8583}, 1, true)), "48.85830°N 2.29450°E");
  EXPECT_EQ(OrNil(DAVived::stringForCoordFormatIsSrcLatLon({2.2945, 48.8583}, 2, true)), "48°51.4980′N 2°17.6700′E");

  // The switch is undone: the caller's own formatting still follows its locale.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");
}

}  // namespace
