// Base-128 varints as the tile formats store them: little-endian groups of 7 bits, the
// high bit set on every byte but the last, at most 10 bytes.
#pragma once

#include <cstdint>

namespace base {

struct ByteCursor {
  const uint8_t* ptr;  // the next byte
  const uint8_t* end;  // one past the last byte
};

// Reads one varint; of a 10th byte only its lowest bit counts (bit 63). Returns false when
// the bytes run out before the last byte or when a 10th byte still has its high bit set;
// *value is then left alone. The cursor moves past every byte consumed, also on failure.
inline bool ReadVarint64Checked(ByteCursor* cursor, uint64_t* value) {
  uint64_t result = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (cursor->ptr >= cursor->end) return false;
    uint8_t byte = *cursor->ptr++;
    result |= uint64_t{byte & 0x7Fu} << shift;  // the 10th byte's upper bits shift out
    if (!(byte & 0x80)) {
      *value = result;
      return true;
    }
  }
  return false;
}

// Decodes a varint with no bounds checks: the caller guarantees 10 readable bytes. Stores
// the value's low 32 bits and returns the pointer after the varint, or null when a 10th
// byte still has its high bit set.
inline const uint8_t* ReadVarint32Unchecked(const uint8_t* p, uint32_t* value) {
  uint32_t result = p[0] & 0x7Fu;
  if (!(p[0] & 0x80)) return *value = result, p + 1;
  result |= (p[1] & 0x7Fu) << 7;
  if (!(p[1] & 0x80)) return *value = result, p + 2;
  result |= (p[2] & 0x7Fu) << 14;
  if (!(p[2] & 0x80)) return *value = result, p + 3;
  result |= (p[3] & 0x7Fu) << 21;
  if (!(p[3] & 0x80)) return *value = result, p + 4;
  result |= (p[4] & 0x0Fu) << 28;  // the rest of the 5th byte lies above bit 31
  if (!(p[4] & 0x80)) return *value = result, p + 5;
  // Bytes 6 to 10 carry only high bits: skip them.
  for (int i = 5; i < 10; ++i) {
    if (!(p[i] & 0x80)) return *value = result, p + i + 1;
  }
  return nullptr;
}

// Writes v in 1 to 10 bytes at out; returns the byte after them.
inline uint8_t* WriteVarint64(uint8_t* out, uint64_t v) {
  while (v >= 0x80) {
    *out++ = static_cast<uint8_t>(v | 0x80);
    v >>= 7;
  }
  *out++ = static_cast<uint8_t>(v);
  return out;
}

// Reads one varint that WriteVarint64 wrote into memory of the caller's own, checking
// nothing, and moves *in past it.
inline uint64_t ReadVarint64Unchecked(const uint8_t** in) {
  uint64_t v = 0;
  for (unsigned shift = 0;; shift += 7) {
    const uint8_t byte = *(*in)++;
    v |= uint64_t{byte & 0x7fu} << shift;
    if (byte < 0x80) return v;
  }
}

// Signed numbers as varints: small magnitudes of either sign take few bytes.
inline uint64_t ZigZagEncode64(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
inline int64_t ZigZagDecode64(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

}  // namespace base
