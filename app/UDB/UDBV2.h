// The user database on local storage: one LevelDB database (the data folder's "UDB2")
// with one record per user object under key 4 + uuid and one bulk-data record per route
// or track segment under key 5 + uuid, in the modern record layout. The whole database,
// bulk data excepted, is read into a tree at start-up; afterwards single objects and
// single bulk-data records are written, deleted and read as the database facade asks.
//
// Everything is synchronous and answers a bool; each failure writes one line beginning
// "UDBV2: ERROR: " to the standard error stream, and so does every piece of stored data
// that LevelDB had to drop while recovering or repairing. Reads verify block checksums,
// so damaged bytes are a failed read, never wrong data. A failed write leaves LevelDB
// refusing every later write, so the next operation after one reopens the database,
// repairing it when the write met a damaged table. A folder whose "CURRENT" file is
// gone is never opened as a new database (that would delete its tables). Before a
// repair the folder is kept aside untouched and a copy is repaired. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "app/UDB/UserObject.h"

namespace leveldb {
class DB;
class Logger;
struct Options;
class Status;
class WriteBatch;
}  // namespace leveldb

namespace udb {

class UDBV2 {
 public:
  // The record kinds, the first byte of every key.
  enum : uint8_t { kObjectKey = 4, kAuxKey = 5 };

  UDBV2();
  ~UDBV2();
  UDBV2(const UDBV2&) = delete;
  UDBV2& operator=(const UDBV2&) = delete;

  // Opens or creates the database in the folder, closing any database held before. After
  // a failure the store holds none, and every other operation fails without touching
  // storage. A folder that holds database files but no "CURRENT" is moved to the first
  // free name of path + ".damaged", path + ".damaged-2", ..., and a copy of it repaired
  // in its place.
  bool Open(const std::string& path);
  bool IsOpen() const { return db_ != nullptr; }

  // Reads every object record into a new tree and replaces *root with it: every object
  // that no record names as a member hangs directly below the new root (a group without
  // uuid or name). Records that do not read or link, and a damaged part of the database
  // that the walk had to pass over, are left alone in storage and counted in
  // failedRecords(). Bulk data stays on storage (auxLoaded false). False only when the
  // store is not open.
  bool ReadAll(RefPtr<UserGroup>* root);
  // The records the last ReadAll could not read or link.
  size_t failedRecords() const { return failedRecords_; }

  // The object's record, whole. False without writing or a log line for what has no
  // record (the transient kinds).
  bool WriteObject(const UserObject* object);
  // The object's record and bulk-data record; missing ones are no failure.
  bool DeleteObject(const UserObject* object);
  // Fills the segment's bulk data from its record and sets auxLoaded.
  bool ReadAux(UserObject* segment);
  bool WriteAux(const UserObject* segment);

  // Between the two, puts and deletes are collected and then written in one atomic
  // write, so that an object written with what belongs to it (a route with its segments
  // and points) is on storage as a whole or not at all. CommitBatch fails, logging the
  // put failure, when the write fails or no batch is open.
  void BeginBatch();
  bool CommitBatch();

  // Writes every record as of one moment into a new store at path (which must not hold
  // one yet), while this store stays open for writing: a consistent copy for archiving.
  bool CopySnapshotTo(const std::string& path);

  static std::string Key(uint8_t kind, const UUID& uuid);

  // Test hook: adjusts the options of every database the store opens or repairs (an
  // injected environment, a small write buffer).
  static std::function<void(leveldb::Options*)>& optionsForTesting();

 private:
  bool CheckOpen(const char* what) const;
  // Reopens the database after a failed write (repairing it after damage was met), then
  // CheckOpen.
  bool Ready(const char* what);
  bool OpenDatabase(const std::string& path, bool repair);
  bool Write(leveldb::WriteBatch* batch, const char* what);
  bool Put(const std::string& key, const std::string& value);

  std::string path_;
  bool reopen_ = false;
  bool repair_ = false;
  bool repaired_ = false;  // since Open
  // Outlives the database, which logs to it until it is closed.
  std::unique_ptr<leveldb::Logger> infoLog_;
  std::unique_ptr<leveldb::DB> db_;
  std::unique_ptr<leveldb::WriteBatch> batch_;
  size_t failedRecords_ = 0;
};

}  // namespace udb
