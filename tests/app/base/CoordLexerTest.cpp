#include "app/base/CoordLexer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tokens of a text as one line: numbers as their text, "_" a blank, "$" the end,
// "?" an invalid character, the other kinds as the letter or mark they stand for.
std::string Tokens(const std::string& text) {
  CoordLexer lexer(text);
  std::string out;
  for (int i = 0; i < 64; ++i) {
    const CoordToken token = NextCoordToken(lexer);
    static const char* const kNames[] = {"?", "$", "_", ",", "", "E", "N", "S", "W", ":", "D", "'", "\""};
    out += token.kind == CT_NUMBER ? token.text : kNames[token.kind];
    if (token.kind == CT_END) return out;
    out += ' ';
  }
  return out + "…";
}

TEST(CoordLexerTest, Tokens) {
  const struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"", "$"},
      {"N 48 51 30 E 2 17 40", "N _ 48 _ 51 _ 30 _ E _ 2 _ 17 _ 40 $"},
      // Leading blanks make no token, blanks before a comma fold into it, trailing ones vanish.
      {"  48.5 ,  ,2.25  ", "48.5 , 2.25 $"},
      {" , 1", ", 1 $"},
      {"48°51′30″N", "48 D 51 ' 30 \" N $"},
      {"48º51ʹ30ʺ", "48 D 51 ' 30 \" $"},
      {"1˚2ʼ3〞 4⁰5ˈ6“ 7ˊ8ˋ9” 1´2‘3″ 4’5‵", "1 D 2 ' 3 \" _ 4 D 5 ' 6 \" _ 7 ' 8 ' 9 \" _ 1 ' 2 ' 3 \" _ 4 ' 5 ' $"},
      {"12'' 13`' 14'", "12 \" _ 13 \" _ 14 ' $"},
      {"−12.5 +3-4", "-12.5 _ +3-4 $"},
      {"d:e,s w", "D : E , S _ W $"},
      // Unicode blanks: no-break, ogham, thin, line separator, narrow, ideographic, NEL.
      {"\u00A01\u16802\u20093\u20284\u202F5\u30006\u00857", "1 _ 2 _ 3 _ 4 _ 5 _ 6 _ 7 $"},
      {"48x", "48 ? $"},
      {"é1", "? 1 $"},
      // Beyond U+FFFF and ill-formed sequences: one invalid character per byte.
      {"\xF0\x9F\x97\xBA", "? ? ? ? $"},
      {"\xE2\x80", "? ? $"},
      {"\xC0\xB0", "? ? $"},
      // A well-formed character without a reading is one invalid character.
      {"\xE0\xA0\xB0"
       "1",
       "? 1 $"},
      {"\xEF\xBC\x91", "? $"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(CoordLexerTest, EndRepeats) {
  CoordLexer lexer("1");
  EXPECT_EQ(NextCoordToken(lexer).kind, CT_NUMBER);
  EXPECT_EQ(NextCoordToken(lexer).kind, CT_END);
  EXPECT_EQ(NextCoordToken(lexer).kind, CT_END);
}

}  // namespace
