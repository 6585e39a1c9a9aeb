#include "app/UDB/SyncManager.h"

#include <algorithm>
#include <unordered_set>

#include "app/UDB/UserObject.h"
#include "app/UDB/UserObjectTree.h"
#include "app/datasets/DataManager.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/KeyedArchive.h"
#include "platform/ns/Log.h"
#include "platform/ns/ReferenceTime.h"
#include "platform/ns/UserDefaults.h"

namespace {

std::shared_ptr<SyncManager>& Shared() {
  static std::shared_ptr<SyncManager> shared;
  return shared;
}

}  // namespace

std::shared_ptr<SyncManager> SyncManager::sharedManager() {
  std::shared_ptr<SyncManager>& shared = Shared();
  if (!shared) shared = create(DataManager::dataFolder());
  return shared;
}

void SyncManager::setSharedManagerForTesting(std::shared_ptr<SyncManager> manager) { Shared() = std::move(manager); }

std::shared_ptr<SyncManager> SyncManager::create(const std::string& dataFolder) {
  std::shared_ptr<SyncManager> manager(new SyncManager(dataFolder));
  manager->loadPendingEvents();
  manager->setSyncInterval(30);
  std::weak_ptr<SyncManager> weak = manager;
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (auto self = weak.lock()) self->postInit();
  });
  return manager;
}

std::string SyncManager::cacheFile() const { return dataFolder_ + "/syncTracking2"; }
std::string SyncManager::cacheFileOld() const { return dataFolder_ + "/syncTracking"; }

bool SyncManager::syncEnabled() { return ns::UserDefaults::standardUserDefaults()->boolForKey("SyncEnabled"); }

void SyncManager::logEvent(const SyncEvent& event) {
  if (!syncEnabled()) return;
  releaseHeldBack(event);
  pendingEvents_.push_back(event);
  savePendingEventsDeferred();
}

void SyncManager::logEvents(const std::vector<SyncEvent>& events) {
  if (!syncEnabled() || events.empty()) return;
  for (const SyncEvent& event : events) releaseHeldBack(event);
  pendingEvents_.insert(pendingEvents_.end(), events.begin(), events.end());
  savePendingEventsDeferred();
}

void SyncManager::releaseHeldBack(const SyncEvent& event) {
  if (event.action() == SyncEvent::UpdateObject || event.action() == SyncEvent::UpdateAux)
    heldBack_.erase(event.uuid());
}

void SyncManager::removeAllPendingEvents() {
  if (pendingEvents_.empty()) return;
  pendingEvents_.clear();
  dirty_ = true;
}

void SyncManager::removePendingEventsBeforeTimestamp(double timestamp) {
  if (!syncEnabled()) return;
  size_t before = pendingEvents_.size();
  std::erase_if(pendingEvents_, [&](const SyncEvent& event) { return event.timestamp() < timestamp; });
  if (pendingEvents_.size() != before) dirty_ = true;
}

void SyncManager::removePendingEvents(const std::set<std::string>& uuids) {
  if (!syncEnabled()) return;
  size_t before = pendingEvents_.size();
  std::erase_if(pendingEvents_, [&](const SyncEvent& event) { return uuids.count(event.uuid()) != 0; });
  if (pendingEvents_.size() != before) savePendingEventsDeferred();
}

std::vector<std::string> SyncManager::pendingObjects() const {
  std::set<std::string> uuids;
  for (const SyncEvent& event : pendingEvents_) {
    if (event.action() == SyncEvent::UpdateObject || event.action() == SyncEvent::UpdateAux) uuids.insert(event.uuid());
  }
  return {uuids.begin(), uuids.end()};
}

std::vector<std::string> SyncManager::pendingObjectsAux() const {
  std::set<std::string> uuids;
  for (const SyncEvent& event : pendingEvents_) {
    if (event.action() == SyncEvent::UpdateAux) uuids.insert(event.uuid());
  }
  return {uuids.begin(), uuids.end()};
}

std::map<std::string, SyncEvent> SyncManager::pendingGroupEvents() const {
  std::map<std::string, SyncEvent> latest;
  for (auto it = pendingEvents_.rbegin(); it != pendingEvents_.rend(); ++it) {
    if (it->action() != SyncEvent::GroupAdd && it->action() != SyncEvent::GroupRemove) continue;
    latest.emplace(it->uuid() + it->parent_uuid().value_or(""), *it);
  }
  return latest;
}

void SyncManager::setSyncRevision(int64_t revision) {
  syncRevision_ = revision;
  dirty_ = true;
}

void SyncManager::reset() {
  ns::log("Sync Cache: Reset to revision 0.");
  syncRevision_ = 0;
  pendingEvents_.clear();
  heldBack_.clear();
  dirty_ = true;
  savePendingEvents();
  if (lastFailure_ != 0) {
    lastFailure_ = 0;
    lastFailureReason_.clear();
    ns::NotificationCenter::defaultCenter().post(kSyncStatusChangedNotification, ns::NotificationObject::pointer(this));
  }
}

void SyncManager::loadPendingEvents() {
  std::optional<std::string> bytes = ns::FileManager::contentsAtPath(cacheFile());
  std::optional<ns::Value> cache = bytes ? ns::Value::fromPropertyList(*bytes) : std::nullopt;
  if (cache && cache->isDictionary()) {
    syncRevision_ = (*cache)["SyncRevision"].integerValue();
    lastSyncDate_ = (*cache)["LastSyncDate"].doubleValue();
    pendingEvents_.clear();
    if (const ns::Value::Array* events = (*cache)["PendingEvents"].asArray()) {
      for (const ns::Value& info : *events) {
        // Only this class writes the file; an entry of another shape is passed over.
        if (std::optional<SyncEvent> event = SyncEvent::fromInfo(info)) pendingEvents_.push_back(*event);
      }
    }
    dirty_ = false;
    return;
  }
  // The retired cache: a keyed archive of the same two entries, the events in their
  // coded form. Converted once, then removed.
  std::optional<std::string> old = ns::FileManager::contentsAtPath(cacheFileOld());
  std::optional<ns::Value> archive = old ? ns::unarchiveKeyedArchive(*old) : std::nullopt;
  if (archive && archive->isDictionary()) {
    pendingEvents_.clear();
    if (const ns::Value::Array* events = (*archive)["PendingEvents"].asArray()) {
      for (const ns::Value& coded : *events) {
        if (!coded.isDictionary()) continue;
        const std::string* uuid = coded["ou"].asString();
        const std::string* parent = coded["pu"].asString();
        pendingEvents_.emplace_back(int32_t(coded["a"].integerValue()), uuid ? *uuid : std::string(),
                                    parent ? std::optional<std::string>(*parent) : std::nullopt,
                                    coded["ts"].doubleValue());
      }
    }
    syncRevision_ = (*archive)["SyncRevision"].integerValue();
    dirty_ = true;
    savePendingEvents();
    // The converted cache is read first from now on: a leftover is never read again.
    if (std::string error; !ns::FileManager::removeItemAtPath(cacheFileOld(), &error))
      ns::log("Sync Cache Error: cannot remove the old cache %@", error);
    return;
  }
  pendingEvents_.clear();
  reset();
}

void SyncManager::savePendingEvents() {
  if (!dirty_) {
    ns::log("Sync Cache: savePendingEvents skipped save, not dirty.");
    return;
  }
  ns::Value::Array events;
  events.reserve(pendingEvents_.size());
  for (const SyncEvent& event : pendingEvents_) events.push_back(event.info());
  ns::Value::Dictionary fields{{"SyncRevision", syncRevision_}, {"PendingEvents", std::move(events)}};
  if (lastSyncDate_ > 0) fields["LastSyncDate"] = lastSyncDate_;
  ns::Value cache(std::move(fields));
  std::optional<std::string> bytes = cache.toPropertyList(ns::Value::PlistFormat::Binary);
  if (!bytes || !ns::FileManager::writeFileAtomically(cacheFile(), *bytes)) {
    ns::log("Sync Cache Error: savePendingEvents failed write!");
    return;
  }
  dirty_ = false;
  ns::log("Sync Cache: savePendingEvents with revision %li and %lu events.", long(syncRevision_),
          (unsigned long)pendingEvents_.size());
}

void SyncManager::savePendingEventsDeferred() {
  dirty_ = true;
  // One save per turn of the main queue; whether the file is behind is the dirty flag's
  // business alone, so a flag set by a removal never keeps this save from being made.
  if (saveScheduled_) return;
  saveScheduled_ = true;
  std::weak_ptr<SyncManager> weak = weak_from_this();
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (std::shared_ptr<SyncManager> self = weak.lock()) {
      self->saveScheduled_ = false;
      self->savePendingEvents();
    }
  });
}

void SyncManager::compilePendingEventsForInitialSync(const UserGroup* favorites) {
  // What the tree holds now; events about anything else (deleted objects, members taken
  // out of groups) cannot be compiled from it and must still be sent.
  std::unordered_set<std::string> present;
  std::set<std::pair<std::string, std::string>> memberships;
  if (favorites) {
    VisitUserObjects(static_cast<const UserObject*>(favorites), [&](const UserObject* object) {
      std::string uuid = object->uuid.ToString();
      present.insert(uuid);
      if (object->kind == UK_GROUP) {
        for (const auto& child : static_cast<const UserGroup*>(object)->children())
          memberships.emplace(child->uuid.ToString(), uuid);
      }
      return true;
    });
  }
  std::vector<SyncEvent> kept;
  for (const SyncEvent& event : pendingEvents_) {
    bool keep = event.action() == SyncEvent::GroupRemove
                    ? !memberships.count({event.uuid(), event.parent_uuid().value_or("")})
                    : event.action() == SyncEvent::UpdateObject && !present.count(event.uuid());
    if (keep) kept.push_back(event);
  }
  removeAllPendingEvents();
  pendingEvents_ = std::move(kept);
  if (!favorites) return;
  double now = CurrentReferenceTime();
  VisitUserObjects(static_cast<const UserObject*>(favorites), [&](const UserObject* object) {
    std::string uuid = object->uuid.ToString();
    pendingEvents_.emplace_back(SyncEvent::UpdateObject, uuid, std::nullopt, now);
    if (object->HasAux() && !IsPathKind(object->kind))
      pendingEvents_.emplace_back(SyncEvent::UpdateAux, uuid, std::nullopt, now);
    if (object->kind == UK_GROUP) {
      for (const auto& child : static_cast<const UserGroup*>(object)->children())
        pendingEvents_.emplace_back(SyncEvent::GroupAdd, child->uuid.ToString(), uuid, now);
    }
    return true;
  });
}

void SyncManager::compileMembershipsForInitialPull(const UserGroup* favorites) {
  if (!favorites) return;
  const std::map<std::string, SyncEvent> latest = pendingGroupEvents();
  const double now = CurrentReferenceTime();
  bool added = false;
  VisitUserObjects(static_cast<const UserObject*>(favorites), [&](const UserObject* object) {
    if (object->kind != UK_GROUP) return true;
    const std::string group = object->uuid.ToString();
    for (const auto& child : static_cast<const UserGroup*>(object)->children()) {
      const std::string member = child->uuid.ToString();
      // A pull that failed leaves its events: the next one adds no second copy.
      auto found = latest.find(member + group);
      if (found != latest.end() && found->second.action() == SyncEvent::GroupAdd) continue;
      pendingEvents_.emplace_back(SyncEvent::GroupAdd, member, group, now);
      added = true;
    }
    return true;
  });
  if (added) dirty_ = true;
}
