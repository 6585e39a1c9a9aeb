/*
 * Pins down a value type that holds null, a boolean, a number, text, data, a date, an array or a
 * dictionary, along with its conversions, its description and its JSON and property list forms.
 * Nested() supplies the sample that the copy, lookup and round-trip tests share. Readers and
 * writers answer with an optional and can put a reason in an error string, so the failure cases
 * check both. ChainOfArrays and DictionaryWithKey assemble binary property lists byte by byte,
 * which allows for cycles and damaged keys that no Value could be written as.
 */
#include "platform/ns/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ns::Value;

// Has no null, data or date: property lists refuse null, and JSON refuses the other two, so the
// sample can go through both forms. The name is split in two literals because a hex escape takes
// in every hex digit that follows, and the "d" of "du" would become part of \x9C.
Value Nested() {
  return Value(Value::Dictionary{
      {"name",
       "Caf\xC3\xA9 \xE2\x80\x9C"
       "du Nord\xE2\x80\x9D"},
      {"count", 42},
      {"negative", -7},
      {"ratio", 0.1},
      {"enabled", true},
      {"off", false},
      {"big", int64_t(9007199254740993)},  // 2^53 + 1: not representable as a double
      {"list", Value::Array{1, "two", 3.5, Value::Array{}, Value::Dictionary{{"deep", Value::Array{"x"}}}}},
      {"empty", Value::Dictionary{}},
  });
}

TEST(ValueTest, KindsAccessorsAndConversions) {
  EXPECT_TRUE(Value().isNull());
  EXPECT_TRUE(Value(nullptr).isNull());
  EXPECT_TRUE(Value(true).isBool());
  EXPECT_TRUE(Value(3).isInteger());
  EXPECT_TRUE(Value(3u).isInteger());
  EXPECT_TRUE(Value(2.5).isDouble());
  EXPECT_TRUE(Value("text").isString());
  EXPECT_TRUE(Value(Value::Data{1, 2}).isData());
  EXPECT_TRUE(Value(Value::Date{0}).isDate());
  EXPECT_TRUE(Value(Value::Array{}).isArray());
  EXPECT_TRUE(Value(Value::Dictionary{}).isDictionary());

  EXPECT_EQ(Value(true).integerValue(), 1);
  // Doubles are cut towards zero, so -2.9 gives -2 and not -3. What lies beyond 64 bits stops at
  // the nearest limit, and NaN becomes 0.
  EXPECT_EQ(Value(-2.9).integerValue(), -2);
  EXPECT_EQ(Value(1e30).integerValue(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Value(std::nan("")).integerValue(), 0);
  // Leading spaces are skipped and reading ends at the first character that is no digit. Too many
  // digits stop at the limit, as with doubles.
  EXPECT_EQ(Value("  -12abc").integerValue(), -12);
  EXPECT_EQ(Value("99999999999999999999").integerValue(), std::numeric_limits<int64_t>::max());
  EXPECT_DOUBLE_EQ(Value("2.5e1 metres").doubleValue(), 25.0);
  EXPECT_DOUBLE_EQ(Value(7).doubleValue(), 7.0);
  EXPECT_EQ(Value(Value::Array{}).integerValue(), 0);

  // Words count whatever their case. For numbers, leading zeros do not decide: "007" is true for
  // its 7, while "0" is false.
  struct BoolCase {
    const char* text;
    bool expected;
  } cases[] = {{"YES", true}, {"yes", true}, {"true", true}, {"007", true},   {"-1", true},
               {"NO", false}, {"0", false},  {"", false},    {"false", false}};
  for (const auto& c : cases) EXPECT_EQ(Value(c.text).boolValue(), c.expected) << c.text;
  EXPECT_TRUE(Value(0.5).boolValue());
  EXPECT_FALSE(Value(0).boolValue());
}

TEST(ValueTest, EqualityIsByKindAndContentAndCopiesAreDeep) {
  EXPECT_EQ(Nested(), Nested());
  // Kinds are compared before contents: 1, 1.0 and true all convert to the integer 1, yet none
  // equals another.
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value(1), Value(true));
  EXPECT_NE(Value("1"), Value(1));

  Value original = Nested();
  Value copy = original;
  // The accessors give pointers into the value itself, so this changes the copy in place. The
  // original must keep its five elements.
  copy.asDictionary()->at("list").asArray()->push_back("added");
  EXPECT_EQ(original["list"].size(), 5u);
  EXPECT_EQ(copy["list"].size(), 6u);
  EXPECT_NE(original, copy);
}

TEST(ValueTest, LookupsAnswerNullForMissingEntries) {
  Value value = Nested();
  EXPECT_EQ(value["count"], Value(42));
  EXPECT_TRUE(value["missing"].isNull());
  // find tells a missing entry by a null pointer, where the brackets give a null Value that can be
  // looked into further.
  EXPECT_EQ(value.find("missing"), nullptr);
  EXPECT_EQ(value["list"][1], Value("two"));
  EXPECT_TRUE(value["list"][99].isNull());
  // A lookup in something that is no container also answers null, so a chain such as the one below
  // needs no check at each step.
  EXPECT_TRUE(Value(3)["key"].isNull());
  EXPECT_EQ(value["list"][4]["deep"][0], Value("x"));
}

TEST(ValueTest, DescriptionFollowsThePlatformsOldStyleForm) {
  EXPECT_EQ(Value("plain").description(), "plain");
  EXPECT_EQ(Value(0.1).description(), "0.1");
  EXPECT_EQ(Value(3.0).description(), "3");
  EXPECT_EQ(Value(true).description(), "1");
  EXPECT_EQ(Value().description(), "<null>");
  // Bytes are grouped in fours, so the fifth stands alone after a space.
  EXPECT_EQ(Value(Value::Data{0, 1, 0xab, 0xcd, 0xef}).description(), "<0001abcd ef>");
  // Dates count seconds from the start of 2001 in UTC: 86400 is one day, and the half second is
  // not shown.
  EXPECT_EQ(Value(Value::Date{86400.5}).description(), "2001-01-02 00:00:00 +0000");
  // Text with a space or a quote is put in quotes, keys included, while the plain word a stays
  // bare. Each level indents by four spaces.
  Value value(Value::Dictionary{{"a", Value::Array{1, "two words"}}, {"b c", "x\"y"}});
  EXPECT_EQ(value.description(),
            "{\n"
            "    a = (\n"
            "        1,\n"
            "        \"two words\"\n"
            "    );\n"
            "    \"b c\" = \"x\\\"y\";\n"
            "}");
}

TEST(ValueTest, JSONRoundTripsANestedValue) {
  for (bool pretty : {false, true}) {
    auto text = Nested().toJSON(pretty);
    ASSERT_TRUE(text);
    auto back = Value::fromJSON(*text);
    ASSERT_TRUE(back) << *text;
    EXPECT_EQ(*back, Nested()) << *text;
  }
  // Keys are written in sorted order, "a" before "b" although "b" was given first. Null is allowed
  // in JSON.
  EXPECT_EQ(*Value(Value::Dictionary{{"b", 1}, {"a", Value::Array{true, Value()}}}).toJSON(),
            R"({"a":[true,null],"b":1})");
}

TEST(ValueTest, JSONKeepsBigIntegersExact) {
  // The first number is 2^53 + 1; read by way of a double it would come back as 9007199254740992.
  // The next two are the limits of int64_t, and the fourth is too large for it.
  auto value = Value::fromJSON(R"([9007199254740993, -9223372036854775808, 9223372036854775807,
                                   18446744073709551615, 1.0, 0.30000000000000004])");
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)[0], Value(int64_t(9007199254740993)));
  EXPECT_EQ((*value)[1], Value(std::numeric_limits<int64_t>::min()));
  EXPECT_EQ((*value)[2], Value(std::numeric_limits<int64_t>::max()));
  // Beyond 64 signed bits the number becomes a double, as the platform's reader does.
  EXPECT_TRUE((*value)[3].isDouble());
  // A fraction in the text makes a double even when it is zero, and Value(1.0) does not equal
  // Value(1).
  EXPECT_EQ((*value)[4], Value(1.0));
  EXPECT_EQ((*value)[5].doubleValue(), 0.1 + 0.2);
  EXPECT_EQ(*Value(int64_t(9007199254740993)).toJSON(), "9007199254740993");
}

TEST(ValueTest, JSONReadsTextEscapesAndDuplicateKeys) {
  auto value = Value::fromJSON(R"({"a":"\u00e9\ud83d\ude00\n\u0000x","a2":1,"a2":2})");
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["a"], Value(std::string("\xC3\xA9\xF0\x9F\x98\x80\n\0x", 9)));
  EXPECT_EQ((*value)["a2"], Value(2));
  EXPECT_EQ(*Value(std::string("a\0b", 3)).toJSON(), R"("a\u0000b")");
}

TEST(ValueTest, MalformedJSONFailsWithAReason) {
  const char* malformed[] = {"", "{", "[1,]", "{\"a\" 1}", "nul", "[1] x", "\"\xC3\x28\"", "{\"a\":01}", "[NaN]"};
  for (const char* text : malformed) {
    std::string error;
    EXPECT_FALSE(Value::fromJSON(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  // These brackets are never closed either, but the reason must name the depth: the reader has to
  // give up on nesting before it reaches the end of the text.
  std::string deep(100000, '[');
  std::string error;
  EXPECT_FALSE(Value::fromJSON(deep, &error));
  EXPECT_NE(error.find("deep"), std::string::npos) << error;
}

// The full-precision reader once read "0e77" as 1.26e+263, "2e308" as NaN and "50808e308"
// as -1.57e-304.
TEST(ValueTest, JSONNumbersReadRightOrFail) {
  // The last entry is the largest finite double written as a whole number: 17 digits with exponent
  // 292 are 1.7976931348623157 with exponent 292 + 16 = 308. The 4.9e-324 is the smallest one
  // above zero.
  const struct {
    const char* text;
    double value;
  } read[] = {{"0e77", 0},
              {"[0e77]", 0},
              {"1e308", 1e308},
              {"-0.5e-3", -0.5e-3},
              {"4.9e-324", 4.9e-324},
              {"0.1", 0.1},
              {"17976931348623157e292", 1.7976931348623157e308}};
  for (const auto& c : read) {
    auto value = Value::fromJSON(c.text);
    ASSERT_TRUE(value) << c.text;
    const Value& number = value->isArray() ? (*value)[0] : *value;
    // Compared exactly, since a reader that is off by the last bit is wrong here.
    EXPECT_EQ(number.doubleValue(), c.value) << c.text;
  }
  // All four lie beyond the largest double, about 1.8e308, and must fail instead of turning into
  // infinity.
  for (const char* text : {"2e308", "50808e308", "[1e400]", "-1e309"}) {
    std::string error;
    EXPECT_FALSE(Value::fromJSON(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(ValueTest, JSONRefusesWhatItCannotHold) {
  // JSON has no form for data, dates, infinity or NaN. The last two entries are broken UTF-8, once
  // as a value and once as a key.
  const Value refused[] = {
      Value(Value::Data{1}),
      Value(Value::Array{Value(Value::Date{0})}),
      Value(std::numeric_limits<double>::infinity()),
      Value(std::nan("")),
      Value(std::string("\xFF")),
      Value(Value::Dictionary{{"\xC3", 1}}),
  };
  for (const Value& value : refused) {
    std::string error;
    EXPECT_FALSE(value.toJSON(false, &error)) << value.description();
    EXPECT_FALSE(error.empty());
  }
}

TEST(ValueTest, PropertyListsRoundTripInBothForms) {
  Value value = Nested();
  // Adds what JSON could not carry, and both integer limits, which must come back as integers.
  value.asDictionary()->emplace("data", Value::Data{0, 1, 2, 255});
  value.asDictionary()->emplace("when", Value::Date{700000000});
  value.asDictionary()->emplace("min", std::numeric_limits<int64_t>::min());
  value.asDictionary()->emplace("max", std::numeric_limits<int64_t>::max());
  for (auto format : {Value::PlistFormat::XML, Value::PlistFormat::Binary}) {
    auto bytes = value.toPropertyList(format);
    ASSERT_TRUE(bytes);
    // Both sides are booleans: the bytes begin with "bplist" exactly when the binary form was
    // asked for.
    EXPECT_EQ(bytes->substr(0, 6) == "bplist", format == Value::PlistFormat::Binary);
    auto back = Value::fromPropertyList(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value) << back->description();
  }
}

TEST(ValueTest, PropertyListDatesKeepWhatTheirFormHolds) {
  // XML dates have whole seconds and round down, so -99.25 becomes -100; cutting towards zero
  // would give -99. The binary form keeps the fraction.
  struct Case {
    double seconds;
    double xml;
    double binary;
  } cases[] = {
      {700000000.25, 700000000, 700000000.25},
      {-99.25, -100, -99.25},  // before 2001
      {0.5, 0, 0.5},
  };
  for (const auto& c : cases) {
    Value value(Value::Array{Value(Value::Date{c.seconds})});
    auto xml = Value::fromPropertyList(*value.toPropertyList(Value::PlistFormat::XML));
    auto binary = Value::fromPropertyList(*value.toPropertyList(Value::PlistFormat::Binary));
    EXPECT_EQ((*xml)[0].asDate()->sinceReferenceDate, c.xml) << c.seconds;
    EXPECT_DOUBLE_EQ((*binary)[0].asDate()->sinceReferenceDate, c.binary) << c.seconds;
  }
  // 978307200 is the Unix time of the start of 2001, where these dates count from.
  EXPECT_DOUBLE_EQ(Value::Date::fromUnixTime(978307200 + 60).sinceReferenceDate, 60);
  // 1e12 seconds is more than 31,000 years after 2001. The writer refuses it, although a double
  // could hold the number.
  EXPECT_FALSE(Value(Value::Date{1e12}).toPropertyList(Value::PlistFormat::Binary));
}

TEST(ValueTest, MalformedPropertyListsFail) {
  // The trailer that says where everything lies is at the end of a binary list, so half a file has
  // none.
  std::string binary = *Nested().toPropertyList(Value::PlistFormat::Binary);
  const std::string malformed[] = {
      "",
      "bplist00garbage",
      "<plist><dict><key>a</key><string>x</string>",
      binary.substr(0, binary.size() / 2),
      "just some text",
  };
  for (const std::string& bytes : malformed) {
    std::string error;
    EXPECT_FALSE(Value::fromPropertyList(bytes, &error)) << bytes;
    EXPECT_FALSE(error.empty());
  }
}

// A binary property list of arrays, each holding the next object: with `cycle` the last
// one holds the first again.
std::string ChainOfArrays(uint32_t count, bool cycle) {
  // Writes the low 32 bits, highest byte first. Objects are referred to by four bytes because
  // 200000 of them are too many for two.
  auto be32 = [](std::string& out, uint64_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
  };
  std::string data = "bplist00";
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < count; ++i) {
    // Noted before the object is appended, so it is the position of the object's first byte.
    offsets.push_back(uint32_t(data.size()));
    if (i + 1 < count || cycle) {
      data += char(0xA1);
      // With a count of 3 and a cycle, object 0 holds 1, 1 holds 2, and 2 holds 0 again.
      be32(data, i + 1 < count ? i + 1 : 0);
    } else {
      data += char(0xA0);
    }
  }
  // Must be read after the last object and before the offsets are appended, since the trailer
  // gives this as the start of the offset table.
  uint64_t table = data.size();
  for (uint32_t offset : offsets) be32(data, offset);
  data += std::string(6, '\0');
  data += char(4);
  data += char(4);
  for (uint64_t v : {uint64_t(count), uint64_t(0), table}) {
    // be32 writes four bytes, so each eight-byte number goes out as two halves, the high one
    // first.
    be32(data, v >> 32);
    be32(data, v & 0xFFFFFFFF);
  }
  return data;
}

TEST(ValueTest, DeeplyNestedPropertyListsAreRefusedNotACrash) {
  EXPECT_TRUE(Value::fromPropertyList(ChainOfArrays(100, false)));
  std::string error;
  EXPECT_FALSE(Value::fromPropertyList(ChainOfArrays(200000, false), &error));
  EXPECT_FALSE(error.empty());
  // Only three small objects, but following them never ends, so the size of the file cannot be the
  // measure.
  EXPECT_FALSE(Value::fromPropertyList(ChainOfArrays(3, true)));

  std::string xml = "<plist>";
  for (int i = 0; i < 200000; ++i) xml += "<array>";
  for (int i = 0; i < 200000; ++i) xml += "</array>";
  EXPECT_FALSE(Value::fromPropertyList(xml + "</plist>"));
  EXPECT_TRUE(Value::fromPropertyList("<plist><array><array/><dict/><array></array></array></plist>"));
}

// A binary property list of one dictionary holding `key` (a string object's bytes) -> true.
std::string DictionaryWithKey(const std::string& key) {
  // The dictionary starts at byte 8, the key at 11, the value at 11 + key.size() and the offset
  // table one byte later. For a key of five bytes those last two are 16 and 17.
  std::string data = "bplist00";
  data += "\xD1\x01\x02";
  data += key;
  data += '\x09';
  data += char(8);
  data += char(11);
  // Each offset is a single byte, so a key may have at most 244 bytes before this one wraps.
  data += char(11 + key.size());
  data += std::string(6, '\0');
  data += "\x01\x01";
  for (uint64_t v : {uint64_t(3), uint64_t(0), uint64_t(12 + key.size())})
    for (int shift = 56; shift >= 0; shift -= 8) data += char((v >> shift) & 0xFF);
  return data;
}

// libplist asserts, ending the process, on a dictionary key with a NUL inside: a damaged
// preferences file once stopped the application at start-up.
TEST(ValueTest, BinaryDictionaryKeysWithANulAreRefused) {
  // The key is one UTF-16 character, "a", whose high byte is zero. A check for zero bytes alone
  // would refuse it; the check must look at whole characters.
  auto fine = Value::fromPropertyList(DictionaryWithKey(std::string("\x61\x00\x61", 3)));
  ASSERT_TRUE(fine);
  EXPECT_EQ((*fine)["a"], Value(true));
  const std::string refused[] = {
      DictionaryWithKey(std::string("\x62\x00\x61\x00\x00", 5)),  // UTF-16 "a\0"
      DictionaryWithKey(std::string("\x61\x00\x00", 3)),          // UTF-16 "\0"
      DictionaryWithKey(std::string("\x52\x61\x00", 3)),          // ASCII "a\0"
      DictionaryWithKey(std::string("\x10\x01", 2)),              // an integer
      DictionaryWithKey(std::string("\x5F\x10\x7F", 3)),          // longer than the file
  };
  for (const std::string& bytes : refused) {
    std::string error;
    EXPECT_FALSE(Value::fromPropertyList(bytes, &error));
    EXPECT_FALSE(error.empty());
  }
  // Confirms the helper's layout: 8 + 3 + 5 + 1 + 3 bytes and a trailer of 32 make 52.
  EXPECT_EQ(refused[0].size(), 52u);
}

TEST(ValueTest, PropertyListsRefuseNullAndTextTheyCannotHold) {
  EXPECT_FALSE(Value().isPropertyList());
  EXPECT_FALSE(Value(Value::Array{1, Value()}).isPropertyList());
  EXPECT_TRUE(Nested().isPropertyList());
  for (auto format : {Value::PlistFormat::XML, Value::PlistFormat::Binary}) {
    std::string error;
    EXPECT_FALSE(Value(Value::Dictionary{{"a", Value()}}).toPropertyList(format, &error));
    EXPECT_FALSE(error.empty());
    // The NUL must be refused in both forms, not cut the text short at "a".
    EXPECT_FALSE(Value(std::string("a\0b", 3)).toPropertyList(format));
  }
}

}  // namespace
