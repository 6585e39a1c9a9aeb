/*
 * Checks that dates and times follow the current locale and the default time zone, both of them
 * state shared by the whole process. The fixture pins them to en_US and UTC before each test and
 * undoes that afterwards, so the expected texts do not depend on the machine. Single tests then
 * switch locale or zone midway, alternate the two styles, or format from four threads.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "app/base/DAVived.h"
#include "platform/ns/Locale.h"
#include "tests/app/base/DAVivedTestSupport.h"

namespace {

using testsupport::OrNil;

// 2024-01-05 14:30:00 UTC in seconds since 2001-01-01.
constexpr double kTime = 1704465000 - 978307200;
// ICU's English times put a narrow no-break space before AM and PM.
#define NNBSP "\u202F"

class DAVivedDatesTest : public testing::Test {
 protected:
  DAVivedDatesTest() : previousZone_(icu::TimeZone::createDefault()) {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    ns::Locale::setCurrentLocaleIdentifier("en_US");
  }
  ~DAVivedDatesTest() override {
    ns::Locale::setCurrentLocaleIdentifier(std::nullopt);
    // adoptDefault takes ownership of its argument, hence release(): with get() the zone would be
    // deleted twice.
    icu::TimeZone::adoptDefault(previousZone_.release());
  }

  std::unique_ptr<icu::TimeZone> previousZone_;
};

TEST_F(DAVivedDatesTest, DatesTimesAndTimestampsInTheDeviceLocale) {
  EXPECT_EQ(OrNil(DAVived::stringForDateCompact(kTime, true)), "1/5/24");
  EXPECT_EQ(OrNil(DAVived::stringForDateCompact(kTime, false)), "Jan 5, 2024");
  EXPECT_EQ(OrNil(DAVived::stringForTimeCompact(kTime, true)), "2:30" NNBSP "PM");
  EXPECT_EQ(OrNil(DAVived::stringForTimeCompact(kTime, false)), "2:30:00" NNBSP "PM");
  EXPECT_EQ(OrNil(DAVived::stringForTimestamp(kTime)), "1/5/24, 2:30" NNBSP "PM");
  EXPECT_EQ(OrNil(DAVived::stringForDateCompact(0, false)), "Jan 1, 2001");

  ns::Locale::setCurrentLocaleIdentifier("de_DE");
  EXPECT_EQ(OrNil(DAVived::stringForDateCompact(kTime, false)), "05.01.2024");
  EXPECT_EQ(OrNil(DAVived::stringForTimestamp(kTime)), "05.01.24, 14:30");

  // Only the zone changes here, after texts have already been written under UTC. Berlin is one
  // hour ahead in January, so 14:30 becomes 15:30.
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
  EXPECT_EQ(OrNil(DAVived::stringForTimeCompact(kTime, true)), "15:30");
}

TEST_F(DAVivedDatesTest, ADeviceWithoutALocaleFormatsInTheProcessDefaultNotTheRootLocale) {
  const icu::Locale saved = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  // "C" or "POSIX": the root locale would write "2024 M01 5".
  ns::Locale::setCurrentLocaleIdentifier("");
  EXPECT_EQ(OrNil(DAVived::stringForDateCompact(kTime, false)), "Jan 5, 2024");
  EXPECT_EQ(OrNil(DAVived::stringForDateCompact(kTime, true)), "1/5/24");
  // The fixture does not restore ICU's default locale, so it is done here; the checks above are
  // EXPECT, not ASSERT, so a failure still reaches this line.
  icu::Locale::setDefault(saved, status);
}

TEST_F(DAVivedDatesTest, NonFiniteTimesGiveNil) {
  EXPECT_EQ(OrNil(DAVived::stringForDateCompact(NAN, true)), "nil");
  EXPECT_EQ(OrNil(DAVived::stringForTimeCompact(INFINITY, false)), "nil");
  EXPECT_EQ(OrNil(DAVived::stringForTimestamp(-INFINITY)), "nil");
}

// Dates go from compact to long and times from long to compact, so a formatter that kept its first
// style would fail in either direction.
TEST_F(DAVivedDatesTest, FirstCallsCompactFlagDoesNotDecideLaterCalls) {
  EXPECT_EQ(OrNil(DAVived::stringForDateCompact(kTime, true)), "1/5/24");
  EXPECT_EQ(OrNil(DAVived::stringForDateCompact(kTime, false)), "Jan 5, 2024");
  EXPECT_EQ(OrNil(DAVived::stringForTimeCompact(kTime, false)), "2:30:00" NNBSP "PM");
  EXPECT_EQ(OrNil(DAVived::stringForTimeCompact(kTime, true)), "2:30" NNBSP "PM");
}

TEST_F(DAVivedDatesTest, FormattersAreSafeFromSeveralThreads) {
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        const double time = kTime + 86400.0 * (i % 3);
        const std::string day = i % 3 == 0 ? "5" : i % 3 == 1 ? "6" : "7";
        // The style flips with i + t, so neighbouring threads ask for opposite styles at the same
        // i. An empty result also differs from the text and counts as a failure.
        if (DAVived::stringForDateCompact(time, (i + t) % 2 == 0) !=
            ((i + t) % 2 == 0 ? "1/" + day + "/24" : "Jan " + day + ", 2024"))
          ++failures[t];
        if (DAVived::stringForTimestamp(time) != "1/" + day + "/24, 2:30" NNBSP "PM") ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
