#include "base/System.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <clocale>
#include <cstdio>
#include <regex>
#include <vector>

#include "base/Logging.h"
#include "platform/ns/Locale.h"

namespace {

std::vector<std::string>* g_lines = nullptr;
void Capture(const logging::LogEntry& entry) {
  if (g_lines) g_lines->push_back(std::string(logging::LogLevelName(entry.level())) + " " + entry.text());
}

TEST(SystemTest, ClockIsMonotonicNanoseconds) {
  uint64_t a = base::MonotonicNanoseconds();
  uint64_t b = base::MonotonicNanoseconds();
  EXPECT_GT(a, 0u);
  EXPECT_GE(b, a);
}

TEST(SystemTest, SystemFacts) {
  EXPECT_GE(base::ProcessorCount(), 1u);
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
  std::regex line(R"(Mem: [ \d]{10} \([ \-\d]{10}\) : [ \-\d]{10} :   greatest: [ \d]{10} \([ \-\d]{10}\)\n)");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(out, match, line)) << out;
  EXPECT_EQ(first + second, static_cast<int>(out.size()));
}

TEST(SystemTest, InitializeKeepsNumbersInCAndSetsIcuLocale) {
  ns::Locale::setCurrentLocaleIdentifier("de_DE");
  base::Initialize();
  EXPECT_STREQ(icu::Locale::getDefault().getName(), "de_DE");
  char text[16];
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
  ns::Locale::setCurrentLocaleIdentifier("en_GB");
  base::SetDefaultLocaleFromSystem();
  // ICU refuses identifiers it cannot even parse as a locale.
  ns::Locale::setCurrentLocaleIdentifier(std::string(200, 'x') + "@collation=");
  base::SetDefaultLocaleFromSystem();
  logging::SetLogHandler(nullptr);
  logging::SetLogThreshold(0);
  g_lines = nullptr;
  ns::Locale::setCurrentLocaleIdentifier(std::nullopt);

  EXPECT_STREQ(icu::Locale::getDefault().getName(), "en_GB");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(WARNING Can not set default local \(status=U_\w+\))"))) << lines[0];
}

}  // namespace
