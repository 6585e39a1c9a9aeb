/*
 * Checks the UUID type's text form, its parser and its generator. Formatting and parsing are
 * tested against one fixed value and against each other through a generated one.
 */
#include "base/UUID.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {

// Sixteen different byte values, so a swapped or misplaced byte shows up in the text.
UUID Sequence() {
  UUID uuid;
  for (int i = 0; i < 16; ++i) uuid.bytes[i] = static_cast<uint8_t>(i);
  return uuid;
}

TEST(UUIDTest, TextForm) {
  EXPECT_EQ(Sequence().ToString(), "00010203-0405-0607-0809-0A0B0C0D0E0F");
  EXPECT_EQ(UUID().ToString(), "00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(UUID().IsNull());
  EXPECT_FALSE(Sequence().IsNull());
}

TEST(UUIDTest, ParseAcceptsDashedAndPlainFormsInEitherCase) {
  EXPECT_EQ(UUID::Parse("00010203-0405-0607-0809-0a0b0c0d0e0f"), Sequence());
  EXPECT_EQ(UUID::Parse("000102030405060708090A0B0C0D0E0F"), Sequence());
  // Parsing ends after the 32nd digit; what follows is ignored.
  EXPECT_EQ(UUID::Parse("000102030405060708090A0B0C0D0E0F and more"), Sequence());
  UUID any = UUID::Generate();
  EXPECT_EQ(UUID::Parse(any.ToString()), any);
}

TEST(UUIDTest, ParseRejectsMalformedTexts) {
  const char* invalid[] = {
      "",
      "00010203-04050607-0809-0A0B0C0D0E0F",   // second dash left out
      "000102030-405-0607-0809-0A0B0C0D0E0F",  // dash before byte 5 instead of 4
      "000102030405060708090A0B0C0D0E0",       // 31 digits
      "{00010203-0405-0607-0809-0A0B0C0D0E0F}",
      "00010203-0405-0607-0809-0A0B0C0D0E0G",
      "0001020304050607-08090A0B0C0D0E0F",  // dash in the plain form
  };
  // Parse reports bad text by throwing. Reaching the line after the call therefore means the text
  // was accepted, and an exception of an unrelated type would escape the handler and fail the
  // test.
  for (const char* text : invalid) {
    try {
      UUID::Parse(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "invalid UUID string") << text;
    }
  }
}

TEST(UUIDTest, GenerateGivesDistinctVersion4Values) {
  std::set<UUID> seen;
  for (int i = 0; i < 1000; ++i) {
    UUID uuid = UUID::Generate();
    // RFC 4122 puts the version in the high half of byte 6 and the variant, binary 10, in the top
    // two bits of byte 8.
    EXPECT_EQ(uuid.bytes[6] >> 4, 4);
    EXPECT_EQ(uuid.bytes[8] >> 6, 2);
    // insert reports false when an equal value is already in the set.
    EXPECT_TRUE(seen.insert(uuid).second);
  }
}

}  // namespace
