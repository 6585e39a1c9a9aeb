#include "app/UDB/UDBHelper.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_set>

#include <sys/statvfs.h>

#include "app/UDB/RecordFormat.h"
#include "app/UDB/RecordWriter.h"
#include "app/UDB/SavedObjectsList.h"
#include "app/UDB/SyncEvent.h"
#include "app/UDB/SyncJournal.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/datasets/DataManager.h"
#include "base/Logging.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ns/ReferenceTime.h"

namespace {

// Up to this many members joining or leaving a group in one call are journaled.
constexpr size_t kJournaledChanges = 4096;

// Never destroyed: a process that ends while the home is read leaves the reading thread
// running through the end of the process.
std::mutex& sharedLock = *new std::mutex;
std::condition_variable& sharedRead = *new std::condition_variable;
std::unique_ptr<UDBHelper> shared;
// The shared facade while it is read on its queue, and once read until the main thread
// takes it in.
bool sharedReading = false;
std::unique_ptr<UDBHelper>& sharedReadDone = *new std::unique_ptr<UDBHelper>;
// Set and read on the main thread, before the read is queued.
std::function<void()> homeReadHook;

template <class T>
T* FirstParentOfKind(const UserObject* object, UserObjectKind kind) {
  for (UserObject* parent : object->parents()) {
    if (parent->kind == kind) return static_cast<T*>(parent);
  }
  return nullptr;
}

// By the member's parents, which are few, rather than the group's members, which a
// save into a large group would walk every time.
bool ContainsChild(const UserGroup* group, const UserObject* object) {
  const auto& parents = object->parents();
  return std::find(parents.begin(), parents.end(), group) != parents.end();
}

// Whether the ancestor is among the object's, found up through parents with a uuid (and,
// with groupsOnly, of the group kind); never for an object without a uuid.
bool HasAncestor(const UserObject* object, const UserObject* ancestor, bool groupsOnly) {
  if (!object || !ancestor || object->uuid.IsNull()) return false;
  std::vector<const UserObject*> pending(object->parents().begin(), object->parents().end());
  std::unordered_set<const UserObject*> seen;
  while (!pending.empty()) {
    const UserObject* parent = pending.back();
    pending.pop_back();
    if (parent == ancestor) return true;
    if ((groupsOnly && parent->kind != UK_GROUP) || parent->uuid.IsNull() || !seen.insert(parent).second) continue;
    pending.insert(pending.end(), parent->parents().begin(), parent->parents().end());
  }
  return false;
}

// Fills an unknown elevation from the elevation data; true when it was filled.
bool FillElevation(UserObject* object) {
  if (!object || std::isfinite(object->elevation)) return false;
  Vec2Ci at = object->Location();
  double elevation = DAVived::elevationAtLocAllowApproximationCacheOnly({at.x + 0.5, at.y + 0.5}, false, false);
  if (!std::isfinite(elevation)) return false;
  object->elevation = elevation;
  return true;
}

}  // namespace

const UUID UDBHelper::kFavoritesUUID = UUID::Parse("45E2CDF6-2B58-45A2-9E3E-675EEFDBC871");
const UUID UDBHelper::kRecentsUUID = UUID::Parse("68340BA0-0048-491C-8C8E-5BC0AD32B7FA");
const UUID UDBHelper::kReverseGeocodeUUID = UUID::Parse("18A54B29-71A9-4F14-9A80-95C67F3DC163");
const UUID UDBHelper::kRouteRefetchUUID = UUID::Parse("165CA0DC-1B66-4CE0-AAD8-C57D10020E84");
const UUID UDBHelper::kSavedMapAreasUUID = UUID::Parse("A15E1F43-AE53-4E0A-B921-DC758131086E");

UDBHelper& UDBHelper::sharedHelper() {
  std::unique_lock<std::mutex> lock(sharedLock);
  if (shared) return *shared;
  // Asked for before its read on the queue ended: what is not read yet cannot be answered,
  // so the caller waits for it rather than see an empty home.
  if (sharedReading) LOG(INFO) << "UDBHelper: the home is asked for before its read ended: waiting for it";
  sharedRead.wait(lock, [] { return !sharedReading; });
  // Read here when nothing read it on its queue.
  shared = sharedReadDone ? std::move(sharedReadDone)
                          : std::unique_ptr<UDBHelper>(new UDBHelper(
                                DataManager::udbFolder(), SyncManager::sharedManager(), ReadTheStoreOnly{}));
  UDBHelper& helper = *shared;
  // What the load posts is heard by screens that ask for the facade again.
  lock.unlock();
  helper.finishLoad();
  return helper;
}

bool UDBHelper::isSharedHelperLoaded() {
  std::lock_guard<std::mutex> guard(sharedLock);
  return shared != nullptr;
}

bool UDBHelper::isSharedHelperLoading() {
  std::lock_guard<std::mutex> guard(sharedLock);
  return !shared && (sharedReading || sharedReadDone);
}

namespace {

// The blocks that wait for the shared facade to be in place. Main thread only, as are the
// blocks that call them: no lock of their own.
std::vector<std::function<void()>>& WaitingForHome() {
  static auto* waiting = new std::vector<std::function<void()>>;
  return *waiting;
}

// Lets go of a tree a slice at a time on the main queue, as a group's destructor would at
// once: the replaced home of a reload may hold a million objects, whose release would hold
// the main thread for seconds. Members still held elsewhere (a screen's) only leave the
// groups, as the destructor has them do.
class SlicedRelease : public std::enable_shared_from_this<SlicedRelease> {
 public:
  static void Start(RefPtr<UserGroup> root) {
    if (!root) return;
    auto release = std::make_shared<SlicedRelease>();
    release->groups_.push_back(std::move(root));
    release->Slice();
  }

 private:
  static constexpr size_t kReleasedAtOnce = 16384;

  void Slice() {
    for (size_t done = 0; done < kReleasedAtOnce && !groups_.empty(); ++done) {
      UserGroup* group = groups_.back().get();
      if (group->children().empty()) {
        groups_.pop_back();
        continue;
      }
      const size_t last = group->children().size() - 1;
      RefPtr<UserObject> child = group->children()[last];
      group->RemoveChildAt(last);
      auto* held = child->RefCount() == 1 ? dynamic_cast<UserGroup*>(child.get()) : nullptr;
      if (held && !held->children().empty()) groups_.emplace_back(held);
    }
    if (groups_.empty()) return;
    dispatch::async(dispatch::mainQueue(), [self = shared_from_this()] { self->Slice(); });
  }

  std::vector<RefPtr<UserGroup>> groups_;
};

// The queue the home is read on: a reload's leftovers go there first, ahead of its read.
const std::shared_ptr<dispatch::Queue>& HomeLoadQueue() {
  static const std::shared_ptr<dispatch::Queue> queue = dispatch::createSerialQueue("com.quenvale.HomeLoad");
  return queue;
}

bool HomeReadUnderWay() {
  std::lock_guard<std::mutex> guard(sharedLock);
  return sharedReading;
}

void RunWaitingForHome() {
  // A read began since this was queued (a reload): its end runs them, nobody waits here.
  if (HomeReadUnderWay()) return;
  static_cast<void>(UDBHelper::sharedHelper());
  std::vector<std::function<void()>> now;
  now.swap(WaitingForHome());
  for (size_t i = 0; i < now.size(); ++i) {
    if (now[i]) now[i]();
    // A block that read the home again (a reload): the rest wait for that read too,
    // ahead of what was queued meanwhile.
    if (UDBHelper::isSharedHelperLoading()) {
      std::vector<std::function<void()>>& waiting = WaitingForHome();
      waiting.insert(waiting.begin(), std::make_move_iterator(now.begin() + std::ptrdiff_t(i) + 1),
                     std::make_move_iterator(now.end()));
      return;
    }
  }
}

}  // namespace

void UDBHelper::loadSharedInBackground(std::function<void()> done) {
  {
    std::lock_guard<std::mutex> guard(sharedLock);
    const bool underWay = sharedReading || sharedReadDone;
    if (shared || underWay) {
      // Run when the read under way is taken in, or at once when there is none.
      WaitingForHome().push_back(std::move(done));
      if (!underWay) dispatch::async(dispatch::mainQueue(), RunWaitingForHome);
      return;
    }
    sharedReading = true;
  }
  WaitingForHome().push_back(std::move(done));
  readSharedOnQueue(DataManager::udbFolder(), SyncManager::sharedManager(), ReadTheStoreOnly{});
}

void UDBHelper::readSharedOnQueue(std::string folder, std::shared_ptr<SyncManager> sync, ReadTheStoreOnly taken) {
  dispatch::async(HomeLoadQueue(), [folder = std::move(folder), sync = std::move(sync), taken = std::move(taken),
                          hook = homeReadHook]() mutable {
    if (hook) hook();
    std::unique_ptr<UDBHelper> helper(new UDBHelper(std::move(folder), std::move(sync), std::move(taken)));
    {
      std::lock_guard<std::mutex> guard(sharedLock);
      sharedReadDone = std::move(helper);
      sharedReading = false;
    }
    sharedRead.notify_all();
    dispatch::async(dispatch::mainQueue(), RunWaitingForHome);
  });
}

void UDBHelper::reloadSharedInBackground(std::function<void(bool read)> done) {
  auto answer = [done] {
    if (done) done(!UDBHelper::sharedHelper().isReadOnly());
  };
  std::unique_lock<std::mutex> lock(sharedLock);
  if (!shared) {
    lock.unlock();
    loadSharedInBackground(std::move(answer));
    return;
  }
  UDBHelper& current = *shared;
  lock.unlock();
  // As reload: storage is not the whole truth while changes wait to be written.
  if (current.udb_ && !current.readOnly_ && !current.flushPendingWrites()) {
    loadSharedInBackground([failed = std::move(done)] {
      if (failed) failed(false);
    });
    return;
  }
  // A prepared import's queue may hold the store still: its database is let go now, and
  // the facade replaced writes nothing more as it goes.
  if (current.udb_) current.udb_->Close();
  current.udb_.reset();
  // The tree a failed read keeps is handed on by the main thread, which holds the tree.
  const bool wasReadOnly = current.readOnly_;
  ReadTheStoreOnly taken{current.reportedReadOnly_, nullptr};
  // The list of saved objects, which may be a million entries, is settled (a rewrite of its
  // files under way ends) and let go on the home's queue, before the read takes the files.
  if (current.list_) {
    dispatch::async(HomeLoadQueue(), [list = std::shared_ptr<SavedObjectsList>(std::move(current.list_))]() mutable {
      list.reset();
    });
  }
  std::shared_ptr<UDBHelper> replaced;
  lock.lock();
  replaced = std::move(shared);
  sharedReading = true;
  lock.unlock();
  LOG(INFO) << "UDBHelper: the home is read again";
  // The tree replaced lives until the new one is in place: screens show it meanwhile. Then
  // it goes a slice at a time.
  WaitingForHome().push_back([replaced, wasReadOnly, answer = std::move(answer)]() mutable {
    RefPtr<UserGroup> root = std::move(wasReadOnly ? replaced->unreadableRoot_ : replaced->udbRoot_);
    replaced.reset();
    // As reload keeps it: the tree on screen before a read that failed, whose edits are
    // then said not to be stored. It stays whole.
    UDBHelper& now = UDBHelper::sharedHelper();
    if (now.readOnly_) now.unreadableRoot_ = root;
    if (root && root->RefCount() == 1) SlicedRelease::Start(std::move(root));
    answer();
  });
  readSharedOnQueue(current.folder_, current.sync_, std::move(taken));
}

void UDBHelper::SetHomeReadHookForTesting(std::function<void()> hook) { homeReadHook = std::move(hook); }

void UDBHelper::setSharedHelperForTesting(std::unique_ptr<UDBHelper> helper) {
  std::unique_lock<std::mutex> lock(sharedLock);
  // A read under way would be taken in over the one given.
  sharedRead.wait(lock, [] { return !sharedReading; });
  sharedReadDone.reset();
  shared = std::move(helper);
}

UDBHelper::Services& UDBHelper::services() {
  static Services installed;
  return installed;
}

UDBHelper::UDBHelper(std::string udbFolder, std::shared_ptr<SyncManager> syncManager)
    : folder_(std::move(udbFolder)), sync_(std::move(syncManager)) {
  // A store that does not open or read leaves the facade read-only, which it says.
  static_cast<void>(reload());
}

UDBHelper::UDBHelper(std::string udbFolder, std::shared_ptr<SyncManager> syncManager, ReadTheStoreOnly taken)
    : folder_(std::move(udbFolder)),
      sync_(std::move(syncManager)),
      reportedReadOnly_(taken.reportedReadOnly),
      unreadableRoot_(std::move(taken.unreadableRoot)) {
  static_cast<void>(readStore());
}

// The store writes what waits as it closes (a failure is its error line): the shared
// facade goes at the process's end, after the notification centre, so nothing is posted.
// The list follows what the store took.
UDBHelper::~UDBHelper() {
  if (!udb_ || readOnly_) return;
  prepareListWrite();
  if (udb_->Flush()) commitList();
}

bool UDBHelper::reload() {
  // Storage is not the whole truth while changes wait to be written: read now, a group
  // would come back without its newest members.
  if (udb_ && !readOnly_ && !flushPendingWrites()) return false;
  // A prepared import's queue may hold the store still: its database is let go now.
  if (udb_) udb_->Close();
  const bool read = readStore();
  finishLoad();
  return read;
}

bool UDBHelper::readStore() {
  udb_ = std::make_unique<udb::UDBV2>();
  bool opened = udb_->Open(folder_);
  RefPtr<UserGroup> root;
  bool read = opened && udb_->ReadAll(&root);
  if (!read) {
    // Nothing the store holds is known, so nothing may be written over it: an empty tree
    // that lives in memory only until a reload succeeds. The tree it replaces stays while
    // its objects may be on screen, so that their edits are said not to be stored.
    if (udbRoot_ && !readOnly_) unreadableRoot_ = udbRoot_;
    root = new UserGroup;
    readOnly_ = true;
    openFailure_ = udb_->lastError().empty() ? std::string("the records could not be read") : udb_->lastError();
    if (!reportedReadOnly_) {
      std::fprintf(stderr, "UDBHelper: ERROR: The user database could not be %s; changes will not be saved.\n",
                   opened ? "read" : "opened");
      reportedReadOnly_ = true;
    }
  } else {
    readOnly_ = false;
    reportedReadOnly_ = false;
    openFailure_.clear();
    unreadableRoot_ = nullptr;
  }
  udbRoot_ = root;

  if (read && (udb_->failedRecords() > 0 || udb_->repaired())) {
    // An object may look orphaned only because its parent's record did not read (or
    // did not survive a repair): keep every record until a load reads them all.
    LOG(WARNING) << "UDBHelper: " << udb_->failedRecords() << " records could not be read"
                 << (udb_->repaired() ? " and the database was repaired" : "")
                 << "; no orphans are removed in this load";
  } else if (read) {
    const UUID kept[] = {kFavoritesUUID, kRecentsUUID, kReverseGeocodeUUID, kRouteRefetchUUID, kSavedMapAreasUUID};
    for (size_t i = udbRoot_->children().size(); i-- > 0;) {
      RefPtr<UserObject> child = udbRoot_->children()[i];
      if (child->kind == UK_GROUP && std::find(std::begin(kept), std::end(kept), child->uuid) != std::end(kept))
        continue;
      LOG(INFO) << "UDBHelper: Removing orphan UO: kind=" << UserObjectKindName(child->kind)
                << ", uuid=" << child->uuid.ToString();
      udbRoot_->RemoveChildAt(i);
      // Deleted by finishLoad: a deletion is a sync event and a notification, which
      // belong to the main thread.
      orphans_.push_back(child);
    }
  }

  favorites_ = FindOrCreateChildGroup(udbRoot_.get(), kFavoritesUUID, "Favorites");
  countUnreadSavedObjects();
  recents_ = FindOrCreateChildGroup(udbRoot_.get(), kRecentsUUID, "Places.TabRecents");
  objectsNeedingReverseGeocode_ = FindOrCreateChildGroup(udbRoot_.get(), kReverseGeocodeUUID, "Pins.RevGeocodePending");
  routeSegsNeedingFetch_ = FindOrCreateChildGroup(udbRoot_.get(), kRouteRefetchUUID, "Routes.RefetchSegments");
  return read;
}

void UDBHelper::finishLoad() {
  std::vector<RefPtr<UserObject>> orphans = std::move(orphans_);
  orphans_.clear();
  std::vector<UUID> removed;
  for (const RefPtr<UserObject>& orphan : orphans) {
    VisitUserObjects(orphan.get(), [&](UserObject* current) {
      removed.push_back(current->uuid);
      return current->kind != UK_GROUP;
    });
    // Said when it fails; the records go with the next write that succeeds.
    static_cast<void>(deleteObjectAndDependents(orphan.get()));
  }
  // Orphans are what a write stopped half-way left (an import killed before the group
  // that names it was stored): deleted, their bytes would stay in the store's files for
  // good, read at every launch.
  if (!removed.empty() && udb_) udb_->Reclaim(removed);
  if (listWriteFailed_) {
    listWriteFailed_ = false;
    postUserDatabaseFailedNotification(false);
  }
  postFavoritesReloadedNotification();
}

namespace {

// Under the key of kind 6 with the zero uuid: the list of saved objects as the store last
// knew it (SavedObjectsList::Summary), written in the same write as the change.
std::string ListSummaryKey() { return udb::UDBV2::Key(udb::UDBV2::kFacadeKey, UUID()); }

// As the record holds it (whole microseconds): an object read back compares equal.
double RecordModified(const UserObject* object) {
  return udb::SecondsFromRecordTime(udb::RecordTimeFromSeconds(object->modified));
}

}  // namespace

std::unordered_map<UUID, double> UDBHelper::savedObjects() const {
  std::unordered_map<UUID, double> saved;
  if (!favorites_) return saved;
  VisitUserObjects(static_cast<const UserObject*>(favorites_), [&](const UserObject* object) {
    if (object != favorites_ && !object->uuid.IsNull()) saved[object->uuid] = RecordModified(object);
    return object->kind == UK_GROUP;
  });
  return saved;
}

SavedObjectsList::Summary UDBHelper::savedObjectsSummary() const {
  SavedObjectsList::Summary summary;
  if (!favorites_) return summary;
  VisitUserObjects(static_cast<const UserObject*>(favorites_), [&](const UserObject* object) {
    if (object != favorites_ && !object->uuid.IsNull()) {
      ++summary.count;
      summary.digest += SavedObjectsList::EntryDigest(object->uuid, RecordModified(object));
    }
    return object->kind == UK_GROUP;
  });
  return summary;
}

bool UDBHelper::listsObject(const UserObject* object) const {
  if (!favorites_ || object == favorites_) return false;
  // The favourites' own members, most of what is listed, without a walk: a large import
  // asks this of every object it links.
  if (!object->uuid.IsNull()) {
    const auto& parents = object->parents();
    if (std::find(parents.begin(), parents.end(), favorites_) != parents.end()) return true;
  }
  // Up through groups only: a route's points belong to the route, not to the list.
  return HasAncestor(object, favorites_, true);
}

void UDBHelper::noteListChange(UserObject* object, bool withMembers) {
  if (!object || !list_ || readOnly_) return;
  // Only what is listed or was: the recents churn with every object shown.
  const auto note = [&](UserObject* current) {
    if (listsObject(current) || list_->Names(current->uuid)) listChanges_.emplace_back(current);
  };
  if (!withMembers || object->kind != UK_GROUP) {
    note(object);
    return;
  }
  VisitUserObjects(object, [&](UserObject* current) {
    note(current);
    return current->kind == UK_GROUP;
  });
}

void UDBHelper::prepareListWrite() {
  udb::UDBV2* store = writableStore();
  if (!list_ || !store) return;
  for (const RefPtr<UserObject>& object : listChanges_) {
    if (listsObject(object.get()))
      list_->Put(object->uuid, RecordModified(object.get()));
    else
      list_->Remove(object->uuid);
  }
  listChanges_.clear();
  if (list_->pending())
    store->WriteRecordLater(ListSummaryKey(), SavedObjectsList::EncodeSummary(list_->NextSummary()));
}

void UDBHelper::commitList() {
  if (!list_ || !list_->pending()) return;
  std::string error;
  // Left pending, the changes go with the next write; until then the store's summary is
  // newer than the list, which a count after damage then does not rely on.
  if (!list_->Commit(&error)) LOG(WARNING) << "UDBHelper: the list of saved objects could not be written: " << error;
}

void UDBHelper::syncListWithTree(const std::unordered_map<UUID, double>& now) {
  if (readOnly_ || !list_) return;
  const auto summary = [&]() -> std::optional<SavedObjectsList::Summary> {
    const std::optional<std::string> bytes = udb_->ReadRecord(ListSummaryKey());
    return bytes ? SavedObjectsList::DecodeSummary(*bytes) : std::nullopt;
  }();
  if (list_->checked() && !list_->cutShort() && summary && *summary == list_->NextSummary() && list_->entries() == now)
    return;
  // The list first: written after the summary, a failure between the two would leave a
  // summary newer than the list.
  std::string error;
  if (!list_->Reset(now, (summary ? summary->generation : 0) + 1, &error)) {
    LOG(WARNING) << "UDBHelper: the list of saved objects could not be written: " << error;
    return;
  }
  udb_->WriteRecordLater(ListSummaryKey(), SavedObjectsList::EncodeSummary(list_->NextSummary()));
  // Said (by finishLoad, on the main thread) when it fails; the summary goes with the next
  // write that succeeds.
  if (!udb_->Flush()) listWriteFailed_ = true;
}

void UDBHelper::countUnreadSavedObjects() {
  unreadSavedObjects_ = 0;
  unreadUncounted_ = false;
  listCheckedWhole_ = false;
  damagedCopy_ = udb_->repaired() ? udb_->damagedCopy() : std::string();
  listChanges_.clear();
  if (readOnly_) {
    list_.reset();
    return;
  }
  list_ = std::make_unique<SavedObjectsList>(folder_);
  const SavedObjectsList::ReadState read = list_->Read();
  // A group may name a member deleted just before a crash, which a clean load passes
  // over: only a load that met damage counts what is missing. A save cut short at the end
  // of the log is what a kill leaves and loses nothing confirmed, but a log cut there by
  // other means looks the same and may have lost more: the list, which knows every save
  // that was confirmed, tells.
  const bool damaged = udb_->repaired() || udb_->failedRecords() > 0;
  const bool cutShort = udb_->droppedUnfinishedWrite();
  const std::optional<std::string> bytes = udb_->ReadRecord(ListSummaryKey());
  const std::optional<SavedObjectsList::Summary> summary =
      bytes ? SavedObjectsList::DecodeSummary(*bytes) : std::nullopt;
  // The list is committed only once the store took the write that carries its summary: a
  // list newer than that summary (or than a store that lost it) outlived writes the store
  // had confirmed, which LevelDB may drop without a word (a log lost whole, or its end
  // zeroed by a power cut). Counted like damage.
  const bool storeBehind = read == SavedObjectsList::ReadState::kRead && list_->checked() &&
                           (!summary || list_->generation() > summary->generation);
  // A clean load of a store whose summary is the list's, and whose tree has the count and
  // digest they say, holds what the list holds: nothing to count and nothing to write, so
  // the saved objects are not gathered by uuid and compared one by one.
  if (!damaged && !cutShort && !storeBehind && read == SavedObjectsList::ReadState::kRead && list_->checked() &&
      !list_->cutShort() && summary && *summary == list_->NextSummary()) {
    const SavedObjectsList::Summary tree = savedObjectsSummary();
    if (tree.count == summary->count && tree.digest == summary->digest) return;
  }
  listCheckedWhole_ = true;
  const std::unordered_map<UUID, double> now = savedObjects();
  if (damaged || cutShort || storeBehind) {
    // The list is the store's when it is at least as new as the summary the store kept of
    // it (a log cut short loses the newest summaries, never the list); a store of a version
    // that kept no summary goes by its list as it is.
    const bool listUsable = read == SavedObjectsList::ReadState::kRead &&
                            (!summary || (list_->checked() && list_->generation() >= summary->generation));
    if (listUsable) {
      for (const auto& [uuid, modified] : list_->entries()) {
        const auto back = now.find(uuid);
        if (back == now.end() || back->second < modified) ++unreadSavedObjects_;
      }
    } else if (!damaged && !summary && read == SavedObjectsList::ReadState::kMissing && udb_->unreadMembers().empty()) {
      // A store of a version that kept neither list nor summary, whose only trouble is the
      // save cut short: there is nothing to count by, and it is what a kill leaves.
    } else {
      // Without the list only the store's summary is left: a store that holds what it says
      // and that met no reported loss lost nothing. Anything else cannot be counted. A list
      // that is gone or behind a store that keeps a summary is not what a kill leaves (the
      // list follows every write the store took): a log cut short then may have lost saves
      // that were confirmed.
      uint64_t digest = 0;
      for (const auto& [uuid, modified] : now) digest += SavedObjectsList::EntryDigest(uuid, modified);
      const bool lossReported = udb_->failedRecords() > 0 || !udb_->unreadMembers().empty() || cutShort;
      unreadUncounted_ = lossReported || !summary || summary->count != now.size() || summary->digest != digest;
    }
    const std::string kept = damagedCopy_.empty() ? std::string() : "; the damaged database is kept in " + damagedCopy_;
    if (unreadUncounted_)
      LOG(WARNING) << "UDBHelper: saved objects may not have come back as they were, and how many cannot be told"
                   << kept;
    else if (unreadSavedObjects_ > 0)
      LOG(WARNING) << "UDBHelper: " << unreadSavedObjects_ << " saved objects did not come back as they were"
                   << (damaged    ? std::string()
                       : cutShort ? " (the log was cut short by more than a save that had not finished)"
                                  : " (the store holds less than the list of saved objects beside it)")
                   << kept;
  }
  syncListWithTree(now);
}

bool UDBHelper::reopenIfUnopened() {
  if (!readOnly_) return true;
  return reload();
}

bool UDBHelper::isTopGroupObject(const UserObject* object) const {
  return object && (object == favorites_ || object == recents_ || object == objectsNeedingReverseGeocode_ ||
                    object == routeSegsNeedingFetch_);
}

bool UDBHelper::isSavedObject(const UserObject* object) const {
  if (!object || object->uuid.IsNull()) return false;
  std::vector<const UserObject*> pending{object};
  std::unordered_set<const UserObject*> seen;
  while (!pending.empty()) {
    const UserObject* current = pending.back();
    pending.pop_back();
    if (isTopGroupObject(current)) return true;
    if (current->uuid.IsNull() || !seen.insert(current).second) continue;
    pending.insert(pending.end(), current->parents().begin(), current->parents().end());
  }
  return false;
}

bool UDBHelper::isFavObject(const UserObject* object) const { return HasAncestor(object, favorites_, false); }

bool UDBHelper::isSyncingGroup(const UserObject* object) const {
  return object && (object == favorites_ || isFavObject(object));
}

bool UDBHelper::isSyncingObject(const UserObject* object) const {
  if (!object) return false;
  if (IsGroupLikeKind(object->kind) && isSyncingGroup(object)) return true;
  const auto& parents = object->parents();
  for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
    if (IsGroupLikeKind((*it)->kind) && isSyncingGroup(*it)) return true;
  }
  return false;
}

bool UDBHelper::isDependentObject(const UserObject* object) {
  if (!object) return false;
  const auto& parents = object->parents();
  return std::any_of(parents.begin(), parents.end(),
                     [](const UserObject* parent) { return IsDependentKind(parent->kind); });
}

UserObject* UDBHelper::nonDependentParent(UserObject* object) {
  while (object) {
    UserObject* owner = nullptr;
    for (UserObject* parent : object->parents()) {
      if (IsDependentKind(parent->kind)) {
        owner = parent;
        break;
      }
    }
    if (!owner) return object;
    object = owner;
  }
  return nullptr;
}

UserObject* UDBHelper::findEquivalentObject(const UserObject* object) const {
  if (!object || object->uuid.IsNull() || !favorites_) return nullptr;
  std::vector<UserObject*> pending{favorites_};
  while (!pending.empty()) {
    UserObject* current = pending.back();
    pending.pop_back();
    if (current->uuid == object->uuid) return current;
    if (!IsGroupLikeKind(current->kind)) continue;
    const auto& children = static_cast<UserGroup*>(current)->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
  }
  return nullptr;
}

std::string UDBHelper::objDescription(const UserObject* object) const {
  if (!object) return "(null)";
  const Services& installed = services();
  std::string title = installed.describeObject ? installed.describeObject(object) : object->name;
  return title + " (" + UserObjectKindName(object->kind) + ")";
}

bool UDBHelper::updateAltitude(UserObject* object) {
  if (!object) return false;
  bool filled = false;
  auto fill = [&](UserObject* target) { filled = FillElevation(target) || filled; };
  switch (object->kind) {
    case UK_LISTING:
    case UK_PIN:
      fill(object);
      break;
    case UK_ROUTE_SEG:
      if (auto* route = FirstParentOfKind<UserRoute>(object, UK_ROUTE)) {
        const auto& segments = route->segments();
        auto at = std::find_if(segments.begin(), segments.end(), [&](const auto& s) { return s.get() == object; });
        size_t index = size_t(at - segments.begin());
        const auto& points = route->controlPoints();
        if (at != segments.end() && index < points.size()) fill(points[index].get());
        if (at != segments.end() && index + 1 < points.size()) fill(points[index + 1].get());
      }
      break;
    case UK_TRACK_SEG:
      for (const RefPtr<UserObject>& child : static_cast<UserGroup*>(object)->children()) fill(child.get());
      break;
    case UK_ROUTE: {
      const auto& points = static_cast<UserRoute*>(object)->controlPoints();
      if (!points.empty()) {
        fill(points.front().get());
        fill(points.back().get());
      }
      break;
    }
    case UK_TRACK: {
      const auto& segments = static_cast<UserTrack*>(object)->segments();
      if (!segments.empty() && !segments.front()->children().empty()) fill(segments.front()->children().front().get());
      if (!segments.empty() && !segments.back()->children().empty()) fill(segments.back()->children().back().get());
      break;
    }
    default:
      break;
  }
  return filled;
}

bool UDBHelper::updateObjectCache(UserObject* object) {
  if (!object) return false;
  bool changed = updateAltitude(object);
  if (object->placeId == -1 && services().updateAssociatedPDB)
    changed = services().updateAssociatedPDB(object, false) || changed;
  if (object->kind == UK_TRACK) {
    for (const RefPtr<UserPathSegment>& segment : static_cast<UserTrack*>(object)->segments()) {
      auto* trackSegment = static_cast<UserTrackSegment*>(segment.get());
      if (trackSegment->Duration() != 0 || trackSegment->samples.size() < 2) continue;
      double duration = trackSegment->samples.back().time - trackSegment->samples.front().time;
      if (duration > 0 && std::isfinite(duration)) {
        trackSegment->duration = duration;
        changed = true;
      }
    }
  }
  if (changed) updateObject(object);
  return changed;
}

bool UDBHelper::loadObject(UserObject* object) {
  if (!object) return false;
  if (object->kind == UK_ROUTE_SEG || object->kind == UK_TRACK_SEG) {
    UserObject* owner = FirstParentOfKind<UserObject>(object, UK_ROUTE);
    if (!owner) owner = FirstParentOfKind<UserObject>(object, UK_TRACK);
    if (!owner) return false;
    if (!loadObject(owner)) {
      // The owner counted the load although it failed; a segment's failed load is not
      // paired with an unload, so give the owner's count back here.
      unloadObject(owner);
      return false;
    }
    object->AddRef();
    return true;
  }
  object->AddRef();
  ++object->auxLoadCount;
  if (!object->HasAux() || object->IsAuxLoaded()) return true;
  if (IsPathKind(object->kind)) {
    auto* path = static_cast<UserPath*>(object);
    if (object->kind == UK_ROUTE && static_cast<UserRoute*>(object)->EffectiveTransportOptions().mode == 3) return true;
    bool ok = true;
    for (const RefPtr<UserPathSegment>& segment : path->segments()) {
      if (ok && segment->HasAux() && !segment->IsAuxLoaded()) ok = udb_->ReadAux(segment.get());
    }
    return ok && path->IsAuxLoaded();
  }
  return udb_->ReadAux(object);
}

void UDBHelper::unloadObject(UserObject* object) {
  if (!object) return;
  if (object->kind == UK_ROUTE_SEG || object->kind == UK_TRACK_SEG) {
    UserObject* owner = FirstParentOfKind<UserObject>(object, UK_ROUTE);
    if (!owner) owner = FirstParentOfKind<UserObject>(object, UK_TRACK);
    if (owner) unloadObject(owner);
    object->Release();
    return;
  }
  if (--object->auxLoadCount == 0) object->UnloadAux();
  object->Release();
}

void UDBHelper::logEvent(const SyncEvent& event) {
  if (sync_ && !readOnly_) sync_->logEvent(event);
}

void UDBHelper::logEvents(const std::vector<SyncEvent>& events) {
  if (sync_ && !readOnly_ && !events.empty()) sync_->logEvents(events);
}

std::unique_ptr<UDBHelper::PreparedLink> UDBHelper::prepareImportLink(const UserGroup* group, int mode,
                                                                      std::optional<double> modifyTime,
                                                                      const std::vector<UserObject*>* members) {
  auto link = std::make_unique<PreparedLink>();
  if (!group) return link;
  const bool withGroup = mode == kMergeNewGroup && !members;
  // What joins the favourites, and where the walks below begin (each object met once).
  std::vector<const UserObject*> joining;
  if (withGroup) joining.push_back(group);
  if (members) {
    link->members = *members;
    joining.insert(joining.end(), members->begin(), members->end());
  } else {
    for (const RefPtr<UserObject>& member : group->children()) joining.push_back(member.get());
  }
  const std::vector<const UserObject*> roots = withGroup ? std::vector<const UserObject*>{group} : joining;
  // What the link stores as an object of its own is listed: what joins, and the members of
  // the groups among it; a route or track brings its parts.
  for (const UserObject* root : roots) {
    VisitUserObjects(root, [&](const UserObject* object) {
      if (!object->uuid.IsNull()) link->listed.emplace(object->uuid, RecordModified(object));
      return object->kind == UK_GROUP;
    });
  }
  // The events of a synced favourites, as the saves of the link make them.
  if (!modifyTime) return link;
  const double time = *modifyTime;
  const double joined = mode == kMergeNewGroup ? time : group->modified;
  for (const UserObject* root : roots) {
    VisitUserObjects(root, [&](const UserObject* object) {
      const std::string uuid = object->uuid.ToString();
      link->events.emplace_back(SyncEvent::UpdateObject, uuid, std::nullopt, time);
      if (!IsPathKind(object->kind) && object->IsAuxLoaded())
        link->events.emplace_back(SyncEvent::UpdateAux, uuid, std::nullopt, time);
      return true;
    });
  }
  const std::string favorites = kFavoritesUUID.ToString();
  for (const UserObject* object : joining)
    link->events.emplace_back(SyncEvent::GroupAdd, object->uuid.ToString(), favorites, joined);
  // The members of the groups that enter with it (the import group's own join nothing).
  for (const UserObject* root : roots) {
    VisitUserObjects(root, [&](const UserObject* object) {
      if (object->kind != UK_GROUP) return false;
      if (object == group) return true;
      const std::string parent = object->uuid.ToString();
      for (const RefPtr<UserObject>& member : static_cast<const UserGroup*>(object)->children())
        link->events.emplace_back(SyncEvent::GroupAdd, member->uuid.ToString(), parent, joined);
      return true;
    });
  }
  for (const SyncEvent& event : link->events) syncjournal::AppendEvent(link->encodedEvents, event);
  return link;
}

void UDBHelper::takePreparedListEntries() {
  if (!preparedLink_ || !list_ || readOnly_) return;
  SavedObjectsList::NewEntries listed = std::move(preparedLink_->listed);
  preparedLink_->listed.clear();
  for (const UUID& uuid : preparedSpoiled_) listed.erase(uuid);
  list_->PutNew(std::move(listed));
}

void UDBHelper::logPreparedEvents() {
  if (!preparedLink_ || !sync_ || readOnly_) return;
  std::vector<SyncEvent> events = std::move(preparedLink_->events);
  std::string encoded = std::move(preparedLink_->encodedEvents);
  preparedLink_->events.clear();
  preparedLink_->encodedEvents.clear();
  if (!preparedSpoiled_.empty()) {
    std::unordered_set<std::string> spoiled;
    for (const UUID& uuid : preparedSpoiled_) spoiled.insert(uuid.ToString());
    std::erase_if(events, [&](const SyncEvent& event) { return spoiled.count(event.uuid()) > 0; });
    encoded.clear();
    for (const SyncEvent& event : events) syncjournal::AppendEvent(encoded, event);
  }
  sync_->logEncodedEvents(std::move(events), encoded);
}

void UDBHelper::spoilPrepared(UserObject* object, UserObject* twin) {
  VisitUserObjects(static_cast<const UserObject*>(object), [&](const UserObject* current) {
    preparedSpoiled_.insert(current->uuid);
    return true;
  });
  if (preparedMembers_) preparedMembers_->erase(object);
  LOG(WARNING) << "UDBHelper: an imported object was stored meanwhile; the stored one is kept";
  // Said when it fails; the record goes with the next write that succeeds.
  static_cast<void>(writeObjectModifyTimeSync(twin, twin->modified, false));
}

bool UDBHelper::inPreparedImport(const UserObject* object) const {
  if (!preparedImport_ || !object) return false;
  if (preparedMembers_ ? preparedMembers_->count(object) > 0 : object == preparedImport_.get()) return true;
  for (const UserObject* parent : object->parents())
    if (inPreparedImport(parent)) return true;
  return false;
}

bool UDBHelper::storeObject(UserObject* top, double time, bool sync, std::vector<SyncEvent>* events) {
  // A prepared import's records are on storage: its objects are linked, not written.
  const bool prepared = inPreparedImport(top);
  if (prepared && preparedTime_) time = *preparedTime_;
  // Its events and its entry in the list come with the link, worked out beside it.
  if (prepared && preparedLink_) return writableStore() != nullptr;
  udb::UDBV2* store = prepared ? nullptr : writableStore();
  noteListChange(top, false);
  // Nothing of a prepared object's is written or logged unsynced: a walk of it would
  // only cost the main thread, once for each object of a large import.
  if (prepared && !sync) return writableStore() != nullptr;
  // One atomic write: a route is never on storage with some of its parts old.
  if (store) store->BeginBatch();
  VisitUserObjects(top, [&](UserObject* current) {
    if (sync) current->modified = time;
    // In the batch nothing is written yet: false only for kinds that have no record.
    if (store) static_cast<void>(store->WriteObject(current));
    // Spelt out for the events alone: unsynced, a large import made and dropped one each.
    const std::string uuid = sync ? current->uuid.ToString() : std::string();
    if (sync) events->emplace_back(SyncEvent::UpdateObject, uuid, std::nullopt, time);
    if (!IsPathKind(current->kind) && current->IsAuxLoaded() && prepared) {
      if (sync) events->emplace_back(SyncEvent::UpdateAux, uuid, std::nullopt, time);
    } else if (!IsPathKind(current->kind) && current->IsAuxLoaded() && store) {
      if (!store->WriteAux(current)) {
        ns::log("UDBHelper: Failed to write object aux!");
      } else if (sync) {
        events->emplace_back(SyncEvent::UpdateAux, uuid, std::nullopt, time);
      }
    }
    return current->kind != UK_GROUP;
  });
  if (prepared) return writableStore() != nullptr;
  return store && store->CommitBatch();
}

bool UDBHelper::writeContainer(UserObject* container, double time, bool sync, std::vector<SyncEvent>* events,
                               const std::vector<UserObject*>* changed, bool joined) {
  if (container->kind != UK_GROUP) {
    // A failure is said there, also while the store is not open; the change stays in memory.
    static_cast<void>(writeObjectModifyTimeSync(container, time, sync));
    return false;
  }
  bool journaled = false;
  // A group's record alone, as a write of it would store it.
  if (sync) {
    container->modified = time;
    events->emplace_back(SyncEvent::UpdateObject, container->uuid.ToString(), std::nullopt, time);
  }
  if (udb::UDBV2* store = writableStore()) {
    // A few members in or out of a large group are a journal entry each, written now with
    // whatever else the call writes; the record follows on the store's writer. Many of
    // them (an import into a new group) cost less as the whole record at the turn's end.
    const size_t members = static_cast<UserGroup*>(container)->children().size();
    if (changed && store->CanJournal(container->uuid) &&
        (changed->size() <= kJournaledChanges || changed->size() * 4 < members)) {
      // In a batch the batch's commit answers; outside one a failure is said there.
      bool written = true;
      journaled = true;
      for (UserObject* member : *changed) written = store->JournalMember(container, member->uuid, joined) && written;
      if (!written && !store->InBatch()) postUserDatabaseFailedNotification(false);
    } else {
      store->WriteObjectLater(container);
    }
    noteListChange(container, false);
    scheduleFlush();
  }
  postObjectChangedNotification(container);
  return journaled;
}

void UDBHelper::scheduleFlush() {
  if (flushScheduled_) return;
  flushScheduled_ = true;
  std::weak_ptr<UDBHelper*> self = self_;
  dispatch::async(dispatch::mainQueue(), [self] {
    if (auto alive = self.lock()) static_cast<void>((*alive)->flushPendingWrites());  // said when it fails
  });
}

bool UDBHelper::flushPendingWrites() {
  flushScheduled_ = false;
  udb::UDBV2* store = writableStore();
  if (!store) return true;
  // The list's summary goes with what waits; the list follows once that is on storage.
  prepareListWrite();
  if (store->Flush()) {
    commitList();
    return true;
  }
  postUserDatabaseFailedNotification(false);
  return false;
}

void UDBHelper::foldGroupJournalsSoon() {
  if (udb::UDBV2* store = writableStore()) store->FoldJournalsSoon();
}

bool UDBHelper::persist() {
  flushScheduled_ = false;
  udb::UDBV2* store = writableStore();
  if (!store) return true;
  prepareListWrite();
  if (store->Persist()) {
    commitList();
    return true;
  }
  postUserDatabaseFailedNotification(false);
  return false;
}

uint64_t UDBHelper::roomNeededToOpen() const {
  return readOnly_ && udb_ && udb_->LastErrorIsNoSpace() ? udb_->RoomNeeded() : 0;
}

uint64_t UDBHelper::roomMissingFor(const UserGroup* group) const {
  if (!group) return 0;
  // Records of a few thousand objects tell their size well enough; serialising a million
  // would hold up the screen. A group's record lists its members (16 bytes each) and is
  // counted once, never taken for the size of every object.
  constexpr size_t kSampled = 4000;
  // A key, and what LevelDB adds to a record in its log and in a table.
  constexpr uint64_t kRecordOverhead = 17 + 16;
  size_t leaves = 0, sampled = 0;
  uint64_t sampledBytes = 0, groupBytes = 0;
  std::string record;
  VisitUserObjects(static_cast<const UserObject*>(group), [&](const UserObject* object) {
    if (object->kind == UK_GROUP) {
      groupBytes +=
          kRecordOverhead + 64 + object->name.size() + 16 * static_cast<const UserGroup*>(object)->children().size();
      return true;
    }
    ++leaves;
    if (sampled >= kSampled) return true;
    ++sampled;
    record.clear();
    // An object not yet given its identity (an import's) does not serialise: its name and
    // a small pin's fields stand for it.
    constexpr uint64_t kSmallRecord = 64;
    sampledBytes += kRecordOverhead + (udb::SerializeUserObject(udb::kModernRecordOptions, &record, object)
                                           ? record.size()
                                           : kSmallRecord + object->name.size());
    if (IsPathKind(object->kind) || !object->IsAuxLoaded()) return true;
    record.clear();
    if (udb::SerializeUserObjectAux(udb::kModernRecordOptions, &record, object))
      sampledBytes += kRecordOverhead + record.size();
    return true;
  });
  // The favourites' record names every new member, and the list of saved objects beside
  // the store each object (25 bytes).
  const double records = (sampled ? double(sampledBytes) * double(leaves) / double(sampled) : 0.0) +
                         double(groupBytes) + 16.0 * double(group->children().size()) + 25.0 * double(leaves);
  // The records go into the log, and then into a table written beside it before the log
  // goes: nearly twice their size for a while (the log's framing is lighter than the
  // table's), with a margin.
  const uint64_t needed = uint64_t(records * 1.8) + (1u << 20);
  struct statvfs disk {};
  if (::statvfs(folder_.c_str(), &disk) != 0) return 0;
  const uint64_t free = uint64_t(disk.f_bavail) * disk.f_frsize;
  return free >= needed ? 0 : needed - free;
}

void UDBHelper::postUserDatabaseFailedNotification(bool refused) const {
  std::string reason = refused ? openFailure_ : (udb_ ? udb_->lastError() : std::string());
  ns::Value::Dictionary info{{"Reason", ns::Value(reason)}, {"Refused", ns::Value(refused)}};
  // A full disk is mended by freeing space: the user is told how much.
  if (udb_ && udb_->LastErrorIsNoSpace()) info["Needed"] = ns::Value(udb_->RoomNeeded());
  ns::NotificationCenter::defaultCenter().post(kUserDatabaseFailedNotification, {}, ns::Value(std::move(info)));
}

UDBHelper::Batch::Batch(UDBHelper& helper) : helper_(helper), store_(helper.writableStore()) {
  if (store_) store_->BeginBatch();
}

// A failed write is said by the commit itself.
UDBHelper::Batch::~Batch() { static_cast<void>(commit()); }

bool UDBHelper::Batch::commit() {
  if (!open_) return true;
  open_ = false;
  // A reload inside the batch would have replaced the store it began in.
  if (!store_ || store_ != helper_.udb_.get()) return store_ == nullptr;
  // The group records that wait for the end of the turn go in the batch with their members,
  // and so does the list's summary: stopped at any point, the store holds an import with
  // the group that names it, or neither.
  const bool outermost = store_->InOutermostBatch();
  if (outermost) {
    helper_.prepareListWrite();
    store_->WriteWaitingInBatch();
  }
  const bool written = store_->CommitBatch();
  if (written && outermost) helper_.commitList();
  if (!written && !store_->InBatch()) helper_.postUserDatabaseFailedNotification(false);
  return written;
}

bool UDBHelper::writeObjectModifyTimeSync(UserObject* object, double time, bool sync) {
  UserObject* top = nonDependentParent(object);
  if (!top) return true;
  std::vector<SyncEvent> events;
  // False when nothing reached storage: the caller must not take the object for saved.
  const bool written = storeObject(top, time, sync, &events);
  // The change stands in memory: its records wait for the next write, or, while the store
  // is not open, for nothing: said as a refusal, with why the store is not open, for what
  // the user keeps (recently shown objects live in memory then, without a word).
  if (!written && (writableStore() || isFavObject(top) || heldByUnreadableTree(top)))
    postUserDatabaseFailedNotification(!writableStore());
  // An edit of a saved object makes it newer than the list of saved objects says: the
  // list follows at the end of the turn (a failed write: with the next that succeeds).
  if (written && listsObject(top)) scheduleFlush();
  for (const SyncEvent& event : events) logEvent(event);
  postObjectChangedNotification(top);
  return written;
}

void UDBHelper::updateObject(UserObject* object) { updateObjectModifyTime(object, CurrentReferenceTime()); }

void UDBHelper::updateObjectModifyTime(UserObject* object, double time) {
  if (!isSavedObject(object)) {
    // An object of the tree a failed reload replaced is still on screen, and its edit is
    // the user's: it is not stored, and that is said.
    if (readOnly_ && heldByUnreadableTree(object)) postUserDatabaseFailedNotification(true);
    postObjectChangedNotification(object);
    return;
  }
  // A failure is said there, also while the store is not open; the change stays in memory.
  static_cast<void>(writeObjectModifyTimeSync(object, time, isFavObject(object)));
}

bool UDBHelper::heldByUnreadableTree(const UserObject* object) const {
  if (!object || !unreadableRoot_) return false;
  std::vector<const UserObject*> pending{object};
  std::unordered_set<const UserObject*> seen;
  while (!pending.empty()) {
    const UserObject* current = pending.back();
    pending.pop_back();
    if (current == unreadableRoot_.get()) return true;
    if (!seen.insert(current).second) continue;
    pending.insert(pending.end(), current->parents().begin(), current->parents().end());
  }
  return false;
}

void UDBHelper::refuseSave(const char* why) const {
  ns::Value::Dictionary info{
      {"Reason", ns::Value(std::string())}, {"Refused", ns::Value(false)}, {"Unsavable", ns::Value(std::string(why))}};
  ns::NotificationCenter::defaultCenter().post(kUserDatabaseFailedNotification, {}, ns::Value(std::move(info)));
}

bool UDBHelper::saveObject(UserObject* object) {
  if (!object) {
    refuseSave("Nothing");
    return false;
  }
  if (object->kind == UK_ROUTE_SEG || object->kind == UK_TRACK_SEG) {
    UserObject* owner = FirstParentOfKind<UserObject>(object, object->kind == UK_ROUTE_SEG ? UK_ROUTE : UK_TRACK);
    if (owner) return saveObject(owner);
  }
  if (object->kind == UK_PIN && !object->parents().empty()) {
    UserObject* owner = FirstParentOfKind<UserObject>(object, UK_ROUTE);
    if (!owner) owner = FirstParentOfKind<UserObject>(object, UK_ROUTE_SEG);
    if (!owner) owner = FirstParentOfKind<UserObject>(object, UK_TRACK);
    if (owner) return saveObject(owner);
  }
  // Refusals the star would otherwise meet in silence.
  if (object->kind == UK_DEST) {
    refuseSave("Destination");
    return false;
  }
  if (object->kind == UK_ROUTE && static_cast<UserRoute*>(object)->controlPoints().empty()) {
    refuseSave("EmptyRoute");
    return false;
  }
  // A store that did not open is tried once more (the disk may have room by now), before
  // the favourites are taken: a reopen replaces them.
  if (!reopenIfUnopened()) {
    postUserDatabaseFailedNotification(true);
    return false;
  }
  // The place is looked up for a save only.
  if (object->kind != UK_TRACK && object->kind != UK_ROUTE && services().updateAssociatedPDB)
    services().updateAssociatedPDB(object, false);
  return addObjectToGroup(object, favorites_);
}

bool UDBHelper::addObjectToGroup(UserObject* object, UserGroup* group) {
  return addObjectToGroupModifyTime(object, group, CurrentReferenceTime());
}

bool UDBHelper::addObjectToGroupModifyTime(UserObject* object, UserGroup* group, double time) {
  if (!object || !group) return false;
  if (ContainsChild(group, object)) return true;
  bool sync = isSyncingGroup(group);
  RefPtr<UserGroup> heldGroup(group);
  if (readOnly_ && sync && group == favorites_ && reopenIfUnopened()) group = favorites_;
  if (readOnly_ && sync) {
    // What the user keeps would live in memory only and be gone at the next launch.
    postUserDatabaseFailedNotification(true);
    return false;
  }
  const double groupModified = group->modified;
  if (!group->AddChild(object)) return false;
  std::vector<SyncEvent> events;
  UserObject* top = nonDependentParent(object);
  udb::UDBV2* store = writableStore();
  const bool batched = store && store->InBatch();
  // The join and the object's records in one write: a member is stored with its record.
  if (store) store->BeginBatch();
  const std::vector<UserObject*> joined{object};
  const bool journaled = writeContainer(group, time, sync, &events, &joined, true);
  bool stored = top && storeObject(top, time, sync, &events);
  if (store) stored = store->CommitBatch() && stored;
  if (top && !stored && store && !batched) {
    // Not on storage, so not a member: shown saved, it would be gone at the next launch.
    RefPtr<UserObject> held(object);
    group->RemoveChild(object);
    // The join waits among the records to write again: so does its undoing.
    if (journaled) static_cast<void>(store->JournalMember(group, object->uuid, false));
    noteListChange(object, true);
    group->modified = groupModified;
    VisitUserObjects(top, [&](UserObject* current) {
      store->Forget(current);
      return current->kind != UK_GROUP;
    });
    postUserDatabaseFailedNotification(false);
    postObjectChangedNotification(group);
    postObjectChangedNotification(object);
    return false;
  }
  for (const SyncEvent& event : events) logEvent(event);
  if (top) postObjectChangedNotification(top);
  // A prepared import's join of the favourites comes with its link.
  if (sync && !(group == favorites_ && preparedLinkCovers(object)))
    logEvent(SyncEvent(SyncEvent::GroupAdd, object->uuid.ToString(), group->uuid.ToString(), time));
  return true;
}

bool UDBHelper::addObjectsToGroup(const std::vector<RefPtr<UserObject>>& objects, UserGroup* group) {
  return addObjectsToGroupModifyTime(objects, group, CurrentReferenceTime());
}

bool UDBHelper::addObjectsToGroupModifyTime(const std::vector<RefPtr<UserObject>>& objects, UserGroup* group,
                                            double time) {
  if (!group) return false;
  bool sync = isSyncingGroup(group);
  RefPtr<UserGroup> heldGroup(group);
  if (readOnly_ && sync && !objects.empty() && group == favorites_ && reopenIfUnopened()) group = favorites_;
  if (readOnly_ && sync && !objects.empty()) {
    postUserDatabaseFailedNotification(true);
    return false;
  }
  std::vector<UserObject*> added;
  for (const RefPtr<UserObject>& object : objects) {
    if (group->AddChild(object.get())) added.push_back(object.get());
  }
  Batch batch(*this);
  std::vector<SyncEvent> events;
  writeContainer(group, time, sync, &events, &added, true);
  std::vector<SyncEvent> adds;
  std::vector<RefPtr<UserObject>> changed;
  changed.reserve(added.size());
  const std::string groupUuid = sync ? group->uuid.ToString() : std::string();
  for (UserObject* object : added) {
    UserObject* top = nonDependentParent(object);
    // In the batch: its commit answers for every object.
    static_cast<void>(storeObject(top, time, sync, &events));
    changed.emplace_back(top);
    if (sync && !(group == favorites_ && preparedLinkCovers(object)))
      adds.emplace_back(SyncEvent::GroupAdd, object->uuid.ToString(), groupUuid, time);
  }
  // One notice of them all: one each made every listener's work a large import's many
  // times over on the main thread.
  postObjectsChangedNotification(changed);
  const bool written = batch.commit() || readOnly_;
  for (const SyncEvent& event : events) logEvent(event);
  logEvents(adds);
  return written;
}

void UDBHelper::removeObjectFromGroup(UserObject* object, UserGroup* group) {
  if (!object || !group || !ContainsChild(group, object)) return;
  RefPtr<UserObject> held(object);
  double now = CurrentReferenceTime();
  bool sync = isSyncingGroup(group);
  // The object's deletion, the group's record and the list's summary in one write: a
  // process stopped between them would leave a list naming an object the store has not.
  Batch batch(*this);
  group->RemoveChild(object);
  noteListChange(object, true);
  std::vector<SyncEvent> events;
  const std::vector<UserObject*> left{object};
  writeContainer(group, now, sync, &events, &left, false);
  // In the batch: its commit answers, and says a failure.
  if (object->parents().empty()) static_cast<void>(deleteObjectAndDependents(object));
  // Said when it fails; the changes go with the next write that succeeds.
  static_cast<void>(batch.commit());
  for (const SyncEvent& event : events) logEvent(event);
  if (sync) logEvent(SyncEvent(SyncEvent::GroupRemove, object->uuid.ToString(), group->uuid.ToString(), now));
  postObjectChangedNotification(object);
}

void UDBHelper::noteRemovedFromGroup(UserObject* object) {
  noteListChange(object, true);
  if (!listChanges_.empty()) scheduleFlush();
}

void UDBHelper::removeObjectsFromGroup(const std::vector<RefPtr<UserObject>>& objects, UserGroup* group) {
  if (!group) return;
  double now = CurrentReferenceTime();
  bool sync = isSyncingGroup(group);
  Batch batch(*this);
  std::vector<SyncEvent> events;
  std::vector<UserObject*> left;
  for (const RefPtr<UserObject>& object : objects) {
    left.push_back(object.get());
    group->RemoveChild(object.get());
    noteListChange(object.get(), true);
    if (sync) events.emplace_back(SyncEvent::GroupRemove, object->uuid.ToString(), group->uuid.ToString(), now);
    // In the batch: its commit answers, and says a failure.
    if (object->parents().empty()) static_cast<void>(deleteObjectAndDependents(object.get()));
  }
  std::vector<SyncEvent> groupEvents;
  writeContainer(group, now, sync, &groupEvents, &left, false);
  // Said when it fails; the changes go with the next write that succeeds.
  static_cast<void>(batch.commit());
  for (const SyncEvent& event : groupEvents) logEvent(event);
  logEvents(events);
  postObjectsChangedNotification(objects);
}

bool UDBHelper::deleteObjectAndDependents(UserObject* object) {
  udb::UDBV2* store = writableStore();
  if (!object || !store) return true;
  store->BeginBatch();
  VisitUserObjects(object, [&](UserObject* current) {
    // Collected in the batch; the commit answers for them.
    static_cast<void>(store->DeleteObject(current));
    return current->kind != UK_GROUP;
  });
  const bool written = store->CommitBatch();
  // The records stay in memory as deletions and go with the next write that succeeds.
  if (!written) postUserDatabaseFailedNotification(false);
  return written;
}

void UDBHelper::deleteObject(RefPtr<UserObject> object) {
  if (!object) return;
  double now = CurrentReferenceTime();
  const Services& installed = services();
  UserObject* owner = nullptr;
  if (object->kind == UK_ROUTE_SEG || object->kind == UK_TRACK_SEG) {
    auto* path = FirstParentOfKind<UserPath>(object.get(), object->kind == UK_ROUTE_SEG ? UK_ROUTE : UK_TRACK);
    if (path) {
      const auto& segments = path->segments();
      auto at = std::find_if(segments.begin(), segments.end(), [&](const auto& s) { return s.get() == object.get(); });
      path->EraseSegment(size_t(at - segments.begin()));
      owner = path;
    }
  } else if (object->kind == UK_PIN) {
    auto* pin = static_cast<UserPin*>(object.get());
    if (auto* route = FirstParentOfKind<UserRoute>(pin, UK_ROUTE)) {
      const auto& points = route->controlPoints();
      size_t index = size_t(std::find(points.begin(), points.end(), pin) - points.begin());
      UserRouteSegment* refetch = route->RemoveDestination(index);
      if (installed.resetRouteColors) installed.resetRouteColors(route);
      if (installed.fetchRouteDataForSegment) installed.fetchRouteDataForSegment(refetch);
      owner = route;
    } else if (auto* segment = FirstParentOfKind<UserRouteSegment>(pin, UK_ROUTE_SEG)) {
      segment->RemoveChild(pin);
      if (installed.fetchRouteDataForSegment) installed.fetchRouteDataForSegment(segment);
      owner = segment;
    } else if (auto* track = FirstParentOfKind<UserTrack>(pin, UK_TRACK)) {
      track->RemoveWaypoint(pin);
      owner = track;
    } else if (auto* trackSegment = FirstParentOfKind<UserTrackSegment>(pin, UK_TRACK_SEG)) {
      trackSegment->RemoveChild(pin);
      owner = trackSegment;
    }
  }
  // As in a removal from a group: the deletion goes with its groups' records.
  Batch batch(*this);
  if (owner) updateObjectModifyTime(owner, now);

  bool removedFromSyncedGroup = false;
  std::vector<UserObject*> parents = object->parents();
  for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
    UserObject* parent = *it;
    if (!IsGroupLikeKind(parent->kind) || parent == recents_) continue;
    static_cast<UserGroup*>(parent)->RemoveChild(object.get());
    noteListChange(object.get(), true);
    bool sync = isSyncingGroup(parent);
    if (isSavedObject(parent)) {
      std::vector<SyncEvent> events;
      const std::vector<UserObject*> left{object.get()};
      writeContainer(parent, now, sync, &events, &left, false);
      for (const SyncEvent& event : events) logEvent(event);
    }
    if (sync) {
      logEvent(SyncEvent(SyncEvent::GroupRemove, object->uuid.ToString(), parent->uuid.ToString(), now));
      removedFromSyncedGroup = true;
    }
  }
  if (removedFromSyncedGroup) logEvent(SyncEvent(SyncEvent::UpdateObject, object->uuid.ToString(), std::nullopt, now));
  // In the batch: its commit answers, and says a failure.
  if (object->parents().empty()) static_cast<void>(deleteObjectAndDependents(object.get()));
  // Said when it fails; the changes go with the next write that succeeds.
  static_cast<void>(batch.commit());
  postObjectChangedNotification(object.get());
}

void UDBHelper::deleteObjects(const std::vector<RefPtr<UserObject>>& objects) {
  if (objects.empty()) return;
  double now = CurrentReferenceTime();
  std::vector<SyncEvent> events;
  std::vector<RefPtr<UserObject>> groups;
  // What left each of them, in order.
  std::vector<std::vector<UserObject*>> left;
  // Only deletions of the synced tree go to the other devices.
  std::vector<bool> synced;
  for (const RefPtr<UserObject>& object : objects) synced.push_back(isFavObject(object.get()));
  for (const RefPtr<UserObject>& object : objects) {
    std::vector<UserObject*> parents = object->parents();
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
      UserObject* parent = *it;
      if (!IsGroupLikeKind(parent->kind)) continue;
      static_cast<UserGroup*>(parent)->RemoveChild(object.get());
      noteListChange(object.get(), true);
      if (isSyncingGroup(parent))
        events.emplace_back(SyncEvent::GroupRemove, object->uuid.ToString(), parent->uuid.ToString(), now);
      auto at = std::find(groups.begin(), groups.end(), parent);
      if (at == groups.end()) {
        groups.emplace_back(parent);
        left.emplace_back();
        at = groups.end() - 1;
      }
      left[size_t(at - groups.begin())].push_back(object.get());
    }
  }
  Batch batch(*this);
  std::vector<SyncEvent> groupEvents;
  for (size_t i = 0; i < groups.size(); ++i) {
    UserObject* group = groups[i].get();
    if (isSavedObject(group)) writeContainer(group, now, isSyncingGroup(group), &groupEvents, &left[i], false);
  }
  for (const SyncEvent& event : groupEvents) logEvent(event);
  for (size_t i = 0; i < objects.size(); ++i) {
    UserObject* object = objects[i].get();
    // A pin that a route or track still holds keeps its records: without them the
    // route would lose the pin, and with it its shape, at the next launch.
    // In the batch: its commit answers, and says a failure.
    if (object->parents().empty()) static_cast<void>(deleteObjectAndDependents(object));
    if (synced[i]) events.emplace_back(SyncEvent::UpdateObject, object->uuid.ToString(), std::nullopt, now);
  }
  // Said when it fails; the changes go with the next write that succeeds.
  static_cast<void>(batch.commit());
  logEvents(events);
  postObjectsChangedNotification(objects);
}

void UDBHelper::deleteGroupAndMembers(UserGroup* group, bool andMembers) {
  if (!group) return;
  RefPtr<UserGroup> held(group);
  std::vector<RefPtr<UserObject>> members = group->children();
  if (andMembers) {
    deleteObjects(members);
  } else {
    removeObjectsFromGroup(members, group);
  }
  deleteObject(RefPtr<UserObject>(group));
}

void UDBHelper::postObjectChangedNotification(UserObject* object) {
  std::vector<RefPtr<UserObject>> changed{RefPtr<UserObject>(nonDependentParent(object))};
  ns::NotificationCenter::defaultCenter().post(kObjectsChangedNotification, ns::NotificationObject::pointer(&changed));
}

void UDBHelper::postObjectsChangedNotification(const std::vector<RefPtr<UserObject>>& objects) {
  if (objects.empty()) return;
  std::vector<RefPtr<UserObject>> changed;
  changed.reserve(objects.size());
  for (const RefPtr<UserObject>& object : objects) changed.emplace_back(nonDependentParent(object.get()));
  ns::NotificationCenter::defaultCenter().post(kObjectsChangedNotification, ns::NotificationObject::pointer(&changed));
}

const std::vector<RefPtr<UserObject>>* UDBHelper::objectsInChangeNotification(const ns::Notification& notification) {
  return notification.object.pointer<std::vector<RefPtr<UserObject>>>();
}

bool UDBHelper::objectChangeNotificationContainsObject(const ns::Notification& notification, UserObject* object) {
  const std::vector<RefPtr<UserObject>>* changed = objectsInChangeNotification(notification);
  if (!changed) return false;
  UserObject* top = nonDependentParent(object);
  return std::any_of(changed->begin(), changed->end(), [&](const RefPtr<UserObject>& entry) { return entry == top; });
}

void UDBHelper::postFavoritesReloadedNotification() {
  ns::NotificationCenter::defaultCenter().post(kFavoritesReloadedNotification);
}
