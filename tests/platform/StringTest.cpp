/*
 * Pins how UTF-8 text is measured, cut, converted, searched, compared and recased when positions
 * are counted in UTF-16 units. The three constants run through the tests because they tell bytes,
 * units and characters apart: the same accented letter in one unit or in two, and an emoji that
 * takes a surrogate pair. Malformed input is covered as well, and is replaced rather than refused
 * by the conversions.
 */
#include "platform/ns/String.h"

#include <gtest/gtest.h>

namespace {

// "é" precomposed, "e" + combining acute, and an emoji outside the BMP (two UTF-16 units).
const std::string kComposed = "\xC3\xA9";
const std::string kDecomposed = "e\xCC\x81";
const std::string kEmoji = "\xF0\x9F\x98\x80";

TEST(StringTest, CountsAndCutsInUTF16Units) {
  // The units are a at 0, the accented letter at 1, the emoji at 2 and 3, and z at 4: five units
  // from eight bytes.
  std::string text = "a" + kComposed + kEmoji + "z";
  EXPECT_EQ(ns::utf16Length(text), 5u);
  EXPECT_EQ(ns::utf16Length(kDecomposed), 2u);
  EXPECT_EQ(ns::utf16Length(""), 0u);
  EXPECT_EQ(ns::characterAtIndex(text, 1), u'\u00E9');
  EXPECT_EQ(ns::characterAtIndex(text, 2), char16_t(0xD83D));
  // An index equal to the length gives a null unit instead of failing.
  EXPECT_EQ(ns::characterAtIndex(text, 5), u'\0');
  EXPECT_EQ(ns::substring(text, {1, 3}), kComposed + kEmoji);
  // A range is cut to the text: from 4 only one unit is left of the 100 asked for. A start past
  // the end, as in the next check, gives empty text.
  EXPECT_EQ(ns::substring(text, {4, 100}), "z");
  EXPECT_EQ(ns::substring(text, {9, 1}), "");
  // Half a surrogate pair cannot stand alone in UTF-8.
  EXPECT_EQ(ns::substring(text, {2, 1}), "\xEF\xBF\xBD");
  EXPECT_EQ(ns::substringFromIndex(text, 2), kEmoji + "z");
  EXPECT_EQ(ns::substringToIndex(text, 2), "a" + kComposed);
}

TEST(StringTest, ConvertsBetweenUTF8AndUTF16) {
  // The literal is split after \x9F because a hexadecimal escape takes in all the hex digits that
  // follow, and the "e" would be one.
  std::string text =
      "Stra\xC3\x9F"
      "e " +
      kEmoji;
  EXPECT_EQ(ns::toUTF16(text), u"Stra\u00DFe \U0001F600");
  EXPECT_EQ(ns::toUTF8(ns::toUTF16(text)), text);
  // A byte that cannot be UTF-8 becomes one U+FFFD and the letters around it survive; utf16Length
  // counts it as one unit too.
  EXPECT_EQ(ns::toUTF16("a\xFF"
                        "b"),
            u"a\uFFFDb");
  EXPECT_EQ(ns::toUTF8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(ns::utf16Length("a\xFF"
                            "b"),
            3u);

  EXPECT_TRUE(ns::isValidUTF8(text));
  // The length is given because a string built from the bare literal would end at the first null.
  EXPECT_TRUE(ns::isValidUTF8(std::string("nul\0inside", 11)));
  // In turn: an overlong form, an encoded surrogate, a value above U+10FFFF, a sequence cut short,
  // and a continuation byte on its own.
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"})
    EXPECT_FALSE(ns::isValidUTF8(bad)) << bad;
}

TEST(StringTest, FindHonoursCharactersCaseAndAccents) {
  using ns::CaseInsensitiveSearch;
  using ns::DiacriticInsensitiveSearch;
  // The range expected is in units of the searched text, not of the target, and {} means not
  // found. The sharp s folds to "ss", so the seven letters of "STRASSE" match six units. An accent
  // typed either way matches the other, with length 4 or 5 as the text has it.
  struct Case {
    std::string text, target;
    unsigned options;
    ns::Range expected;
  } cases[] = {
      {"Hello World", "World", 0, {6, 5}},
      {"Hello World", "world", 0, {}},
      {"Hello World", "WORLD", CaseInsensitiveSearch, {6, 5}},
      {"Caf" + kComposed, "Caf" + kDecomposed, 0, {0, 4}},  // canonically equivalent
      {"Caf" + kDecomposed, "Caf" + kComposed, 0, {0, 5}},
      {"Caf" + kComposed, "Cafe", 0, {}},
      {"Caf" + kDecomposed, "Cafe", 0, {}},  // the accent makes it another character
      {"Caf" + kComposed, "CAFE", CaseInsensitiveSearch | DiacriticInsensitiveSearch, {0, 4}},
      {"Caf" + kDecomposed + "!", "cafe", CaseInsensitiveSearch | DiacriticInsensitiveSearch, {0, 5}},
      {"Stra\xC3\x9F"
       "e",
       "STRASSE",
       CaseInsensitiveSearch,
       {0, 6}},
      {"Stra\xC3\x9F"
       "e",
       "s",
       CaseInsensitiveSearch,
       {0, 1}},
      {"Stra\xC3\x9F"
       "e",
       "as",
       CaseInsensitiveSearch,
       {}},  // would end inside the sharp s
      {kEmoji + "x", "x", 0, {2, 1}},
      {"abc", "", 0, {}},
      {"", "a", 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ns::find(c.text, c.target, c.options), c.expected) << c.text << " / " << c.target;
  // The last argument is where the search starts: from 1 the match at 0 is passed over, and from
  // 6, the end, there is nothing to find.
  EXPECT_EQ(ns::find("abcabc", "abc", 0, 1), (ns::Range{3, 3}));
  EXPECT_EQ(ns::find("abcabc", "abc", 0, 6), ns::Range{});
}

TEST(StringTest, ReplaceOccurrencesReplacesEveryMatch) {
  EXPECT_EQ(ns::replaceOccurrences("x{{PageBanner}}y{{pagebanner}}", "{{pagebanner}}", "", ns::CaseInsensitiveSearch),
            "xy");
  // Matches are taken from the left and do not overlap: the first two letters become "b" and the
  // third is left.
  EXPECT_EQ(ns::replaceOccurrences("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ns::replaceOccurrences("a" + kEmoji + "a", "a", "<>"), "<>" + kEmoji + "<>");
  EXPECT_EQ(ns::replaceOccurrences("nothing", "x", "y"), "nothing");
}

TEST(StringTest, CompareOrdersByUTF16AfterFolding) {
  EXPECT_EQ(ns::compare("a", "b"), -1);
  EXPECT_EQ(ns::compare("b", "a"), 1);
  EXPECT_EQ(ns::compare("B", "a"), -1);  // not locale-aware: capitals first
  EXPECT_EQ(ns::compare("B", "a", ns::CaseInsensitiveSearch), 1);
  EXPECT_EQ(ns::compare(kComposed, kDecomposed), 0);
  // Both sides fold to a plain "e", so accent and case drop out together.
  EXPECT_EQ(ns::compare(kComposed, "E", ns::CaseInsensitiveSearch | ns::DiacriticInsensitiveSearch), 0);
  EXPECT_EQ(ns::compare("", "a"), -1);
}

TEST(StringTest, CaseMappingsAndTrimming) {
  // Recasing can lengthen a text: the sharp s becomes two letters.
  EXPECT_EQ(ns::uppercase("stra\xC3\x9F"
                          "e"),
            "STRASSE");
  EXPECT_EQ(ns::lowercase("\xC3\x89TAT"), "\xC3\xA9tat");
  EXPECT_EQ(ns::lowercase("I"), "i");
  EXPECT_EQ(ns::lowercase("I", "tr"), "\xC4\xB1");  // dotless i
  EXPECT_EQ(ns::uppercase("i", "tr_TR"), "\xC4\xB0");
  // Letters after the first are lowered, and tabs and line breaks start a new word as spaces do.
  // An apostrophe does not, hence "O'neil" below.
  EXPECT_EQ(ns::capitalized("hello wORLD\tnew\nline"), "Hello World\tNew\nLine");
  EXPECT_EQ(ns::capitalized("  o'neil 3rd"), "  O'neil 3rd");
  // The no-break space and the em space go with the ordinary ones, while the double space inside
  // stays. The zero-width space in the last check is not trimmed.
  EXPECT_EQ(ns::trim(" \t\n\xC2\xA0 text with  spaces \r\n\xE2\x80\x83"), "text with  spaces");
  EXPECT_EQ(ns::trim(" \n "), "");
  EXPECT_EQ(ns::trim("\xE2\x80\x8Bzero width"), "\xE2\x80\x8Bzero width");
}

}  // namespace
