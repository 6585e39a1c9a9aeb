/*
 * Pins down search, slicing and comparison results of the string view for 8-bit text and UTF-16.
 * Many expectations sit on the edges: a start beyond the text, an empty character set, a
 * default-constructed view. Each test builds its own views, so the tests share no state.
 */
#include "base/StringPiece.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::StringPiece;
using base::StringPiece16;
constexpr size_t npos = StringPiece::npos;

TEST(StringPieceTest, Searches) {
  StringPiece text("a,b;c");
  EXPECT_EQ(text.find(',', 0), 1u);
  EXPECT_EQ(text.find(',', 2), npos);
  EXPECT_EQ(text.find('a', 5), npos);
  EXPECT_EQ(text.find_first_of(";,", 0), 1u);
  // The start limits where matching begins, but the result still counts from the front of the
  // text.
  EXPECT_EQ(text.find_first_of(";,", 2), 3u);
  EXPECT_EQ(text.find_first_of(";", 0), 3u);
  EXPECT_EQ(text.find_first_of("", 0), npos);
  EXPECT_EQ(StringPiece().find_first_of(",", 0), npos);
  EXPECT_EQ(text.find(StringPiece("b;"), 0), 2u);
  EXPECT_EQ(text.find(StringPiece("b;"), 3), npos);
}

TEST(StringPieceTest, NotOfSearchesAndTheirEmptyCases) {
  StringPiece text("  ab  ");
  EXPECT_EQ(text.find_first_not_of(" "), 2u);
  EXPECT_EQ(text.find_first_not_of(" ", 3), 3u);
  EXPECT_EQ(text.find_first_not_of(" ab"), npos);
  EXPECT_EQ(text.find_first_not_of("", 4), 0u);  // pos is not consulted for an empty set
  EXPECT_EQ(StringPiece().find_first_not_of(" "), npos);

  EXPECT_EQ(text.find_last_not_of(" "), 3u);
  EXPECT_EQ(text.find_last_not_of(" ", 2), 2u);
  EXPECT_EQ(text.find_last_not_of(" ", 1), npos);
  // No character is in an empty set, so the answer is the smaller of pos and the last index: 100
  // gives 5, and 1 gives 1.
  EXPECT_EQ(text.find_last_not_of("", 100), 5u);
  EXPECT_EQ(text.find_last_not_of("", 1), 1u);
  EXPECT_EQ(StringPiece().find_last_not_of(" "), npos);
}

TEST(StringPieceTest, SubstrEqualityAndAppend) {
  StringPiece text("hello");
  EXPECT_EQ(text.substr(1, 3), StringPiece("ell"));
  EXPECT_EQ(text.substr(3), StringPiece("lo"));
  // A start past the end yields an empty piece, where std::string::substr would throw.
  EXPECT_EQ(text.substr(9, 2), StringPiece(""));
  EXPECT_FALSE(text == StringPiece("hell"));
  EXPECT_TRUE(StringPiece() == StringPiece(""));
  std::string out = "say ";
  text.AppendToString(&out);
  EXPECT_EQ(out, "say hello");
  // The explicit length carries the embedded NUL through; a C-string constructor would stop after
  // 'a'.
  const char bytes[] = {'a', '\0', 'b'};
  EXPECT_EQ(StringPiece(bytes, 3).as_string(), std::string(bytes, 3));
}

TEST(StringPieceTest, Utf16Views) {
  std::u16string text = u"Straße, Köln";
  StringPiece16 view(text);
  // Positions count UTF-16 units: ß takes one, so "Köln" starts at 8, not at 9 as in UTF-8.
  EXPECT_EQ(view.find(StringPiece16(u"Köln")), 8u);
  EXPECT_EQ(view.find(StringPiece16(u"Bonn")), npos);
  EXPECT_EQ(view.find_first_of(StringPiece16(u", ")), 6u);
  EXPECT_EQ(view.find(u'ß'), 4u);
}

}  // namespace
