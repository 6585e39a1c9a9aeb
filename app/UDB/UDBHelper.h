// The one way into the user database: owns the key-value store and the tree of user
// objects read from it, keeps the four special groups that give the tree its meaning,
// answers what every screen asks of an object, hands out bulk data in counted pairs and
// makes every change: in memory, in the store, as sync events and as an
// "OVObjectsChanged" notification posted before the operation returns.
//
// Main thread only. The shared instance keeps its store in the data manager's "UDB2"
// folder and records events through the shared sync manager; tests make their own
// instances over folders of their own (two devices in one process).
//
// A save is stored when the call returns, its place in its group too: the group's record
// lists every member, so a join or leave is a journal entry of the store, written with the
// object's records, and the record itself is written later off the main thread. Other
// changes of a group's record wait for the end of the main queue's turn (or for anything
// that reads the store, or flushPendingWrites), however many there were. A write that fails is said (kUserDatabaseFailedNotification): an object being
// added to a group is taken out again, and other changes stay in memory and are written
// with the next write that succeeds. While the store could not be opened, saving into
// the favourites is refused and said the same way.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/UDB/SavedObjectsList.h"
#include "app/UDB/SyncEvent.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "platform/ns/NotificationCenter.h"

class UserPin;
class SyncManager;

inline constexpr const char* kObjectsChangedNotification = "OVObjectsChanged";
inline constexpr const char* kFavoritesReloadedNotification = "OVFavoritesReloaded";
// Posted when something the user changed did not reach storage. The user info holds
// "Reason", the cause in the store's words, "Refused", YES when nothing was tried
// because the store could not be opened, and, when the disk is full, "Needed": how many
// more bytes of free space the store needs (0 when it may have that by now).
// A save refused for what was saved instead holds "Unsavable": "Destination", "EmptyRoute"
// (a route without points) or "Nothing".
inline constexpr const char* kUserDatabaseFailedNotification = "OVUserDatabaseFailed";

class UDBHelper {
 public:
  // What the facade needs of subsystems above it; each is installed by its owner at
  // launch. Until then: no place lookup (false), no recolouring and no fetching.
  struct Services {
    // Finds the place the object lies in and stores its id path; true when it changed.
    std::function<bool(UserObject* object, bool andParents)> updateAssociatedPDB;
    std::function<void(UserRoute* route)> resetRouteColors;
    std::function<void(UserRouteSegment* segment)> fetchRouteDataForSegment;
    // The object's display title for log lines; its name when not installed.
    std::function<std::string(const UserObject* object)> describeObject;
    // Looks up the places of every member of an imported group at once.
    std::function<void(UserGroup* group)> buildAssociatedPDBInfoForObjectsInGroup;
    // Asks for the pin's address again (the current one is dropped).
    std::function<void(UserPin* pin)> reverseGeocodeObject;
  };

  // How an import treats an object that is stored already (same uuid).
  enum MergeMode : int {
    kMergeNewGroup = 0,  // importGroup only: the group is kept as a new group
    kMergeSkip = 1,
    kMergeReplace = 2,
    kMergeNewest = 3,  // replaced when the incoming one was modified later
    kMergeCopy = 4,
  };

  static const UUID kFavoritesUUID, kRecentsUUID, kReverseGeocodeUUID, kRouteRefetchUUID, kSavedMapAreasUUID;

  static UDBHelper& sharedHelper();
  static bool isSharedHelperLoaded();
  // Reads the shared facade's store on a queue of its own, so that a launch shows the map
  // before the home is read; `done` runs on the main queue once the facade is in place
  // (also when it was already). Asked for on the main thread before the read ended,
  // sharedHelper waits for it.
  static void loadSharedInBackground(std::function<void()> done);
  // Whether that read is under way or ended and not yet taken in.
  static bool isSharedHelperLoading();
  // Reads the shared facade's store again as reload does, but on the queue the launch
  // reads the home on: meanwhile no facade is in place (isSharedHelperLoading), so that
  // screens and passes wait for it as they do at a launch, and the one replaced goes once
  // the new one is. `done` runs on the main queue with what reload answers; false at once,
  // nothing read again, when changes waiting to be written still cannot be. Without a
  // facade in place, the read under way or a first one stands for it.
  static void reloadSharedInBackground(std::function<void(bool read)> done);
  // Called on the reading queue before the home is read: tests hold the read with it.
  static void SetHomeReadHookForTesting(std::function<void()> hook);
  // Test hook: replaces the shared instance (null: made anew on next use).
  static void setSharedHelperForTesting(std::unique_ptr<UDBHelper> helper);
  static Services& services();

  // Opens the store in the folder and loads it (reload).
  UDBHelper(std::string udbFolder, std::shared_ptr<SyncManager> syncManager);
  ~UDBHelper();
  UDBHelper(const UDBHelper&) = delete;
  UDBHelper& operator=(const UDBHelper&) = delete;

  // Reopens the store and reads the tree again. False when the store could not be
  // opened or read: the facade then holds an empty tree with its special groups, says
  // so once, and writes nothing until a reload succeeds (isReadOnly). Objects without a
  // place in the tree are removed with their records only after a load in which every
  // record was read and nothing was repaired. Posts "OVFavoritesReloaded". Also false,
  // with nothing changed, when changes waiting to be written still cannot be.
  [[nodiscard]] bool reload();
  bool isReadOnly() const { return readOnly_; }
  // Why the store could not be opened, as the store words it; empty while it is open.
  const std::string& openFailure() const { return openFailure_; }
  // How many saved objects the last reload did not read back as the user last had them,
  // after it met damage or a log cut short: those the list of saved objects kept beside
  // the store names and that are missing, or that came back older than they were (a pin
  // without the name it was given). Zero after a clean load, after damage that provably
  // lost nothing (the store holds what its summary of the list says, and nothing was
  // reported dropped), after a save cut short that had not been confirmed (what a kill
  // leaves), and when how many cannot be told.
  size_t unreadSavedObjects() const { return unreadSavedObjects_; }
  // Whether the last reload gathered every saved object to compare with the list beside
  // the store (the list, the store's summary of it and the tree did not agree by their
  // counts and digests, or the load met damage), rather than by the summaries alone.
  bool listCheckedWhole() const { return listCheckedWhole_; }
  // Whether the last reload met damage that may have lost saved objects and had no list
  // to count them by (the list gone, damaged, or older than the store): then how many
  // cannot be told. A store that never kept a list (an older version's) whose only
  // trouble is a save cut short at the end of its log is taken for what a kill leaves.
  bool unreadSavedObjectsUncounted() const { return unreadUncounted_; }
  // Where the store kept its folder as it was before a repair of the last reload; empty
  // when none was repaired.
  const std::string& damagedCopy() const { return damagedCopy_; }
  // A store that could not be opened is tried again (the full disk may have room by
  // now, the other program may have let go): true when it is open and writable.
  [[nodiscard]] bool reopenIfUnopened();
  // Writes now what waits for the end of the turn; false, said, when that fails.
  [[nodiscard]] bool flushPendingWrites();
  // The process is about to end: the groups' records start taking their journals now, on
  // the store's writer, so that the close at the end has little or nothing left to wait for.
  void foldGroupJournalsSoon();
  // Writes what waits and has the store put what it holds in memory into its tables, as
  // after an import: a full disk fails that in the background, and then every later
  // write and the next launch's open. False, said with the room needed, when it failed.
  [[nodiscard]] bool persist();
  // How many more bytes of free space the store needs to open, when it could not for a
  // full disk; zero otherwise.
  uint64_t roomNeededToOpen() const;
  // How many more bytes of free space than the store's disk has storing the group's
  // objects may take, estimated from the records of some of them; zero when they fit.
  uint64_t roomMissingFor(const UserGroup* group) const;
  void postUserDatabaseFailedNotification(bool refused) const;

  // While one lives, every write of the facade goes into one write to storage, made at
  // its end: a loop of saves (an import, a sync answer) costs one write, not one per
  // object. A failure is said and what it held is written again with the next write;
  // objects stay where the loop put them.
  class Batch {
   public:
    explicit Batch(UDBHelper& helper);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Ends the batch now; false when its write failed (said already).
    [[nodiscard]] bool commit();

   private:
    UDBHelper& helper_;
    udb::UDBV2* store_;
    bool open_ = true;
  };

  udb::UDBV2* udb() const { return udb_.get(); }
  RefPtr<UserGroup> udbRoot() const { return udbRoot_; }
  UserGroup* favorites() const { return favorites_; }
  UserGroup* recents() const { return recents_; }
  UserGroup* objectsNeedingReverseGeocode() const { return objectsNeedingReverseGeocode_; }
  UserGroup* routeSegsNeedingFetch() const { return routeSegsNeedingFetch_; }
  SyncManager* syncManager() const { return sync_.get(); }

  bool isTopGroupObject(const UserObject* object) const;
  bool isSavedObject(const UserObject* object) const;
  bool isFavObject(const UserObject* object) const;
  bool isSyncingGroup(const UserObject* object) const;
  bool isSyncingObject(const UserObject* object) const;
  static bool isDependentObject(const UserObject* object);
  static UserObject* nonDependentParent(UserObject* object);
  UserObject* findEquivalentObject(const UserObject* object) const;
  std::string objDescription(const UserObject* object) const;

  bool updateObjectCache(UserObject* object);
  bool updateAltitude(UserObject* object);

  bool loadObject(UserObject* object);
  void unloadObject(UserObject* object);

  // Writes the object with everything it owns in one write; false when that did not reach
  // storage (a failed write, said, or a store that is not writable). Inside a Batch the
  // answer is the batch's, at its end.
  [[nodiscard]] bool writeObjectModifyTimeSync(UserObject* object, double time, bool sync);
  void updateObject(UserObject* object);
  void updateObjectModifyTime(UserObject* object, double time);
  // True when the object is saved now (also when it was before); false when it was not
  // (a destination, a route without points, no object, or a failure: each said).
  [[nodiscard]] bool saveObject(UserObject* object);

  // True when the object is a member now; false, the group unchanged, when the object's
  // records could not be stored (said) or saving is refused.
  [[nodiscard]] bool addObjectToGroup(UserObject* object, UserGroup* group);
  [[nodiscard]] bool addObjectToGroupModifyTime(UserObject* object, UserGroup* group, double time);
  // False when saving is refused, the group unchanged, or the write failed (said; the
  // objects stay members and are written again with the next write).
  [[nodiscard]] bool addObjectsToGroup(const std::vector<RefPtr<UserObject>>& objects, UserGroup* group);
  [[nodiscard]] bool addObjectsToGroupModifyTime(const std::vector<RefPtr<UserObject>>& objects, UserGroup* group,
                                                 double time);
  void removeObjectFromGroup(UserObject* object, UserGroup* group);
  // An object that a caller took out of a group itself, with what it holds (the data
  // migrations do): the list of saved objects follows with the next write.
  void noteRemovedFromGroup(UserObject* object);
  void removeObjectsFromGroup(const std::vector<RefPtr<UserObject>>& objects, UserGroup* group);

  [[nodiscard]] bool deleteObjectAndDependents(UserObject* object);
  void deleteObject(RefPtr<UserObject> object);
  void deleteObjects(const std::vector<RefPtr<UserObject>>& objects);
  void deleteGroupAndMembers(UserGroup* group, bool andMembers);

  // Copies the incoming object's content into the existing one (a route's or track's
  // parts are exchanged, their old records deleted). False, nothing changed, for
  // destinations and the transient kinds, and for objects of different kinds.
  bool replaceObject(UserObject* existing, UserObject* incoming);
  void mergeObject(UserObject* existing, UserObject* incoming, int mode, double modifyTime);
  // Adds the incoming group's members (their stored equivalents where there are any);
  // the existing group keeps its own fields and members.
  void mergeOntoGroup(UserGroup* existing, UserGroup* incoming);
  void importObject(UserObject* object, UserGroup* group, int mode, double modifyTime);
  void importObjects(const std::vector<RefPtr<UserObject>>& objects, UserGroup* group, int mode, double modifyTime);
  // False when nothing was saved (refused, said) or the import's write failed (said).
  [[nodiscard]] bool importGroup(UserGroup* group, int mode);

  // A large import is stored without holding the main thread: its records are made and
  // written on a queue (prepareImportRecords, then the store's WritePrepared) while no
  // group names them, and importGroup then links the group into the tree on the main
  // thread with a PreparedImport alive, writing only what names those records (the
  // favourites' record, the list of saved objects) in one write. Stopped between the two,
  // the store holds records that nothing names, which the loads after it remove as
  // orphans (the group's first, then its members'): nothing of the import shows. For groups whose every object is new (modes kMergeNewGroup and 5): a
  // merge (modes 1 to 3) writes the objects it meets, not the incoming ones.
  //
  // Main thread: the time the import's records carry as their modification when it goes
  // into a synced favourites (each save there sets it), none otherwise.
  std::optional<double> importModifyTime() const;
  // Any thread, touching nothing of the facade: the records of everything below the group,
  // and of the group itself when it is stored too (kMergeNewGroup), as a save writes them,
  // taking the modification time when given. The group is the caller's alone meanwhile.
  // progress hears how many objects are done, now and then; its false stops the work,
  // which then gives nothing.
  static std::unique_ptr<udb::UDBV2::PreparedWrite> prepareImportRecords(
      UserGroup* group, bool withGroup, std::optional<double> modifyTime,
      const std::function<bool(size_t done)>& progress);
  // Any thread, as the store's WritePrepared: the members of a merge's import group that are
  // new to the store, with everything below them, and whose uuids the import holds once:
  // their records can be written before the link, which adds them as they come. The others
  // meet their stored twins in the link.
  static std::vector<UserObject*> importMembersNewToStore(udb::UDBV2& store, const UserGroup* group);
  // The same of some of an import group's members only, with what lies below them: those
  // of a merge (modes 1 to 3) that are new to the store, which it links as they come.
  static std::unique_ptr<udb::UDBV2::PreparedWrite> prepareImportRecords(
      const std::vector<UserObject*>& members, std::optional<double> modifyTime,
      const std::function<bool(size_t done)>& progress);
  // The store, for WritePrepared on a queue: kept alive by the holder.
  std::shared_ptr<udb::UDBV2> sharedStore() const { return udb_; }
  // What linking a group of new objects into the favourites works out for each of them,
  // worked out beside the main thread so that the link only takes it in: the sync events
  // of every object below the group (and of the group, stored too with kMergeNewGroup),
  // with their journal records, and the entries of the objects it lists in the list of
  // saved objects. The events are those of a synced favourites; unsynced they are dropped.
  // A merge's link (modes 1 to 3) covers the members whose records were prepared (members)
  // and what lies below them; the others are merged and written by the link itself.
  struct PreparedLink {
    std::vector<SyncEvent> events;
    std::string encodedEvents;
    SavedObjectsList::NewEntries listed;
    std::vector<UserObject*> members;
  };
  // Any thread, touching nothing of the facade, after prepareImportRecords with the same
  // mode, time and members (none: the whole group): the group is the caller's alone meanwhile.
  static std::unique_ptr<PreparedLink> prepareImportLink(const UserGroup* group, int mode,
                                                         std::optional<double> modifyTime,
                                                         const std::vector<UserObject*>* members = nullptr);
  // While one lives, saves of the group and of what lies below it write no records (they
  // are on storage), taking the prepared modification time. With a prepared link they
  // also make no events and note nothing for the list, which the link takes from it.
  class PreparedImport {
   public:
    PreparedImport(UDBHelper& helper, UserGroup* group, std::optional<double> modifyTime,
                   std::unique_ptr<PreparedLink> link = nullptr);
    ~PreparedImport();
    PreparedImport(const PreparedImport&) = delete;
    PreparedImport& operator=(const PreparedImport&) = delete;

   private:
    UDBHelper& helper_;
  };

  // Merges the objects another device changed (rebuilt from a sync answer) into the
  // tree by modified time, honouring the local changes not yet sent. deletedUuids are
  // objects the other device deleted: they leave the tree and the store unless they
  // have unsent changes here. Posts "OVFavoritesReloaded" once. False when the merge
  // could not be stored.
  [[nodiscard]] bool importSyncChanges(const std::vector<RefPtr<UserObject>>& remote,
                                       const std::vector<std::string>& deletedUuids = {});
  // keptDeletions: uuid texts of objects the other device deleted that have unsent
  // changes here; as members they stay, and the group is sent again.
  void syncMergeRemoteGroup(UserGroup* remote, UserGroup* local, const std::map<std::string, SyncEvent>& events,
                            const std::set<std::string>& keptDeletions = {});

  static void postObjectChangedNotification(UserObject* object);
  static void postObjectsChangedNotification(const std::vector<RefPtr<UserObject>>& objects);
  static const std::vector<RefPtr<UserObject>>* objectsInChangeNotification(const ns::Notification& notification);
  static bool objectChangeNotificationContainsObject(const ns::Notification& notification, UserObject* object);
  static void postFavoritesReloadedNotification();

 private:
  // Sets unreadSavedObjects and damagedCopy after a load, once the favourites are found.
  void countUnreadSavedObjects();
  // How many saved objects there are and their digest, as the list's summary has them.
  // Walks the whole tree without gathering it: for a load only.
  SavedObjectsList::Summary savedObjectsSummary() const;
  // The parts of a reload: the read of the store into a tree, which touches nothing but
  // the facade and its files and may run on a queue while nobody else has the facade,
  // and what follows on the main thread (the orphans' deletion, what is said and posted).
  // What a facade read anew takes over from the one it replaces: whether the store's
  // failure to open was said, and the tree before that failure.
  struct ReadTheStoreOnly {
    bool reportedReadOnly = false;
    RefPtr<UserGroup> unreadableRoot;
  };
  UDBHelper(std::string udbFolder, std::shared_ptr<SyncManager> syncManager, ReadTheStoreOnly taken);
  // Reads a facade on the home's queue and has it taken in on the main queue, then the
  // blocks that wait for it run.
  static void readSharedOnQueue(std::string folder, std::shared_ptr<SyncManager> sync, ReadTheStoreOnly taken);
  [[nodiscard]] bool readStore();
  void finishLoad();
  // The saved objects (every group below the favourites and their members, reached
  // through groups only) by uuid, with their modified times as records hold them: what
  // the user has. Walks the whole tree: for a load only.
  std::unordered_map<UUID, double> savedObjects() const;
  // Whether the object is one of those.
  bool listsObject(const UserObject* object) const;
  // An object whose place among the saved objects or whose modified time may have changed
  // (with everything below it when it is a group that entered or left): the list follows
  // with the next write.
  void noteListChange(UserObject* object, bool withMembers);
  // Takes the noted changes into the list and, when it changed, has the store write its
  // summary with what waits; commitList writes the list once the store took that write.
  void prepareListWrite();
  void commitList();
  // After a load: makes the list and the store's summary of it say what the tree holds.
  void syncListWithTree(const std::unordered_map<UUID, double>& now);
  // Whether the object belongs to the tree that a failed reload replaced.
  bool heldByUnreadableTree(const UserObject* object) const;
  void refuseSave(const char* why) const;
  void logEvent(const SyncEvent& event);
  void logEvents(const std::vector<SyncEvent>& events);
  // Writes the records of everything below a group that has just entered the tree (a
  // group write stores only the group's own record) and, when synced, its memberships.
  void writeGroupMembers(UserGroup* group, double time, bool sync);
  // The store when changes may be written to it; null while read-only.
  udb::UDBV2* writableStore() const { return readOnly_ ? nullptr : udb_.get(); }
  // Whether the object is the prepared import's group or lies below it.
  bool inPreparedImport(const UserObject* object) const;
  // Whether the prepared import's link works out the object's events and list entries.
  bool preparedLinkCovers(const UserObject* object) const { return preparedLink_ && inPreparedImport(object); }
  // Takes the prepared link's list entries in (before the write that carries them), and
  // its events once that write is made.
  void takePreparedListEntries();
  void logPreparedEvents();
  // A prepared object met a stored twin: the twin's record, which the prepared write
  // replaced, is written again, and the object's events and entries are left out.
  void spoilPrepared(UserObject* object, UserObject* twin);
  // The records of the object and what belongs to it in one write, the sync events it
  // makes appended; false when that did not reach storage.
  [[nodiscard]] bool storeObject(UserObject* top, double time, bool sync, std::vector<SyncEvent>* events);
  // A group that gained or lost members: changed names them, in order, when that is all
  // that changed of it (joined or left); their journal entries go with the write the call
  // makes, and the group's record follows on the store's writer. Without, its whole record
  // waits for the end of the turn. Other holders of members (route and track segments)
  // are written at once.
  // True when the change was journaled.
  bool writeContainer(UserObject* container, double time, bool sync, std::vector<SyncEvent>* events,
                      const std::vector<UserObject*>* changed = nullptr, bool joined = true);
  void scheduleFlush();

  std::string folder_;
  std::shared_ptr<SyncManager> sync_;
  // Shared with a prepared import's write on its queue.
  std::shared_ptr<udb::UDBV2> udb_;
  // The group a PreparedImport stands for, and the time its records carry.
  RefPtr<UserGroup> preparedImport_;
  std::optional<double> preparedTime_;
  // Offered by a PreparedImport; taken by importGroup, the one link it was worked out for,
  // while it links.
  std::unique_ptr<PreparedLink> offeredLink_;
  std::unique_ptr<PreparedLink> preparedLink_;
  // A merge's prepared members (empty: the whole group is prepared).
  std::optional<std::unordered_set<const UserObject*>> preparedMembers_;
  // The uuids of prepared objects that met a stored twin after all (stored meanwhile):
  // the merge took them, and the link leaves their events and list entries out.
  std::unordered_set<UUID> preparedSpoiled_;
  RefPtr<UserGroup> udbRoot_;
  UserGroup* favorites_ = nullptr;
  UserGroup* recents_ = nullptr;
  UserGroup* objectsNeedingReverseGeocode_ = nullptr;
  UserGroup* routeSegsNeedingFetch_ = nullptr;
  bool readOnly_ = false;
  bool reportedReadOnly_ = false;
  std::string openFailure_;
  // The tree as it was before a reload failed, kept until one succeeds.
  RefPtr<UserGroup> unreadableRoot_;
  size_t unreadSavedObjects_ = 0;
  std::string damagedCopy_;
  bool flushScheduled_ = false;
  bool unreadUncounted_ = false;
  bool listCheckedWhole_ = false;
  // Set by a read on a queue, said and cleared by finishLoad.
  bool listWriteFailed_ = false;
  std::vector<RefPtr<UserObject>> orphans_;
  std::unique_ptr<SavedObjectsList> list_;
  // Objects whose entries in the list may have changed since it was last written.
  std::vector<RefPtr<UserObject>> listChanges_;
  // What the queued flush holds on to: gone with the facade.
  std::shared_ptr<UDBHelper*> self_ = std::make_shared<UDBHelper*>(this);
};
