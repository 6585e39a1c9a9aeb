#include "app/base/String+ICU.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ns/String.h"

namespace {

TEST(StringICUTest, RoundTripsThroughUTF16) {
  for (const char* text : {"", "plain", "Zürich", "東京", "emoji 🗺️ map", "\xff bad \xe2\x82"}) {
    icu::UnicodeString unicode = UnicodeString(text);
    EXPECT_EQ(static_cast<size_t>(unicode.length()), ns::utf16Length(text)) << text;
    EXPECT_EQ(unicode, icu::UnicodeString::fromUTF8(text)) << text;
    std::string back = stringWithUnicodeString(unicode);
    EXPECT_EQ(back, ns::toUTF8(ns::toUTF16(text))) << text;

    std::vector<UChar> buffer(ns::utf16Length(text) + 1, u'#');
    CopyNSStringToUChars(buffer.data(), text);
    EXPECT_EQ(buffer.back(), u'#') << "no terminator written";
    buffer.back() = 0;
    EXPECT_EQ(stringWithUCharString(buffer.data()), back);
  }
  EXPECT_EQ(stringWithUCharString(nullptr), "");
  icu::UnicodeString bogus;
  bogus.setToBogus();
  EXPECT_EQ(stringWithUnicodeString(bogus), "");
}

}  // namespace
