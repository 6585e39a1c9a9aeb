#include "app/UDB/RecordFormat.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace udb {

namespace {

// 2^64 as a double: the first value that does not fit.
constexpr double kTwoTo64 = 18446744073709551616.0;

constexpr uint64_t kVariant1 = uint64_t(1) << 32;
constexpr uint64_t kVariant2 = uint64_t(2) << 32;

}  // namespace

// Both directions are exact and round once: a double of seconds is M * 2^E with a 53-bit
// M, so its microseconds are M * 1000000 * 2^E, which 128 bits hold whole. Going through
// a rounded product instead (and back through a multiplication by the inexact 0.000001)
// moved times past 2^32 seconds by a microsecond or more on every save and load.
uint64_t RecordTimeFromSeconds(double seconds) {
  if (!(seconds > 0)) return 0;  // negative, zero and NaN
  if (seconds >= kTwoTo64 / 1000000.0) return std::numeric_limits<uint64_t>::max();
  int exponent = 0;
  const double fraction = std::frexp(seconds, &exponent);  // seconds = fraction * 2^exponent
  const uint64_t mantissa = uint64_t(std::ldexp(fraction, 53));
  const int shift = 53 - exponent;  // seconds = mantissa / 2^shift
  const unsigned __int128 micro = static_cast<unsigned __int128>(mantissa) * 1000000u;
  if (shift <= 0) return uint64_t(micro << -shift);
  if (shift >= 100) return 0;  // far below half a microsecond
  // Round half up: floor(micro / 2^shift + 1/2).
  const unsigned __int128 rounded = (micro + (static_cast<unsigned __int128>(1) << (shift - 1))) >> shift;
  return rounded > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max() : uint64_t(rounded);
}

double SecondsFromRecordTime(uint64_t microseconds) {
  // Both operands exact: the division rounds once.
  if (microseconds <= (uint64_t(1) << 53)) return double(microseconds) / 1000000.0;
  // Past 2^53 the integer would round before the division: divide in integers, keep 53
  // bits and round them to nearest, ties to even, with what was cut off.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(microseconds) << 40;
  const unsigned __int128 quotient = scaled / 1000000u;
  const bool inexact = scaled % 1000000u != 0;
  int bits = 0;
  for (unsigned __int128 q = quotient; q; q >>= 1) ++bits;
  const int drop = bits - 53;  // quotient >= 2^73 here
  uint64_t mantissa = uint64_t(quotient >> drop);
  const unsigned __int128 rest = quotient & ((static_cast<unsigned __int128>(1) << drop) - 1);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (drop - 1);
  if (rest > half || (rest == half && (inexact || (mantissa & 1)))) ++mantissa;
  return std::ldexp(double(mantissa), drop - 40);
}

uint64_t TransportCodeFromMode(int32_t mode) {
  switch (mode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 64:
      return uint64_t(mode);
    case 7:
      return kVariant1 + 2;
    case 8:
      return kVariant1 + 1;
    case 9:
      return kVariant2 + 1;
    default:
      return 0;
  }
}

int32_t TransportModeFromCode(uint64_t code) {
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 64:
      return int32_t(code);
    case kVariant1 + 1:
      return 8;
    case kVariant1 + 2:
      return 7;
    case kVariant2 + 1:
      return 9;
    default:
      return 0;
  }
}

uint64_t UUIDFirst(const UUID& uuid) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | uuid.bytes[size_t(i)];
  return value;
}

uint64_t UUIDSecond(const UUID& uuid) {
  uint64_t value = 0;
  for (int i = 15; i >= 8; --i) value = (value << 8) | uuid.bytes[size_t(i)];
  return value;
}

UUID UUIDFromHalves(uint64_t first, uint64_t second) {
  UUID uuid;
  for (size_t i = 0; i < 8; ++i) {
    uuid.bytes[i] = uint8_t(first >> (8 * i));
    uuid.bytes[8 + i] = uint8_t(second >> (8 * i));
  }
  return uuid;
}

std::optional<UUID> ReadRecordUUID(const proto::UUID& message) {
  if (message.has_raw()) {
    const std::string& raw = message.raw();
    if (raw.size() != 16) return std::nullopt;
    UUID uuid;
    std::memcpy(uuid.bytes.data(), raw.data(), 16);
    return uuid;
  }
  if (!message.has_first() || !message.has_second()) return std::nullopt;
  return UUIDFromHalves(message.first(), message.second());
}

}  // namespace udb
