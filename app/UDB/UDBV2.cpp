#include "app/UDB/UDBV2.h"

#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>
#include <algorithm>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>

#include "app/UDB/RecordReader.h"
#include "app/UDB/RecordWriter.h"

namespace udb {

namespace {

namespace fs = std::filesystem;

void LogError(const std::string& text) { std::fprintf(stderr, "UDBV2: ERROR: %s\n", text.c_str()); }

constexpr size_t kKeySize = 17;
constexpr size_t kLargestRecord = 0x80000000u;  // 2 GiB and more do not fit the parser

// LevelDB's own log, of which only the lines that tell of data it could not keep are
// passed on: what recovery or repair dropped or ignored, damage found, and background
// errors (repair also "archives" files it has copied in full: no loss). Called from LevelDB's background thread too;
// each line is one write.
class LossLogger : public leveldb::Logger {
 public:
  void Logv(const char* format, std::va_list ap) override {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    std::string text(buffer);
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : {"dropping", "dropped", "ignoring", "unparsable", "corruption", "error"}) {
      if (lower.find(word) != std::string::npos) {
        LogError(text);
        return;
      }
    }
  }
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

// LevelDB takes a log whose last record runs past the end of the file for a write cut
// short, and drops that record without a word; a flipped bit in the record's length
// looks the same. Such a tail is reported before LevelDB reads the log. The walk
// follows the log layout: 32 KiB blocks of records, each with a 7-byte header (checksum,
// 16-bit length, type); fewer than 7 bytes left in a block are padding.
void ReportCutLogTails(const std::string& path) {
  constexpr size_t kBlock = 32768, kHeader = 7;
  std::error_code error;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".log") continue;
    // Only the headers are read: the records between them are LevelDB's to check.
    std::ifstream in(it->path(), std::ios::binary);
    const uintmax_t fileSize = fs::file_size(it->path(), error);
    if (error || !in) continue;
    const size_t size = static_cast<size_t>(fileSize);
    char header[kHeader];
    size_t offset = 0;
    while (offset < size) {
      const size_t blockLeft = kBlock - offset % kBlock;
      const bool lastBlock = offset + blockLeft > size;  // the file ends inside this block
      if (blockLeft < kHeader) {
        offset += blockLeft;
        continue;
      }
      if (offset + kHeader > size) {
        LogError("The log " + it->path().filename().string() + " ends inside a record header; " +
                 std::to_string(size - offset) + " bytes are dropped");
        break;
      }
      if (!in.seekg(static_cast<std::streamoff>(offset)).read(header, kHeader)) break;
      const size_t length = uint8_t(header[4]) | size_t(uint8_t(header[5])) << 8;
      if (length == 0 && header[6] == 0) {
        offset += blockLeft;  // zeroes to the end of the block
        continue;
      }
      // A record past its block LevelDB reports itself, except in the file's last block.
      if (kHeader + length > blockLeft && !lastBlock) break;
      if (offset + kHeader + length > size) {
        LogError("The log " + it->path().filename().string() + " ends inside a record; its last " +
                 std::to_string(size - offset) + " bytes are dropped");
        break;
      }
      offset += kHeader + length;
    }
  }
}

// For a folder with database files but no "CURRENT" (opening it would make a new, empty
// database and delete the tables it does not name) and one with a damaged table (every
// compaction over it fails, and with it every later write). The folder is kept as it
// is under a new name and a copy of it repaired in its place.
bool SetAsideAndRepair(const std::string& path, const leveldb::Options& options, const std::string& why) {
  std::string aside = path + ".damaged";
  std::error_code error;
  for (int n = 2; fs::exists(aside, error); ++n) aside = path + ".damaged-" + std::to_string(n);
  fs::rename(path, aside, error);
  if (!error) fs::copy(aside, path, fs::copy_options::recursive, error);
  if (error) {
    LogError("Failed to open DB: " + path + " " + why + " and could not be set aside: " + error.message());
    return false;
  }
  leveldb::Status status = leveldb::RepairDB(path, options);
  LogError("The database in " + path + " " + why + "; it is kept in " + aside + " and a repaired copy is used (" +
           status.ToString() + ")");
  return status.ok();
}

}  // namespace

UDBV2::UDBV2() = default;
UDBV2::~UDBV2() = default;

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
  if (reopen_) {
    // LevelDB refuses every write after one failed, until it is opened again; by now
    // the cause (a full disk) may be gone. A failed open says so itself.
    reopen_ = false;
    db_.reset();
    if (!OpenDatabase(path_, repair_)) {
      reopen_ = true;
      return false;
    }
    repaired_ = repaired_ || repair_;
    repair_ = false;
  }
  return CheckOpen(what);
}

bool UDBV2::Open(const std::string& path) {
  db_.reset();
  path_ = path;
  reopen_ = repair_ = repaired_ = false;
  return OpenDatabase(path, false);
}

bool UDBV2::OpenDatabase(const std::string& path, bool repair) {
  infoLog_ = std::make_unique<LossLogger>();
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
  if (lostCurrent || repair) {
    if (!SetAsideAndRepair(path, options, lostCurrent ? "had no CURRENT file" : "has a damaged table")) return false;
  } else {
    options.create_if_missing = !hasCurrent;
    if (hasCurrent) ReportCutLogTails(path);
  }

  leveldb::DB* db = nullptr;
  leveldb::Status status = leveldb::DB::Open(options, path, &db);
  if (status.IsCorruption()) {
    // A damaged log: read what is intact (each dropped part is a line of the logger),
    // which leaves the log's records in a table, then open checked again.
    delete db;
    db = nullptr;
    LogError("The database did not open cleanly, recovering what reads: " + status.ToString());
    options.paranoid_checks = false;
    status = leveldb::DB::Open(options, path, &db);
    if (status.ok()) {
      delete db;
      db = nullptr;
      options.paranoid_checks = true;
      status = leveldb::DB::Open(options, path, &db);
    }
  }
  if (!status.ok()) {
    delete db;
    LogError("Failed to open DB: " + status.ToString());
    return false;
  }
  db_.reset(db);
  return true;
}

bool UDBV2::CopySnapshotTo(const std::string& path) {
  if (!Ready("Failed to copy DB")) return false;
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
  std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(readOptions));
  leveldb::WriteBatch batch;
  for (it->SeekToFirst(); it->Valid() && status.ok(); it->Next()) {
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
  if (!Ready("Failed to read DB")) return false;
  RecordReader reader;
  std::deque<proto::ObjectUnion> records;
  size_t failed = 0;
  // Checked blocks: a damaged block read unchecked can hand out records under garbled
  // keys, which would then look like orphans and be cleaned up.
  leveldb::ReadOptions readOptions;
  readOptions.verify_checksums = true;
  std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(readOptions));
  for (it->SeekToFirst(); it->Valid(); it->Next()) {
    leveldb::Slice key = it->key();
    if (key.empty() || uint8_t(key[0]) != kObjectKey) continue;
    leveldb::Slice value = it->value();
    bool ok = key.size() == kKeySize && value.size() < kLargestRecord;
    if (ok) {
      proto::ObjectUnion& record = records.emplace_back();
      UUID uuid;
      std::copy(key.data() + 1, key.data() + kKeySize, reinterpret_cast<char*>(uuid.bytes.data()));
      ok = record.ParseFromArray(value.data(), int(value.size())) && reader.CreateObject(&record, uuid);
      if (!ok) records.pop_back();
    }
    if (!ok) {
      LogError("Failed to read record");
      ++failed;
    }
  }
  if (!it->status().ok()) {
    // A damaged table loses the records in it, not the others: the walk goes on past
    // it, and the loss counts as a failed record so that nothing is cleaned up on it.
    LogError("Failed to read DB: " + it->status().ToString());
    ++failed;
  }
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
  failedRecords_ = failed;
  return true;
}

bool UDBV2::Write(leveldb::WriteBatch* batch, const char* what) {
  if (!Ready(what)) return false;
  leveldb::Status status = db_->Write(leveldb::WriteOptions(), batch);
  if (!status.ok()) {
    LogError(std::string(what) + ": " + status.ToString());
    reopen_ = true;
    // Once per opening: damage a repair did not mend would otherwise set a copy of the
    // whole folder aside on every write.
    repair_ = status.IsCorruption() && !repaired_;
    return false;
  }
  return true;
}

bool UDBV2::Put(const std::string& key, const std::string& value) {
  if (batch_) {
    batch_->Put(key, value);
    return true;
  }
  leveldb::WriteBatch batch;
  batch.Put(key, value);
  return Write(&batch, "Failed to put record");
}

void UDBV2::BeginBatch() { batch_ = std::make_unique<leveldb::WriteBatch>(); }

bool UDBV2::CommitBatch() {
  std::unique_ptr<leveldb::WriteBatch> batch = std::move(batch_);
  if (!batch) return false;
  return Write(batch.get(), "Failed to put record");
}

bool UDBV2::WriteObject(const UserObject* object) {
  std::string value;
  if (!SerializeUserObject(kModernRecordOptions, &value, object)) return false;
  return Put(Key(kObjectKey, object->uuid), value);
}

bool UDBV2::DeleteObject(const UserObject* object) {
  if (!object) return false;
  leveldb::WriteBatch one;
  leveldb::WriteBatch* batch = batch_ ? batch_.get() : &one;
  for (uint8_t kind : {kObjectKey, kAuxKey}) batch->Delete(Key(kind, object->uuid));
  return batch_ || Write(&one, "Failed to delete record");
}

bool UDBV2::ReadAux(UserObject* segment) {
  if (!segment || !Ready("Failed to get record")) return false;
  std::string value;
  // Checked: a damaged block must not hand out wrong geometry, which the next edit
  // would store again as valid.
  leveldb::ReadOptions readOptions;
  readOptions.verify_checksums = true;
  leveldb::Status status = db_->Get(readOptions, Key(kAuxKey, segment->uuid), &value);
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
  std::string value;
  if (!SerializeUserObjectAux(kModernRecordOptions, &value, segment)) return false;
  return Put(Key(kAuxKey, segment->uuid), value);
}

}  // namespace udb
