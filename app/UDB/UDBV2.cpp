#include "app/UDB/UDBV2.h"

#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "app/UDB/RecordReader.h"
#include "app/UDB/RecordWriter.h"
#include "platform/ns/FileManager.h"

namespace udb {

namespace {

namespace fs = std::filesystem;

void LogError(const std::string& text) { std::fprintf(stderr, "UDBV2: ERROR: %s\n", text.c_str()); }
void LogWarning(const std::string& text) { std::fprintf(stderr, "UDBV2: WARNING: %s\n", text.c_str()); }

constexpr size_t kKeySize = 17;
constexpr size_t kLargestRecord = 0x80000000u;  // 2 GiB and more do not fit the parser

// LevelDB's own log, of which only the lines that tell of data it could not keep are
// passed on: what recovery or repair dropped or ignored, damage found, and background
// errors (repair also "archives" files it has copied in full: no loss). Called from LevelDB's background thread too;
// each line is one write.
class LossLogger : public leveldb::Logger {
 public:
  explicit LossLogger(std::atomic<size_t>* losses) : losses_(losses) {}
  void Logv(const char* format, std::va_list ap) override {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    std::string text(buffer);
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : {"dropping", "dropped", "ignoring", "unparsable", "corruption", "error"}) {
      if (lower.find(word) != std::string::npos) {
        LogError(text);
        ++*losses_;
        return;
      }
    }
  }

 private:
  std::atomic<size_t>* losses_;
};

// Whether the folder holds files of a database (tables, logs, manifests).
bool HoldsDatabaseFiles(const std::string& path) {
  std::error_code error;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::string extension = it->path().extension().string();
    if (extension == ".ldb" || extension == ".sst" || extension == ".log" || name.rfind("MANIFEST-", 0) == 0) {
      return true;
    }
  }
  return false;
}

// LevelDB's log: 32 KiB blocks of records, each with a 7-byte header (masked CRC-32C
// of the type byte and the payload, 16-bit length, type); fewer than 7 bytes left in a
// block are padding. A write larger than what is left of a block is split into a first,
// middle and last record.
constexpr size_t kLogBlock = 32768, kLogHeader = 7;
enum : uint8_t { kFullRecord = 1, kFirstRecord = 2, kMiddleRecord = 3, kLastRecord = 4 };

uint32_t Crc32cStep(uint32_t state, uint8_t byte) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
      entries[i] = c;
    }
    return entries;
  }();
  return table[(state ^ byte) & 0xff] ^ (state >> 8);
}

// The checksum as a record header holds it, from the running state over type and payload.
uint32_t MaskedCrc(uint32_t state) {
  const uint32_t crc = ~state;
  return ((crc >> 15) | (crc << 17)) + 0xa282ead8u;
}

uint32_t StoredCrc(const std::string& bytes, size_t at) {
  uint32_t crc = 0;
  for (int i = 3; i >= 0; --i) crc = crc << 8 | uint8_t(bytes[at + size_t(i)]);
  return crc;
}

size_t RecordLength(const char* header) { return uint8_t(header[4]) | size_t(uint8_t(header[5])) << 8; }

// Whether a whole record that checks starts at the offset of the bytes (whose first byte
// lies at fileOffset in the log).
bool RecordChecksAt(const std::string& bytes, size_t at, size_t fileOffset) {
  if (at + kLogHeader > bytes.size()) return false;
  const uint8_t type = uint8_t(bytes[at + 6]);
  const size_t length = RecordLength(bytes.data() + at);
  if (type < kFullRecord || type > kLastRecord || at + kLogHeader + length > bytes.size() ||
      (fileOffset + at) % kLogBlock + kLogHeader + length > kLogBlock)
    return false;
  uint32_t state = Crc32cStep(~0u, type);
  for (size_t i = at + kLogHeader; i < at + kLogHeader + length; ++i) state = Crc32cStep(state, uint8_t(bytes[i]));
  return MaskedCrc(state) == StoredCrc(bytes, at);
}

// Of a record at the offset of the bytes whose length runs past their end: whether it is
// whole all the same (a shorter payload checks, and what follows it is the end or a record
// that checks: the length is damaged) or anything after its header checks as a record. A
// write cut short leaves neither: a header and part of a payload, then nothing.
bool MoreThanACutRecord(const std::string& bytes, size_t at, size_t fileOffset) {
  const uint32_t stored = StoredCrc(bytes, at);
  uint32_t state = Crc32cStep(~0u, uint8_t(bytes[at + 6]));
  for (size_t end = at + kLogHeader;; ++end) {
    if (MaskedCrc(state) == stored && (end == bytes.size() || RecordChecksAt(bytes, end, fileOffset))) return true;
    if (end == bytes.size()) break;
    state = Crc32cStep(state, uint8_t(bytes[end]));
  }
  for (size_t next = at + 1; next + kLogHeader <= bytes.size(); ++next)
    if (RecordChecksAt(bytes, next, fileOffset)) return true;
  return false;
}

// What the tails of the folder's logs say, before LevelDB reads them. LevelDB takes a log
// that ends inside a record, or inside a write split into records, for a write cut short
// and drops it without a word. In the newest log that is what a process killed while
// saving leaves: the write had not returned, so no save it held was confirmed, and it is
// said as a warning (unfinishedWrite). A tail that is more than that (the last record is
// whole and only its length is damaged, or records that check follow it) and a cut in
// an older log, which later writes followed, are damage: an error line each, counted.
size_t ExamineLogTails(const std::string& path, bool* unfinishedWrite) {
  std::vector<std::pair<uint64_t, fs::path>> logs;
  std::error_code error;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".log") continue;
    const std::string stem = it->path().stem().string();
    uint64_t number = 0;
    for (char c : stem) number = std::isdigit(static_cast<unsigned char>(c)) ? number * 10 + uint64_t(c - '0') : number;
    std::error_code sizeError;
    if (fs::file_size(it->path(), sizeError) > 0 || sizeError) logs.emplace_back(number, it->path());
  }
  // By number, which is their order of writing; an empty one (a new log that a process
  // killed while opening left) followed no write.
  std::sort(logs.begin(), logs.end());
  size_t cut = 0;
  for (size_t n = 0; n < logs.size(); ++n) {
    const fs::path& log = logs[n].second;
    const bool newest = n + 1 == logs.size();
    const std::string name = log.filename().string();
    // Block by block from the start, as LevelDB's own reader goes: one read a block, the
    // headers taken from it (the records between them are LevelDB's to check).
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      continue;
    }
    const size_t size = static_cast<size_t>(status.st_size);
    const auto unfinished = [&](size_t from) {
      LogWarning("The log " + name +
                 " ends inside its last write, as a save cut short leaves it; that unfinished save (its last " +
                 std::to_string(size - from) + " bytes) is dropped");
      *unfinishedWrite = true;
    };
    std::string block;
    size_t blockStart = 0;
    // Reads the block that starts there whole (to the file's end in the last one).
    const auto readBlock = [&](size_t from) {
      block.resize(std::min(kLogBlock, size - from));
      size_t done = 0;
      while (done < block.size()) {
        const ssize_t n = ::pread(fd, block.data() + done, block.size() - done, off_t(from + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
      }
      blockStart = from;
      return done == block.size();
    };
    bool haveBlock = false;
    size_t offset = 0;
    // Where the write split into records that is not complete yet began.
    std::optional<size_t> openWrite;
    while (offset < size) {
      const size_t blockLeft = kLogBlock - offset % kLogBlock;
      const bool lastBlock = offset + blockLeft > size;  // the file ends inside this block
      if (blockLeft < kLogHeader) {
        offset += blockLeft;
        continue;
      }
      if (offset + kLogHeader > size) {
        if (newest) {
          unfinished(openWrite.value_or(offset));
        } else {
          LogError("The log " + name + " ends inside a record header; " + std::to_string(size - offset) +
                   " bytes are dropped");
          ++cut;
        }
        openWrite.reset();
        break;
      }
      if (!haveBlock || offset - offset % kLogBlock != blockStart) {
        haveBlock = readBlock(offset - offset % kLogBlock);
        if (!haveBlock) break;
      }
      const char* header = block.data() + (offset - blockStart);
      const size_t length = RecordLength(header);
      const uint8_t type = uint8_t(header[6]);
      if (length == 0 && type == 0) {
        offset += blockLeft;  // zeroes to the end of the block
        continue;
      }
      // A record past its block LevelDB reports itself, except in the file's last block.
      if (kLogHeader + length > blockLeft && !lastBlock) break;
      if (offset + kLogHeader + length > size) {
        // The last block, read to the file's end.
        const bool damaged = MoreThanACutRecord(block, offset - blockStart, blockStart);
        if (newest && !damaged) {
          unfinished(openWrite.value_or(offset));
        } else {
          LogError("The log " + name + " ends inside a record" +
                   (damaged ? " that is more than a write cut short" : "") + "; its last " +
                   std::to_string(size - offset) + " bytes are dropped");
          ++cut;
        }
        openWrite.reset();
        break;
      }
      if (type == kFirstRecord) openWrite = offset;
      if (type == kFullRecord || type == kLastRecord) openWrite.reset();
      offset += kLogHeader + length;
    }
    ::close(fd);
    // Ended between the records of one write: its last ones were never written.
    if (openWrite && newest) unfinished(*openWrite);
  }
  return cut;
}

// For a folder with database files but no "CURRENT" (opening it would make a new, empty
// database and delete the tables it does not name), one whose database does not open
// for damage, and one with a damaged table (every compaction over it fails, and with it
// every later write). The folder is kept as it is under a new name and a copy of it
// repaired in its place; when no copy can be made, the folder stays as it was.
bool SetAsideAndRepair(const std::string& path, const leveldb::Options& options, const std::string& why,
                       std::string* kept) {
  std::string aside = path + ".damaged";
  std::error_code error;
  for (int n = 2; fs::exists(aside, error); ++n) aside = path + ".damaged-" + std::to_string(n);
  fs::rename(path, aside, error);
  if (error) {
    LogError("Failed to open DB: " + path + " " + why + " and could not be set aside: " + error.message());
    return false;
  }
  fs::copy(aside, path, fs::copy_options::recursive, error);
  // The copy keeps the modes of files an older version may have left readable to all.
  if (!error) ns::FileManager::makePrivate(path);
  if (error) {
    // A copy cut short (a full disk) would be repaired into less than the original.
    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::rename(aside, path, ignored);
    LogError("Failed to open DB: " + path + " " + why + " and could not be copied for a repair: " + error.message());
    return false;
  }
  *kept = aside;
  leveldb::Status status = leveldb::RepairDB(path, options);
  LogError("The database in " + path + " " + why + "; it is kept in " + aside + " and a repaired copy is used (" +
           status.ToString() + ")");
  return status.ok();
}

// Writes a batch's operations into a map by key, later ones over earlier ones.
class KeepOperations : public leveldb::WriteBatch::Handler {
 public:
  explicit KeepOperations(std::map<std::string, std::optional<std::string>>* kept) : kept_(kept) {}
  void Put(const leveldb::Slice& key, const leveldb::Slice& value) override {
    (*kept_)[key.ToString()] = value.ToString();
  }
  void Delete(const leveldb::Slice& key) override { (*kept_)[key.ToString()] = std::nullopt; }

 private:
  std::map<std::string, std::optional<std::string>>* kept_;
};

// A batch's operations in the order it holds them; the slices point into the batch.
class SortedOperations : public leveldb::WriteBatch::Handler {
 public:
  struct Operation {
    leveldb::Slice key, value;
    bool put;
  };
  void Put(const leveldb::Slice& key, const leveldb::Slice& value) override {
    operations.push_back({key, value, true});
  }
  void Delete(const leveldb::Slice& key) override { operations.push_back({key, {}, false}); }
  std::vector<Operation> operations;
};

}  // namespace

UDBV2::UDBV2() = default;

// What the journal holds is folded as the store closes (after the fold that may be
// running): the newest log then holds the newest record of every group that changed, as
// it did when each change wrote the whole record, so that losing an older table loses no
// more than it did then. Entries a failed fold leaves stay; the next open folds them.
UDBV2::~UDBV2() {
  Close();
}

std::function<void(leveldb::Options*)>& UDBV2::optionsForTesting() {
  static std::function<void(leveldb::Options*)> adjust;
  return adjust;
}

std::string UDBV2::Key(uint8_t kind, const UUID& uuid) {
  std::string key(1, char(kind));
  key.append(reinterpret_cast<const char*>(uuid.bytes.data()), uuid.bytes.size());
  return key;
}

bool UDBV2::CheckOpen(const char* what) const {
  if (db_) return true;
  LogError(std::string(what) + ": the database is not open");
  return false;
}

bool UDBV2::Ready(const char* what) {
  if (preparedFailed_.exchange(false)) reopen_ = true;
  if (reopen_) {
    // LevelDB refuses every write after one failed, until it is opened again; by now
    // the cause (a full disk) may be gone. A failed open says so itself.
    reopen_ = false;
    ReleaseDatabase();
    if (!OpenDatabase(path_, repair_ ? "has a damaged table" : nullptr)) {
      reopen_ = true;
      return false;
    }
    repair_ = false;
  }
  return CheckOpen(what);
}

bool UDBV2::Open(const std::string& path) {
  if (db_ && !Flush())
    LogError(std::to_string(later_.size() + unwritten_.size()) +
             " records could not be written before closing: " + lastError_);
  else if (db_ && !FoldJournals())
    LogError("The journal of the groups could not be folded before closing");
  ReleaseDatabase();
  preparedFailed_ = false;
  storedGroups_.clear();
  journalUnscheduled_.clear();
  {
    std::lock_guard<std::mutex> hold(JournalState());
    ClearJournalState();
  }
  later_.clear();
  laterRecords_.clear();
  unwritten_.clear();
  batch_.reset();
  batchDepth_ = 0;
  path_ = path;
  reopen_ = repair_ = repaired_ = false;
  lastError_.clear();
  damagedCopy_.clear();
  losses_ = 0;
  unfinishedWrite_ = false;
  return OpenDatabase(path, nullptr);
}

bool UDBV2::OpenDatabase(const std::string& path, const char* repairBecause) {
  infoLog_ = std::make_unique<LossLogger>(&losses_);
  leveldb::Options options;
  options.compression = leveldb::kNoCompression;
  options.info_log = infoLog_.get();
  // Checked blocks in compactions too: a damaged block stops the compaction instead of
  // being copied into a new table under a valid checksum.
  options.paranoid_checks = true;
  if (optionsForTesting()) optionsForTesting()(&options);
  std::error_code error;
  const bool hasCurrent = fs::exists(fs::path(path) / "CURRENT", error);
  const bool lostCurrent = !hasCurrent && HoldsDatabaseFiles(path);
  if (lostCurrent) repairBecause = "had no CURRENT file";
  if (repairBecause) {
    if (!SetAsideAndRepair(path, options, repairBecause, &damagedCopy_)) {
      lastError_ = std::string("the database ") + repairBecause + " and could not be repaired";
      return false;
    }
    repaired_ = true;
  } else {
    options.create_if_missing = !hasCurrent;
    if (hasCurrent) losses_ += ExamineLogTails(path, &unfinishedWrite_);
  }

  std::unique_ptr<leveldb::DB> db;
  const auto open = [&] {
    db.reset();
    leveldb::DB* raw = nullptr;
    const leveldb::Status opened = leveldb::DB::Open(options, path, &raw);
    db.reset(raw);
    return opened;
  };
  leveldb::Status status = open();
  if (status.IsCorruption()) {
    // A damaged log: read what is intact (each dropped part is a line of the logger),
    // which leaves the log's records in a table, then open checked again.
    LogError("The database did not open cleanly, recovering what reads: " + status.ToString());
    options.paranoid_checks = false;
    status = open();
    if (status.ok()) {
      options.paranoid_checks = true;
      status = open();
    }
  }
  if (status.IsCorruption() && !repairBecause) {
    // Damage that no open gets past (a lost or damaged manifest, "CURRENT" naming a
    // missing file) is what a repair mends: the tables and logs still hold the records.
    db.reset();
    return OpenDatabase(path, "did not open for damage");
  }
  if (!status.ok()) {
    lastError_ = status.ToString();
    LogError("Failed to open DB: " + status.ToString());
    return false;
  }
  {
    std::unique_lock lifetime(dbLifetime_);
    db_ = std::move(db);
  }
  AttachDatabase();
  return true;
}

bool UDBV2::CopySnapshotTo(const std::string& path) {
  if (!Ready("Failed to copy DB")) return false;
  // A copy without the changes that wait would not be the records as of now.
  if (!Flush()) {
    LogError("Failed to copy DB: changes wait to be written: " + lastError_);
    return false;
  }
  leveldb::Options options;
  options.create_if_missing = true;
  options.error_if_exists = true;
  options.compression = leveldb::kNoCompression;
  leveldb::DB* raw = nullptr;
  leveldb::Status status = leveldb::DB::Open(options, path, &raw);
  std::unique_ptr<leveldb::DB> copy(raw);
  if (!status.ok()) {
    LogError("Failed to open DB copy: " + status.ToString());
    return false;
  }
  const leveldb::Snapshot* snapshot = db_->GetSnapshot();
  leveldb::ReadOptions readOptions;
  readOptions.verify_checksums = true;
  readOptions.snapshot = snapshot;
  // The groups' records as their journals make them, and no journal: the copy reads as
  // the store does, also to versions that know no journal.
  std::map<UUID, std::vector<std::string>> journal;
  CollectJournal(db_.get(), readOptions, &journal);
  std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(readOptions));
  leveldb::WriteBatch batch;
  for (it->SeekToFirst(); it->Valid() && status.ok(); it->Next()) {
    const leveldb::Slice key = it->key();
    if (!key.empty() && uint8_t(key[0]) == kMemberKey) continue;
    if (!journal.empty() && key.size() == kKeySize && uint8_t(key[0]) == kObjectKey) {
      UUID uuid;
      std::copy(key.data() + 1, key.data() + kKeySize, reinterpret_cast<char*>(uuid.bytes.data()));
      proto::ObjectUnion record;
      std::string folded;
      if (auto entries = journal.find(uuid); entries != journal.end() &&
                                             record.ParseFromArray(it->value().data(), int(it->value().size())) &&
                                             record.has_group()) {
        ApplyJournal(record.mutable_group(), entries->second);
        if (record.SerializeToString(&folded)) {
          batch.Put(key, folded);
          continue;
        }
      }
    }
    batch.Put(it->key(), it->value());
    if (batch.ApproximateSize() > (1u << 20)) {
      status = copy->Write(leveldb::WriteOptions(), &batch);
      batch.Clear();
    }
  }
  if (status.ok()) status = it->status();
  if (status.ok()) {
    leveldb::WriteOptions sync;
    sync.sync = true;
    status = copy->Write(sync, &batch);
  }
  it.reset();
  db_->ReleaseSnapshot(snapshot);
  if (!status.ok()) {
    LogError("Failed to copy DB: " + status.ToString());
    return false;
  }
  return true;
}

bool UDBV2::ReadAll(RefPtr<UserGroup>* root) {
  failedRecords_ = 0;
  unreadMembers_.clear();
  if (!Ready("Failed to read DB")) return false;
  // Storage without the changes that wait is not what memory holds: a group would be
  // read without its newest members, which would then look like orphans.
  if (!Flush()) {
    LogError("Failed to read DB: changes wait to be written: " + lastError_);
    return false;
  }
  size_t failed = 0;
  std::string damage;
  std::map<UUID, std::vector<UUID>> unread;
  if (!ReadRecords(root, &failed, &damage, &unread) && !repaired_) {
    // Records of a damaged table that read are kept by the repair too, and the database
    // it leaves takes writes again (compactions over the damage would fail).
    ReleaseDatabase();
    if (OpenDatabase(path_, "has a damaged table")) {
      failed = 0;
      unread.clear();
      ReadRecords(root, &failed, &damage, &unread);
    } else if (!OpenDatabase(path_, nullptr)) {
      return false;
    } else {
      failed = 0;
      unread.clear();
      ReadRecords(root, &failed, &damage, &unread);
    }
  }
  // What LevelDB said it dropped may have been any record, a group's too.
  failedRecords_ = failed + losses_;
  unreadMembers_ = std::move(unread);
  return true;
}

bool UDBV2::ReadRecords(RefPtr<UserGroup>* root, size_t* failedOut, std::string* damage,
                        std::map<UUID, std::vector<UUID>>* unreadMembers) {
  RecordReader reader;
  std::deque<proto::ObjectUnion> records;
  size_t failed = 0;
  // A group's record is what its journal was applied to, as it was when stored.
  std::map<UUID, std::vector<std::string>> journal;
  ReadJournal(&journal);
  storedGroups_.clear();
  // Checked blocks: a damaged block read unchecked can hand out records under garbled
  // keys, which would then look like orphans and be cleaned up.
  leveldb::ReadOptions readOptions;
  readOptions.verify_checksums = true;
  std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(readOptions));
  // Object records only: the bulk data that follows them is read when it is shown, and
  // walking it would bring every byte of it into memory at each launch.
  const char objects = char(kObjectKey);
  for (it->Seek(leveldb::Slice(&objects, 1)); it->Valid(); it->Next()) {
    leveldb::Slice key = it->key();
    if (key.empty() || uint8_t(key[0]) != kObjectKey) break;
    leveldb::Slice value = it->value();
    bool ok = key.size() == kKeySize && value.size() < kLargestRecord;
    if (ok) {
      proto::ObjectUnion& record = records.emplace_back();
      UUID uuid;
      std::copy(key.data() + 1, key.data() + kKeySize, reinterpret_cast<char*>(uuid.bytes.data()));
      ok = record.ParseFromArray(value.data(), int(value.size()));
      if (ok && record.has_group()) {
        storedGroups_.insert(uuid);
        if (auto entries = journal.find(uuid); entries != journal.end())
          ApplyJournal(record.mutable_group(), entries->second);
      }
      ok = ok && reader.CreateObject(&record, uuid);
      if (!ok) records.pop_back();
    }
    if (!ok) {
      LogError("Failed to read record");
      ++failed;
    }
  }
  const leveldb::Status status = it->status();
  it.reset();
  if (!status.ok()) {
    // A damaged table loses the records in it, not the others: the walk goes on past
    // it, and the loss counts as a failed record so that nothing is cleaned up on it.
    LogError("Failed to read DB: " + status.ToString());
    *damage = status.ToString();
    ++failed;
  }
  // The reader passes over members that did not read back; a lost table says nothing of
  // its records, but the groups that name them do.
  reader.memberNotFound = [unreadMembers](const UUID& group, const UUID& member) {
    (*unreadMembers)[group].push_back(member);
  };
  for (const proto::ObjectUnion& record : records) {
    if (!reader.LinkObject(record)) {
      LogError("Failed to read record");
      ++failed;
    }
  }
  RefPtr<UserGroup> tree(new UserGroup);
  for (const auto& [uuid, object] : reader.registry) {
    if (object->parents().empty()) tree->AddChild(object.get());
  }
  *root = tree;
  *failedOut += failed;
  // A table that reads damaged or not at all (emptied, cut short: LevelDB maps it and
  // fails with an IO error) both.
  return status.ok();
}

bool UDBV2::Write(leveldb::WriteBatch* batch, const char* what, bool sync) {
  // What a failed write left goes out first, under this batch's newer operations.
  leveldb::WriteBatch combined;
  leveldb::WriteBatch* written = batch;
  if (!unwritten_.empty()) {
    for (const auto& [key, value] : unwritten_) {
      if (value)
        combined.Put(key, *value);
      else
        combined.Delete(key);
    }
    combined.Append(*batch);
    written = &combined;
  }
  if (!Ready(what)) {
    if (lastError_.empty()) lastError_ = "the database is not open";
    KeepUnwritten(*batch);
    return false;
  }
  // A write that carries a record of the facade's own confirms a change of what the user
  // saved (the list beside the store follows it, and its journal is synced): it reaches
  // the disk before it returns, with every write before it in the log, so that a power cut
  // never leaves the list newer than the store. So does one that carries what such a
  // write left when it failed. Other writes are left to the system to write back.
  leveldb::WriteOptions options;
  options.sync = sync || (!unwritten_.empty() && syncUnwritten_);
  leveldb::Status status;
  {
    std::lock_guard<std::mutex> hold(WriteLock());
    status = db_->Write(options, written);
  }
  if (!status.ok()) {
    if (options.sync) syncUnwritten_ = true;
    LogError(std::string(what) + ": " + status.ToString());
    lastError_ = status.ToString();
    reopen_ = true;
    // Once per opening: damage a repair did not mend would otherwise set a copy of the
    // whole folder aside on every write.
    repair_ = status.IsCorruption() && !repaired_;
    KeepUnwritten(*batch);
    return false;
  }
  unwritten_.clear();
  syncUnwritten_ = false;
  // Journal entries are folded only once they are on storage: a fold that ran before
  // would not see them, and nothing would ask for them again.
  ScheduleWrittenJournal();
  return true;
}

void UDBV2::KeepUnwritten(const leveldb::WriteBatch& batch) {
  KeepOperations keep(&unwritten_);
  batch.Iterate(&keep);
}

bool UDBV2::Put(const std::string& key, std::string_view value) {
  const leveldb::Slice bytes(value.data(), value.size());
  if (batch_) {
    batch_->Put(key, bytes);
    ++batchOperations_;
    return true;
  }
  leveldb::WriteBatch batch;
  batch.Put(key, bytes);
  return Write(&batch, "Failed to put record");
}

void UDBV2::BeginBatch() {
  if (batchDepth_++ == 0) {
    batch_ = std::make_unique<leveldb::WriteBatch>();
    batchOperations_ = 0;
    syncBatch_ = false;
  }
}

bool UDBV2::CommitBatch() {
  if (batchDepth_ == 0) return false;
  if (--batchDepth_ > 0) return true;
  std::unique_ptr<leveldb::WriteBatch> batch = std::move(batch_);
  // LevelDB puts a batch's records into its memory table one by one, each found its place
  // from the top of a skip list: in random key order (uuids) a large import's every step
  // misses the cache, and the commit grows faster than its records. In key order each
  // step follows the one before. The same operations, the last of each key kept.
  constexpr size_t kSortedFrom = 20000;
  if (batchOperations_ >= kSortedFrom) {
    SortedOperations sorted;
    sorted.operations.reserve(batchOperations_);
    if (batch->Iterate(&sorted).ok()) {
      std::stable_sort(sorted.operations.begin(), sorted.operations.end(),
                       [](const auto& a, const auto& b) { return a.key.compare(b.key) < 0; });
      leveldb::WriteBatch ordered;
      for (size_t i = 0; i < sorted.operations.size(); ++i) {
        const auto& operation = sorted.operations[i];
        if (i + 1 < sorted.operations.size() && sorted.operations[i + 1].key == operation.key) continue;
        if (operation.put)
          ordered.Put(operation.key, operation.value);
        else
          ordered.Delete(operation.key);
      }
      batchOperations_ = 0;
      return Write(&ordered, "Failed to put record", std::exchange(syncBatch_, false));
    }
  }
  batchOperations_ = 0;
  return Write(batch.get(), "Failed to put record", std::exchange(syncBatch_, false));
}

void UDBV2::WriteObjectLater(UserObject* object) {
  if (object) later_[Key(kObjectKey, object->uuid)] = object;
}

bool UDBV2::PutWaiting(leveldb::WriteBatch* batch) {
  const bool own = !laterRecords_.empty();
  if (batch == batch_.get()) batchOperations_ += later_.size() + laterRecords_.size();
  for (const auto& [key, object] : later_) {
    std::string value;
    if (!SerializeUserObject(kModernRecordOptions, &value, object.get())) continue;
    batch->Put(key, value);
    if (object->kind == UK_GROUP) storedGroups_.insert(object->uuid);
    DropJournal(batch, object->uuid);
  }
  later_.clear();
  for (const auto& [key, value] : laterRecords_) batch->Put(key, value);
  laterRecords_.clear();
  return own;
}

bool UDBV2::Flush() {
  if (later_.empty() && laterRecords_.empty() && unwritten_.empty()) return true;
  leveldb::WriteBatch batch;
  const bool sync = PutWaiting(&batch);
  // A failure keeps the bytes among the unwritten records.
  return Write(&batch, "Failed to put record", sync);
}

void UDBV2::WriteWaitingInBatch() {
  if (batch_ && PutWaiting(batch_.get())) syncBatch_ = true;
}

void UDBV2::WriteRecordLater(const std::string& key, std::string value) { laterRecords_[key] = std::move(value); }

std::optional<std::string> UDBV2::ReadRecord(const std::string& key) {
  if (auto waiting = laterRecords_.find(key); waiting != laterRecords_.end()) return waiting->second;
  if (auto waiting = unwritten_.find(key); waiting != unwritten_.end()) return waiting->second;
  if (!Ready("Failed to get record")) return std::nullopt;
  leveldb::ReadOptions readOptions;
  readOptions.verify_checksums = true;
  std::string value;
  if (!db_->Get(readOptions, key, &value).ok()) return std::nullopt;
  return value;
}

void UDBV2::Reclaim(const std::vector<UUID>& uuids) {
  if (uuids.empty() || !Ready("Failed to reclaim records")) return;
  // Key by key, each compaction takes only the files that hold that key; past a few
  // dozen keys one compaction over their whole range costs less.
  constexpr size_t kKeyByKey = 32;
  std::vector<std::string> keys;
  for (const UUID& uuid : uuids)
    for (uint8_t kind : {kObjectKey, kAuxKey}) keys.push_back(Key(kind, uuid));
  std::sort(keys.begin(), keys.end());
  if (keys.size() > 2 * kKeyByKey) {
    const leveldb::Slice first(keys.front()), last(keys.back());
    db_->CompactRange(&first, &last);
    return;
  }
  for (const std::string& key : keys) {
    const leveldb::Slice at(key);
    db_->CompactRange(&at, &at);
  }
}

bool UDBV2::Persist() {
  if (!Flush()) return false;
  if (!Ready("Failed to store DB")) return false;
  // A range past every key: LevelDB writes its memory table into a table first (and
  // waits for it), and finds nothing of the range to compact.
  const std::string past(kKeySize + 1, '\xff');
  const leveldb::Slice end(past);
  db_->CompactRange(&end, &end);
  // An empty write answers with the failure the background kept.
  leveldb::WriteBatch nothing;
  return Write(&nothing, "Failed to store DB");
}

uint64_t UDBV2::RoomNeeded() const {
  // A log is taken into a table about its own size, written beside it before it goes.
  constexpr uint64_t kMargin = 1u << 20;
  uint64_t needed = kMargin;
  std::error_code error;
  for (fs::directory_iterator it(path_, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".log") continue;
    std::error_code sizeError;
    const uintmax_t size = fs::file_size(it->path(), sizeError);
    if (!sizeError) needed += size;
  }
  for (const auto& [key, value] : unwritten_) needed += key.size() + (value ? value->size() : 0);
  struct statvfs disk {};
  const std::string at = fs::exists(path_, error) ? path_ : fs::path(path_).parent_path().string();
  if (::statvfs(at.c_str(), &disk) != 0) return needed;
  const uint64_t free = uint64_t(disk.f_bavail) * disk.f_frsize;
  return free >= needed ? 0 : needed - free;
}

bool UDBV2::LastErrorIsNoSpace() const {
  return lastError_.find(std::generic_category().message(ENOSPC)) != std::string::npos;
}

void UDBV2::Forget(const UserObject* object) {
  if (!object) return;
  for (uint8_t kind : {kObjectKey, kAuxKey}) {
    later_.erase(Key(kind, object->uuid));
    unwritten_.erase(Key(kind, object->uuid));
  }
}

UDBV2::PreparedWrite::PreparedWrite() = default;
UDBV2::PreparedWrite::~PreparedWrite() = default;

bool UDBV2::PreparedWrite::PutObject(const UserObject* object) {
  std::string value;
  if (!object || !SerializeUserObject(kModernRecordOptions, &value, object)) return false;
  records_.emplace_back(Key(kObjectKey, object->uuid), std::move(value));
  return true;
}

bool UDBV2::PreparedWrite::PutAux(const UserObject* segment) {
  size_t size = 0;
  const std::unique_ptr<char[]> value =
      segment ? SerializeUserObjectAux(kModernRecordOptions, segment, &size) : nullptr;
  if (!value) return false;
  records_.emplace_back(Key(kAuxKey, segment->uuid), std::string(value.get(), size));
  return true;
}

bool UDBV2::WritePrepared(PreparedWrite* write, std::string* error) {
  // In key order, as a large batch (see CommitBatch); the last of a key kept.
  std::stable_sort(write->records_.begin(), write->records_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  leveldb::WriteBatch batch;
  for (size_t i = 0; i < write->records_.size(); ++i) {
    if (i + 1 < write->records_.size() && write->records_[i + 1].first == write->records_[i].first) continue;
    batch.Put(write->records_[i].first, write->records_[i].second);
  }
  write->records_.clear();
  write->records_.shrink_to_fit();
  std::shared_lock lifetime(dbLifetime_);
  if (!db_) {
    if (error) *error = "the database is not open";
    return false;
  }
  leveldb::WriteOptions options;
  options.sync = true;
  leveldb::Status status = db_->Write(options, &batch);
  if (status.ok()) {
    // As Persist: the memory table into a table, and the failure the background kept.
    const std::string past(kKeySize + 1, '\xff');
    const leveldb::Slice end(past);
    db_->CompactRange(&end, &end);
    leveldb::WriteBatch nothing;
    status = db_->Write(leveldb::WriteOptions(), &nothing);
  }
  if (status.ok()) return true;
  LogError("Failed to write prepared records: " + status.ToString());
  if (error) *error = status.ToString();
  preparedFailed_ = true;
  return false;
}

std::vector<bool> UDBV2::StoredObjects(const std::vector<UUID>& uuids) {
  std::vector<bool> stored(uuids.size(), true);
  std::shared_lock lifetime(dbLifetime_);
  if (!db_) return stored;
  leveldb::ReadOptions options;
  std::string value;
  for (size_t i = 0; i < uuids.size(); ++i)
    stored[i] = !db_->Get(options, Key(kObjectKey, uuids[i]), &value).IsNotFound();
  return stored;
}

void UDBV2::Close() {
  if (!db_) return;
  if (!Flush())
    LogError(std::to_string(later_.size() + laterRecords_.size() + unwritten_.size()) +
             " records could not be written before closing: " + lastError_);
  else if (!FoldJournalsOnQueue())
    LogError("The journal of the groups could not be folded before closing");
  ReleaseDatabase();
}

bool UDBV2::WriteObject(const UserObject* object) {
  std::string value;
  if (!SerializeUserObject(kModernRecordOptions, &value, object)) return false;
  later_.erase(Key(kObjectKey, object->uuid));
  if (object->kind == UK_GROUP) storedGroups_.insert(object->uuid);
  if (HasJournal(object->uuid)) {
    // The whole record holds what the group's journal says: the entries go in its write.
    leveldb::WriteBatch one;
    leveldb::WriteBatch* batch = batch_ ? batch_.get() : &one;
    batch->Put(Key(kObjectKey, object->uuid), value);
    if (batch_) ++batchOperations_;
    DropJournal(batch, object->uuid);
    return batch_ || Write(&one, "Failed to put record");
  }
  return Put(Key(kObjectKey, object->uuid), value);
}

bool UDBV2::DeleteObject(const UserObject* object) {
  if (!object) return false;
  later_.erase(Key(kObjectKey, object->uuid));
  leveldb::WriteBatch one;
  leveldb::WriteBatch* batch = batch_ ? batch_.get() : &one;
  for (uint8_t kind : {kObjectKey, kAuxKey}) batch->Delete(Key(kind, object->uuid));
  if (batch_) batchOperations_ += 2;
  DropJournal(batch, object->uuid);
  storedGroups_.erase(object->uuid);
  return batch_ || Write(&one, "Failed to delete record");
}

bool UDBV2::ReadAux(UserObject* segment) {
  if (!segment) return false;
  std::string value;
  leveldb::Status status;
  // Bulk data that waits to be written is newer than what storage holds.
  auto waiting = unwritten_.find(Key(kAuxKey, segment->uuid));
  if (waiting != unwritten_.end() && waiting->second) {
    value = *waiting->second;
  } else if (waiting != unwritten_.end()) {
    status = leveldb::Status::NotFound("deleted");
  } else {
    if (!Ready("Failed to get record")) return false;
    // Checked: a damaged block must not hand out wrong geometry, which the next edit
    // would store again as valid.
    leveldb::ReadOptions readOptions;
    readOptions.verify_checksums = true;
    status = db_->Get(readOptions, Key(kAuxKey, segment->uuid), &value);
  }
  if (!status.ok()) {
    LogError("Failed to get record: " + status.ToString());
    return false;
  }
  if (!ApplyUserObjectAux(value, segment)) {
    LogError("Failed to read record: the bulk data of " + segment->uuid.ToString() + " does not read");
    return false;
  }
  return true;
}

bool UDBV2::WriteAux(const UserObject* segment) {
  size_t size = 0;
  const std::unique_ptr<char[]> value = SerializeUserObjectAux(kModernRecordOptions, segment, &size);
  if (!value) return false;
  return Put(Key(kAuxKey, segment->uuid), std::string_view(value.get(), size));
}

}  // namespace udb
