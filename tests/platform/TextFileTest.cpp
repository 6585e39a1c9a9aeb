#include "platform/ns/TextFile.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(TextFileTest, MarkThenUtf8ThenDetector) {
  std::string used;
  EXPECT_EQ(ns::stringWithBytesDetectingEncoding("plain", &used), "plain");
  EXPECT_EQ(used, "UTF-8");
  EXPECT_EQ(ns::stringWithBytesDetectingEncoding(std::string("\xFE\xFF\x00\x41", 4), &used), "A");
  EXPECT_EQ(used, "UTF-16BE");
  EXPECT_EQ(ns::stringWithBytesEncoding("\x80", "windows-1252"), "\u20ac");
  // Bytes without a mapping fail rather than turning into replacement characters.
  EXPECT_FALSE(ns::stringWithBytesEncoding("\x81", "windows-1252"));
}

// Neither marked nor UTF-8: the detector's guess, not the Windows-1252 reading.
TEST(TextFileTest, DetectorNamesOtherEncodings) {
  std::string used;
  std::optional<std::string> text = ns::stringWithBytesDetectingEncoding(
      "\xCC\xEE\xF1\xEA\xE2\xE0\x2C\x20\xCA\xF0\xE0\xF1\xED\xE0\xFF\x20\xEF\xEB\xEE\xF9\xE0\xE4\xFC\x3B\x20\xD1\xE0\xED"
      "\xEA\xF2\x2D\xCF\xE5\xF2\xE5\xF0\xE1\xF3\xF0\xE3\x2C\x20\xCD\xE5\xE2\xF1\xEA\xE8\xE9\x20\xEF\xF0\xEE\xF1\xEF\xE5"
      "\xEA\xF2\x3B\x20\xCD\xEE\xE2\xEE\xF1\xE8\xE1\xE8\xF0\xF1\xEA\x2C\x20\xE2\xEE\xEA\xE7\xE0\xEB",
      &used);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "Москва, Красная площадь; Санкт-Петербург, Невский проспект; Новосибирск, вокзал");
  EXPECT_EQ(used, "WINDOWS-1251");
}

TEST(TextFileTest, StrictConversion) {
  // A UTF-16 mark followed by an unpaired surrogate does not convert.
  EXPECT_FALSE(ns::stringWithBytesDetectingEncoding(std::string("\xFF\xFE\x00\xD8", 4), nullptr));
  EXPECT_FALSE(ns::stringWithBytesEncoding("x", "no-such-encoding"));
  EXPECT_EQ(ns::stringWithBytesEncoding("", "windows-1252"), "");
}

}  // namespace
