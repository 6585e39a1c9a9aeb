#include "app/UDB/SyncManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "app/UDB/SyncJournal.h"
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

// Appends the records to the journal; a file made here gets the header first. Short
// writes are undone, so that the file never ends in a part of a record this wrote.
bool AppendToFile(const std::string& path, const std::vector<std::string_view>& chunks) {
  size_t total = 0;
  for (std::string_view chunk : chunks) total += chunk.size();
  if (total == 0) return true;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  const off_t start = ok ? info.st_size : 0;
  auto put = [&](std::string_view bytes) {
    size_t done = 0;
    while (ok && done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        ok = false;
      else
        done += size_t(n);
    }
  };
  if (ok && start == 0) put(std::string_view(syncjournal::kHeader, syncjournal::kHeaderSize));
  for (std::string_view chunk : chunks) put(chunk);
  if (!ok && ::ftruncate(fd, start) != 0) ok = false;
  ::close(fd);
  return ok;
}

bool AppendToFile(const std::string& path, const std::string& records) {
  return AppendToFile(path, std::vector<std::string_view>{records});
}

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
  manager->startJournalRead();
  manager->setSyncInterval(30);
  std::weak_ptr<SyncManager> weak = manager;
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (auto self = weak.lock()) self->postInit();
  });
  return manager;
}

struct SyncManager::JournalRead {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  size_t bytes = 0;
  std::optional<syncjournal::State> state;
};

namespace {

std::function<void()>& JournalReadHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void SyncManager::SetJournalReadHookForTesting(std::function<void()> hook) { JournalReadHook() = std::move(hook); }

void SyncManager::startJournalRead() {
  // Only the journal is worth a queue: the older caches are converted once, and a home
  // without any starts empty.
  if (!ns::FileManager::fileExistsAtPath(journalFile())) {
    loadPendingEvents();
    return;
  }
  auto read = std::make_shared<JournalRead>();
  journalRead_ = read;
  std::function<void()> hook = JournalReadHook();
  dispatch::async(dispatch::globalQueue(dispatch::Priority::Default), [read, hook, path = journalFile()] {
    if (hook) hook();
    std::optional<std::string> bytes = ns::FileManager::contentsAtPath(path);
    std::optional<syncjournal::State> state = bytes ? syncjournal::Replay(*bytes) : std::nullopt;
    {
      std::lock_guard<std::mutex> guard(read->lock);
      read->bytes = bytes ? bytes->size() : 0;
      read->state = std::move(state);
      read->done = true;
    }
    read->ended.notify_all();
  });
}

void SyncManager::ensureLoaded() const {
  if (journalRead_) const_cast<SyncManager*>(this)->loadPendingEvents();
}

std::string SyncManager::cacheFile() const { return dataFolder_ + "/syncTracking2"; }
std::string SyncManager::cacheFileOld() const { return dataFolder_ + "/syncTracking"; }
std::string SyncManager::journalFile() const { return dataFolder_ + "/syncTracking3"; }

bool SyncManager::syncEnabled() { return ns::UserDefaults::standardUserDefaults()->boolForKey("SyncEnabled"); }

void SyncManager::noteRecord() {
  ++journalRecords_;
  dirty_ = true;
}

void SyncManager::rewriteWhole() {
  journal_.clear();
  journalQueued_.clear();
  rewrite_ = true;
  dirty_ = true;
}

void SyncManager::logEvent(const SyncEvent& event) {
  if (!syncEnabled()) return;
  ensureLoaded();
  releaseHeldBack(event);
  pendingEvents_.push_back(event);
  syncjournal::AppendEvent(journal_, event);
  noteRecord();
  savePendingEventsDeferred();
}

void SyncManager::logEvents(const std::vector<SyncEvent>& events) {
  if (!syncEnabled() || events.empty()) return;
  ensureLoaded();
  for (const SyncEvent& event : events) {
    releaseHeldBack(event);
    syncjournal::AppendEvent(journal_, event);
    noteRecord();
  }
  pendingEvents_.insert(pendingEvents_.end(), events.begin(), events.end());
  savePendingEventsDeferred();
}

void SyncManager::logEncodedEvents(std::vector<SyncEvent> events, const std::string& encoded) {
  if (!syncEnabled() || events.empty()) return;
  ensureLoaded();
  journal_ += encoded;
  journalRecords_ += events.size();
  dirty_ = true;
  if (pendingEvents_.empty())
    pendingEvents_ = std::move(events);
  else
    pendingEvents_.insert(pendingEvents_.end(), std::make_move_iterator(events.begin()),
                          std::make_move_iterator(events.end()));
  savePendingEventsDeferred();
}

void SyncManager::releaseHeldBack(const SyncEvent& event) {
  if (heldBack_.empty() || (event.action() != SyncEvent::UpdateObject && event.action() != SyncEvent::UpdateAux))
    return;
  if (auto found = heldBack_.find(event.uuidView()); found != heldBack_.end()) heldBack_.erase(found);
}

const std::vector<SyncEvent>& SyncManager::pendingEvents() const {
  settlePrefix();
  return pendingEvents_;
}

void SyncManager::removeAllPendingEvents() {
  settlePrefix();
  ++listEpoch_;
  if (pendingEvents_.empty()) return;
  pendingEvents_.clear();
  syncjournal::AppendClear(journal_);
  noteRecord();
}

void SyncManager::removePendingEventsBeforeTimestamp(double timestamp) {
  if (!syncEnabled()) return;
  settlePrefix();
  ++listEpoch_;
  size_t before = pendingEvents_.size();
  std::erase_if(pendingEvents_, [&](const SyncEvent& event) { return event.timestamp() < timestamp; });
  if (pendingEvents_.size() == before) return;
  syncjournal::AppendRemovalBefore(journal_, timestamp);
  noteRecord();
}

void SyncManager::removePendingEvents(const std::set<std::string>& uuids) {
  if (!syncEnabled()) return;
  settlePrefix();
  ++listEpoch_;
  std::set<std::string> removed;
  std::erase_if(pendingEvents_, [&](const SyncEvent& event) {
    if (!uuids.count(event.uuid())) return false;
    removed.insert(event.uuid());
    return true;
  });
  if (removed.empty()) return;
  for (const std::string& uuid : removed) {
    syncjournal::AppendObjectRemoval(journal_, uuid);
    noteRecord();
  }
  savePendingEventsDeferred();
}

std::vector<std::string> SyncManager::pendingObjects() const {
  settlePrefix();
  std::set<std::string> uuids;
  for (const SyncEvent& event : pendingEvents_) {
    if (event.action() == SyncEvent::UpdateObject || event.action() == SyncEvent::UpdateAux) uuids.insert(event.uuid());
  }
  return {uuids.begin(), uuids.end()};
}

std::vector<std::string> SyncManager::pendingObjectsAux() const {
  settlePrefix();
  std::set<std::string> uuids;
  for (const SyncEvent& event : pendingEvents_) {
    if (event.action() == SyncEvent::UpdateAux) uuids.insert(event.uuid());
  }
  return {uuids.begin(), uuids.end()};
}

std::map<std::string, SyncEvent> SyncManager::pendingGroupEvents() const {
  settlePrefix();
  std::map<std::string, SyncEvent> latest;
  for (auto it = pendingEvents_.rbegin(); it != pendingEvents_.rend(); ++it) {
    if (it->action() != SyncEvent::GroupAdd && it->action() != SyncEvent::GroupRemove) continue;
    latest.emplace(it->uuid() + it->parent_uuid().value_or(""), *it);
  }
  return latest;
}

void SyncManager::setSyncRevision(int64_t revision) {
  ensureLoaded();
  syncRevision_ = revision;
  syncjournal::AppendRevision(journal_, revision);
  noteRecord();
}

void SyncManager::setLastSyncDate(double date) {
  ensureLoaded();
  lastSyncDate_ = date;
  syncjournal::AppendLastSyncDate(journal_, date);
  noteRecord();
}

void SyncManager::reset() {
  ensureLoaded();
  ns::log("Sync Cache: Reset to revision 0.");
  cancelSlicedWork();
  syncRevision_ = 0;
  pendingEvents_.clear();
  pagePrefix_ = 0;
  prefixKept_.clear();
  ++listEpoch_;
  heldBack_.clear();
  membershipsCompiled_ = false;
  rewriteWhole();
  savePendingEvents();
  if (lastFailure_ != 0) {
    lastFailure_ = 0;
    lastFailureReason_.clear();
    ns::NotificationCenter::defaultCenter().post(kSyncStatusChangedNotification, ns::NotificationObject::pointer(this));
  }
}

void SyncManager::loadPendingEvents() {
  std::optional<syncjournal::State> state;
  size_t journalBytes = 0;
  if (std::shared_ptr<JournalRead> read = std::move(journalRead_)) {
    journalRead_.reset();
    std::unique_lock<std::mutex> lock(read->lock);
    read->ended.wait(lock, [&] { return read->done; });
    state = std::move(read->state);
    journalBytes = read->bytes;
  } else if (std::optional<std::string> journal = ns::FileManager::contentsAtPath(journalFile())) {
    state = syncjournal::Replay(*journal);
    journalBytes = journal->size();
  }
  journal_.clear();
  journalQueued_.clear();
  rewrite_ = false;
  dirty_ = false;
  journalRecords_ = 0;
  if (state) {
    pendingEvents_ = std::move(state->events);
    syncRevision_ = state->revision;
    lastSyncDate_ = state->lastSyncDate;
    journalRecords_ = state->records;
    // A cut end is rewritten away: records appended after it would never be read.
    if (state->usableBytes != journalBytes) {
      ns::log("Sync Cache Error: the cache ends in a cut record; the whole records are kept.");
      rewriteWhole();
    } else if (tooLong()) {
      rewriteWhole();
    }
    // Left by a conversion that ended before removing it: never read again.
    if (ns::FileManager::fileExistsAtPath(cacheFile())) (void)ns::FileManager::removeItemAtPath(cacheFile());
    return;
  }
  // The list kept whole in one property list (earlier versions): converted once, then
  // removed, so that a leftover is never read over newer events.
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
    rewriteWhole();
    savePendingEvents();
    if (!dirty_) {
      if (std::string error; !ns::FileManager::removeItemAtPath(cacheFile(), &error))
        ns::log("Sync Cache Error: cannot remove the old cache %@", error);
    }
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
    rewriteWhole();
    savePendingEvents();
    // The converted cache is read first from now on: a leftover is never read again.
    if (std::string error; !ns::FileManager::removeItemAtPath(cacheFileOld(), &error))
      ns::log("Sync Cache Error: cannot remove the old cache %@", error);
    return;
  }
  pendingEvents_.clear();
  reset();
}

bool SyncManager::tooLong() const {
  // Compacted once the records are several times what stands, so that the file keeps in
  // proportion to the list while each change still writes only itself.
  return journalRecords_ > 4 * pendingCount() + 4096;
}

void SyncManager::savePendingEvents() {
  ensureLoaded();
  if (!dirty_) {
    ns::log("Sync Cache: savePendingEvents skipped save, not dirty.");
    return;
  }
  // Not while a push runs: its answered events shrink the list fast, and the file is
  // written whole for the few that are left once it is over.
  if (!rewrite_ && !pushRunning_ && tooLong()) rewriteWhole();
  bool written = false;
  if (rewrite_) {
    settlePrefix();
    std::string bytes = syncjournal::Snapshot(pendingEvents_, syncRevision_, lastSyncDate_);
    journalRecords_ = 1 + (lastSyncDate_ > 0 ? 1 : 0) + pendingEvents_.size();
    if (writesInFlight_ > 0) {
      // Appends are on their way: the file is written whole after them, on their queue,
      // rather than the main thread waiting for them.
      rewriteInBackground(std::move(bytes));
      written = true;
    } else {
      written = ns::FileManager::writeFileAtomically(journalFile(), bytes);
    }
  } else if (journal_.size() >= kBackgroundAppendBytes || writesInFlight_ > 0 || !journalQueued_.empty()) {
    // A long run of records (a whole tree compiled) is written beside the main thread, in
    // order with the appends before and after it.
    appendInBackground();
    written = true;
  } else {
    written = AppendToFile(journalFile(), journal_);
  }
  if (!written) {
    ns::log("Sync Cache Error: savePendingEvents failed write!");
    return;
  }
  journal_.clear();
  rewrite_ = false;
  dirty_ = false;
  ns::log("Sync Cache: savePendingEvents with revision %li and %lu events.", long(syncRevision_),
          (unsigned long)pendingCount());
}

std::shared_ptr<dispatch::Queue> SyncManager::writer() {
  if (!writer_) writer_ = dispatch::createSerialQueue("com.quenvale.SyncJournal");
  return writer_;
}

void SyncManager::appendInBackground() {
  ++writesInFlight_;
  auto chunks = std::make_shared<std::vector<std::string>>(std::move(journalQueued_));
  journalQueued_.clear();
  chunks->push_back(std::move(journal_));
  journal_.clear();
  std::weak_ptr<SyncManager> weak = weak_from_this();
  dispatch::async(writer(), [weak, chunks, path = journalFile()] {
    const bool ok = AppendToFile(path, std::vector<std::string_view>(chunks->begin(), chunks->end()));
    chunks->clear();
    journalWritten(weak, ok);
  });
}

void SyncManager::journalWritten(const std::weak_ptr<SyncManager>& weak, bool ok) {
  dispatch::async(dispatch::mainQueue(), [weak, ok] {
    auto self = weak.lock();
    if (!self) return;
    --self->writesInFlight_;
    if (ok) return;
    // What the file missed is written whole at the next save.
    ns::log("Sync Cache Error: savePendingEvents failed write!");
    self->rewriteWhole();
    self->savePendingEventsDeferred();
  });
}

void SyncManager::rewriteInBackground(std::string bytes) {
  ++writesInFlight_;
  auto held = std::make_shared<std::string>(std::move(bytes));
  std::weak_ptr<SyncManager> weak = weak_from_this();
  dispatch::async(writer(), [weak, held, path = journalFile()] {
    const bool ok = ns::FileManager::writeFileAtomically(path, *held);
    held->clear();
    journalWritten(weak, ok);
  });
}

void SyncManager::waitForWrites() {
  if (writer_) dispatch::sync(writer_, [] {});
}

void SyncManager::savePendingEventsDeferred() {
  ensureLoaded();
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
  settlePrefix();
  ++listEpoch_;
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
  pendingEvents_ = std::move(kept);
  // The list is replaced: the file is written anew rather than a record per change.
  rewriteWhole();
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
  const size_t before = pendingEvents_.size();
  VisitUserObjects(static_cast<const UserObject*>(favorites), [&](const UserObject* object) {
    if (object->kind != UK_GROUP) return true;
    const std::string group = object->uuid.ToString();
    for (const auto& child : static_cast<const UserGroup*>(object)->children()) {
      const std::string member = child->uuid.ToString();
      // A pull that failed leaves its events: the next one adds no second copy.
      auto found = latest.find(member + group);
      if (found != latest.end() && found->second.action() == SyncEvent::GroupAdd) continue;
      pendingEvents_.emplace_back(SyncEvent::GroupAdd, member, group, now);
    }
    return true;
  });
  if (rewrite_) return;
  for (size_t i = before; i < pendingEvents_.size(); ++i) {
    syncjournal::AppendEvent(journal_, pendingEvents_[i]);
    noteRecord();
  }
}
