/*
 * Checks UTF-8 to UTF-16 conversion from whole strings down to single code points. Malformed input
 * is not an error for the string conversion: it goes on and puts U+FFFD where bytes could not be
 * decoded. The code point reader instead reports failure to its caller.
 */
#include "base/UTFConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UTFConversionTest, ConvertsValidText) {
  EXPECT_EQ(base::Utf8ToUtf16("plain"), u"plain");
  EXPECT_EQ(base::Utf8ToUtf16(""), u"");
  EXPECT_EQ(base::Utf8ToUtf16("Zürich"), u"Zürich");
  EXPECT_EQ(base::Utf8ToUtf16("日本"), u"日本");
  EXPECT_EQ(base::Utf8ToUtf16("\xF0\x9F\x97\xBA map"), u"\U0001F5FA map");  // a surrogate pair
  EXPECT_EQ(base::Utf8ToUtf16("\xF4\x8F\xBF\xBF"), u"\U0010FFFF");
}

// The number of replacements matters. A correct but unfinished start such as E2 82 becomes one
// U+FFFD, while in E0 80 AF the second byte can never follow E0, so the three bytes are replaced
// separately.
TEST(UTFConversionTest, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"bad continuation", "\xC3\x28", u"\uFFFD("},
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut at the end", "ok\xE2\x82", u"ok\uFFFD"},
      {"cut before ASCII", "\xE2\x82x", u"\uFFFDx"},
      {"invalid lead", "\xFF", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::Utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

TEST(UTFConversionTest, ReadCodePointLeavesTheIndexOnTheLastByte) {
  const char text[] = "a\xE2\x82\xAC\xC3";
  size_t index = 1;
  uint32_t cp = 0;
  EXPECT_TRUE(base::ReadUtf8CodePoint(text, 5, &index, &cp));
  EXPECT_EQ(cp, 0x20ACu);
  // The euro sign occupies bytes 1 to 3. The index stops on 3, so a loop's own increment moves to
  // the next character.
  EXPECT_EQ(index, 3u);
  // The lead byte C3 is the last of the five bytes given, so reading fails without moving the
  // index.
  index = 4;
  EXPECT_FALSE(base::ReadUtf8CodePoint(text, 5, &index, &cp));
  EXPECT_EQ(index, 4u);

  std::u16string out;
  EXPECT_EQ(base::AppendUtf16CodePoint(0x41, &out), 1u);
  EXPECT_EQ(base::AppendUtf16CodePoint(0x1F600, &out), 2u);
  EXPECT_EQ(out, u"A\U0001F600");
}

}  // namespace
