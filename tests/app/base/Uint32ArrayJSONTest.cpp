#include "app/base/Uint32ArrayJSON.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(Uint32ArrayJSONTest, WritesCompactArrays) {
  const uint32_t values[] = {0, 7, 4294967295u};
  EXPECT_EQ(Uint32ArrayToJSON(values, 3), "[0,7,4294967295]");
  EXPECT_EQ(Uint32ArrayToJSON(values, 1), "[0]");
  EXPECT_EQ(Uint32ArrayToJSON(nullptr, 0), "[]");
  std::ostringstream stream;
  stream << "x=";
  WriteUint32ArrayJSON(stream, values + 1, 2);
  EXPECT_EQ(stream.str(), "x=[7,4294967295]");
}

TEST(Uint32ArrayJSONTest, RoundTrips) {
  const std::vector<uint32_t> values = {0, 1, 65536, 2147483648u, 4294967295u};
  std::vector<uint32_t> parsed;
  ASSERT_TRUE(ParseUint32ArrayJSON(Uint32ArrayToJSON(values.data(), values.size()), &parsed));
  EXPECT_EQ(parsed, values);
}

TEST(Uint32ArrayJSONTest, RefusesAnythingButAnArrayOfUnsigned32BitNumbers) {
  const std::vector<uint32_t> before = {99};
  struct Case {
    const char* text;
    bool ok;
    std::vector<uint32_t> values;
  } cases[] = {
      {"[1,2,3]", true, {1, 2, 3}},
      {" [ 4 , 5 ] ", true, {4, 5}},
      {"[]", true, {}},
      {"[1,-2]", false, {}},
      {"[1.5]", false, {}},
      {"[1.0]", false, {}},
      {"[1e3]", false, {}},
      {"[4294967296]", false, {}},
      {"[18446744073709551616]", false, {}},
      {"{}", false, {}},
      {"[1, fail", false, {}},
      {"[\"1\"]", false, {}},
      {"[[1]]", false, {}},
      {"[null]", false, {}},
      {"[1] [2]", false, {}},
      {"1", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> out = before;
    EXPECT_EQ(ParseUint32ArrayJSON(c.text, &out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.values : before) << c.text;
  }
}

// A million "[" once overflowed the stack: the reader recursed once per bracket.
TEST(Uint32ArrayJSONTest, DeepNestingIsRefusedNotACrash) {
  std::vector<uint32_t> out = {7};
  EXPECT_FALSE(ParseUint32ArrayJSON(std::string(1000000, '['), &out));
  std::string closed = std::string(1000000, '[') + std::string(1000000, ']');
  EXPECT_FALSE(ParseUint32ArrayJSON(closed, &out));
  EXPECT_EQ(out, std::vector<uint32_t>{7});
}

}  // namespace
