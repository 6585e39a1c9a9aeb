// The journal of group memberships and the writer that folds it into the groups' records.
//
// A change of membership is an entry under 7 + the group's uuid + an eight-byte sequence
// number (big-endian: a group's entries read in the order they were made), holding one
// byte (1 joined, 2 left), the member's uuid and the group's modified time as its record
// holds it. Entries are written in the same write as the member's own records, so what a
// save confirmed is on storage when it returns; the group's record, which a million pins
// make sixteen megabytes, is written later by the fold, on a serial queue of its own.
//
// A fold works from storage alone: the group's record and its entries as of one snapshot
// give the record it writes, with the deletion of those entries, in one write. Storage
// holds the same membership before and after it, so a fold cut short by a kill loses
// nothing. The store's own writes of a group's whole record (a rename, a merge) void the
// group's entries in the same write; a fold that read the record before such a write
// finds the record changed when it is about to write, and leaves it.
#include <leveldb/db.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "app/UDB/RecordFormat.h"
#include "app/UDB/UDBV2.h"
#include "platform/dispatch/Queue.h"

namespace udb {

struct JournalFolds {
  // Every write to the database, the store's and the folds': a fold compares the group's
  // record and writes under it, so that no write of the store comes between.
  std::mutex writeLock;
  // Held by a fold while it works on the database, which is swapped only under it.
  std::mutex use;
  leveldb::DB* db = nullptr;
  std::mutex state;
  std::set<UUID> wanted;
  bool scheduled = false;
  // The entries on storage (or waiting to be written) by group, as keys.
  std::map<UUID, std::set<std::string>> journaled;
  std::shared_ptr<dispatch::Queue> queue;
};

namespace {

constexpr size_t kJournalKeySize = 1 + 16 + 8;
constexpr size_t kJournalValueSize = 1 + 16 + 8;
enum : uint8_t { kJoined = 1, kLeft = 2 };

void LogJournalError(const std::string& text) { std::fprintf(stderr, "UDBV2: ERROR: %s\n", text.c_str()); }

std::string JournalPrefix(const UUID& group) {
  std::string key(1, char(UDBV2::kMemberKey));
  key.append(reinterpret_cast<const char*>(group.bytes.data()), group.bytes.size());
  return key;
}

std::string JournalKey(const UUID& group, uint64_t sequence) {
  std::string key = JournalPrefix(group);
  for (int shift = 56; shift >= 0; shift -= 8) key.push_back(char(uint8_t(sequence >> shift)));
  return key;
}

uint64_t JournalSequence(const leveldb::Slice& key) {
  uint64_t sequence = 0;
  for (size_t i = 17; i < kJournalKeySize; ++i) sequence = sequence << 8 | uint8_t(key[i]);
  return sequence;
}

UUID UUIDAt(const char* bytes) {
  UUID uuid;
  std::memcpy(uuid.bytes.data(), bytes, uuid.bytes.size());
  return uuid;
}

// Applies a group's entries, oldest first, to its record: as the group's own joins and
// leaves did to its members in memory (a join appends, a leave takes the first
// occurrence). The record then lists its members in the modern form.
void ApplyJournal(proto::UserGroup* group, const std::vector<std::string>& entries) {
  std::vector<UUID> members;
  if (group->members_size() > 0) {
    for (const proto::UUID& member : group->members())
      if (std::optional<UUID> uuid = ReadRecordUUID(member)) members.push_back(*uuid);
  } else {
    const auto& ids = group->member_ids();
    members.reserve(size_t(ids.size() / 2) + entries.size());
    for (int i = 0; i + 1 < ids.size(); i += 2) members.push_back(UUIDFromHalves(ids.Get(i), ids.Get(i + 1)));
  }
  // Where each uuid stands, first occurrence first; a leave marks its place empty.
  std::unordered_map<UUID, std::vector<size_t>> places;
  places.reserve(members.size() + entries.size());
  for (size_t i = 0; i < members.size(); ++i) places[members[i]].push_back(i);
  std::vector<bool> gone(members.size(), false);
  uint64_t modified = 0;
  for (const std::string& entry : entries) {
    if (entry.size() != kJournalValueSize) continue;
    const UUID member = UUIDAt(entry.data() + 1);
    if (uint8_t(entry[0]) == kJoined) {
      places[member].push_back(members.size());
      members.push_back(member);
      gone.push_back(false);
    } else if (uint8_t(entry[0]) == kLeft) {
      auto at = places.find(member);
      if (at != places.end() && !at->second.empty()) {
        gone[at->second.front()] = true;
        at->second.erase(at->second.begin());
      }
    }
    uint64_t time = 0;
    for (size_t i = 0; i < 8; ++i) time |= uint64_t(uint8_t(entry[17 + i])) << (8 * i);
    modified = time;
  }
  group->clear_members();
  auto* ids = group->mutable_member_ids();
  ids->Clear();
  ids->Reserve(int(members.size() * 2));
  for (size_t i = 0; i < members.size(); ++i) {
    if (gone[i]) continue;
    ids->AddAlreadyReserved(UUIDFirst(members[i]));
    ids->AddAlreadyReserved(UUIDSecond(members[i]));
  }
  if (modified) group->mutable_base()->mutable_object()->set_modified(modified);
}

enum class Folded { kDone, kLeft, kFailed };

// Folds one group's entries into its record. Called with folds.use held.
Folded FoldGroup(JournalFolds& folds, const UUID& group) {
  leveldb::DB* db = folds.db;
  const std::string recordKey = UDBV2::Key(UDBV2::kObjectKey, group);
  const std::string prefix = JournalPrefix(group);
  const leveldb::Snapshot* snapshot = db->GetSnapshot();
  leveldb::ReadOptions read;
  read.verify_checksums = true;
  read.snapshot = snapshot;
  std::string record;
  std::vector<std::string> keys, entries;
  leveldb::Status status = db->Get(read, recordKey, &record);
  if (status.ok()) {
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(read));
    for (it->Seek(prefix); it->Valid() && it->key().starts_with(prefix); it->Next()) {
      if (it->key().size() != kJournalKeySize) continue;
      keys.push_back(it->key().ToString());
      entries.push_back(it->value().ToString());
    }
    status = it->status();
  }
  db->ReleaseSnapshot(snapshot);
  // A group whose record is not stored (yet) keeps its entries: reads pass them over.
  if (status.IsNotFound()) return Folded::kLeft;
  if (!status.ok()) {
    LogJournalError("Failed to fold the journal of a group: " + status.ToString());
    return Folded::kFailed;
  }
  if (keys.empty()) return Folded::kDone;
  proto::ObjectUnion parsed;
  if (!parsed.ParseFromString(record) || !parsed.has_group()) {
    LogJournalError("Failed to fold the journal of a group: its record does not read as a group");
    return Folded::kLeft;
  }
  ApplyJournal(parsed.mutable_group(), entries);
  std::string folded;
  if (!parsed.SerializeToString(&folded)) return Folded::kFailed;
  leveldb::WriteBatch batch;
  batch.Put(recordKey, folded);
  for (const std::string& key : keys) batch.Delete(key);
  {
    std::lock_guard<std::mutex> hold(folds.writeLock);
    // The store wrote the whole record since the snapshot: that record holds every change
    // the entries made, and voided them.
    std::string now;
    leveldb::ReadOptions current;
    if (!db->Get(current, recordKey, &now).ok() || now != record) return Folded::kLeft;
    status = db->Write(leveldb::WriteOptions(), &batch);
  }
  if (!status.ok()) {
    LogJournalError("Failed to fold the journal of a group: " + status.ToString());
    return Folded::kFailed;
  }
  std::lock_guard<std::mutex> hold(folds.state);
  auto at = folds.journaled.find(group);
  if (at != folds.journaled.end()) {
    for (const std::string& key : keys) at->second.erase(key);
    if (at->second.empty()) folds.journaled.erase(at);
  }
  return Folded::kDone;
}

// Folds the groups wanted so far; one that failed is wanted again with the next change.
void RunFolds(const std::shared_ptr<JournalFolds>& folds) {
  std::set<UUID> groups;
  {
    std::lock_guard<std::mutex> hold(folds->state);
    groups.swap(folds->wanted);
    folds->scheduled = false;
  }
  std::lock_guard<std::mutex> use(folds->use);
  if (!folds->db) {
    // Wanted again when a database is attached.
    std::lock_guard<std::mutex> hold(folds->state);
    folds->wanted.insert(groups.begin(), groups.end());
    return;
  }
  for (const UUID& group : groups)
    if (FoldGroup(*folds, group) == Folded::kFailed) return;
}

// Called with folds.state held: one run takes every group wanted until it starts.
void Schedule(const std::shared_ptr<JournalFolds>& folds) {
  if (folds->wanted.empty() || folds->scheduled) return;
  folds->scheduled = true;
  std::weak_ptr<JournalFolds> weak = folds;
  dispatch::after(UDBV2::foldDelay(), folds->queue, [weak] {
    if (auto alive = weak.lock()) RunFolds(alive);
  });
}

}  // namespace

double& UDBV2::foldDelay() {
  // Changes in a row (an afternoon of saves, a delete and a save) go into one write.
  static double delay = 3.0;
  return delay;
}

std::mutex& UDBV2::WriteLock() { return folds_->writeLock; }

std::mutex& UDBV2::JournalState() { return folds_->state; }

void UDBV2::ClearJournalState() {
  folds_->journaled.clear();
  folds_->wanted.clear();
}

void UDBV2::AttachDatabase() {
  {
    std::lock_guard<std::mutex> use(folds_->use);
    folds_->db = db_.get();
  }
  std::lock_guard<std::mutex> hold(folds_->state);
  Schedule(folds_);
}

void UDBV2::ReleaseDatabase() {
  {
    std::lock_guard<std::mutex> use(folds_->use);
    folds_->db = nullptr;
  }
  // A prepared write in progress ends first.
  std::unique_lock lifetime(dbLifetime_);
  db_.reset();
}

bool UDBV2::JournalMember(const UserObject* group, const UUID& member, bool joined) {
  // No check of the database here: in a batch the entry goes with the batch's write, and
  // a write of its own that fails keeps it for the next one, in order.
  if (!group) return false;
  const std::string key = JournalKey(group->uuid, nextJournal_++);
  std::string value(1, char(joined ? kJoined : kLeft));
  value.append(reinterpret_cast<const char*>(member.bytes.data()), member.bytes.size());
  const uint64_t modified = RecordTimeFromSeconds(group->modified);
  for (size_t i = 0; i < 8; ++i) value.push_back(char(uint8_t(modified >> (8 * i))));
  {
    std::lock_guard<std::mutex> hold(folds_->state);
    folds_->journaled[group->uuid].insert(key);
  }
  journalUnscheduled_.insert(group->uuid);
  return Put(key, value);
}

void UDBV2::ScheduleWrittenJournal() {
  if (journalUnscheduled_.empty()) return;
  std::lock_guard<std::mutex> hold(folds_->state);
  folds_->wanted.insert(journalUnscheduled_.begin(), journalUnscheduled_.end());
  journalUnscheduled_.clear();
  Schedule(folds_);
}

void UDBV2::DropJournal(leveldb::WriteBatch* batch, const UUID& group) {
  std::set<std::string> keys;
  {
    std::lock_guard<std::mutex> hold(folds_->state);
    auto at = folds_->journaled.find(group);
    if (at == folds_->journaled.end()) return;
    keys.swap(at->second);
    folds_->journaled.erase(at);
  }
  for (const std::string& key : keys) batch->Delete(key);
  if (batch == batch_.get()) batchOperations_ += keys.size();
}

bool UDBV2::HasJournal(const UUID& group) const {
  std::lock_guard<std::mutex> hold(folds_->state);
  return folds_->journaled.count(group) > 0;
}

void UDBV2::ReadJournal(std::map<UUID, std::vector<std::string>>* entries) {
  const char first = char(kMemberKey);
  leveldb::ReadOptions read;
  read.verify_checksums = true;
  std::map<UUID, std::set<std::string>> keys;
  std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(read));
  for (it->Seek(leveldb::Slice(&first, 1)); it->Valid(); it->Next()) {
    const leveldb::Slice key = it->key();
    if (key.empty() || uint8_t(key[0]) != kMemberKey) break;
    if (key.size() != kJournalKeySize) continue;
    const UUID group = UUIDAt(key.data() + 1);
    (*entries)[group].push_back(it->value().ToString());
    keys[group].insert(key.ToString());
    nextJournal_ = std::max(nextJournal_, JournalSequence(key) + 1);
  }
  // A damaged table is the walk of the records' to report: it reads the same blocks.
  std::lock_guard<std::mutex> hold(folds_->state);
  folds_->journaled = std::move(keys);
  for (const auto& [group, ignored] : folds_->journaled) folds_->wanted.insert(group);
  Schedule(folds_);
}

void UDBV2::CollectJournal(leveldb::DB* db, const leveldb::ReadOptions& read,
                           std::map<UUID, std::vector<std::string>>* entries) {
  const char first = char(kMemberKey);
  std::unique_ptr<leveldb::Iterator> it(db->NewIterator(read));
  for (it->Seek(leveldb::Slice(&first, 1)); it->Valid(); it->Next()) {
    const leveldb::Slice key = it->key();
    if (key.empty() || uint8_t(key[0]) != kMemberKey) break;
    if (key.size() == kJournalKeySize) (*entries)[UUIDAt(key.data() + 1)].push_back(it->value().ToString());
  }
}

void UDBV2::ApplyJournal(proto::UserGroup* group, const std::vector<std::string>& entries) {
  udb::ApplyJournal(group, entries);
}

bool UDBV2::FoldJournals() {
  if (!db_) return true;
  std::set<UUID> groups;
  {
    std::lock_guard<std::mutex> hold(folds_->state);
    for (const auto& [group, ignored] : folds_->journaled) groups.insert(group);
    folds_->wanted.clear();
  }
  std::lock_guard<std::mutex> use(folds_->use);
  if (!folds_->db) return false;
  bool folded = true;
  for (const UUID& group : groups) folded = FoldGroup(*folds_, group) != Folded::kFailed && folded;
  return folded;
}

size_t UDBV2::journalEntries() const {
  std::lock_guard<std::mutex> hold(folds_->state);
  size_t count = 0;
  for (const auto& [group, keys] : folds_->journaled) count += keys.size();
  return count;
}

std::shared_ptr<JournalFolds> UDBV2::MakeJournalFolds() {
  // One writer for every store of the process, in the order the folds were asked for; it
  // lives as long as the process, like the global queues (a fold asked for a day from now
  // holds it that long).
  static const auto* queue = new std::shared_ptr<dispatch::Queue>(dispatch::createSerialQueue("com.quenvale.GroupFolds"));
  auto folds = std::make_shared<JournalFolds>();
  folds->queue = *queue;
  return folds;
}

}  // namespace udb
