/*
 * Checks two varint readers with different contracts. The 64-bit one works on a bounded cursor and
 * reports truncated or overlong input; the 32-bit one gets just a pointer, so its caller must
 * provide enough readable bytes. Varints hold seven bits per byte, lowest first: AC 02 is 44 + (2
 * << 7) = 300.
 */
#include "base/Varint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Also measures the bytes consumed when reading fails, since the cursor moves then too.
bool Read64(const std::vector<uint8_t>& bytes, uint64_t* value, size_t* consumed) {
  base::ByteCursor cursor{bytes.data(), bytes.data() + bytes.size()};
  bool ok = base::ReadVarint64Checked(&cursor, value);
  *consumed = static_cast<size_t>(cursor.ptr - bytes.data());
  return ok;
}

TEST(VarintTest, Checked64) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    uint64_t value;
    size_t consumed;
  } cases[] = {
      {{0xAC, 0x02}, true, 300, 2},
      {{0x00, 0x55}, true, 0, 1},
      {{0x7F}, true, 127, 1},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, true, UINT64_MAX, 10},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}, true, 1ull << 63, 10},  // 10th byte: only bit 0
      {std::vector<uint8_t>(10, 0xFF), false, 0, 10},
      {{0xAC}, false, 0, 1},
      {{}, false, 0, 0},
  };
  for (const Case& c : cases) {
    // A failed read must leave the output alone, so 42 has to survive it.
    uint64_t value = 42;
    size_t consumed = 0;
    EXPECT_EQ(Read64(c.bytes, &value, &consumed), c.ok);
    EXPECT_EQ(consumed, c.consumed);
    EXPECT_EQ(value, c.ok ? c.value : 42u);
  }
}

// Bits from 32 up are read but discarded: in the six-byte case 0x90 contributes bit 32 and the
// last byte bit 35, leaving 1.
TEST(VarintTest, Unchecked32KeepsTheLow32Bits) {
  struct Case {
    std::vector<uint8_t> bytes;  // padded to 10 readable bytes below
    uint32_t value;
    long length;  // −1: no varint
  } cases[] = {
      {{0xAC, 0x02}, 300, 2},
      {{0x05}, 5, 1},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, UINT32_MAX, 5},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, UINT32_MAX, 5},  // the 5th byte's upper bits drop
      {{0x81, 0x80, 0x80, 0x80, 0x90, 0x01}, 1, 6},     // bits above 31 drop
      {std::vector<uint8_t>(10, 0xFF), 0, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    // The reader knows no end, so ten bytes, the longest varint, must be readable.
    bytes.resize(10, 0);
    uint32_t value = 0;
    const uint8_t* end = base::ReadVarint32Unchecked(bytes.data(), &value);
    // Ten bytes that all ask for another one give a null end; the value is not checked then.
    if (c.length < 0) {
      EXPECT_EQ(end, nullptr);
    } else {
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end - bytes.data(), c.length);
      EXPECT_EQ(value, c.value);
    }
  }
}

}  // namespace
