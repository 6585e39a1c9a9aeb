#include "app/UDB/SavedObjectsList.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/FarmHash.h"
#include "platform/ns/FileManager.h"

namespace {

constexpr char kFirstMagic[8] = {'O', 'V', 'S', 'A', 'V', 'E', 'D', '1'};
constexpr char kMagic[8] = {'O', 'V', 'S', 'A', 'V', 'E', 'D', '2'};
constexpr char kSummaryMagic[4] = {'O', 'V', 'S', 'S'};
constexpr const char* kBaseFile = "SavedObjects";
constexpr const char* kJournalFile = "SavedObjects.journal";
constexpr size_t kEntryBytes = 16 + 8;
constexpr size_t kJournalEntryBytes = 1 + kEntryBytes;
// A journal is appended to until it would outgrow its base (or this, for a small home).
constexpr uint64_t kSmallestJournalLimit = 64u << 10;

template <class T>
void Append(std::string* bytes, const T& value) {
  bytes->append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
bool Take(std::string_view* bytes, T* value) {
  if (bytes->size() < sizeof *value) return false;
  std::memcpy(value, bytes->data(), sizeof *value);
  bytes->remove_prefix(sizeof *value);
  return true;
}

bool TakeUUID(std::string_view* bytes, UUID* uuid) {
  if (bytes->size() < uuid->bytes.size()) return false;
  std::memcpy(uuid->bytes.data(), bytes->data(), uuid->bytes.size());
  bytes->remove_prefix(uuid->bytes.size());
  return true;
}

std::string ReadWhole(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  *exists = bool(in);
  return *exists ? std::string((std::istreambuf_iterator<char>(in)), {}) : std::string();
}

uint64_t Check(std::string_view bytes) { return base::FarmHash64(bytes.data(), bytes.size()); }

}  // namespace

std::string SavedObjectsList::EncodeSummary(const Summary& summary) {
  std::string bytes(kSummaryMagic, sizeof kSummaryMagic);
  Append(&bytes, summary.generation);
  Append(&bytes, summary.count);
  Append(&bytes, summary.digest);
  Append(&bytes, Check(bytes));
  return bytes;
}

std::optional<SavedObjectsList::Summary> SavedObjectsList::DecodeSummary(std::string_view bytes) {
  if (bytes.size() != sizeof kSummaryMagic + 4 * sizeof(uint64_t) ||
      std::memcmp(bytes.data(), kSummaryMagic, sizeof kSummaryMagic) != 0)
    return std::nullopt;
  const std::string_view checked = bytes.substr(0, bytes.size() - sizeof(uint64_t));
  std::string_view rest = bytes.substr(sizeof kSummaryMagic);
  Summary summary;
  uint64_t check = 0;
  if (!Take(&rest, &summary.generation) || !Take(&rest, &summary.count) || !Take(&rest, &summary.digest) ||
      !Take(&rest, &check) || check != Check(checked))
    return std::nullopt;
  return summary;
}

uint64_t SavedObjectsList::EntryDigest(const UUID& uuid, double modified) {
  char bytes[kEntryBytes];
  std::memcpy(bytes, uuid.bytes.data(), 16);
  std::memcpy(bytes + 16, &modified, 8);
  return base::FarmHash64WithSeed(bytes, sizeof bytes, 0x5A7ED0B1u);
}

SavedObjectsList::SavedObjectsList(std::string folder) : folder_(std::move(folder)) {}

SavedObjectsList::ReadState SavedObjectsList::Read() {
  entries_.clear();
  pending_.clear();
  generation_ = digest_ = baseBytes_ = journalBytes_ = 0;
  checked_ = cutShort_ = false;
  bool exists = false;
  const std::string base = ReadWhole(folder_ + "/" + kBaseFile, &exists);
  if (!exists) return ReadState::kMissing;
  baseBytes_ = base.size();
  std::string_view rest(base);
  const bool first = rest.size() >= 8 && std::memcmp(rest.data(), kFirstMagic, 8) == 0;
  if (!first) {
    if (rest.size() < 8 + 3 * sizeof(uint64_t) || std::memcmp(rest.data(), kMagic, 8) != 0) return ReadState::kDamaged;
    uint64_t check = 0;
    std::memcpy(&check, rest.data() + rest.size() - sizeof check, sizeof check);
    rest.remove_suffix(sizeof check);
    if (check != Check(rest)) return ReadState::kDamaged;
  }
  rest.remove_prefix(8);
  if (!first && !Take(&rest, &generation_)) return ReadState::kDamaged;
  uint64_t count = 0;
  if (!Take(&rest, &count) || count > rest.size() / kEntryBytes) return ReadState::kDamaged;
  entries_.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    UUID uuid;
    double modified = 0;
    if (!TakeUUID(&rest, &uuid) || !Take(&rest, &modified)) return ReadState::kDamaged;
    entries_[uuid] = modified;
  }
  if (!first && !rest.empty()) return ReadState::kDamaged;
  checked_ = !first;
  for (const auto& [uuid, modified] : entries_) digest_ += EntryDigest(uuid, modified);
  if (first) return ReadState::kRead;

  const std::string journal = ReadWhole(folder_ + "/" + kJournalFile, &exists);
  journalBytes_ = journal.size();
  std::string_view records(journal);
  while (!records.empty()) {
    uint32_t length = 0;
    uint64_t check = 0, generation = 0;
    uint32_t changes = 0;
    std::string_view record = records;
    if (!Take(&record, &length) || !Take(&record, &check) || record.size() < length) {
      cutShort_ = true;
      break;
    }
    std::string_view payload = record.substr(0, length);
    if (check != Check(payload) || !Take(&payload, &generation) || !Take(&payload, &changes) ||
        payload.size() != size_t(changes) * kJournalEntryBytes) {
      cutShort_ = true;
      break;
    }
    records.remove_prefix(sizeof length + sizeof check + length);
    // What a base written since already holds (the journal outlived the base's rename).
    if (generation <= generation_) continue;
    if (generation != generation_ + 1) {
      cutShort_ = true;
      break;
    }
    for (uint32_t i = 0; i < changes; ++i) {
      uint8_t op = 0;
      UUID uuid;
      double modified = 0;
      static_cast<void>(Take(&payload, &op) && TakeUUID(&payload, &uuid) && Take(&payload, &modified));
      if (auto at = entries_.find(uuid); at != entries_.end()) {
        digest_ -= EntryDigest(uuid, at->second);
        entries_.erase(at);
      }
      if (op == 1) {
        entries_[uuid] = modified;
        digest_ += EntryDigest(uuid, modified);
      }
    }
    generation_ = generation;
  }
  return ReadState::kRead;
}

void SavedObjectsList::Put(const UUID& uuid, double modified) {
  auto waiting = pending_.find(uuid);
  const auto listed = entries_.find(uuid);
  const bool same = listed != entries_.end() && listed->second == modified;
  if (waiting != pending_.end()) {
    if (same)
      pending_.erase(waiting);
    else
      waiting->second = modified;
  } else if (!same) {
    pending_[uuid] = modified;
  }
}

void SavedObjectsList::Remove(const UUID& uuid) {
  const bool listed = entries_.count(uuid) > 0;
  if (listed)
    pending_[uuid] = std::nullopt;
  else
    pending_.erase(uuid);
}

bool SavedObjectsList::Names(const UUID& uuid) const {
  if (auto waiting = pending_.find(uuid); waiting != pending_.end()) return waiting->second.has_value();
  return entries_.count(uuid) > 0;
}

SavedObjectsList::Summary SavedObjectsList::NextSummary() const {
  Summary next{generation_ + (pending_.empty() ? 0 : 1), entries_.size(), digest_};
  for (const auto& [uuid, modified] : pending_) {
    if (auto listed = entries_.find(uuid); listed != entries_.end()) {
      next.digest -= EntryDigest(uuid, listed->second);
      --next.count;
    }
    if (modified) {
      next.digest += EntryDigest(uuid, *modified);
      ++next.count;
    }
  }
  return next;
}

bool SavedObjectsList::Commit(std::string* error) {
  if (pending_.empty()) return true;
  const uint64_t generation = generation_ + 1;
  const uint64_t limit = std::max<uint64_t>(baseBytes_, kSmallestJournalLimit);
  const bool rewrite = !checked_ || cutShort_ || journalBytes_ + pending_.size() * kJournalEntryBytes > limit;
  const bool written = rewrite ? false : AppendJournal(generation, error);
  if (!written) {
    // The changes in memory first: the base is written from them.
    const Summary next = NextSummary();
    std::unordered_map<UUID, double> saved = entries_;
    for (const auto& [uuid, modified] : pending_) {
      if (modified)
        entries_[uuid] = *modified;
      else
        entries_.erase(uuid);
    }
    if (!WriteBase(generation, error)) {
      entries_ = std::move(saved);
      return false;
    }
    digest_ = next.digest;
    pending_.clear();
    generation_ = generation;
    return true;
  }
  for (const auto& [uuid, modified] : pending_) {
    if (auto listed = entries_.find(uuid); listed != entries_.end()) {
      digest_ -= EntryDigest(uuid, listed->second);
      entries_.erase(listed);
    }
    if (modified) {
      entries_[uuid] = *modified;
      digest_ += EntryDigest(uuid, *modified);
    }
  }
  pending_.clear();
  generation_ = generation;
  return true;
}

bool SavedObjectsList::Reset(std::unordered_map<UUID, double> entries, uint64_t generation, std::string* error) {
  pending_.clear();
  entries_ = std::move(entries);
  digest_ = 0;
  for (const auto& [uuid, modified] : entries_) digest_ += EntryDigest(uuid, modified);
  generation = std::max(generation, generation_ + 1);
  if (!WriteBase(generation, error)) return false;
  generation_ = generation;
  return true;
}

bool SavedObjectsList::WriteBase(uint64_t generation, std::string* error) {
  std::string bytes(kMagic, sizeof kMagic);
  bytes.reserve(bytes.size() + 3 * sizeof(uint64_t) + entries_.size() * kEntryBytes);
  Append(&bytes, generation);
  Append(&bytes, uint64_t(entries_.size()));
  for (const auto& [uuid, modified] : entries_) {
    bytes.append(reinterpret_cast<const char*>(uuid.bytes.data()), uuid.bytes.size());
    Append(&bytes, modified);
  }
  Append(&bytes, Check(bytes));
  if (!ns::FileManager::writeFileAtomically(folder_ + "/" + kBaseFile, bytes, error)) return false;
  baseBytes_ = bytes.size();
  checked_ = true;
  cutShort_ = false;
  // The base holds what the journal said; a journal left behind is passed over by its
  // generations.
  if (::unlink((folder_ + "/" + kJournalFile).c_str()) == 0 || errno == ENOENT) journalBytes_ = 0;
  return true;
}

bool SavedObjectsList::AppendJournal(uint64_t generation, std::string* error) {
  std::string payload;
  payload.reserve(sizeof generation + sizeof(uint32_t) + pending_.size() * kJournalEntryBytes);
  Append(&payload, generation);
  Append(&payload, uint32_t(pending_.size()));
  for (const auto& [uuid, modified] : pending_) {
    Append(&payload, uint8_t(modified ? 1 : 0));
    payload.append(reinterpret_cast<const char*>(uuid.bytes.data()), uuid.bytes.size());
    Append(&payload, modified.value_or(0.0));
  }
  std::string record;
  Append(&record, uint32_t(payload.size()));
  Append(&record, Check(payload));
  record += payload;
  const std::string path = folder_ + "/" + kJournalFile;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  const auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
    return false;
  };
  if (fd < 0) return fail("could not open");
  size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = errno;
      // A record written in part would end the journal there: it is taken back.
      if (::ftruncate(fd, off_t(journalBytes_)) != 0) cutShort_ = true;
      ::close(fd);
      errno = saved;
      return fail("could not write");
    }
    done += size_t(n);
  }
  if (::fdatasync(fd) != 0) {
    const int saved = errno;
    if (::ftruncate(fd, off_t(journalBytes_)) != 0) cutShort_ = true;
    ::close(fd);
    errno = saved;
    return fail("could not sync");
  }
  ::close(fd);
  journalBytes_ += record.size();
  return true;
}
