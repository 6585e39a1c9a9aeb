/*
 * Checks the string helpers: number parsing, splitting, ASCII case handling, trimming, joining and
 * printf-style formatting. Tables of cases cover parsing and trimming, where the value left in the
 * output argument matters as much as the returned result. The other tests compare returned values
 * directly. Non-ASCII letters appear in the case tests because those helpers work on ASCII letters
 * and must leave other UTF-8 bytes alone.
 */
#include "base/StringUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

namespace {

using base::StringPiece;

// Copies the pieces into strings so that a whole result can be compared with a list of literals in
// one expectation. The viewed text must still be alive here; the callers pass literals.
std::vector<std::string> Strings(const std::vector<StringPiece>& pieces) {
  std::vector<std::string> out;
  for (StringPiece p : pieces) out.push_back(p.as_string());
  return out;
}

TEST(StringUtilTest, ParseDoubleTakesOnlyWholeDecimalText) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},  {"-0.25", true, -0.25}, {"1e3", true, 1000}, {"12.", true, 12},   {".5", true, 0.5},
      {"+3", true, 3},     {"", false, NAN},       {" 1", false, NAN},  {"1 ", false, NAN},  {"0x10", false, NAN},
      {"inf", false, NAN}, {"nan", false, NAN},    {"1,5", false, NAN}, {"abc", false, NAN}, {"-", false, NAN},
  };
  for (const Case& c : cases) {
    // Neither an expected result nor NaN, so a refused text that left the output untouched would
    // be noticed: failure has to store NaN.
    double value = 99;
    EXPECT_EQ(base::ParseDouble(c.text, &value), c.ok) << c.text;
    // NaN compares unequal even to itself, so the refused cases need isnan instead of EXPECT_EQ.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(value)) << c.text;
    } else {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  double value = 0;
  EXPECT_FALSE(base::ParseDouble(StringPiece(), &value));
  EXPECT_TRUE(base::ParseDouble(StringPiece("2.5xyz", 3), &value));  // the view, not the NUL
  EXPECT_EQ(value, 2.5);
}

// The first flag trims whitespace from the pieces, the second drops empty ones.
TEST(StringUtilTest, Split) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Strings(base::SplitOnSeparators("a,,b", ",", false, false)), (V{"a", "", "b"}));
  EXPECT_EQ(Strings(base::SplitOnSeparators("a,,b", ",", false, true)), (V{"a", "b"}));
  // Empty input gives no pieces even when empty ones are kept, whereas a trailing separator, as in
  // "a,", does give a last empty piece.
  EXPECT_EQ(Strings(base::SplitOnSeparators("", ",", false, false)), V{});
  EXPECT_EQ(Strings(base::SplitOnSeparators("a,", ",", false, false)), (V{"a", ""}));
  EXPECT_EQ(Strings(base::SplitOnSeparators(" index. home .raft ", " .", true, true)), (V{"index", "home", "raft"}));
  EXPECT_EQ(Strings(base::SplitOnSeparators(" a ; b ", ";", true, false)), (V{"a", "b"}));
}

TEST(StringUtilTest, CaseAndSuffixes) {
  EXPECT_EQ(base::AsciiLowercase("GrÜN 42"), "grÜn 42");
  EXPECT_TRUE(base::EqualsLowercaseAscii("LON", "lon"));
  // The comparison is one-sided: the first text is lowered, the second has to be lowercase
  // already, so "LON" as the second argument cannot match.
  EXPECT_FALSE(base::EqualsLowercaseAscii("lon", "LON"));
  EXPECT_FALSE(base::EqualsLowercaseAscii("long", "lon"));
  EXPECT_TRUE(base::HasSuffix("TILES.GZ", ".gz", base::kIgnoreAsciiCase));
  EXPECT_FALSE(base::HasSuffix("TILES.GZ", ".gz", base::kCaseSensitive));
  EXPECT_TRUE(base::HasSuffix("tiles.gz", ".gz", base::kCaseSensitive));
  // The same texts match in the case-sensitive mode above; the mode value 2 makes the answer
  // false.
  EXPECT_FALSE(base::HasSuffix("tiles.gz", ".gz", 2));
  EXPECT_FALSE(base::HasSuffix("gz", ".gz", base::kIgnoreAsciiCase));
  EXPECT_TRUE(base::IsAscii("plain text\n"));
  EXPECT_FALSE(base::IsAscii("Zürich"));
}

// The return value tells which sides really lost characters, not which were requested: "ab  " with
// kTrimAll reports kTrimTrailing. Text made up of whitespace reports both sides, empty text
// reports 0.
TEST(StringUtilTest, Trim) {
  struct Case {
    const char* input;
    int sides;
    const char* output;
    int trimmed;
  } cases[] = {
      {"  ab  ", base::kTrimAll, "ab", base::kTrimAll},
      {"  ab  ", base::kTrimLeading, "ab  ", base::kTrimLeading},
      {"  ab  ", base::kTrimTrailing, "  ab", base::kTrimTrailing},
      {"ab  ", base::kTrimAll, "ab", base::kTrimTrailing},
      {"ab", base::kTrimAll, "ab", 0},
      {"    ", base::kTrimAll, "", base::kTrimAll},
      {" \t\n\v\f\r", base::kTrimLeading, "", base::kTrimLeading},
      {"", base::kTrimAll, "", 0},
  };
  for (const Case& c : cases) {
    // Old contents have to be replaced, also when the trimmed result is empty.
    std::string out = "old";
    EXPECT_EQ(base::TrimAsciiWhitespace(c.input, c.sides, &out), c.trimmed) << '"' << c.input << '"';
    EXPECT_EQ(out, c.output) << '"' << c.input << '"';
    EXPECT_EQ(base::TrimAsciiWhitespacePiece(c.input, c.sides).as_string(), c.output);
  }
  std::string out;
  // The second argument is a set, so order and pairing do not matter: "()[" goes from the front
  // and "]" from the back.
  EXPECT_EQ(base::TrimCharacters("()[x]", "()[]", base::kTrimAll, &out), base::kTrimAll);
  EXPECT_EQ(out, "x");
}

TEST(StringUtilTest, Join) {
  EXPECT_EQ(base::JoinStrings(std::vector<std::string>{}, ", "), "");
  EXPECT_EQ(base::JoinStrings(std::vector<std::string>{"a"}, ", "), "a");
  EXPECT_EQ(base::JoinStrings(std::vector<std::string>{"a", "", "c"}, ", "), "a, , c");
  EXPECT_EQ(base::JoinStrings(std::vector<StringPiece>{"x", "y"}, "\n"), "x\ny");
}

TEST(StringUtilTest, FormatString) {
  // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01.
  EXPECT_EQ(base::FormatString("%d-%s-%.2f", 7, "x", 1.005), "7-x-1.00");
  // A result this long checks growth beyond a small buffer: 5000 padded columns plus the bar make
  // 5001 characters, with the digit at index 4999.
  std::string big = base::FormatString("%5000d|", 1);
  EXPECT_EQ(big.size(), 5001u);
  EXPECT_EQ(big.substr(4998), " 1|");

  // Formatting must leave the caller's errno as it found it, so a message can be built before the
  // error is read.
  errno = ENOENT;
  std::string out = "keep:";
  base::FormatString("%s", "");
  EXPECT_EQ(errno, ENOENT);
  // Beyond 32 MiB formatting gives up and leaves the string as it was.
  out += base::FormatString("%40000000d", 1);
  EXPECT_EQ(out, "keep:");
}

}  // namespace
