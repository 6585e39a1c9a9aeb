// The user database on local storage: one LevelDB database (the data folder's "UDB2")
// with one record per user object under key 4 + uuid and one bulk-data record per route
// or track segment under key 5 + uuid, in the modern record layout. The whole database,
// bulk data excepted, is read into a tree at start-up; afterwards single objects and
// single bulk-data records are written, deleted and read as the database facade asks.
//
// Everything is synchronous and answers a bool; each failure writes one line beginning
// "UDBV2: ERROR: " to the standard error stream, and so does every piece of stored data
// that LevelDB had to drop while recovering or repairing, but for a save cut short at the
// end of the newest log (a process killed while it wrote): that write had not returned,
// so dropping it loses nothing that was confirmed, and its line begins "UDBV2: WARNING: ".
// Reads verify block checksums, so damaged bytes are a failed read, never wrong data. A
// failed write leaves LevelDB refusing every later write, so the next operation after
// one reopens the database, repairing it when the write met a damaged table. A folder
// whose "CURRENT" file is gone is never opened as a new database (that would delete its
// tables); neither is a database that does not open for damage (a lost or damaged
// manifest) given up, nor one whose tables read damaged left as it is. Each of those
// takes one path: the folder is kept aside untouched and a copy is repaired in its place.
//
// Nothing written is dropped: the records of a write that failed stay in memory and go
// out with the next write (after the database was reopened), and reads see them. Records
// that many small changes rewrite (a large group's member list) can be left to be
// written once, later (WriteObjectLater, Flush). Main thread only.
//
// A group's record lists every member, so a change of membership writes a small journal
// entry instead (JournalMember: key 7 + the group's uuid + a sequence number) in the same
// write as the member's own records. Reads apply a group's entries to its record, so the
// store holds a confirmed join or leave as soon as that write returned. A writer of its
// own folds the entries into the group's record later, on a queue of its own, in the
// order they were made (many changes into one write of the record): the record keeps its
// layout for the versions and the services that read it. A fold is asked for by the write
// that stored the entries, and the store folds what is left as it closes (the newest log
// then holds every changed group's newest record), on that writer's thread, so that the
// process's main thread only waits for it once everything else has ended; entries a
// kill or a failed fold left are applied by the next open and folded. A copy of the store (CopySnapshotTo) holds the
// records folded and no journal.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/UDB/UserObject.h"

namespace leveldb {
class DB;
class Logger;
struct Options;
struct ReadOptions;
class Status;
class WriteBatch;
}  // namespace leveldb

namespace udb {

namespace proto {
class UserGroup;
}
struct JournalFolds;

class UDBV2 {
 public:
  // The record kinds, the first byte of every key. Records of the facade's own (kFacadeKey)
  // are neither objects nor bulk data; a version that does not know them passes them over.
  enum : uint8_t { kObjectKey = 4, kAuxKey = 5, kFacadeKey = 6, kMemberKey = 7 };

  UDBV2();
  ~UDBV2();
  UDBV2(const UDBV2&) = delete;
  UDBV2& operator=(const UDBV2&) = delete;

  // Opens or creates the database in the folder, closing any database held before. After
  // a failure the store holds none, and every other operation fails without touching
  // storage. A folder that holds database files but no "CURRENT", or whose database
  // does not open for damage, is moved to the first free name of path + ".damaged",
  // path + ".damaged-2", ..., and a copy of it repaired in its place.
  [[nodiscard]] bool Open(const std::string& path);
  bool IsOpen() const { return db_ != nullptr; }
  // Whether a repair replaced the database since Open: records may be missing that the
  // folder kept aside still holds.
  bool repaired() const { return repaired_; }
  // Where the folder as it was before the last repair is kept; empty before any.
  const std::string& damagedCopy() const { return damagedCopy_; }
  // The cause of the last failure, as LevelDB words it ("IO error: ...: No space left
  // on device"); empty before any.
  const std::string& lastError() const { return lastError_; }

  // Reads every object record into a new tree and replaces *root with it: every object
  // that no record names as a member hangs directly below the new root (a group without
  // uuid or name). A damaged table met on the way is repaired (once per Open) and the
  // walk made again. Records that do not read or link, and damage that remains, are left
  // alone in storage and counted in failedRecords(). Bulk data stays on storage
  // (auxLoaded false). False when the store is not open or what waits to be written
  // cannot be (the records on storage are not the whole truth then).
  [[nodiscard]] bool ReadAll(RefPtr<UserGroup>* root);
  // The records the last ReadAll could not read or link, and the pieces of data that
  // LevelDB said it dropped since Open (a damaged log or block, what a repair lost, a log
  // cut short anywhere but at the end of the newest one).
  size_t failedRecords() const { return failedRecords_; }
  // Whether Open found the newest log ending inside its last write, with nothing that
  // checks after it, and dropped that write: what a process killed while saving leaves,
  // and no loss of a confirmed save. A log cut short there by other means looks the same,
  // which only a list of what was saved can tell.
  bool droppedUnfinishedWrite() const { return unfinishedWrite_; }
  // By group, the members its record read by the last ReadAll names that did not read
  // back (their records lost to damage, or failed): what the group's record proves lost,
  // which a lost table never reports itself.
  const std::map<UUID, std::vector<UUID>>& unreadMembers() const { return unreadMembers_; }

  // The object's record, whole. False without writing or a log line for what has no
  // record (the transient kinds).
  [[nodiscard]] bool WriteObject(const UserObject* object);
  // The object's record and bulk-data record; missing ones are no failure.
  [[nodiscard]] bool DeleteObject(const UserObject* object);
  // Fills the segment's bulk data from its record and sets auxLoaded.
  [[nodiscard]] bool ReadAux(UserObject* segment);
  [[nodiscard]] bool WriteAux(const UserObject* segment);

  // Between the two, puts and deletes are collected and then written in one atomic
  // write, so that an object written with what belongs to it (a route with its segments
  // and points) is on storage as a whole or not at all. Batches nest: only the outermost
  // commit writes, and inner ones answer true. CommitBatch fails, logging the put
  // failure, when the write fails or no batch is open; what it held then waits for the
  // next write.
  void BeginBatch();
  [[nodiscard]] bool CommitBatch();
  bool InBatch() const { return batchDepth_ > 0; }
  // Whether the batch open is the outermost one, whose commit writes.
  bool InOutermostBatch() const { return batchDepth_ == 1; }

  // The object's record is written at the next Flush, as the object is then (so a group
  // that gains a thousand members in a row is written once). A delete of the object
  // before then cancels it.
  void WriteObjectLater(UserObject* object);
  // Writes what waits (records left for later and those of failed writes) in one write.
  // On failure they keep waiting. Every read flushes first.
  [[nodiscard]] bool Flush();
  bool HasUnwrittenRecords() const { return !later_.empty() || !laterRecords_.empty() || !unwritten_.empty(); }
  // Flushes, then has LevelDB write what it holds in memory into a table and waits for
  // that: a table that could not be written (a full disk) fails every later write and
  // the next open, but LevelDB keeps the failure to itself until the next write. False,
  // with lastError, when that or the flush failed.
  [[nodiscard]] bool Persist();
  // How many more bytes of free space the folder's file system needs for the database to
  // take what its logs hold into tables (which an open does first): the logs and what
  // waits to be written, with a margin, less what is free. Zero when that much is free.
  uint64_t RoomNeeded() const;
  // Whether the last failure was a full disk.
  bool LastErrorIsNoSpace() const;
  // Drops what waits to be written for the object (a save that was taken back).
  void Forget(const UserObject* object);

  // Notes that the member joined the group (appended to its members) or left it (its
  // first occurrence removed), in the batch open or in a write of its own; the group's
  // record follows when its entries are folded in. False when that write failed (said).
  [[nodiscard]] bool JournalMember(const UserObject* group, const UUID& member, bool joined);
  // Whether the group's record is stored (read, or written since), which its journal
  // entries are applied to: a group that has none yet is written whole.
  bool CanJournal(const UUID& group) const { return storedGroups_.count(group) > 0; }
  // Folds every group's journal into its record now, on the calling thread, after the
  // fold that may be running; false when a write failed (the entries stay, and reads
  // still apply them).
  [[nodiscard]] bool FoldJournals();
  // Has the writer's queue fold every group's journal now, without waiting for it: a
  // process about to end starts the fold while it does the rest of its ending, and Close
  // waits for what is left.
  void FoldJournalsSoon();
  // Folds every group's journal on the writer's queue, after the folds asked for before,
  // and waits for them; false when a write failed (the entries stay for the next open).
  [[nodiscard]] bool FoldJournalsOnQueue();
  // How many journal entries the store holds that no fold has taken yet.
  size_t journalEntries() const;
  // Seconds from a change of membership to the fold that takes it; tests set 0 to fold
  // at once, or a day to keep the entries.
  static double& foldDelay();
  // A record of the facade's own (under a key of kind kFacadeKey), written with the next
  // write of what waits (Flush, or WriteWaitingInBatch), after the records waiting then.
  // That write confirms a change of the user's: it is synced to the disk before it returns.
  void WriteRecordLater(const std::string& key, std::string value);
  // The record under the key, newest first from what waits; nothing when there is none or
  // it does not read.
  std::optional<std::string> ReadRecord(const std::string& key);
  // Inside a batch: puts what waits to be written (WriteObjectLater, WriteRecordLater)
  // into it, so that it is stored with the batch's own records or not at all.
  void WriteWaitingInBatch();
  // Has LevelDB drop for good the bytes of the records of these objects that were deleted
  // (a killed write's records that nothing names), which it would otherwise keep until a
  // compaction happens to pass over them: their files shrink now.
  void Reclaim(const std::vector<UUID>& uuids);

  // Records serialised away from the main thread (a large import's), for WritePrepared.
  // Filled on one thread at a time; the objects it reads must not change meanwhile.
  class PreparedWrite {
   public:
    PreparedWrite();
    ~PreparedWrite();
    PreparedWrite(const PreparedWrite&) = delete;
    PreparedWrite& operator=(const PreparedWrite&) = delete;
    // The object's record; false, nothing added, for what has no record.
    bool PutObject(const UserObject* object);
    // The segment's bulk data; false, nothing added, when it does not serialise.
    bool PutAux(const UserObject* segment);
    size_t records() const { return records_.size(); }

   private:
    friend class UDBV2;
    std::vector<std::pair<std::string, std::string>> records_;
  };
  // Writes the prepared records in one atomic write synced to the disk, and has LevelDB
  // take them into a table and wait for that (as Persist): a full disk fails here, not in
  // the background. Callable from any one thread beside the main thread's use of the
  // store: it touches nothing of the store's but the database, which the main thread
  // closes or replaces only once this returns. False, the cause in *error, when it
  // failed; the main thread's next write then reopens the database.
  [[nodiscard]] bool WritePrepared(PreparedWrite* write, std::string* error);
  // Callable as WritePrepared: which of the objects have a record on storage (what waits
  // to be written is not seen), in the order given. Each is taken for stored when that
  // cannot be told.
  std::vector<bool> StoredObjects(const std::vector<UUID>& uuids);
  // Main thread: a prepared write failed with this cause (as WritePrepared gave it).
  void NotePreparedFailure(const std::string& error) { lastError_ = error; }
  // Main thread: writes what waits and closes the database, once a prepared write in
  // progress has ended (a later one finds it closed).
  void Close();

  // Writes every record as of one moment into a new store at path (which must not hold
  // one yet), while this store stays open for writing: a consistent copy for archiving.
  [[nodiscard]] bool CopySnapshotTo(const std::string& path);

  static std::string Key(uint8_t kind, const UUID& uuid);

  // Test hook: adjusts the options of every database the store opens or repairs (an
  // injected environment, a small write buffer).
  static std::function<void(leveldb::Options*)>& optionsForTesting();

 private:
  bool CheckOpen(const char* what) const;
  // Reopens the database after a failed write (repairing it after damage was met), then
  // CheckOpen.
  bool Ready(const char* what);
  // Repairs a copy first when repairBecause is given (what is wrong, for the line that
  // says so), or when the folder calls for it.
  bool OpenDatabase(const std::string& path, const char* repairBecause);
  // Synced to the disk before it returns when asked, or when it carries what a synced
  // write that failed left.
  [[nodiscard]] bool Write(leveldb::WriteBatch* batch, const char* what, bool sync = false);
  [[nodiscard]] bool Put(const std::string& key, std::string_view value);
  // Puts what waits to be written into the batch and forgets it; true when that held a
  // record of the facade's own, whose write is synced.
  bool PutWaiting(leveldb::WriteBatch* batch);

  // The walk of ReadAll; false when damage stopped part of it.
  bool ReadRecords(RefPtr<UserGroup>* root, size_t* failed, std::string* damage,
                   std::map<UUID, std::vector<UUID>>* unreadMembers);
  // Puts the operations of a batch that could not be written among the unwritten ones,
  // newer than what was there.
  void KeepUnwritten(const leveldb::WriteBatch& batch);

  // Lets go of the database after the fold running on it ended; the folds wait for the
  // next one that opens.
  void ReleaseDatabase();
  // Lets the folds work on the database just opened.
  void AttachDatabase();
  std::mutex& WriteLock();
  std::mutex& JournalState();
  // With JournalState held: forgets the journal of the database let go.
  void ClearJournalState();
  bool HasJournal(const UUID& group) const;
  // Every group with journal entries, no longer wanted by the folds to come (the caller
  // folds them).
  std::set<UUID> TakeJournaledGroups();
  // Asks the writer to fold the groups whose entries the write just made stored.
  void ScheduleWrittenJournal();
  static std::shared_ptr<JournalFolds> MakeJournalFolds();
  // Applies a group's entries, oldest first, to its record as read.
  static void ApplyJournal(proto::UserGroup* group, const std::vector<std::string>& entries);
  // Puts deletions of the group's journal entries into the batch: a write of its whole
  // record makes them void.
  void DropJournal(leveldb::WriteBatch* batch, const UUID& group);
  // Every journal entry the read sees, by group, oldest first.
  static void CollectJournal(leveldb::DB* db, const leveldb::ReadOptions& read,
                             std::map<UUID, std::vector<std::string>>* entries);
  // Reads every journal entry of the database, by group, and numbers new ones after them.
  void ReadJournal(std::map<UUID, std::vector<std::string>>* entries);

  std::string path_;
  std::shared_ptr<JournalFolds> folds_ = MakeJournalFolds();
  uint64_t nextJournal_ = 1;
  std::set<UUID> storedGroups_;
  // Groups with journal entries not yet on storage: their fold is asked for once the write
  // that holds them succeeded.
  std::set<UUID> journalUnscheduled_;
  bool reopen_ = false;
  bool repair_ = false;
  bool repaired_ = false;  // since Open
  std::string lastError_;
  // Outlives the database, which logs to it until it is closed.
  std::unique_ptr<leveldb::Logger> infoLog_;
  std::unique_ptr<leveldb::DB> db_;
  // Held shared by WritePrepared, off the main thread, and exclusively by the main thread
  // while it closes, reopens or replaces db_.
  mutable std::shared_mutex dbLifetime_;
  // A prepared write failed: LevelDB refuses writes until it is reopened.
  std::atomic<bool> preparedFailed_{false};
  std::unique_ptr<leveldb::WriteBatch> batch_;
  int batchDepth_ = 0;
  size_t batchOperations_ = 0;
  // Records to write at the next Flush, by key: serialised then.
  std::map<std::string, RefPtr<UserObject>> later_;
  std::map<std::string, std::string> laterRecords_;
  // Records of writes that failed, by key: the bytes to put, or nothing for a delete.
  std::map<std::string, std::optional<std::string>> unwritten_;
  // Whether the batch open holds a record of the facade's own, and whether the unwritten
  // records are those of a synced write.
  bool syncBatch_ = false;
  bool syncUnwritten_ = false;
  size_t failedRecords_ = 0;
  std::map<UUID, std::vector<UUID>> unreadMembers_;
  std::string damagedCopy_;
  // Counted by the database's logger, on LevelDB's threads too.
  std::atomic<size_t> losses_{0};
  bool unfinishedWrite_ = false;  // since Open
};

}  // namespace udb
