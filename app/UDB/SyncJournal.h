// The sync manager's cache as an append-only journal: every change of the pending list,
// the revision or the date of the last pass is one record added at the end, so that
// recording an event writes that event, not the whole list again. The file is rewritten
// whole (compacted) only when its records outnumber what they leave standing by far.
//
// Layout: the 8-byte header "OVSYNC3\n", then records, each an operation byte and its
// fields (integers and doubles little-endian, texts as a 16-bit length and the bytes):
//   'E' event appended: action int32, timestamp double, uuid text, parent text ("" none)
//   'X' the first standing event equal to this one removed: the fields of 'E'
//   'O' every event about the object removed: uuid text
//   'B' every event stamped before the time removed: double
//   'C' every event removed
//   'V' revision: int64
//   'D' date of the last successful pass: double
// A record cut short at the end (the process ended while appending) is left out, with
// everything after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/SyncEvent.h"

namespace syncjournal {

inline constexpr char kHeader[] = "OVSYNC3\n";
inline constexpr size_t kHeaderSize = 8;

void AppendEvent(std::string& out, const SyncEvent& event);
void AppendRemoval(std::string& out, const SyncEvent& event);
void AppendObjectRemoval(std::string& out, const std::string& uuid);
void AppendRemovalBefore(std::string& out, double timestamp);
void AppendClear(std::string& out);
void AppendRevision(std::string& out, int64_t revision);
void AppendLastSyncDate(std::string& out, double date);

// The whole state as a fresh journal, header included.
std::string Snapshot(const std::vector<SyncEvent>& events, int64_t revision, double lastSyncDate);

struct State {
  std::vector<SyncEvent> events;
  int64_t revision = 0;
  double lastSyncDate = 0;
  size_t records = 0;
  // Bytes of the file that hold whole records; less than its size when the end was cut.
  size_t usableBytes = 0;
};
// None when the bytes do not start with the header.
std::optional<State> Replay(const std::string& bytes);

}  // namespace syncjournal
