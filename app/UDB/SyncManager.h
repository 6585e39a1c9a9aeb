// The list of sync events waiting to be pushed, with the server revision the local
// database is in step with and the time of the last successful pass ("LastSyncDate"),
// kept across launches in the cache file "syncTracking3" of the data folder (a journal,
// SyncJournal.h). The round trip itself is another piece.
//
// Main thread only: events are recorded there, and the deferred save runs on the main
// queue, so a burst of events recorded in one turn of the queue is written once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/UDB/SyncEvent.h"
#include "app/UDB/SyncIdTable.h"
#include "app/UDB/UserObject.h"
#include "platform/ns/NotificationCenter.h"

class AuthManager;
class OVWebServicesManager;
class OVWebServicesResponse;
struct OVWebServicesOutcome;
class UDBHelper;
class UserGroup;
namespace dispatch {
class Queue;
}  // namespace dispatch
namespace ns {
class Timer;
class UbiquitousKeyValueStore;
}  // namespace ns

// Posted (object: the manager) when a sync pass failed for another reason than the last
// one did, or for the first time since it last succeeded or was switched on: the user is
// told once, not at every retry. userInfo: "Failure" (an OVWebServicesFailure as an
// integer) and "Reason" (the transport's or the service's words).
inline constexpr char kSyncFailedNotification[] = "OVSyncFailed";
// Posted (object: the manager) when what Settings shows of the sync changed: a pass
// succeeded or failed, or the state was reset.
inline constexpr char kSyncStatusChangedNotification[] = "OVSyncStatusChanged";

class SyncManager : public std::enable_shared_from_this<SyncManager> {
 public:
  // The process's instance, keeping its cache in the data manager's data folder.
  static std::shared_ptr<SyncManager> sharedManager();
  // Test hook: installs the instance sharedManager() answers (null: made anew on next use).
  static void setSharedManagerForTesting(std::shared_ptr<SyncManager> manager);

  // A manager whose cache files live in the folder; loads them at once.
  static std::shared_ptr<SyncManager> create(const std::string& dataFolder);

  // The journal the cache is kept in; the whole-list property list of earlier versions
  // ("syncTracking2") and the retired keyed archive, both only read to convert them.
  std::string journalFile() const;
  std::string cacheFile() const;
  std::string cacheFileOld() const;

  // Recorded only while sync is switched on (the "SyncEnabled" setting); a save is
  // scheduled on the main queue.
  void logEvent(const SyncEvent& event);
  void logEvents(const std::vector<SyncEvent>& events);
  // Events of objects that are new (none held back), with their journal records encoded
  // beside the main thread (syncjournal::AppendEvent of each, in order): taken whole, so
  // that a large import's events cost the main thread no walk of them.
  void logEncodedEvents(std::vector<SyncEvent> events, const std::string& encoded);

  bool hasPendingUpdates() const { return pendingCount() != 0; }
  const std::vector<SyncEvent>& pendingEvents() const;
  void removeAllPendingEvents();
  // Keeps events stamped at the time or later. Sync on only; does not save.
  void removePendingEventsBeforeTimestamp(double timestamp);
  // Every event about one of the objects (group events whose member it is included).
  void removePendingEvents(const std::set<std::string>& uuids);
  // The objects with record or bulk-data events, and those with bulk-data events.
  std::vector<std::string> pendingObjects() const;
  std::vector<std::string> pendingObjectsAux() const;
  // Member uuid text followed by group uuid text -> the latest add or remove event.
  std::map<std::string, SyncEvent> pendingGroupEvents() const;

  // When a pass last succeeded (reference-date seconds, 0 never), kept in the cache file
  // across launches; why the passes fail since (None while they do not).
  double lastSyncDate() const {
    ensureLoaded();
    return lastSyncDate_;
  }
  int lastFailure() const { return lastFailure_; }
  const std::string& lastFailureReason() const { return lastFailureReason_; }

  void setSyncRevision(int64_t revision);
  int64_t syncRevision() const {
    ensureLoaded();
    return syncRevision_;
  }
  // Revision 0, no events, saved at once. A failure after it is said again.
  void reset();

  // From the journal; else converted from the whole-list "syncTracking2" or the retired
  // keyed archive "syncTracking", which is then removed; else a reset.
  void loadPendingEvents();
  // Writes the cache when it is behind: the changes since the last save are appended,
  // the file is written whole only after a replacement of the list or when its records
  // far outnumber the events. A save never skips because a deferred one is scheduled:
  // the flag only says that the file is behind.
  void savePendingEvents();
  void savePendingEventsDeferred();
  bool pendingEventsDirty() const {
    ensureLoaded();
    return dirty_;
  }
  // Whether the journal read on a queue since create() has been taken in; until then the
  // first call that needs the pending events waits for that read.
  bool pendingEventsLoaded() const { return journalRead_ == nullptr; }
  // Called on the reading queue before the journal is read: tests hold the read with it.
  static void SetJournalReadHookForTesting(std::function<void()> hook);
  // Returns once every write begun is on the disk.
  void waitForWrites();
  // Kept with the revision: Settings shows it after a restart too.
  void setLastSyncDate(double date);

  // Replaces the list by the events that would send the whole tree below the group:
  // each object's record, each segment's bulk data and each group's members, all
  // stamped now. Events not yet sent that the tree cannot repeat (the deletions) stay
  // in the list, before the compiled ones.
  void compilePendingEventsForInitialSync(const UserGroup* favorites);
  // Before the first pull (revision 0): a GroupAdd for each membership of the tree below
  // the group that has none pending, so that the merge of the account's groups keeps this
  // device's members. No object is marked as changed: the account's deletions apply.
  void compileMembershipsForInitialPull(const UserGroup* favorites);

  static bool syncEnabled();

  // The round trip: a pull, then a push when events are pending.
  //
  // Whom the round trip talks to; null members take the shared instances. Tests give
  // each simulated device its own.
  void setCollaborators(UDBHelper* helper, std::shared_ptr<AuthManager> auth,
                        std::shared_ptr<OVWebServicesManager> webServices,
                        std::shared_ptr<ns::UbiquitousKeyValueStore> cloud);
  // Observes the application, the cloud store, the reachability monitors and the
  // account manager (once).
  void postInit();
  void setSyncInterval(double seconds);
  double syncInterval() const { return syncInterval_; }
  bool syncActive() const { return syncActive_; }
  // How far the push under way has come: events answered for, and all it is sending
  // (those recorded meanwhile included); (0, 0) while none runs.
  std::pair<size_t, size_t> pushProgress() const;
  // Object events a push sends in one request.
  static constexpr size_t kPageEvents = 2000;
  bool hasNetwork() const { return hasNetwork_; }

  void syncTimerFired();
  void applicationWillEnterForeground();
  void applicationDidEnterBackground();
  void reachabilityChanged(const ns::Notification& notification);
  void storeDidChange(const ns::Notification& notification);
  void accountCreated();

  void update();
  void sync(bool pullOnly);
  // Null when nothing would be sent.
  std::optional<ns::Value::Array> buildPushUpdates();
  std::optional<std::string> serializeObject(const UserObject* object);
  std::optional<std::string> serializeObjectAux(UserObject* object);
  // The "updates" of one page: the objects of the events at those places of the list.
  std::optional<ns::Value::Array> buildPushPage(size_t begin, size_t end);
  // Where a push's pages are encoded and written as the request's body: the Favorites
  // record of a big home alone is megabytes. Only the page's own copies are read there.
  std::shared_ptr<dispatch::Queue> pageQueue();
  // Rebuilds the received objects and merges them; false (nothing merged) for an
  // unusable entry.
  bool handleUpdateResponse(const ns::Value::Array& updates);

 private:
  explicit SyncManager(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}
  // The journal of a big home holds a million events: create() reads and replays it on a
  // queue, and loadPendingEvents takes what that read found.
  struct JournalRead;
  void startJournalRead();
  void ensureLoaded() const;
  mutable std::shared_ptr<JournalRead> journalRead_;
  UDBHelper& helper() const;
  std::shared_ptr<AuthManager> auth() const;
  std::shared_ptr<OVWebServicesManager> webServices() const;
  std::shared_ptr<ns::UbiquitousKeyValueStore> cloud() const;
  void handleAnswer(bool pullOnly, int64_t askedRevision, const std::vector<SyncEvent>& sent,
                    const std::shared_ptr<OVWebServicesResponse>& response);
  void finishAnswer(bool pullOnly, int64_t received);
  bool passMayGoOn() const;
  // One request: a pull, or the next page of the push under way.
  void send(bool pullOnly);
  // The pass is over (whatever its end): the push state goes.
  void idle();
  std::optional<ns::Value::Dictionary> pushEntry(const std::string& uuid, UserObject* object, bool withAux);
  // One object of a page as the tree holds it when the page is taken: its record not yet
  // encoded, its bulk data encoded.
  struct PageObject;
  struct EncodedPage;
  // The page's objects, taken on the main thread; those the serialiser refuses are held
  // back here.
  std::vector<PageObject> takePushPage(size_t begin, size_t end);
  // Encodes the objects into the page's "updates" on any thread: they share nothing with
  // the tree.
  static EncodedPage encodePage(std::vector<PageObject>& objects);
  // Holds back an object the serialiser refused, saying so once.
  void holdBack(const std::string& uuid, const char* what);
  std::shared_ptr<dispatch::Queue> pageQueue_;

  // Work on the main queue in slices, each short; a reset ends it.
  struct SlicedJob;
  void runSliced(std::function<bool()> slice, std::function<void()> done);
  void scheduleSlice(std::shared_ptr<SlicedJob> job);
  // A reset ends the slices and the push under way, and the pass with them.
  void cancelSlicedWork();
  void compileMembershipsInSlices(std::function<void()> then);
  void compileForInitialSyncInSlices(std::function<void()> then);
  void indexTreeInSlices(std::function<void()> then);
  void beginPush();
  void endPush();
  UserObject* pushObject(const std::string& uuid);
  // Drops the events a page answered for; how many.
  size_t pageAnswered(const std::vector<SyncEvent>& sent);
  void dropAnsweredPrefix() const;
  // The events the pages answered for leave the list, and the kept ones go back to its
  // head: done before anything else reads or changes the list as a whole.
  void settlePrefix() const;
  size_t pendingCount() const;
  uint64_t jobGeneration_ = 0;
  bool jobRunning_ = false;
  bool pushRunning_ = false;
  bool pageInFlight_ = false;
  // The page's events moved in the list while it was on its way.
  mutable bool pageListChanged_ = false;
  // Changes when events are removed from the list, so that work reading it by place
  // knows to read it again.
  uint64_t listEpoch_ = 0;
  // The leading events of the list answered for by the pages of the push under way, the
  // end of the page on its way, and the held-back events of answered pages.
  mutable size_t pagePrefix_ = 0;
  mutable size_t pageEnd_ = 0;
  mutable std::vector<SyncEvent> prefixKept_;
  size_t pushDone_ = 0;
  size_t pushTotal_ = 0;
  // The tree's objects by identifier, and the references that keep them alive while the
  // push runs (one taken out of the tree meanwhile goes as the deletion it is).
  syncid::Table<UUID, UserObject*> pushIndex_;
  std::vector<RefPtr<UserObject>> pushRefs_;
  // A recorded change of an object ends its holding back.
  void releaseHeldBack(const SyncEvent& event);
  // Removes the events a successful push answered for, one for one.
  void removeSentEvents(const std::vector<SyncEvent>& sent);
  // Nothing is exchanged while the store is not open: what a pull brought could not be
  // stored, yet the revision would move past it.
  bool storeIsOpen() const;
  // A pass ended: a success (failure None) or a failure, which is said when it is new.
  void noteOutcome(const OVWebServicesOutcome& outcome);
  // Pending events other than those of held-back objects.
  bool hasUpdatesToPush() const;
  // Objects the serialiser refused, left out of every push (their events kept) until an
  // event says that they changed; each refusal is reported once.
  std::set<std::string, std::less<>> heldBack_;
  bool isHeldBack(const SyncEvent& event) const { return !heldBack_.empty() && heldBack_.count(event.uuidView()) != 0; }

  UDBHelper* helper_ = nullptr;
  std::shared_ptr<AuthManager> auth_;
  std::shared_ptr<OVWebServicesManager> webServices_;
  std::shared_ptr<ns::UbiquitousKeyValueStore> cloud_;
  std::shared_ptr<ns::Timer> syncTimer_;
  std::vector<ns::NotificationCenter::Token> observers_;
  bool hasNetwork_ = false;
  bool syncActive_ = false;
  // The memberships of the tree were added before a first pull since the last reset.
  bool membershipsCompiled_ = false;
  // Whether the user was told that sync stores nothing while the store is not open.
  bool saidStoreClosed_ = false;
  // A pass was asked for while the launch read the home: it is made once the home is in
  // place.
  bool passAfterLoad_ = false;
  double syncInterval_ = 0;

  std::string dataFolder_;
  mutable std::vector<SyncEvent> pendingEvents_;
  // Records not yet appended to the journal, how many records the journal holds with
  // them, and whether the next save writes the file whole instead.
  std::string journal_;
  // Long runs of records made whole (a tree compiled), to be written before journal_: kept
  // apart rather than copied onto its end.
  std::vector<std::string> journalQueued_;
  size_t journalRecords_ = 0;
  bool rewrite_ = false;
  void noteRecord();
  // Appends of this many bytes or more go to a queue of their own.
  static constexpr size_t kBackgroundAppendBytes = 4 << 20;
  std::shared_ptr<dispatch::Queue> writer();
  void appendInBackground();
  // The file written whole from the snapshot, on the writer queue after the appends
  // before it.
  void rewriteInBackground(std::string bytes);
  // On the writer's queue: the write's end told to the main queue, a failed one written whole again.
  static void journalWritten(const std::weak_ptr<SyncManager>& weak, bool ok);
  std::shared_ptr<dispatch::Queue> writer_;
  int writesInFlight_ = 0;
  void rewriteWhole();
  bool tooLong() const;
  bool dirty_ = false;
  bool saveScheduled_ = false;
  int64_t syncRevision_ = 0;
  double lastSyncDate_ = 0;
  int lastFailure_ = 0;  // an OVWebServicesFailure
  std::string lastFailureReason_;

 public:
  ~SyncManager();
};
