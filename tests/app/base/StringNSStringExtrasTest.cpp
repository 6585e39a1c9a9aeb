#include "app/base/String+NSStringExtras.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

TEST(StringNSStringExtrasTest, NumberedArgumentsFollowTheTemplatesOrder) {
  struct Case {
    std::string_view templ;
    std::string_view arguments;  // as the format makes them: each text and a NUL
    const char* result;
  } cases[] = {
      {"%1 of %0",
       "3\0"
       "5\0"sv,
       "5 of 3"},
      {"%7", "a\0b\0"sv, ""},
      {"100%%", ""sv, "100%"},
      {"%0%", "x\0"sv, "x"},
      {"%a%0", "x\0"sv, "ax"},
      {"%0 and %0", "twice\0"sv, "twice and twice"},
      {"plain", ""sv, "plain"},
      {"%0/%1/%2/%3/%4/%5/%6/%7/%8/%9",
       "0\0"
       "1\0"
       "2\0"
       "3\0"
       "4\0"
       "5\0"
       "6\0"
       "7\0"
       "8\0"
       "9\0"sv,
       "0/1/2/3/4/5/6/7/8/9"},
      {"%0.", "unterminated"sv, "unterminated."},
  };
  for (const Case& c : cases) {
    std::string out = "> ";
    SubstituteNumberedArguments(out, c.templ, c.arguments);
    EXPECT_EQ(out, "> "s + c.result) << c.templ;
  }
}

TEST(StringNSStringExtrasTest, AnEmptyArgumentDoesNotEndTheList) {
  std::string out;
  SubstituteNumberedArguments(out, "%1 of %0",
                              "\0"
                              "5\0"sv);
  EXPECT_EQ(out, "5 of ");
  EXPECT_EQ(stringWithArgString("%1 of %0", "%@\0%@"sv, "", "5"), "5 of ");
  EXPECT_EQ(stringWithArgString("[%0|%1|%2]", "%@\0%@\0%@"sv, "a", "", "c"), "[a||c]");
}

TEST(StringNSStringExtrasTest, StringWithArgStringFormatsEachArgument) {
  EXPECT_EQ(stringWithArgString("%1 of %0", "%@\0%@"sv, "3", "5"), "5 of 3");
  EXPECT_EQ(stringWithArgString("%0 away", "%@"sv, "2 km"), "2 km away");
  EXPECT_EQ(stringWithArgString("Show all %0", "%lu"sv, 42ul), "Show all 42");
  EXPECT_EQ(stringWithArgString("%0 pins, %1 tracks, %2 routes", "%u\0%u\0%u"sv, 1u, 2u, 3u),
            "1 pins, 2 tracks, 3 routes");
  EXPECT_EQ(stringWithArgString("%0 / %1", "%lu\0"sv, 7ul), "7 / ");
}

TEST(StringNSStringExtrasTest, URLEscapingKeepsAValueOneValue) {
  EXPECT_EQ(urlencode("a b/c=d"), "a%20b%2Fc%3Dd");
  EXPECT_EQ(urlencode("$,?"), "%24%2C%3F");
  EXPECT_EQ(urlencode("Fish & Chips+Peas"), "Fish%20%26%20Chips%2BPeas");
  EXPECT_EQ(urlencode("100% #1"), "100%25%20%231");
  EXPECT_EQ(urlencode("a:b;c@d-e_f.g!h~i*j'k(l)"), "a:b;c@d-e_f.g!h~i*j'k(l)");
  EXPECT_EQ(urlencode("Zürich <\"x\">"), "Z%C3%BCrich%20%3C%22x%22%3E");
  EXPECT_EQ(urldecode("a+b%2F"), "a b/");
  EXPECT_EQ(urldecode("Z%C3%BCrich"), "Zürich");
  EXPECT_EQ(urldecode("50%"), "50%");
  EXPECT_EQ(urldecode("%FF"), std::nullopt);
  for (const char* text : {"Fish & Chips+Peas", "a=b&c=d", "50% off?", "Łódź / 東京"}) {
    EXPECT_EQ(urldecode(urlencode(text)), text);
  }
}

TEST(StringNSStringExtrasTest, SpacesDashesAndTrimming) {
  EXPECT_EQ(dashEncodeSpaces("My new pin "), "My-new-pin-");
  EXPECT_EQ(dashDecodeSpaces("My-new-pin"), "My new pin");
  EXPECT_EQ(killSpaces(" a b  c "), "abc");
  EXPECT_EQ(trim("\n\t a b \u00a0\r\n"), "a b");
  char* copy = UTF8StringCopy("Zürich");
  EXPECT_STREQ(copy, "Zürich");
  std::free(copy);
}

TEST(StringNSStringExtrasTest, OccurrencesDoNotOverlap) {
  EXPECT_EQ(occurancesOfSubstring("aaaa", "aa"), 2u);
  EXPECT_EQ(occurancesOfSubstring("a/b/c/", "/"), 3u);
  EXPECT_EQ(occurancesOfSubstring("abc", ""), 0u);
  EXPECT_EQ(occurancesOfSubstring("abc", "x"), 0u);
}

TEST(StringNSStringExtrasTest, PathTypeExtensionLooksThroughCompression) {
  struct Case {
    const char* path;
    const char* extension;
  } cases[] = {
      {"Map.MBT.gz", "mbt"},
      {"notes.TXT", "txt"},
      {"data.GZ", "gz"},
      {"/a/b/style.mbs.xz", "mbs"},
      {"tiles.pmap.bz2", "pmap"},
      {"file.gz", ""},
      {"README", ""},
      {"/dir.d/file", ""},
      {".hidden", ""},
      {"a.tar.gz", "tar"},
      {"folder.Data/", "data"},
  };
  for (const Case& c : cases) EXPECT_EQ(pathTypeExtension(c.path), c.extension) << c.path;
}

}  // namespace
