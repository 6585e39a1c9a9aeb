#include "app/UDB/UDBV2.h"

#include <leveldb/db.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>
#include <algorithm>

#include <cstdio>
#include <deque>

#include "app/UDB/RecordReader.h"
#include "app/UDB/RecordWriter.h"

namespace udb {

namespace {

void LogError(const std::string& text) { std::fprintf(stderr, "UDBV2: ERROR: %s\n", text.c_str()); }

constexpr size_t kKeySize = 17;
constexpr size_t kLargestRecord = 0x80000000u;  // 2 GiB and more do not fit the parser

}  // namespace

UDBV2::UDBV2() = default;
UDBV2::~UDBV2() = default;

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

bool UDBV2::Open(const std::string& path) {
  db_.reset();
  leveldb::Options options;
  options.create_if_missing = true;
  options.compression = leveldb::kNoCompression;
  leveldb::DB* db = nullptr;
  leveldb::Status status = leveldb::DB::Open(options, path, &db);
  if (!status.ok()) {
    delete db;
    LogError("Failed to open DB: " + status.ToString());
    return false;
  }
  db_.reset(db);
  return true;
}

bool UDBV2::CopySnapshotTo(const std::string& path) {
  if (!CheckOpen("Failed to copy DB")) return false;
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
  if (!CheckOpen("Failed to read DB")) return false;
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

bool UDBV2::Put(const std::string& key, const std::string& value) {
  if (!CheckOpen("Failed to put record")) return false;
  if (batch_) {
    batch_->Put(key, value);
    return true;
  }
  leveldb::Status status = db_->Put(leveldb::WriteOptions(), key, value);
  if (!status.ok()) {
    LogError("Failed to put record: " + status.ToString());
    return false;
  }
  return true;
}

void UDBV2::BeginBatch() { batch_ = std::make_unique<leveldb::WriteBatch>(); }

bool UDBV2::CommitBatch() {
  std::unique_ptr<leveldb::WriteBatch> batch = std::move(batch_);
  if (!batch || !CheckOpen("Failed to put record")) return false;
  leveldb::Status status = db_->Write(leveldb::WriteOptions(), batch.get());
  if (!status.ok()) {
    LogError("Failed to put record: " + status.ToString());
    return false;
  }
  return true;
}

bool UDBV2::WriteObject(const UserObject* object) {
  std::string value;
  if (!SerializeUserObject(kModernRecordOptions, &value, object)) return false;
  return Put(Key(kObjectKey, object->uuid), value);
}

bool UDBV2::DeleteObject(const UserObject* object) {
  if (!object || !CheckOpen("Failed to delete record")) return false;
  for (uint8_t kind : {kObjectKey, kAuxKey}) {
    if (batch_) {
      batch_->Delete(Key(kind, object->uuid));
      continue;
    }
    leveldb::Status status = db_->Delete(leveldb::WriteOptions(), Key(kind, object->uuid));
    if (!status.ok()) {
      LogError("Failed to delete record: " + status.ToString());
      return false;
    }
  }
  return true;
}

bool UDBV2::ReadAux(UserObject* segment) {
  if (!segment || !CheckOpen("Failed to get record")) return false;
  std::string value;
  leveldb::Status status = db_->Get(leveldb::ReadOptions(), Key(kAuxKey, segment->uuid), &value);
  if (!status.ok()) {
    LogError("Failed to get record: " + status.ToString());
    return false;
  }
  return ApplyUserObjectAux(value, segment);
}

bool UDBV2::WriteAux(const UserObject* segment) {
  std::string value;
  if (!SerializeUserObjectAux(kModernRecordOptions, &value, segment)) return false;
  return Put(Key(kAuxKey, segment->uuid), value);
}

}  // namespace udb
