#include "platform/ns/TextFile.h"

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

TEST(TextFileTest, StrictConversion) {
  // A UTF-16 mark followed by an unpaired surrogate does not convert.
  EXPECT_FALSE(ns::stringWithBytesDetectingEncoding(std::string("\xFF\xFE\x00\xD8", 4), nullptr));
  EXPECT_FALSE(ns::stringWithBytesEncoding("x", "no-such-encoding"));
  EXPECT_EQ(ns::stringWithBytesEncoding("", "windows-1252"), "");
}

}  // namespace
