/*
 * Checks the system queries, the memory report and the locale setup against the running machine.
 * Exact values differ between machines, so the queries are tested by bounds and properties. The
 * locale tests change process-wide state: they set the identifier that ns::Locale reports, let
 * base pass it on to ICU, and read back ICU's default. They clear those settings at the end, and
 * the log test also removes its handler.
 */
#include "base/System.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <regex>
#include <thread>
#include <vector>

#include "base/Logging.h"
#include "platform/ns/Locale.h"

namespace {

// Where Capture stores its lines. The handler is a plain function and cannot carry a pointer of
// its own; while this is null, entries are dropped.
std::vector<std::string>* g_lines = nullptr;
void Capture(const logging::LogEntry& entry) {
  if (g_lines) g_lines->push_back(std::string(logging::LogLevelName(entry.level())) + " " + entry.text());
}

// Read between two readings of the system's monotonic clock in nanoseconds: a clock in
// another unit or of another origin falls outside them.
TEST(SystemTest, ClockIsMonotonicNanoseconds) {
  auto steady = [] {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  };
  const uint64_t before = steady();
  const uint64_t a = base::MonotonicNanoseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint64_t b = base::MonotonicNanoseconds();
  const uint64_t after = steady();
  EXPECT_GE(a, before);
  EXPECT_LE(b, after);
  // sleep_for blocks for at least the requested time, so 20 ms is a firm lower bound. A busy
  // machine may sleep longer, hence no upper bound.
  EXPECT_GE(b - a, 20000000u);
}

TEST(SystemTest, SystemFacts) {
  EXPECT_GE(base::ProcessorCount(), 1u);
  // Clearing the lowest set bit of a power of two leaves nothing, as in 4096 & 4095 == 0. Zero
  // would pass as well, which the next check excludes.
  EXPECT_EQ(base::PageSize() & (base::PageSize() - 1), 0u);
  EXPECT_GT(base::PageSize(), 0u);
  EXPECT_GT(base::PhysicalMemorySize(), base::PageSize());
  EXPECT_FALSE(base::HardwareModelName().empty());
  EXPECT_GT(base::ResidentMemorySize(), 0u);
}

TEST(SystemTest, MemoryLineFormat) {
  testing::internal::CaptureStdout();
  int first = base::PrintMemoryUsage();
  int second = base::PrintMemoryUsage();
  std::string out = testing::internal::GetCapturedStdout();
  // Fixed ten-character columns; those that also admit a minus sign can hold a negative number.
  std::regex line(R"(Mem: [ \d]{10} \([ \-\d]{10}\) : [ \-\d]{10} :   greatest: [ \d]{10} \([ \-\d]{10}\)\n)");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(out, match, line)) << out;
  // The two return values together must equal the number of characters printed.
  EXPECT_EQ(first + second, static_cast<int>(out.size()));
}

TEST(SystemTest, InitializeKeepsNumbersInCAndSetsIcuLocale) {
  // Has to come before Initialize, which takes the ICU default from it.
  ns::Locale::setCurrentLocaleIdentifier("de_DE");
  base::Initialize();
  EXPECT_STREQ(icu::Locale::getDefault().getName(), "de_DE");
  char text[16];
  // snprintf follows LC_NUMERIC: if the German locale had been applied to numbers, this would
  // print "1,5".
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1.5");
  EXPECT_NE(std::string(std::setlocale(LC_CTYPE, nullptr)).find("UTF-8"), std::string::npos);

  // Without a locale the first preferred language is used.
  ns::Locale::setCurrentLocaleIdentifier("");
  ns::Locale::setPreferredLanguages(std::vector<std::string>{"fr-CA", "en"});
  base::SetDefaultLocaleFromSystem();
  EXPECT_STREQ(icu::Locale::getDefault().getLanguage(), "fr");
  ns::Locale::setCurrentLocaleIdentifier(std::nullopt);
  ns::Locale::setPreferredLanguages(std::nullopt);
}

TEST(SystemTest, RefusedLocaleLogsOneWarningAndKeepsThePrevious) {
  std::vector<std::string> lines;
  g_lines = &lines;
  logging::SetLogHandler(Capture);
  logging::SetLogThreshold(1);
  // Establishes a known good default first, so the refused identifier has something to leave in
  // place.
  ns::Locale::setCurrentLocaleIdentifier("en_GB");
  base::SetDefaultLocaleFromSystem();
  // ICU refuses identifiers it cannot even parse as a locale.
  ns::Locale::setCurrentLocaleIdentifier(std::string(200, 'x') + "@collation=");
  base::SetDefaultLocaleFromSystem();
  // Undone before the expectations, because a failing ASSERT returns at once and would leave
  // g_lines pointing at the destroyed local vector.
  logging::SetLogHandler(nullptr);
  logging::SetLogThreshold(0);
  g_lines = nullptr;
  ns::Locale::setCurrentLocaleIdentifier(std::nullopt);

  EXPECT_STREQ(icu::Locale::getDefault().getName(), "en_GB");
  ASSERT_EQ(lines.size(), 1u);
  // The pattern accepts any ICU status name, so the test does not depend on which error ICU
  // chooses.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(WARNING Can not set default local \(status=U_\w+\))")))
      << lines[0];
}

}  // namespace
