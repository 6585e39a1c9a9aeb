/*
 * Checks what parseStringsTable makes of its input: a table of keys and texts, or no table and a
 * message. The same parser is given plain text, UTF-16 bytes built by a helper, and property
 * lists, so the tests also show that it tells these forms apart from the bytes alone.
 */
#include "platform/ns/StringsTable.h"

#include <gtest/gtest.h>

#include "platform/ns/Value.h"

namespace {

// Lays the bytes out by hand, byte-order mark first, so the result does not depend on the
// machine's own order. "M", 0x4D, becomes 4D 00 in little-endian and 00 4D in big-endian;
// surrogates are written as two ordinary units.
std::string UTF16(const std::u16string& text, bool littleEndian) {
  std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t unit : text) {
    char low = char(unit & 0xFF), high = char(unit >> 8);
    bytes += littleEndian ? low : high;
    bytes += littleEndian ? high : low;
  }
  return bytes;
}

TEST(StringsTableTest, ReadsEntriesCommentsAndEscapes) {
  // A raw literal, so the backslashes reach the parser. In "Unicode", \UD83D\UDE00 joins into one
  // emoji, the second \UDE00 has no partner and becomes U+FFFD, and \101 is octal for "A". The
  // quoted pair inside the comment must yield no entry.
  const char* text = R"(/* A comment
   over two lines with "quotes" = "inside"; */
"Settings.Title" = "Settings";  // trailing comment
"Quote" = "She said \"hi\" \\ back";
"Lines"="one\ntwo\tcolumn\rthree";
Plain.Key = unquoted-value;
"Alone";
'Single' = 'quoted';
"Unicode" = "caf\U00e9 \u00A0\UD83D\UDE00 \UDE00 \101";
"Dup" = "first";
"Dup" = "second";
"Empty" = "";
)";
  std::string error;
  auto table = ns::parseStringsTable(text, &error);
  ASSERT_TRUE(table) << error;
  // A key without a value stands for itself, and of two equal keys the later one wins.
  ns::StringsTable expected{
      {"Settings.Title", "Settings"},
      {"Quote", "She said \"hi\" \\ back"},
      {"Lines", "one\ntwo\tcolumn\rthree"},
      {"Plain.Key", "unquoted-value"},
      {"Alone", "Alone"},
      {"Single", "quoted"},
      {"Unicode", "caf\xC3\xA9 \xC2\xA0\xF0\x9F\x98\x80 \xEF\xBF\xBD A"},
      {"Dup", "second"},
      {"Empty", ""},
  };
  EXPECT_EQ(*table, expected);
}

TEST(StringsTableTest, ReadsUTF16WithAByteOrderMarkAndUTF8WithOne) {
  // The last character lies outside the BMP, so a surrogate pair is read in both byte orders.
  std::u16string text = u"/* \u00DCbersicht */\n\"Map\" = \"Karte \u00FC\U0001F5FA\";\n";
  const std::string expected = "Karte \xC3\xBC\xF0\x9F\x97\xBA";
  for (bool little : {true, false}) {
    auto table = ns::parseStringsTable(UTF16(text, little));
    ASSERT_TRUE(table) << little;
    EXPECT_EQ(table->at("Map"), expected);
  }
  // The UTF-8 mark has to be skipped, or it would stand in front of the first key.
  auto table = ns::parseStringsTable("\xEF\xBB\xBF\"Map\" = \"Karte\";");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->at("Map"), "Karte");
}

TEST(StringsTableTest, ReadsPropertyListsAndBracedTables) {
  ns::Value dictionary(ns::Value::Dictionary{{"a", "A"}, {"n", 3}});
  for (auto format : {ns::Value::PlistFormat::XML, ns::Value::PlistFormat::Binary}) {
    auto table = ns::parseStringsTable(*dictionary.toPropertyList(format));
    ASSERT_TRUE(table);
    EXPECT_EQ(*table, (ns::StringsTable{{"a", "A"}}));  // the number is no text
  }
  auto braced = ns::parseStringsTable("{ \"a\" = \"b\"; c = d; }");
  ASSERT_TRUE(braced);
  EXPECT_EQ(*braced, (ns::StringsTable{{"a", "b"}, {"c", "d"}}));
  // Nothing but a comment is a valid, empty table, unlike the missing table returned for broken
  // input.
  auto empty = ns::parseStringsTable("  // nothing here\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(StringsTableTest, RefusesBrokenTablesWithTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"\"a\" = \"b\"\n\"c\" = \"d\";", "line 2: expected ; after the text"},
      {"\"a\" = \"b;\n", "line 1: unterminated quoted text"},
      {"\"a\" \"b\";", "line 1: expected = or ; after the key"},
      {"\"a\" = ;", "line 1: expected a text after ="},
      {"/* open\n\n", "line 1: unterminated comment"},
      {"\n= \"b\";", "line 2: expected a key"},
      {"{ \"a\" = \"b\";", "line 1: missing }"},
      {"\"a\" = \"\\U\";", "line 1: \\U without hexadecimal digits"},
      {"\"a\" = \"\xC3\x28\";", "neither UTF-8 nor UTF-16 with a byte-order mark"},
      {"<plist><array><string>x</string></array></plist>", "the property list is not a dictionary"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ns::parseStringsTable(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // One byte too many leaves half a UTF-16 unit at the end, and the whole table is refused. The
  // error argument may be left out.
  std::string odd = UTF16(u"\"a\" = \"b\";", true) + "x";
  EXPECT_FALSE(ns::parseStringsTable(odd));
}

}  // namespace
