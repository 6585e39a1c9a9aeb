// Objects that come from outside the database: imports and sync answers. An incoming
// object may be one already stored (same uuid); these operations decide whose content
// wins and write the result through the ordinary writing operations.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "platform/ns/Log.h"
#include "platform/ns/ReferenceTime.h"

namespace {

// How many groups lie between the object and the root along its longest line of parents.
size_t Depth(UserObject* object, std::unordered_map<UserObject*, size_t>& known) {
  if (auto found = known.find(object); found != known.end()) return found->second;
  known[object] = 0;  // a cycle, which the tree never has, ends here
  size_t depth = 0;
  for (UserObject* parent : object->parents()) depth = std::max(depth, Depth(parent, known) + 1);
  return known[object] = depth;
}

// Whether a line of parents leads from the object to the root: one the merge took out of
// the tree (deleted, or left by every group) is not written again.
bool InTree(const UserObject* object, const UserObject* root) {
  std::vector<const UserObject*> pending{object};
  std::set<const UserObject*> seen;
  while (!pending.empty()) {
    const UserObject* current = pending.back();
    pending.pop_back();
    if (current == root) return true;
    if (!seen.insert(current).second) continue;
    for (const UserObject* parent : current->parents()) pending.push_back(parent);
  }
  return false;
}

// Works out again where each object lies and where every group above it lies, members
// before the groups that hold them (a group lies where its members do); what changed is
// written with its modified time kept. Costs the changed objects and their ancestors.
void RefreshPlaces(UDBHelper& helper, const std::vector<UserObject*>& changed) {
  const auto& update = UDBHelper::services().updateAssociatedPDB;
  const UserObject* root = helper.udbRoot().get();
  if (!update || !root || changed.empty()) return;
  std::unordered_map<UserObject*, size_t> depth;
  std::vector<UserObject*> pending;
  for (UserObject* object : changed)
    if (object && InTree(object, root)) pending.push_back(object);
  std::vector<UserObject*> order;
  while (!pending.empty()) {
    UserObject* object = pending.back();
    pending.pop_back();
    if (!object || depth.count(object)) continue;
    Depth(object, depth);
    order.push_back(object);
    for (UserObject* parent : object->parents()) pending.push_back(parent);
  }
  std::stable_sort(order.begin(), order.end(), [&](UserObject* a, UserObject* b) { return depth[a] > depth[b]; });
  for (UserObject* object : order) {
    // A replaced object takes the other device's place id and keeps its own path: where
    // the two disagree, the place is looked up afresh.
    const bool disagree =
        object->placePath.empty() ? object->placeId > 0 : int32_t(object->placePath.back()) != object->placeId;
    if (disagree) object->placeId = -1;
    // In the merge's batch: its commit answers for these writes too.
    if (update(object, false)) static_cast<void>(helper.writeObjectModifyTimeSync(object, object->modified, false));
  }
}

bool IsMember(const UserGroup* group, const UserObject* object) {
  const auto& children = group->children();
  return std::any_of(children.begin(), children.end(), [&](const auto& child) { return child.get() == object; });
}

// Every object below the root (the root excluded), descending everywhere.
template <class Visit>
void VisitBelow(UserObject* root, Visit visit) {
  VisitUserObjects(root, [&](UserObject* current) {
    if (current != root) visit(current);
    return true;
  });
}

// Whether the object or anything below it has changes here that were not sent yet.
bool HasUnsentChanges(UserObject* object, const std::set<std::string>& pending) {
  if (pending.empty()) return false;
  bool found = false;
  VisitUserObjects(object, [&](UserObject* current) {
    if (!found) found = pending.count(current->uuid.ToString()) != 0;
    return !found;
  });
  return found;
}

// The stored objects below the favourites by uuid, each the one findEquivalentObject
// meets first (the group itself, then its members in order, depth first through group-like
// kinds): one look-up per incoming object instead of a walk of the whole tree.
class StoredByUuid {
 public:
  explicit StoredByUuid(UserGroup* favorites) { add(favorites); }
  // The object and what lies below it, where no object already there carries the uuid.
  void add(UserObject* top) {
    if (!top) return;
    std::vector<UserObject*> pending{top};
    while (!pending.empty()) {
      UserObject* current = pending.back();
      pending.pop_back();
      if (!current->uuid.IsNull()) objects_.emplace(current->uuid, current);
      if (!IsGroupLikeKind(current->kind)) continue;
      const auto& children = static_cast<UserGroup*>(current)->children();
      for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
    }
  }
  UserObject* find(const UserObject* object) const {
    if (!object || object->uuid.IsNull()) return nullptr;
    auto found = objects_.find(object->uuid);
    return found == objects_.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<UUID, UserObject*> objects_;
};

// The records of an import's objects, written into one prepared write; progress is told
// now and then (a call per object would cost more than the object) and may stop it.
class ImportRecordWriter {
 public:
  ImportRecordWriter(std::optional<double> modifyTime, const std::function<bool(size_t done)>& progress)
      : modifyTime_(modifyTime), progress_(progress) {}

  // Writes the object (its record unless `withRecord` is false, its aux); false once stopped.
  bool put(UserObject* current, bool withRecord = true) {
    if (stopped_) return false;
    // As a save in a synced group takes it.
    if (modifyTime_) current->modified = *modifyTime_;
    if (withRecord) static_cast<void>(write_->PutObject(current));
    if (!IsPathKind(current->kind) && current->IsAuxLoaded() && !write_->PutAux(current))
      ns::log("UDBHelper: Failed to write object aux!");
    if (++done_ % kProgressEvery == 0 && progress_ && !progress_(done_)) stopped_ = true;
    return true;
  }

  // The write, or none when progress stopped it.
  std::unique_ptr<udb::UDBV2::PreparedWrite> finish() {
    if (stopped_ || (progress_ && !progress_(done_))) return nullptr;
    return std::move(write_);
  }

 private:
  static constexpr size_t kProgressEvery = 4096;
  std::unique_ptr<udb::UDBV2::PreparedWrite> write_ = std::make_unique<udb::UDBV2::PreparedWrite>();
  std::optional<double> modifyTime_;
  const std::function<bool(size_t done)>& progress_;
  size_t done_ = 0;
  bool stopped_ = false;
};

}  // namespace

bool UDBHelper::replaceObject(UserObject* existing, UserObject* incoming) {
  if (!existing || !incoming || existing == incoming || existing->kind != incoming->kind) return false;
  switch (existing->kind) {
    case UK_GROUP:
    case UK_LISTING:
    case UK_PIN:
    case UK_ROUTE_SEG:
    case UK_TRACK_SEG:
    case UK_ROUTE:
    case UK_TRACK:
      break;
    default:
      return false;
  }
  if (IsDependentKind(existing->kind)) {
    // The parts are exchanged for the incoming ones, which the following write stores.
    if (udb::UDBV2* store = writableStore()) {
      store->BeginBatch();
      // Collected in the batch; the commit answers for them, and a failed one waits to go
      // with the next write, said as every failed write is.
      VisitBelow(existing, [&](UserObject* current) { static_cast<void>(store->DeleteObject(current)); });
      if (!store->CommitBatch()) postUserDatabaseFailedNotification(false);
    }
  }
  switch (existing->kind) {
    case UK_GROUP:
      // The members it had leave it, those of the incoming group enter.
      for (const RefPtr<UserObject>& member : static_cast<UserGroup*>(existing)->children())
        noteListChange(member.get(), true);
      *static_cast<UserGroup*>(existing) = *static_cast<const UserGroup*>(incoming);
      noteListChange(existing, true);
      break;
    case UK_LISTING:
      *static_cast<UserListing*>(existing) = *static_cast<const UserListing*>(incoming);
      break;
    case UK_PIN:
      *static_cast<UserPin*>(existing) = *static_cast<const UserPin*>(incoming);
      break;
    case UK_ROUTE_SEG:
      *static_cast<UserRouteSegment*>(existing) = *static_cast<const UserRouteSegment*>(incoming);
      break;
    case UK_TRACK_SEG:
      *static_cast<UserTrackSegment*>(existing) = *static_cast<const UserTrackSegment*>(incoming);
      break;
    case UK_ROUTE:
      *static_cast<UserRoute*>(existing) = *static_cast<const UserRoute*>(incoming);
      break;
    case UK_TRACK:
      *static_cast<UserTrack*>(existing) = *static_cast<const UserTrack*>(incoming);
      break;
    default:
      break;
  }
  return true;
}

void UDBHelper::mergeObject(UserObject* existing, UserObject* incoming, int mode, double modifyTime) {
  if (!existing || !incoming) return;
  if (existing->kind != UK_GROUP) {
    bool go = mode == kMergeReplace || (mode == kMergeNewest && incoming->modified > existing->modified);
    if (!go) return;
    if (incoming->kind == UK_ROUTE_SEG || incoming->kind == UK_TRACK_SEG) return;
    if (!replaceObject(existing, incoming)) return;
    updateObjectModifyTime(existing, modifyTime);
  } else if (incoming->kind == UK_GROUP) {
    mergeOntoGroup(static_cast<UserGroup*>(existing), static_cast<UserGroup*>(incoming));
  }
  if (services().updateAssociatedPDB) {
    VisitUserObjects(existing, [&](UserObject* current) {
      services().updateAssociatedPDB(current, false);
      return true;
    });
  }
  if (existing->kind == UK_PIN && static_cast<UserPin*>(existing)->address.empty() && services().reverseGeocodeObject)
    services().reverseGeocodeObject(static_cast<UserPin*>(existing));
}

void UDBHelper::mergeOntoGroup(UserGroup* existing, UserGroup* incoming) {
  if (!existing || !incoming) return;
  // The list may change under the additions when the incoming group is the existing one.
  std::vector<RefPtr<UserObject>> members = incoming->children();
  // Looked up, not walked: a large group merged onto one of a large home cost their product.
  StoredByUuid stored(favorites_);
  std::unordered_set<const UserObject*> held;
  for (const RefPtr<UserObject>& member : existing->children()) held.insert(member.get());
  for (const RefPtr<UserObject>& member : members) {
    UserObject* twin = stored.find(member.get());
    UserObject* added = twin ? twin : member.get();
    if (held.count(added)) continue;
    bool isNew = !twin;
    // Said when it fails, the group left without it.
    if (addObjectToGroup(added, existing)) {
      held.insert(added);
      // Below the favourites now, as the group is: met by the members after it.
      if (isNew && listsObject(added)) stored.add(added);
    }
    if (isNew && added->kind == UK_GROUP)
      writeGroupMembers(static_cast<UserGroup*>(added), CurrentReferenceTime(), isSyncingGroup(existing));
  }
}

void UDBHelper::writeGroupMembers(UserGroup* group, double time, bool sync) {
  Batch batch(*this);
  std::set<UserGroup*> seen;
  std::vector<UserGroup*> pending{group};
  std::vector<SyncEvent> events;
  // Members of a prepared import are on storage, and the link brings their events and
  // list entries: they are announced together, not written one by one.
  std::vector<RefPtr<UserObject>> prepared;
  while (!pending.empty()) {
    UserGroup* current = pending.back();
    pending.pop_back();
    if (!seen.insert(current).second) continue;
    for (const RefPtr<UserObject>& child : current->children()) {
      if (child->kind == UK_GROUP) pending.push_back(static_cast<UserGroup*>(child.get()));
      if (preparedLinkCovers(child.get())) {
        prepared.push_back(child);
        continue;
      }
      // In the batch: its commit answers for every member.
      static_cast<void>(writeObjectModifyTimeSync(child.get(), time, sync));
      if (sync) events.emplace_back(SyncEvent::GroupAdd, child->uuid.ToString(), current->uuid.ToString(), time);
    }
  }
  if (!prepared.empty()) postObjectsChangedNotification(prepared);
  // Said when it fails; the members go with the next write that succeeds.
  static_cast<void>(batch.commit());
  logEvents(events);
}

void UDBHelper::importObject(UserObject* object, UserGroup* group, int mode, double modifyTime) {
  if (!object || !group) return;
  RefPtr<UserObject> held(object);
  UserObject* equivalent = findEquivalentObject(object);
  if (equivalent && preparedLinkCovers(object)) spoilPrepared(object, equivalent);
  if (equivalent && equivalent->kind != object->kind) return;
  if (equivalent) {
    mergeObject(equivalent, object, mode, modifyTime);
    object = equivalent;
  }
  if (IsMember(group, object)) return;
  // Said when it fails; inside an import's batch its commit answers.
  static_cast<void>(addObjectToGroupModifyTime(object, group, modifyTime));
  if (!equivalent && object->kind == UK_GROUP)
    writeGroupMembers(static_cast<UserGroup*>(object), modifyTime, isSyncingGroup(group));
}

void UDBHelper::importObjects(const std::vector<RefPtr<UserObject>>& objects, UserGroup* group, int mode,
                              double modifyTime) {
  if (!group) return;
  std::vector<RefPtr<UserObject>> collected;
  std::unordered_set<const UserObject*> collectedSet;
  std::vector<UserGroup*> newGroups;
  // Made when first needed and again after a group's merge, the one change of the loop to
  // what lies below the favourites and to the group's members: a file of many objects into
  // a home of many costs the sum of the two, not their product.
  std::optional<StoredByUuid> stored;
  std::optional<std::unordered_set<const UserObject*>> members;
  for (const RefPtr<UserObject>& object : objects) {
    if (!object) continue;
    if (!stored) stored.emplace(favorites_);
    UserObject* equivalent = stored->find(object.get());
    if (equivalent && preparedLinkCovers(object.get())) spoilPrepared(object.get(), equivalent);
    if (equivalent && equivalent->kind != object->kind) continue;
    UserObject* result = object.get();
    if (equivalent) {
      mergeObject(equivalent, object.get(), mode, modifyTime);
      result = equivalent;
      if (equivalent->kind == UK_GROUP) {
        stored.reset();
        members.reset();
      }
    } else if (object->kind == UK_GROUP) {
      newGroups.push_back(static_cast<UserGroup*>(object.get()));
    }
    if (!members) {
      members.emplace();
      for (const RefPtr<UserObject>& member : group->children()) members->insert(member.get());
    }
    if (!members->count(result) && collectedSet.insert(result).second) collected.emplace_back(result);
  }
  // Said when it fails; inside an import's batch its commit answers.
  if (!collected.empty()) static_cast<void>(addObjectsToGroupModifyTime(collected, group, modifyTime));
  for (UserGroup* added : newGroups) writeGroupMembers(added, modifyTime, isSyncingGroup(group));
}

bool UDBHelper::importGroup(UserGroup* group, int mode) {
  if (!group || !favorites_) return true;
  if (!reopenIfUnopened()) {
    postUserDatabaseFailedNotification(true);
    return false;
  }
  RefPtr<UserGroup> held(group);
  // The link a prepared import offers is this one's, taken while it links.
  struct TakenLink {
    UDBHelper& helper;
    explicit TakenLink(UDBHelper& h) : helper(h) { helper.preparedLink_ = std::move(helper.offeredLink_); }
    ~TakenLink() { helper.preparedLink_.reset(); }
  } taken(*this);
  // The whole import in one write: one per object made a large file's import slow, and
  // a half-stored import is no better than none.
  Batch batch(*this);
  for (size_t i = group->children().size(); i-- > 0;) {
    if (group->children()[i]->kind == UK_DEST) group->RemoveChildAt(i);
  }
  const auto& children = group->children();
  bool needsPlaces = std::any_of(children.begin(), children.end(),
                                 [](const auto& child) { return child->placeId != -1 && child->placePath.empty(); });
  if (needsPlaces && services().buildAssociatedPDBInfoForObjectsInGroup)
    services().buildAssociatedPDBInfoForObjectsInGroup(group);
  std::vector<RefPtr<UserObject>> members = group->children();
  if (mode != kMergeNewGroup) {
    std::vector<RefPtr<UserObject>> leaves;
    for (const auto& child : members)
      if (child->kind != UK_GROUP) leaves.push_back(child);
    importObjects(leaves, favorites_, mode, group->modified);
    for (const auto& child : members)
      if (child->kind == UK_GROUP) importObject(child.get(), favorites_, mode, group->modified);
    takePreparedListEntries();
    // A large import fills the store's memory table, whose write to disk LevelDB does in
    // the background: done and checked now, a full disk is said before the import is.
    const bool stored = batch.commit() && persist();
    logPreparedEvents();
    return stored;
  }
  // In the batch: its commit below answers for both.
  static_cast<void>(addObjectToGroup(group, favorites_));
  static_cast<void>(addObjectsToGroup(members, favorites_));
  // Members that are groups hold members of their own, which no write above reached.
  double now = CurrentReferenceTime();
  bool sync = isSyncingGroup(favorites_);
  for (const auto& child : members)
    if (child->kind == UK_GROUP) writeGroupMembers(static_cast<UserGroup*>(child.get()), now, sync);
  takePreparedListEntries();
  const bool stored = batch.commit() && persist();
  logPreparedEvents();
  return stored;
}

std::optional<double> UDBHelper::importModifyTime() const {
  if (!favorites_ || !isSyncingGroup(favorites_)) return std::nullopt;
  return CurrentReferenceTime();
}

std::unique_ptr<udb::UDBV2::PreparedWrite> UDBHelper::prepareImportRecords(
    UserGroup* group, bool withGroup, std::optional<double> modifyTime,
    const std::function<bool(size_t done)>& progress) {
  if (!group) return std::make_unique<udb::UDBV2::PreparedWrite>();
  ImportRecordWriter writer(modifyTime, progress);
  VisitUserObjects(static_cast<UserObject*>(group),
                   [&](UserObject* current) { return writer.put(current, withGroup || current != group); });
  return writer.finish();
}

std::vector<UserObject*> UDBHelper::importMembersNewToStore(udb::UDBV2& store, const UserGroup* group) {
  std::vector<UUID> uuids;
  std::vector<size_t> ends;
  std::unordered_map<UUID, size_t> seen;
  for (const RefPtr<UserObject>& member : group->children()) {
    VisitUserObjects(static_cast<const UserObject*>(member.get()), [&](const UserObject* object) {
      uuids.push_back(object->uuid);
      ++seen[object->uuid];
      return true;
    });
    ends.push_back(uuids.size());
  }
  const std::vector<bool> stored = store.StoredObjects(uuids);
  std::vector<UserObject*> fresh;
  size_t begin = 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    bool isNew = true;
    for (size_t j = begin; j < ends[i] && isNew; ++j) isNew = !stored[j] && !uuids[j].IsNull() && seen[uuids[j]] == 1;
    if (isNew) fresh.push_back(group->children()[i].get());
    begin = ends[i];
  }
  return fresh;
}

std::unique_ptr<udb::UDBV2::PreparedWrite> UDBHelper::prepareImportRecords(
    const std::vector<UserObject*>& members, std::optional<double> modifyTime,
    const std::function<bool(size_t done)>& progress) {
  ImportRecordWriter writer(modifyTime, progress);
  for (UserObject* member : members) VisitUserObjects(member, [&](UserObject* current) { return writer.put(current); });
  return writer.finish();
}

UDBHelper::PreparedImport::PreparedImport(UDBHelper& helper, UserGroup* group, std::optional<double> modifyTime,
                                          std::unique_ptr<PreparedLink> link)
    : helper_(helper) {
  helper_.preparedImport_ = RefPtr<UserGroup>(group);
  helper_.preparedTime_ = modifyTime;
  if (link && !link->members.empty()) helper_.preparedMembers_.emplace(link->members.begin(), link->members.end());
  helper_.offeredLink_ = std::move(link);
}

UDBHelper::PreparedImport::~PreparedImport() {
  helper_.preparedImport_ = nullptr;
  helper_.preparedTime_.reset();
  helper_.offeredLink_.reset();
  helper_.preparedMembers_.reset();
  helper_.preparedSpoiled_.clear();
}

void UDBHelper::syncMergeRemoteGroup(UserGroup* remote, UserGroup* local,
                                     const std::map<std::string, SyncEvent>& events,
                                     const std::set<std::string>& keptDeletions) {
  if (!remote || !local) return;
  auto action = [&](const UserObject* member, const UserObject* group) {
    auto found = events.find(member->uuid.ToString() + group->uuid.ToString());
    return found == events.end() ? -1 : found->second.action();
  };
  for (size_t i = remote->children().size(); i-- > 0;) {
    RefPtr<UserObject> member = remote->children()[i];
    if (IsMember(local, member.get()) || action(member.get(), remote) != SyncEvent::GroupRemove) continue;
    remote->RemoveChildAt(i);
    noteListChange(member.get(), true);
    // Said when it fails; the deletion goes with the next write that succeeds.
    if (member->parents().empty()) static_cast<void>(deleteObjectAndDependents(member.get()));
  }
  // A member the other device deleted stays when it was changed here since: the change
  // is newer than the deletion. It goes out again, and so does the group with it, so
  // that the other devices take it back.
  std::vector<RefPtr<UserObject>> keptForChanges;
  for (size_t i = local->children().size(); i-- > 0;) {
    RefPtr<UserObject> member = local->children()[i];
    if (IsMember(remote, member.get()) || action(member.get(), local) == SyncEvent::GroupAdd) continue;
    if (keptDeletions.count(member->uuid.ToString())) {
      keptForChanges.push_back(member);
      continue;
    }
    local->RemoveChildAt(i);
    noteListChange(member.get(), true);
    // Said when it fails; the deletion goes with the next write that succeeds.
    if (member->parents().empty()) static_cast<void>(deleteObjectAndDependents(member.get()));
  }
  if (remote->modified > local->modified) {
    std::vector<RefPtr<UserObject>> localOnly;
    for (const auto& member : local->children())
      if (!IsMember(remote, member.get())) localOnly.push_back(member);
    for (const auto& member : localOnly) remote->AddChild(member.get());
    replaceObject(local, remote);
  } else {
    std::vector<RefPtr<UserObject>> remoteOnly;
    for (const auto& member : remote->children())
      if (!IsMember(local, member.get())) remoteOnly.push_back(member);
    for (const auto& member : remoteOnly) local->AddChild(member.get());
  }
  double now = CurrentReferenceTime();
  bool resend = !keptForChanges.empty() && isSyncingGroup(local);
  // Said when it fails; inside the sync merge its batch answers.
  static_cast<void>(writeObjectModifyTimeSync(local, now, resend));
  if (!resend) return;
  std::vector<SyncEvent> resent;
  for (const RefPtr<UserObject>& member : keptForChanges) {
    resent.emplace_back(SyncEvent::UpdateObject, member->uuid.ToString(), std::nullopt, now);
    resent.emplace_back(SyncEvent::GroupAdd, member->uuid.ToString(), local->uuid.ToString(), now);
  }
  logEvents(resent);
}

bool UDBHelper::importSyncChanges(const std::vector<RefPtr<UserObject>>& remote,
                                  const std::vector<std::string>& deletedUuids) {
  ns::log("Sync: Performing merge with %lu UOs.", (unsigned long)remote.size());
  std::vector<std::string> pendingList = sync_ ? sync_->pendingObjects() : std::vector<std::string>{};
  std::set<std::string> pending(pendingList.begin(), pendingList.end());
  std::map<std::string, SyncEvent> groupEvents =
      sync_ ? sync_->pendingGroupEvents() : std::map<std::string, SyncEvent>{};
  std::unordered_map<std::string, RefPtr<UserObject>> index;
  if (udbRoot_) {
    VisitUserObjects(static_cast<UserObject*>(udbRoot_.get()), [&](UserObject* current) {
      index.emplace(current->uuid.ToString(), current);
      return true;
    });
  }
  // Deletions relayed from another device. One with changes here that were not sent
  // yet (to it or to anything below it) stays, in every group that holds it: those
  // changes are newer than the deletion and go out with the next push.
  std::set<std::string> keptDeletions;
  for (const std::string& uuid : deletedUuids) {
    auto found = index.find(uuid);
    if (found != index.end() && HasUnsentChanges(found->second.get(), pending)) keptDeletions.insert(uuid);
  }
  double now = CurrentReferenceTime();
  // The answer's changes in one write: a pull of many objects wrote each alone.
  Batch batch(*this);
  std::set<std::string> handled;
  std::vector<RefPtr<UserObject>> obsolete;
  // What came, changed or gained and lost members: where it lies is worked out again.
  std::vector<UserObject*> moved;
  for (const RefPtr<UserObject>& object : remote) {
    if (!object || isDependentObject(object.get())) continue;
    std::string uuid = object->uuid.ToString();
    auto found = index.find(uuid);
    if (found == index.end()) {
      if (!pending.count(uuid)) {
        // In the batch: its commit answers for the whole answer.
        static_cast<void>(writeObjectModifyTimeSync(object.get(), now, false));
        moved.push_back(object.get());
      } else {
        obsolete.push_back(object);
      }
      continue;
    }
    UserObject* local = found->second.get();
    if (local->kind != object->kind) continue;
    if (local->kind == UK_GROUP) {
      syncMergeRemoteGroup(static_cast<UserGroup*>(object.get()), static_cast<UserGroup*>(local), groupEvents,
                           keptDeletions);
      moved.push_back(local);
      continue;
    }
    if (object->modified < local->modified) continue;
    handled.insert(uuid);
    if (IsDependentKind(local->kind))
      VisitBelow(local, [&](UserObject* part) { handled.insert(part->uuid.ToString()); });
    if (object->modified > local->modified) {
      replaceObject(local, object.get());
      // In the batch: its commit answers for the whole answer.
      static_cast<void>(writeObjectModifyTimeSync(local, now, false));
      moved.push_back(local);
    }
  }
  std::vector<RefPtr<UserObject>> deleted;
  for (const std::string& uuid : deletedUuids) {
    auto found = index.find(uuid);
    if (found == index.end() || keptDeletions.count(uuid) || !isFavObject(found->second.get())) continue;
    if (found->second.get() == favorites_ || isDependentObject(found->second.get())) continue;
    deleted.push_back(found->second);
  }
  for (const RefPtr<UserObject>& object : deleted) {
    std::vector<UserObject*> parents = object->parents();
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
      if (!IsGroupLikeKind((*it)->kind)) continue;
      static_cast<UserGroup*>(*it)->RemoveChild(object.get());
      noteListChange(object.get(), true);
      std::vector<SyncEvent> none;
      if (isSavedObject(*it)) writeContainer(*it, now, false, &none);
      moved.push_back(*it);
    }
    // In the batch: its commit answers for the whole answer.
    if (object->parents().empty()) static_cast<void>(deleteObjectAndDependents(object.get()));
    handled.insert(object->uuid.ToString());
  }
  if (sync_) sync_->removePendingEvents(handled);
  deleteObjects(obsolete);
  RefreshPlaces(*this, moved);
  // Not stored, the answer is taken again: the revision stays where it was.
  const bool written = batch.commit();
  postFavoritesReloadedNotification();
  return written;
}
