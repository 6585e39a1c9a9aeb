/*
 * Checks how map links become coordinates, from the parser down to the two matchers beneath it. A
 * table fixes what Parse returns for single links. Random texts then compare FindMapLinkAtForm and
 * FindMapLinkQueryForm with a std::regex search of the expressions they stand for, and
 * megabyte-long texts go through Parse alone, where such a search could exhaust the stack.
 */
#include "app/base/GoogleMapsURLCoordInputParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

struct URLCase {
  const char* text;
  bool valid;
  double latitude, longitude, zoom;  // zoom NaN: none
};

TEST(GoogleMapsURLCoordInputParserTest, Links) {
  // Latitude is clamped, so 95 gives 90, and longitude is wrapped into -180 up to but not
  // including 180: 190 gives -170 and 540 gives -180. A bad third value costs the zoom but not the
  // position, while a bad or infinite latitude or longitude rejects the link. The query form
  // yields no zoom, and its coordinates must be in the first parameter.
  const URLCase cases[] = {
      {"https://www.google.com/maps/@48.8584,2.2945,15z", true, 48.8584, 2.2945, 15},
      {"https://www.google.com/maps/@48.8584,2.2945,500m", true, 48.8584, 2.2945, NAN},
      {"https://www.google.com/maps/@48.8584,2.2945", true, 48.8584, 2.2945, NAN},
      {"https://www.google.com/maps/@48.8584,190,15z", true, 48.8584, -170, 15},
      {"https://www.google.com/maps/@95,-190,3z", true, 90, 170, 3},
      {"https://www.google.com/maps/@-95,540", true, -90, -180, NAN},
      {"http://google.co.uk/maps/place/Tower/@51.5081,-0.0759,17.5z/data=!3m1", true, 51.5081, -0.0759, 17.5},
      {"https://maps.google.de/maps?q=loc:48.8584,2.2945", true, 48.8584, 2.2945, NAN},
      {"https://maps.google.de/maps?q=48.8584,2.2945,15z", true, 48.8584, 2.2945, NAN},
      {"https://maps.google.com/maps?ll=-33.857,151.215", true, -33.857, 151.215, NAN},
      {"Meet me here: https://www.google.com/maps/@48.8584,2.2945,15z", true, 48.8584, 2.2945, 15},
      // The third value runs on to the next "," "/" or "?": «15z tomorrow» is no zoom.
      {"Meet me here: https://www.google.com/maps/@48.8584,2.2945,15z tomorrow", true, 48.8584, 2.2945, NAN},
      // An empty value reads as 0, as strtod reads it; leading blanks are skipped.
      {"https://www.google.com/maps/@,2.5", true, 0, 2.5, NAN},
      {"https://www.google.com/maps/@ 1.5, 2.5, 4z", true, 1.5, 2.5, 4},
      {"https://www.google.com/maps/@48.8584,2.2945,z", true, 48.8584, 2.2945, NAN},
      {"https://www.google.com/maps/@48.8584,2.2945,15zz", true, 48.8584, 2.2945, NAN},
      {"https://www.google.com/maps/@48.8584,2.2945,infz", true, 48.8584, 2.2945, NAN},
      {"https://www.google.com/maps/@abc,2.2945", false, 0, 0, NAN},
      {"https://www.google.com/maps/@48.8584,2.2945x", false, 0, 0, NAN},
      {"https://www.google.com/maps/@48.8584,inf", false, 0, 0, NAN},
      {"https://www.google.com/maps/@1e999,2", false, 0, 0, NAN},
      {"https://www.google.com/maps/place/Paris", false, 0, 0, NAN},
      {"https://www.example.com/maps/@48.8584,2.2945", false, 0, 0, NAN},
      {"https://www.google.COM/maps/@48.8584,2.2945", false, 0, 0, NAN},
      {"https://www.google.com/maps?hl=en&q=48.8584,2.2945", false, 0, 0, NAN},
      {"48.8584,2.2945", false, 0, 0, NAN},
  };
  const GoogleMapsURLCoordInputParser parser;
  for (const URLCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = parser.Parse(c.text);
    ASSERT_EQ(result.valid, c.valid);
    // Rows that must fail hold filler zeros, which are not compared.
    if (!c.valid) continue;
    EXPECT_EQ(result.format, "Google Maps (TM) URL");
    EXPECT_DOUBLE_EQ(result.position.y, c.latitude);
    // Wrapping can leave a rounding error, hence the tolerance.
    EXPECT_NEAR(result.position.x, c.longitude, 1e-12);
    if (std::isnan(c.zoom)) {
      EXPECT_TRUE(std::isnan(result.zoom));
    } else {
      EXPECT_DOUBLE_EQ(result.zoom, c.zoom);
    }
  }
}

// Runs the reference search and returns its groups as views into text, which must therefore
// outlive the result.
std::optional<MapLinkMatch> RegexSearch(const std::regex& expression, const std::string& text, bool third) {
  std::smatch match;
  if (!std::regex_search(text, match, expression)) return std::nullopt;
  MapLinkMatch groups;
  groups.latitude = std::string_view(text).substr(match.position(1), match.length(1));
  groups.longitude = std::string_view(text).substr(match.position(2), match.length(2));
  // A group that took no part stays nullopt, which differs from one that matched an empty string.
  if (third && match[3].matched) groups.third = std::string_view(text).substr(match.position(3), match.length(3));
  return groups;
}

// Brackets keep an absent third value apart from an empty one: "[1][2]" against "[1][2][]".
std::string Describe(const std::optional<MapLinkMatch>& match) {
  if (!match) return "no match";
  return "[" + std::string(match->latitude) + "][" + std::string(match->longitude) + "]" +
         (match->third ? "[" + std::string(*match->third) + "]" : "");
}

// The hand-written matcher finds what a regular-expression search of the same expression
// finds, on short texts where the library's matcher is safe to run.
TEST(GoogleMapsURLCoordInputParserTest, MatchesLikeTheExpressions) {
  const std::regex atForm(kMapLinkAtExpression, std::regex::ECMAScript | std::regex::optimize);
  const std::regex queryForm(kMapLinkQueryExpression, std::regex::ECMAScript | std::regex::optimize);
  // Sound parts are mixed with near misses, so that many texts fail late in the match and not at
  // the first character.
  const char* const schemes[] = {"http://", "https://", "http:/", "htps://", "xhttps://"};
  const char* const hosts[] = {"google.com",  "www.google.com", "maps.google.co.uk", "google.co.uk.de",
                               "xgoogle.com", "google.Com",     "a-b.9.google.de",   "google",
                               "google.c0m",  ".google.com",    "Google.com"};
  const char* const paths[] = {"/maps/", "/maps?", "/maps", "/map/", "/maps/place/x/", "/maps/search/"};
  // "@" and "," are listed twice to be drawn more often, since coordinates need them.
  const char* const pieces[] = {
      "@",    "@",        "/",         "/@",     ",",  ",", "?", "q=", "ll=",    "loc:",
      "48.5", "-2.25",    "15z",       "\n",     "\r", " ", "x", "9",  "/maps/", "https://google.com/maps/",
      "@1,2", "/@1,2,3z", "q=loc:1,2", "ll=1,2", ",4"};
  // The fixed seed repeats the same texts on every run with one standard library. Distributions
  // may differ between libraries, so the checks cannot count on particular texts.
  std::mt19937 random(20240611);
  auto pick = [&random](const auto& list) {
    return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(random)];
  };
  std::uniform_int_distribution<int> count(0, 10);
  int matched = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // Every third text holds two links, which tests which of them wins and where the first one's
    // values end.
    for (int link = (i % 3 == 0) ? 2 : 1; link > 0; --link) {
      if (i % 5 == 0) text += pick(pieces);
      text += pick(schemes);
      text += pick(hosts);
      text += pick(paths);
      for (int n = count(random); n > 0; --n) text += pick(pieces);
    }
    const auto expectedAt = RegexSearch(atForm, text, true);
    // The query form has two values, so its third must stay empty on both sides.
    const auto expectedQuery = RegexSearch(queryForm, text, false);
    ASSERT_EQ(Describe(FindMapLinkAtForm(text)), Describe(expectedAt)) << text;
    ASSERT_EQ(Describe(FindMapLinkQueryForm(text)), Describe(expectedQuery)) << text;
    matched += expectedAt.has_value() + expectedQuery.has_value();
  }
  // Without this floor the comparison could pass on texts that match nowhere. A text that matches
  // both forms counts twice.
  EXPECT_GT(matched, 1500);
}

// The library's regular-expression search recursed once per character and overflowed the
// stack on megabytes of pasted text.
TEST(GoogleMapsURLCoordInputParserTest, MegabytesOfPastedTextDoNotOverflow) {
  const GoogleMapsURLCoordInputParser parser;
  const std::string link = "https://www.google.com/maps/";
  std::string repeated;
  while (repeated.size() < (1u << 20)) repeated += link;
  // Some 37,000 link beginnings without a single "@" hold no position.
  EXPECT_FALSE(parser.Parse(repeated).valid);
  // The coordinates come after the whole megabyte, so the search has to get through all of it.
  const auto found = parser.Parse(repeated + "@1.5,2.5,9z");
  ASSERT_TRUE(found.valid);
  EXPECT_DOUBLE_EQ(found.zoom, 9);

  // One link followed by about 350,000 "/@" candidates, none of them with a number behind it.
  std::string slashes = link;
  while (slashes.size() < (1u << 20)) slashes += "/@x";
  EXPECT_FALSE(parser.Parse(slashes).valid);
  EXPECT_TRUE(parser.Parse(slashes + "/@1,2").valid);

  // Here each line begins a new link and has its "@", but no comma and so no pair.
  std::string lines;
  while (lines.size() < (1u << 20)) lines += link + "@\n";
  EXPECT_FALSE(parser.Parse(lines).valid);
}

}  // namespace
