/*
 * Turns changes of the event list into byte records and folds such records back into a state. The
 * Append functions only extend the caller's string and leave writing it to the caller. Replay
 * checks the header, then applies the records strictly in order, since a removal acts only on
 * events that came before it. It stops at the first record it cannot read whole and reports how
 * many bytes were good up to there.
 */
#include "app/UDB/SyncJournal.h"

#include <cstring>
#include <unordered_map>

namespace syncjournal {
namespace {

// Copies the value's bytes as they lie in memory, so the layout's byte order is the machine's own.
template <typename T>
void Put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

void PutText(std::string& out, std::string_view text) {
  // Uuid texts: far below the bound; a longer text is cut rather than corrupting the file.
  const size_t size = std::min<size_t>(text.size(), 0xffff);
  Put<uint16_t>(out, uint16_t(size));
  out.append(text.data(), size);
}

// The field order must match Reader::event(). With a 36-character uuid and no parent a record
// takes 1 + 4 + 8 + 2 + 36 + 2 = 53 bytes.
void PutEvent(std::string& out, char op, const SyncEvent& event) {
  out.push_back(op);
  Put<int32_t>(out, event.action());
  Put<double>(out, event.timestamp());
  PutText(out, event.uuidView());
  PutText(out, event.parentView());
}

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  size_t at() const { return at_; }
  void seek(size_t at) { at_ = at; }
  bool done() const { return at_ >= bytes_.size(); }

  template <typename T>
  bool get(T& value) {
    // at_ must never pass the end, or this unsigned subtraction would wrap; Replay seeks only
    // after checking the header's size.
    if (bytes_.size() - at_ < sizeof(T)) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  // The view points into the reader's bytes and copies nothing. On failure the length may already
  // be consumed.
  bool text(std::string_view& value) {
    uint16_t size = 0;
    if (!get(size) || bytes_.size() - at_ < size) return false;
    value = std::string_view(bytes_.data() + at_, size);
    at_ += size;
    return true;
  }
  bool text(std::string& value) {
    std::string_view view;
    if (!text(view)) return false;
    value.assign(view);
    return true;
  }
  std::optional<SyncEvent> event() {
    int32_t action = 0;
    double timestamp = 0;
    std::string_view uuid, parent;
    if (!get(action) || !get(timestamp) || !text(uuid) || !text(parent)) return std::nullopt;
    return SyncEvent(action, uuid, parent.empty() ? std::nullopt : std::optional<std::string_view>(parent), timestamp);
  }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

bool SameEvent(const SyncEvent& a, const SyncEvent& b) { return a == b; }

}  // namespace

void AppendEvent(std::string& out, const SyncEvent& event) { PutEvent(out, 'E', event); }
void AppendRemoval(std::string& out, const SyncEvent& event) { PutEvent(out, 'X', event); }
void AppendObjectRemoval(std::string& out, const std::string& uuid) {
  out.push_back('O');
  PutText(out, uuid);
}
void AppendRemovalBefore(std::string& out, double timestamp) {
  out.push_back('B');
  Put<double>(out, timestamp);
}
void AppendClear(std::string& out) { out.push_back('C'); }
void AppendRevision(std::string& out, int64_t revision) {
  out.push_back('V');
  Put<int64_t>(out, revision);
}
void AppendLastSyncDate(std::string& out, double date) {
  out.push_back('D');
  Put<double>(out, date);
}

std::string Snapshot(const std::vector<SyncEvent>& events, int64_t revision, double lastSyncDate) {
  std::string out(kHeader, kHeaderSize);
  // The revision and date records take 9 bytes each, so 24 covers both.
  out.reserve(kHeaderSize + 24 + events.size() * 64);
  AppendRevision(out, revision);
  if (lastSyncDate > 0) AppendLastSyncDate(out, lastSyncDate);
  for (const SyncEvent& event : events) AppendEvent(out, event);
  return out;
}

std::optional<State> Replay(const std::string& bytes) {
  if (bytes.size() < kHeaderSize || bytes.compare(0, kHeaderSize, kHeader, kHeaderSize) != 0) return std::nullopt;
  State state;
  // Removals find their events through the object's uuid rather than by a walk of the
  // list: a journal of many pushes holds as many removals as events.
  std::vector<std::optional<SyncEvent>> events;
  // Holds indexes into events, which stay valid because a removed event leaves an empty slot
  // instead of shifting the rest.
  std::unordered_map<std::string, std::vector<size_t>> byUuid;
  Reader reader(bytes);
  reader.seek(kHeaderSize);
  state.usableBytes = kHeaderSize;
  while (!reader.done()) {
    char op = 0;
    if (!reader.get(op)) break;
    bool whole = true;
    switch (op) {
      case 'E': {
        std::optional<SyncEvent> event = reader.event();
        if (!(whole = event.has_value())) break;
        byUuid[std::string(event->uuidView())].push_back(events.size());
        events.push_back(std::move(event));
        break;
      }
      case 'X': {
        std::optional<SyncEvent> event = reader.event();
        if (!(whole = event.has_value())) break;
        auto found = byUuid.find(std::string(event->uuidView()));
        if (found == byUuid.end()) break;
        // Takes out one match only, the earliest: of two equal events in slots 0 and 1, slot 1
        // stands. Without a match the record still counts as read.
        for (size_t index : found->second) {
          if (events[index] && SameEvent(*events[index], *event)) {
            events[index].reset();
            break;
          }
        }
        break;
      }
      case 'O': {
        std::string uuid;
        if (!(whole = reader.text(uuid))) break;
        auto found = byUuid.find(uuid);
        if (found == byUuid.end()) break;
        for (size_t index : found->second) events[index].reset();
        byUuid.erase(found);
        break;
      }
      case 'B': {
        double timestamp = 0;
        if (!(whole = reader.get(timestamp))) break;
        // byUuid keeps the emptied slots' indexes, so 'X' tests a slot before comparing it. An
        // event stamped exactly at the time stays.
        for (std::optional<SyncEvent>& event : events)
          if (event && event->timestamp() < timestamp) event.reset();
        break;
      }
      case 'C':
        events.clear();
        byUuid.clear();
        break;
      case 'V':
        whole = reader.get(state.revision);
        break;
      case 'D':
        whole = reader.get(state.lastSyncDate);
        break;
      default:
        // Not a record this version writes: what follows cannot be told apart either.
        whole = false;
        break;
    }
    if (!whole) break;
    ++state.records;
    // Moves only past whole records: after the header (8) and a revision (9), an event cut short
    // leaves this at 17.
    state.usableBytes = reader.at();
  }
  state.events.reserve(events.size());
  // Closes the gaps, keeping the standing events in journal order.
  for (std::optional<SyncEvent>& event : events)
    if (event) state.events.push_back(std::move(*event));
  return state;
}

}  // namespace syncjournal
