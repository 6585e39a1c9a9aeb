/*
 * Checks the helpers that find a redirect's target in an article's text and escape text for a
 * script string. Both tests run a table of inputs and report a failing row by its input.
 */
#include "app/guides/ArticleText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ArticleTextTest, RedirectTargetsEndAtTheClosingBrackets) {
  struct Case {
    std::string text;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"#REDIRECT [[Oslo]]", "Oslo"},
      {"#redirect [[Oslo]]", "Oslo"},
      // A line break or more text after the link is no part of the title.
      {"#REDIRECT [[Oslo]]\n", "Oslo"},
      {"#redirect [[Oslo]] {{R from alternative name}}\n\nmore", "Oslo"},
      {"#REDIRECT [[Oslo#Get in|the city]]", "Oslo"},
      {"#REDIRECT [[ Oslo ]]", "Oslo"},
      // No title: nothing to follow.
      {"#REDIRECT [[]]", std::nullopt},
      {"#REDIRECT [[Oslo", std::nullopt},
      {"#REDIRECT [[", std::nullopt},
      {"#REDIRECT [[Os\nlo]]", std::nullopt},
      {"Oslo is a city", std::nullopt},
      {"#Redirect [[Oslo]]", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guides::RedirectTarget(c.text), c.target) << c.text;
    // rfind with position 0 tests for a prefix. "#REDIRECT [[]]" thus counts as a redirect
    // although it has no target, while the mixed case "#Redirect" is neither.
    EXPECT_EQ(guides::IsRedirect(c.text), c.text.rfind("#REDIRECT [[", 0) == 0 || c.text.rfind("#redirect [[", 0) == 0)
        << c.text;
  }
}

TEST(ArticleTextTest, ScriptStringsEscapeQuotesBackslashesAndLineBreaks) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // The two separators and the dash in the last row share their first two bytes, E2 80, so the
  // third byte has to decide what is escaped.
  const Case cases[] = {
      {"Where's the beach", "Where\\'s the beach"},
      {"a\\b", "a\\\\b"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"two\nlines\r", "two\\nlines\\r"},
      {"tab\there", "tab\\there"},
      {"line\xE2\x80\xA8sep\xE2\x80\xA9", "line\\u2028sep\\u2029"},
      {"Z\xC3\xBCrich \xE2\x80\x93 ok", "Z\xC3\xBCrich \xE2\x80\x93 ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(guides::EscapedForScriptString(c.text), c.escaped) << c.text;
}

}  // namespace
