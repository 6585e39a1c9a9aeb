// Encodings shared by the two halves of the record codec: times, transport codes and
// identifiers as the user database records carry them.
#pragma once

#include <cstdint>
#include <optional>

#include "base/UUID.h"
#include "gen/udb/udb.pb.h"

namespace udb {

// Seconds since 2001-01-01 as whole microseconds: floor(t * 1000000 + 0.5) of the exact
// product, saturated to the unsigned range (negative times and NaN give 0).
uint64_t RecordTimeFromSeconds(double seconds);
// The record's microseconds as seconds: the double nearest to microseconds / 1000000, so
// that a time read and written again keeps its microseconds, and a time written and read
// again is the same double wherever a double holds microseconds.
double SecondsFromRecordTime(uint64_t microseconds);

// The record's code for a transport mode: the low 32 bits hold a base mode and the high
// 32 bits a variant of it (hiking is a kind of walking, the two bicycle modes kinds of
// cycling). Modes without a code give 0.
uint64_t TransportCodeFromMode(int32_t mode);
// The inverse; unknown codes give mode 0.
int32_t TransportModeFromCode(uint64_t code);

// Bytes 0-7 and 8-15 of the identifier as little-endian integers, and back.
uint64_t UUIDFirst(const UUID& uuid);
uint64_t UUIDSecond(const UUID& uuid);
UUID UUIDFromHalves(uint64_t first, uint64_t second);

// The identifier of a UUID message: the 16 raw bytes when raw is present (any other
// length is invalid, whatever else the message holds), else both integer halves. No
// value for an invalid message.
std::optional<UUID> ReadRecordUUID(const proto::UUID& message);

}  // namespace udb
