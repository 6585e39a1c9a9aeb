/*
 * Checks the in-place line edits of a text buffer, and the dashes that stand in for an absent
 * string.
 */
#include "app/objects/TextBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TextBuffer Buffer(std::string_view text) {
  TextBuffer buffer;
  Append(buffer, text);
  return buffer;
}

TEST(TextBufferTest, LineEdits) {
  struct Case {
    const char* text;
    const char* firstLine;
    const char* withoutFirstLine;
    const char* trimmed;
  } cases[] = {
      {"one\ntwo\nthree", "one", "two\nthree", "one\ntwo\nthree"},
      {"single", "single", "", "single"},
      {" \n\tx", " ", "\tx", "\tx"},
      {" \n \n", " ", " \n", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each edit changes the buffer it is given, so every one starts from its own copy. For " \n
    // \n" they leave " ", " \n" and nothing.
    TextBuffer first = Buffer(c.text), rest = Buffer(c.text), trimmed = Buffer(c.text);
    KeepFirstLine(first);
    RemoveFirstLine(rest);
    TrimLeadingBlanks(trimmed);
    EXPECT_EQ(View(first), c.firstLine);
    EXPECT_EQ(View(rest), c.withoutFirstLine);
    EXPECT_EQ(View(trimmed), c.trimmed);
  }
}

TEST(TextBufferTest, StringOrDash) {
  EXPECT_EQ(View(StringOrDash(std::nullopt)), "--");
  EXPECT_EQ(View(StringOrDash(std::string("12m"))), "12m");
  // A string that is present but empty stays empty; the dashes are for nullopt alone.
  EXPECT_EQ(View(StringOrDash(std::string())), "");
}

}  // namespace
