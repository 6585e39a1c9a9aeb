/*
 * Pins down the text that ns::format produces, by comparing whole results with expected strings.
 * Arguments keep their C++ types, so one placeholder can take strings, numbers, objects or
 * pointers, and a conversion can adapt to the argument it meets. The tests go from the object
 * placeholder through the printf conversions to malformed formats and formats with embedded NULs.
 */
#include "platform/ns/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace std::string_view_literals;

// Printed by %@ through description(), whether passed as an object or behind a pointer; a null
// pointer gives "(null)".
struct Pin {
  std::string name;
  std::string description() const { return "<Pin " + name + ">"; }
};

TEST(FormatTest, ObjectPlaceholderTakesAnyPrintableValue) {
  std::string name = "Lisbon";
  auto pin = std::make_shared<Pin>(Pin{"home"});
  const Pin* none = nullptr;
  EXPECT_EQ(ns::format("%@ - %@", name, "Porto"), "Lisbon - Porto");
  EXPECT_EQ(ns::format("%@|%@|%@|%@", 42, -1.5, true, 'x'), "42|-1.5|1|x");
  EXPECT_EQ(ns::format("%@ %@ %@", pin, *pin, none), "<Pin home> <Pin home> (null)");
  EXPECT_EQ(ns::format("%@", ns::Value(ns::Value::Array{1, "a b"})), "(\n    1,\n    \"a b\"\n)");
  EXPECT_EQ(ns::format("%@/%@", ns::Value("text"), ns::Value(0.25)), "text/0.25");
  EXPECT_EQ(ns::format("[%8@][%-6@]", "ab", "cd"), "[      ab][cd    ]");
  EXPECT_EQ(ns::format("%@", std::shared_ptr<Pin>()), "(null)");
}

TEST(FormatTest, PrintfConversionsFormatNumbers) {
  // The argument's own type sets the width: %u turns an int of -1 into 4294967295 but an int64_t
  // of -1 into 18446744073709551615. Values are also converted to suit the letter, so %d cuts 2.9
  // to 2.
  struct Case {
    std::string got;
    const char* expected;
  } cases[] = {
      {ns::format("%i %d %+i", 5, -5, 3), "5 -5 +3"},
      {ns::format("%03i|%5d|%-5d|", 7, 42, 42), "007|   42|42   |"},
      {ns::format("%.1f %.5f %f", 2.25, 1.0 / 3, 1.5), "2.2 0.33333 1.500000"},
      {ns::format("%lu %li %ld %zu", uint64_t(18446744073709551615u), int64_t(-9), 10L, size_t(3)),
       "18446744073709551615 -9 10 3"},
      {ns::format("%10lu|%10li", 12UL, -12L), "        12|       -12"},
      {ns::format("%04X %x %o %#x", 0xAB, 255, 8, 255), "00AB ff 10 0xff"},
      {ns::format("%u", -1), "4294967295"},
      {ns::format("%u", int64_t(-1)), "18446744073709551615"},
      {ns::format("%x", int16_t(-1)), "ffff"},
      {ns::format("%.5f\xC2\xB0%c %.5f\xC2\xB0%c", 51.5, 'N', 0.12, 'W'), "51.50000\xC2\xB0N 0.12000\xC2\xB0W"},
      {ns::format("%s and %s", "C text", std::string("std")), "C text and std"},
      {ns::format("%.3s|%5s", "abcdef", "x"), "abc|    x"},
      {ns::format("%*d|%-*d|%.*f", 4, 1, 3, 2, 2, 3.14159), "   1|2  |3.14"},
      {ns::format("%e %g %G", 12345.678, 0.0001, 1e20), "1.234568e+04 0.0001 1E+20"},
      {ns::format("100%% %1.1f%%", 99.5), "100% 99.5%"},
      {ns::format("%d %i", 2.9, -2.9), "2 -2"},
      {ns::format("%f", 3), "3.000000"},
      {ns::format("%s", nullptr), "(null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(FormatTest, OddFormatsDoNotCrash) {
  // A placeholder without an argument prints nothing, while surplus arguments are ignored.
  EXPECT_EQ(ns::format("%i and %i", 1), "1 and ");
  EXPECT_EQ(ns::format("no placeholders", 1, 2), "no placeholders");
  EXPECT_EQ(ns::format("%y %k", 1), "%y %k");
  EXPECT_EQ(ns::format("trailing %"), "trailing %");
  EXPECT_EQ(ns::format("%5.2"), "%5.2");
  // %n prints and stores nothing but still uses up the 7, so %@ gets "after".
  EXPECT_EQ(ns::format("%n%@", 7, "after"), "after");
  EXPECT_EQ(ns::format("%p", nullptr), "(nil)");
}

TEST(FormatTest, FormatsMayCarryNulCharacters) {
  // The form the numbered-argument templates use: each argument ended by a NUL.
  EXPECT_EQ(ns::format("%@\0%@\0"sv, "3", 5), std::string("3\0"
                                                          "5\0",
                                                          4));
  // The sv suffix keeps the NUL as part of the format; the result is 3 bytes, "12" and the NUL.
  EXPECT_EQ(ns::format("%lu\0"sv, 12UL), std::string("12\0", 3));
}

}  // namespace
