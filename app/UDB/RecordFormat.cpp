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

uint64_t RecordTimeFromSeconds(double seconds) {
  double micro = std::floor(std::fma(seconds, 1000000.0, 0.5));
  if (!(micro > 0)) return 0;  // negative, zero and NaN
  if (micro >= kTwoTo64) return std::numeric_limits<uint64_t>::max();
  return uint64_t(micro);
}

double SecondsFromRecordTime(uint64_t microseconds) { return double(microseconds) * 0.000001; }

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
