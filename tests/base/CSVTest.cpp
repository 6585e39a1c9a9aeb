/*
 * Feeds short in-memory texts and one exported track file to the CSV reader and compares the rows
 * with literal expectations. ReadAll is the shared path for whole texts, while the field-by-field
 * test drives NextRow, ReadField and ReadRow by hand to pin how they share one position. The
 * writer test sends its output back through ReadAll, so writer and reader must agree on quoting.
 */
#include "base/CSV.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows ReadAll(const std::string& text, bool skipEmptyLines = true) {
  // A heap copy of exactly the text's bytes: the reader must not look past its end.
  std::vector<char> bytes(text.begin(), text.end());
  // For empty text both pointers are equal and may be null, which the reader must take as no rows.
  base::CSVReader reader(bytes.data(), bytes.data() + bytes.size());
  reader.setSkipEmptyLines(skipEmptyLines);
  Rows rows;
  while (reader.ReadRow()) rows.push_back(reader.fields());
  return rows;
}

TEST(CSVTest, ReadsRows) {
  struct Case {
    const char* name;
    std::string text;
    Rows rows;
  } cases[] = {
      {"quoted field with a doubled quote, CR LF", "a,\"b \"\"\",c\r\nd", {{"a", "b \"", "c"}, {"d"}}},
      {"blank lines are skipped", "a\n\n\r\nb\n", {{"a"}, {"b"}}},
      {"comma inside quotes", "\"x,y\",z\n", {{"x,y", "z"}}},
      {"line ends inside quotes", "\"one\ntwo\r\nthree\",4", {{"one\ntwo\r\nthree", "4"}}},
      {"quote inside a plain field", "ab\"c,d\n", {{"ab\"c", "d"}}},
      {"empty fields", ",a,,\n", {{"", "a", "", ""}}},
      {"text after a closing quote stays in the field", "\"ab\"cd\",e\n", {{"ab\"cd", "e"}}},
      {"unterminated quote ends with the text", "\"abc,def", {{"abc,def"}}},
      {"quote at the very end", "a,\"b\"", {{"a", "b"}}},
      {"CR alone ends a row", "a\rb", {{"a"}, {"b"}}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(c.text), c.rows) << c.name;
  // With skipping off, a blank line becomes a row holding one empty field, not a row without
  // fields.
  EXPECT_EQ(ReadAll("a\n\nb", false), (Rows{{"a"}, {""}, {"b"}}));
}

TEST(CSVTest, FieldByFieldAndSkippingRows) {
  std::string text = "h1,h2,h3\n1,2,3\n\"4\",5\n6";
  base::CSVReader reader(text);
  ASSERT_TRUE(reader.NextRow());
  ASSERT_TRUE(reader.ReadField());
  EXPECT_EQ(reader.field(), "h1");
  // The index counts the fields already read in the current row: 1 after h1, and 0 again once
  // NextRow has moved on.
  EXPECT_EQ(reader.fieldIndex(), 1u);
  ASSERT_TRUE(reader.NextRow());  // skips h2 and h3
  EXPECT_EQ(reader.fieldIndex(), 0u);
  ASSERT_TRUE(reader.ReadField());
  ASSERT_TRUE(reader.ReadField());
  EXPECT_EQ(reader.field(), "2");
  // The unread 3 is dropped: ReadRow starts at the following row, not at the rest of the current
  // one.
  ASSERT_TRUE(reader.ReadRow());
  EXPECT_EQ(reader.fields(), (std::vector<std::string>{"4", "5"}));
  // ReadRow has used up its row, so a further ReadField fails and also empties field().
  EXPECT_FALSE(reader.ReadField());
  EXPECT_EQ(reader.field(), "");
  ASSERT_TRUE(reader.NextRow());
  ASSERT_TRUE(reader.ReadField());
  EXPECT_EQ(reader.field(), "6");
  EXPECT_FALSE(reader.ReadField());
  EXPECT_FALSE(reader.NextRow());
  EXPECT_FALSE(reader.ReadRow());
}

TEST(CSVTest, OtherSeparatorsAndQuoting) {
  std::string text = "'a;b';c\n";
  base::CSVReader reader(text);
  reader.setSeparator(';');
  reader.setQuote('\'');
  ASSERT_TRUE(reader.ReadRow());
  EXPECT_EQ(reader.fields(), (std::vector<std::string>{"a;b", "c"}));

  // Here the apostrophes are ordinary bytes, so the semicolon between them splits the text into
  // three fields instead of two.
  base::CSVReader literal(text);
  literal.setSeparator(';');
  literal.setQuoting(false);
  ASSERT_TRUE(literal.ReadRow());
  EXPECT_EQ(literal.fields(), (std::vector<std::string>{"'a", "b'", "c"}));
}

TEST(CSVTest, ReadsATrackExportedByAnotherApplication) {
  std::ifstream in(ORVANTA_TEST_DATA_DIR "/data/opentracks_csv_export.csv", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  Rows rows = ReadAll(text);  // its last line has no line end
  ASSERT_EQ(rows.size(), 13u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), 14u);
  EXPECT_EQ(rows[0][0], "#time");
  EXPECT_EQ(rows[2][1], "TRACKPOINT");
  EXPECT_EQ(rows[2][3], "14.001456");
  EXPECT_EQ(rows[12][0], "2020-02-02T03:04:00+01:00");
  // The text stops right at this empty field, which must still count as the 14th.
  EXPECT_EQ(rows[12][13], "");
}

TEST(CSVTest, WritesFieldsQuotedOnlyWhenNeeded) {
  std::ostringstream out;
  base::CSVWriter writer(out);
  writer.WriteField("plain");
  writer.WriteField("with, comma");
  writer.WriteField("say \"hi\"");
  // An empty field is written bare, so the row ends in a comma before its line end and still reads
  // back as four fields.
  writer.WriteField("");
  writer.EndRow();
  writer.WriteField("two\nlines");
  // A lone CR needs quotes as well, because the reader takes it as a row end.
  writer.WriteField("cr\r");
  writer.EndRow();
  EXPECT_EQ(out.str(), "plain,\"with, comma\",\"say \"\"hi\"\"\",\n\"two\nlines\",\"cr\r\"\n");
  EXPECT_EQ(ReadAll(out.str()), (Rows{{"plain", "with, comma", "say \"hi\"", ""}, {"two\nlines", "cr\r"}}));
}

}  // namespace
