// The work of a pass that grows with the home, cut in slices and pages so that the main
// thread, which owns the tree, stays free between them: the memberships added before a
// first pull, the tree compiled after it, the index of the tree a push looks objects up
// in, and the push itself, sent a page of events at a time. Each page's answer drops the
// events it answered for, so a pass ended at any point has lost nothing and repeats
// nothing that the service took.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/UDB/OVWebServices.h"
#include "app/UDB/RecordWriter.h"
#include "app/UDB/SyncJournal.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/SyncPage.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserObjectWalk.h"
#include "app/UDB/UserPath.h"
#include "base/System.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ns/ReferenceTime.h"

namespace {

// How long one slice may hold the main thread, well below what a tap may wait.
constexpr uint64_t kSliceNanoseconds = 15'000'000;
// Objects or events handled between two looks at the clock.
constexpr size_t kSliceStep = 256;

class SliceClock {
 public:
  SliceClock() : start_(base::MonotonicNanoseconds()) {}
  bool over() const { return base::MonotonicNanoseconds() - start_ > kSliceNanoseconds; }

 private:
  uint64_t start_;
};

// A long list is let go on another thread: freeing a million events holds a thread for
// longer than a tap may wait.
void DiscardInBackground(std::vector<SyncEvent>&& events) {
  if (events.size() < 4096) return;
  auto held = std::make_shared<std::vector<SyncEvent>>(std::move(events));
  dispatch::async(dispatch::globalQueue(dispatch::Priority::Background), [held]() mutable { held.reset(); });
}

template <typename T>
void LetGoInBackground(T&& value) {
  auto held = std::make_shared<std::decay_t<T>>(std::move(value));
  dispatch::async(dispatch::globalQueue(dispatch::Priority::Background), [held]() mutable { held.reset(); });
}

// The index holds the objects, whose references are the main thread's to drop: let go
// a slice at a time, from the end, so that the list itself is one block to free.
void ReleaseIndexInSlices(std::shared_ptr<std::vector<RefPtr<UserObject>>> refs) {
  for (size_t n = 0; n < 16384 && !refs->empty(); ++n) refs->pop_back();
  if (!refs->empty()) dispatch::async(dispatch::mainQueue(), [refs] { ReleaseIndexInSlices(refs); });
}

// Room for what a group met will add to a list, so that a big home's list is made in
// one block rather than copied over as it doubles, at length, in one slice.
template <typename List>
void MakeRoom(List& list, size_t more) {
  if (list.capacity() - list.size() >= more) return;
  list.reserve(std::max(list.capacity() * 2, list.size() + more + 4096));
}

// The size of a record of an event about an object (and a group).
constexpr size_t kEventRecordBytes = 1 + 4 + 8 + 2 + 36 + 2;

}  // namespace

// The members of the groups the walk met, gone through a slice at a time: one group may
// hold the whole home.
struct MemberCursor {
  std::vector<RefPtr<UserObject>> groups;
  size_t group = 0;
  size_t child = 0;
  // Calls the visitor with each (group, member) until the clock runs out; false when
  // every member of every group met so far has been visited.
  template <typename Visitor>
  bool step(const SliceClock& clock, Visitor&& visitor) {
    size_t count = 0;
    while (group < groups.size()) {
      const auto& children = static_cast<const UserGroup*>(groups[group].get())->children();
      if (child >= children.size()) {
        groups[group] = nullptr;
        ++group;
        child = 0;
        continue;
      }
      visitor(groups[group].get(), children[child++].get());
      if (++count % kSliceStep == 0 && clock.over()) return true;
    }
    return false;
  }
};

struct SyncManager::SlicedJob {
  std::weak_ptr<SyncManager> owner;
  uint64_t generation = 0;
  std::function<bool()> slice;  // true while there is more to do
  std::function<void()> done;
};

void SyncManager::runSliced(std::function<bool()> slice, std::function<void()> done) {
  auto job = std::make_shared<SlicedJob>();
  job->owner = weak_from_this();
  job->generation = jobGeneration_;
  job->slice = std::move(slice);
  job->done = std::move(done);
  jobRunning_ = true;
  scheduleSlice(std::move(job));
}

void SyncManager::scheduleSlice(std::shared_ptr<SlicedJob> job) {
  dispatch::async(dispatch::mainQueue(), [job] {
    std::shared_ptr<SyncManager> self = job->owner.lock();
    // Ended by a reset, or by the manager's end: nothing of it is done any more.
    if (!self || self->jobGeneration_ != job->generation) return;
    if (job->slice()) return self->scheduleSlice(job);
    self->jobRunning_ = false;
    job->done();
  });
}

void SyncManager::cancelSlicedWork() {
  if (!jobRunning_ && !pageInFlight_ && !pushRunning_) return;
  ++jobGeneration_;
  jobRunning_ = false;
  pageInFlight_ = false;
  endPush();
  syncActive_ = false;
}

void SyncManager::compileMembershipsInSlices(std::function<void()> then) {
  UserGroup* favorites = helper().favorites();
  if (!favorites) return then();
  struct Work {
    explicit Work(UserObject* root) : walk(root) {}
    UserObjectWalk walk;
    MemberCursor members;
    // Member and group uuid texts -> the latest group event's action, built first.
    std::unordered_map<std::string, int32_t> latest;
    size_t read = 0;
    // The events recorded before: those added here are not read back into latest.
    size_t before = 0;
    double now = CurrentReferenceTime();
  };
  auto work = std::make_shared<Work>(favorites);
  work->before = pendingEvents_.size();
  runSliced(
      [this, work] {
        SliceClock clock;
        while (work->read < std::min(work->before, pendingEvents_.size())) {
          const size_t end = std::min({work->before, pendingEvents_.size(), work->read + kSliceStep});
          for (; work->read < end; ++work->read) {
            const SyncEvent& event = pendingEvents_[work->read];
            if (event.action() == SyncEvent::GroupAdd || event.action() == SyncEvent::GroupRemove) {
              std::string key(event.uuidView());
              key += event.parentView();
              work->latest[std::move(key)] = event.action();
            }
          }
          if (clock.over()) return true;
        }
        while (!clock.over()) {
          const bool members = work->members.step(clock, [&](UserObject* object, UserObject* child) {
            const std::string group = object->uuid.ToString();
            const std::string member = child->uuid.ToString();
            // A pull that failed leaves its events: the next one adds no second copy.
            if (!work->latest.empty()) {
              auto found = work->latest.find(member + group);
              if (found != work->latest.end() && found->second == SyncEvent::GroupAdd) return;
            }
            pendingEvents_.emplace_back(SyncEvent::GroupAdd, member, group, work->now);
            syncjournal::AppendEvent(journal_, pendingEvents_.back());
            noteRecord();
          });
          if (members) return true;
          const bool more = work->walk.step(kSliceStep, [&](UserObject* object) {
            if (object->kind != UK_GROUP) return;
            work->members.groups.emplace_back(object);
            const size_t count = static_cast<const UserGroup*>(object)->children().size();
            MakeRoom(pendingEvents_, count);
            MakeRoom(journal_, count * (kEventRecordBytes + 36));
          });
          if (!more && work->members.group >= work->members.groups.size()) {
            LetGoInBackground(std::move(work->latest));
            return false;
          }
        }
        return true;
      },
      std::move(then));
}

void SyncManager::compileForInitialSyncInSlices(std::function<void()> then) {
  settlePrefix();
  UserGroup* favorites = helper().favorites();
  struct Work {
    explicit Work(UserObject* root) : walk(root) {}
    UserObjectWalk walk;
    MemberCursor members;
    // Where each group met has its events in groups, in the order met.
    std::unordered_map<const UserObject*, size_t> groupSlot;
    // What the events the compilation replaces ask of the tree, gathered before the walk
    // and marked (1) as the walk meets them: the objects of their record events and the
    // memberships their removals name. As many as those events, not as the tree.
    syncid::Table<UUID, char> present;
    syncid::Table<syncid::Pair, char> memberships;
    size_t gathered = 0;
    std::vector<SyncEvent> compiled;
    // Each group's record and memberships, in the order of the walk.
    std::vector<std::vector<SyncEvent>> groups;
    std::vector<SyncEvent> kept;
    // The records of the new list, written in the slices too: kept, compiled, groups.
    std::string keptRecords, compiledRecords, groupRecords;
    size_t groupsEncoded = 0;
    size_t groupEvent = 0;
    // The events before this position are those the compilation replaces; later ones
    // were recorded while it ran and stay as they are.
    size_t before = 0;
    size_t filtered = 0;
    uint64_t epoch = 0;
    double now = CurrentReferenceTime();
  };
  auto work = std::make_shared<Work>(favorites);
  work->before = pendingEvents_.size();
  work->epoch = listEpoch_;
  runSliced(
      [this, work] {
        SliceClock clock;
        while (work->gathered < std::min(work->before, pendingEvents_.size())) {
          const size_t end = std::min({work->before, pendingEvents_.size(), work->gathered + kSliceStep});
          for (; work->gathered < end; ++work->gathered) {
            const SyncEvent& event = pendingEvents_[work->gathered];
            if (event.action() == SyncEvent::UpdateObject) {
              if (std::optional<UUID> id = syncid::Parse(event.uuidView())) work->present.insert(*id, 0);
            } else if (event.action() == SyncEvent::GroupRemove) {
              std::optional<UUID> member = syncid::Parse(event.uuidView());
              std::optional<UUID> group = syncid::Parse(event.parentView());
              if (member && group) work->memberships.insert({*member, *group}, 0);
            }
          }
          if (clock.over()) return true;
        }
        while (!work->walk.done()) {
          work->walk.step(kSliceStep, [&](UserObject* object) {
            std::string uuid = object->uuid.ToString();
            if (char* seen = work->present.lookup(object->uuid)) *seen = 1;
            if (object->kind != UK_GROUP) {
              work->compiled.emplace_back(SyncEvent::UpdateObject, uuid, std::nullopt, work->now);
              syncjournal::AppendEvent(work->compiledRecords, work->compiled.back());
            }
            if (object->HasAux() && !IsPathKind(object->kind)) {
              work->compiled.emplace_back(SyncEvent::UpdateAux, uuid, std::nullopt, work->now);
              syncjournal::AppendEvent(work->compiledRecords, work->compiled.back());
            }
            if (object->kind == UK_GROUP) {
              // A group goes after its members, and its memberships after its record: a
              // device that pulls between two pages finds the members the group names,
              // and a merge before the record is sent still keeps this device's members.
              work->groupSlot[object] = work->groups.size();
              std::vector<SyncEvent>& events = work->groups.emplace_back();
              const size_t count = static_cast<const UserGroup*>(object)->children().size();
              events.reserve(1 + count);
              events.emplace_back(SyncEvent::UpdateObject, uuid, std::nullopt, work->now);
              work->members.groups.emplace_back(object);
              // Its members' records, and then its own memberships, join the list.
              MakeRoom(work->compiled, 2 * count + 1);
              MakeRoom(work->compiledRecords, count * kEventRecordBytes);
              MakeRoom(work->groupRecords, count * (kEventRecordBytes + 36));
            }
          });
          if (clock.over()) return true;
          const bool members = work->members.step(clock, [&](UserObject* object, UserObject* child) {
            if (char* seen = work->memberships.lookup({child->uuid, object->uuid})) *seen = 1;
            work->groups[work->groupSlot[object]].emplace_back(SyncEvent::GroupAdd, child->uuid.ToString(),
                                                               object->uuid.ToString(), work->now);
          });
          if (members || clock.over()) return true;
        }
        if (work->members.step(clock, [&](UserObject* object, UserObject* child) {
              if (char* seen = work->memberships.lookup({child->uuid, object->uuid})) *seen = 1;
              work->groups[work->groupSlot[object]].emplace_back(SyncEvent::GroupAdd, child->uuid.ToString(),
                                                                 object->uuid.ToString(), work->now);
            }))
          return true;
        // A removal from the list while this ran moved the events: they are read again.
        if (work->epoch != listEpoch_) {
          work->epoch = listEpoch_;
          work->before = std::min(work->before, pendingEvents_.size());
          work->filtered = 0;
          work->kept.clear();
          work->keptRecords.clear();
        }
        // Events about anything the tree does not hold (deleted objects, members taken
        // out of groups) cannot be compiled from it and must still be sent.
        while (work->filtered < work->before) {
          const size_t end = std::min(work->before, work->filtered + kSliceStep);
          for (; work->filtered < end; ++work->filtered) {
            const SyncEvent& event = pendingEvents_[work->filtered];
            // An event the gathering did not see (moved here by a removal meanwhile) is
            // kept as it stands.
            bool keep = false;
            if (event.action() == SyncEvent::GroupRemove) {
              const std::optional<UUID> member = syncid::Parse(event.uuidView());
              const std::optional<UUID> group = syncid::Parse(event.parentView());
              const char* seen = member && group ? work->memberships.lookup({*member, *group}) : nullptr;
              keep = !seen || *seen == 0;
            } else if (event.action() == SyncEvent::UpdateObject) {
              const std::optional<UUID> id = syncid::Parse(event.uuidView());
              const char* seen = id ? work->present.lookup(*id) : nullptr;
              keep = !seen || *seen == 0;
            }
            if (!keep) continue;
            work->kept.push_back(event);
            syncjournal::AppendEvent(work->keptRecords, event);
          }
          if (clock.over()) return true;
        }
        // Inner groups before the groups that hold them.
        while (work->groupsEncoded < work->groups.size()) {
          std::vector<SyncEvent>& group = work->groups[work->groups.size() - 1 - work->groupsEncoded];
          while (work->groupEvent < group.size()) {
            const size_t end = std::min(group.size(), work->groupEvent + kSliceStep);
            for (; work->groupEvent < end; ++work->groupEvent) {
              syncjournal::AppendEvent(work->groupRecords, group[work->groupEvent]);
              work->compiled.push_back(std::move(group[work->groupEvent]));
            }
            if (clock.over()) return true;
          }
          std::vector<SyncEvent>().swap(group);
          work->groupEvent = 0;
          ++work->groupsEncoded;
          if (clock.over()) return true;
        }
        return false;
      },
      [this, work, then = std::move(then)] {
        // The tree's events, its groups last, then the events it could not repeat, then
        // those recorded while it was compiled. The big part was put together in the
        // slices: only the short rest is moved here.
        std::vector<SyncEvent> list = std::move(work->compiled);
        MakeRoom(list, work->kept.size() + pendingEvents_.size() - std::min(work->before, pendingEvents_.size()));
        std::move(work->kept.begin(), work->kept.end(), std::back_inserter(list));
        // The list is replaced: a clearing record and the new list's records, most of
        // them written in the slices and handed over as they are.
        journalQueued_.push_back(std::move(journal_));
        journalQueued_.push_back(std::string(1, 'C'));
        journalQueued_.push_back(std::move(work->compiledRecords));
        journalQueued_.push_back(std::move(work->groupRecords));
        journal_ = std::move(work->keptRecords);
        for (size_t i = work->before; i < pendingEvents_.size(); ++i) {
          syncjournal::AppendEvent(journal_, pendingEvents_[i]);
          list.push_back(std::move(pendingEvents_[i]));
        }
        journalRecords_ += 1 + list.size();
        LetGoInBackground(std::move(work->present));
        LetGoInBackground(std::move(work->memberships));
        dirty_ = true;
        std::swap(pendingEvents_, list);
        DiscardInBackground(std::move(list));
        ++listEpoch_;
        then();
      });
}

void SyncManager::beginPush() {
  settlePrefix();
  pushRunning_ = true;
  pushDone_ = 0;
  pushTotal_ = pendingEvents_.size();
  pushIndex_ = {};
  pushRefs_.clear();
}

void SyncManager::endPush() {
  if (!pushRunning_) return;
  pushRunning_ = false;
  pageInFlight_ = false;
  settlePrefix();
  LetGoInBackground(std::move(pushIndex_));
  pushIndex_ = {};
  ReleaseIndexInSlices(std::make_shared<std::vector<RefPtr<UserObject>>>(std::move(pushRefs_)));
  pushRefs_.clear();
  pushDone_ = pushTotal_ = 0;
}

std::pair<size_t, size_t> SyncManager::pushProgress() const {
  if (!pushRunning_) return {0, 0};
  return {pushDone_, std::max(pushTotal_, pushDone_ + pendingCount())};
}

void SyncManager::indexTreeInSlices(std::function<void()> then) {
  auto walk = std::make_shared<UserObjectWalk>(helper().favorites());
  runSliced(
      [this, walk] {
        SliceClock clock;
        while (!clock.over()) {
          const bool more = walk->step(kSliceStep, [&](UserObject* object) {
            if (object->kind == UK_GROUP) {
              const size_t count = static_cast<const UserGroup*>(object)->children().size();
              pushIndex_.reserve(pushIndex_.size() + count + 1);
              MakeRoom(pushRefs_, count + 1);
            }
            if (pushIndex_.insert(object->uuid, object)) pushRefs_.emplace_back(object);
          });
          if (!more) return false;
        }
        return true;
      },
      std::move(then));
}

UserObject* SyncManager::pushObject(const std::string& uuid) {
  const std::optional<UUID> id = syncid::Parse(uuid);
  if (!id) return nullptr;
  if (UserObject* const* found = pushIndex_.lookup(*id)) {
    // Taken out of the tree since it was indexed: it goes as the deletion it is.
    UserObject* object = *found;
    return object == helper().favorites() || helper().isFavObject(object) ? object : nullptr;
  }
  // Made while the push ran: looked for in the tree itself, rare enough for a walk.
  UserGroup* favorites = helper().favorites();
  return favorites ? FindUserObject(static_cast<UserObject*>(favorites), *id) : nullptr;
}

std::vector<SyncManager::PageObject> SyncManager::takePushPage(size_t begin, size_t end) {
  uint64_t start = base::MonotonicNanoseconds();
  std::vector<std::string> uuids;
  std::unordered_set<std::string_view> seen, aux;
  for (size_t i = begin; i < end; ++i) {
    const SyncEvent& event = pendingEvents_[i];
    if (event.action() != SyncEvent::UpdateObject && event.action() != SyncEvent::UpdateAux) continue;
    if (seen.insert(event.uuidView()).second) uuids.emplace_back(event.uuidView());
    if (event.action() == SyncEvent::UpdateAux) aux.insert(event.uuidView());
  }
  std::vector<PageObject> objects;
  objects.reserve(uuids.size());
  for (std::string& uuid : uuids) {
    // Refused by the serialiser before and not changed since: it would be refused again.
    if (heldBack_.count(uuid)) continue;
    UserObject* object = pushObject(uuid);
    PageObject taken;
    if (!object) {
      taken.uuid = std::move(uuid);
      taken.deleted = true;
      objects.push_back(std::move(taken));
      continue;
    }
    // The record's fields are copied out of the tree here (a group's members as their
    // identifiers); what grows with them, its bytes and their Base64, is made beside the
    // main thread.
    taken.record = std::make_unique<udb::proto::ObjectUnion>();
    if (!udb::WriteObjectUnion(udb::kModernRecordOptions, taken.record.get(), object)) {
      holdBack(uuid, "Sync Warning: Could not serialize pending sync object!");
      continue;
    }
    if (aux.count(uuid)) {
      taken.aux = serializeObjectAux(object);
      if (!taken.aux) {
        holdBack(uuid, "Sync Warning: Could not serialize pending sync object aux!");
        continue;
      }
    }
    taken.uuid = std::move(uuid);
    objects.push_back(std::move(taken));
  }
  ns::log("Sync: Took push page of %lu objects in %.1fms", (unsigned long)objects.size(),
          double(base::MonotonicNanoseconds() - start) / 1e6);
  return objects;
}

SyncManager::EncodedPage SyncManager::encodePage(std::vector<PageObject>& objects) {
  EncodedPage page;
  page.updates.reserve(objects.size());
  std::string bytes;
  for (PageObject& object : objects) {
    if (object.deleted) {
      page.updates.emplace_back(ns::Value::Dictionary{{"uuid", object.uuid}, {"data", ""}, {"aux", ""}});
      continue;
    }
    bytes.clear();
    if (!object.record->SerializeToString(&bytes)) {
      page.refused.push_back(object.uuid);
      continue;
    }
    object.record.reset();
    ns::Value::Dictionary entry{{"uuid", object.uuid}, {"data", Base64Encode(bytes)}};
    if (object.aux) entry["aux"] = Base64Encode(*object.aux);
    page.updates.emplace_back(std::move(entry));
  }
  return page;
}

void SyncManager::holdBack(const std::string& uuid, const char* what) {
  ns::log(what);
  heldBack_.insert(uuid);
}

std::optional<ns::Value::Array> SyncManager::buildPushPage(size_t begin, size_t end) {
  std::vector<PageObject> objects = takePushPage(begin, end);
  EncodedPage page = encodePage(objects);
  for (const std::string& uuid : page.refused) holdBack(uuid, "Sync Warning: Could not serialize pending sync object!");
  if (page.updates.empty()) return std::nullopt;
  return std::move(page.updates);
}

std::shared_ptr<dispatch::Queue> SyncManager::pageQueue() {
  if (!pageQueue_) pageQueue_ = dispatch::createSerialQueue("com.quenvale.SyncPages");
  return pageQueue_;
}

size_t SyncManager::pageAnswered(const std::vector<SyncEvent>& sent) {
  // The list moved under the page (a merge or a reset removed events): its events are
  // looked for one by one.
  if (pageListChanged_ || pageEnd_ > pendingEvents_.size() || pagePrefix_ > pageEnd_) {
    const size_t before = pendingCount();
    settlePrefix();
    removeSentEvents(sent);
    return before - std::min(before, pendingCount());
  }
  if (!syncEnabled()) return 0;
  // The sent events are the page's in order, less the held-back ones, which stay.
  size_t next = 0, removed = 0;
  for (size_t i = pagePrefix_; i < pageEnd_; ++i) {
    SyncEvent& event = pendingEvents_[i];
    if (next < sent.size() && event == sent[next]) {
      ++next;
      ++removed;
      syncjournal::AppendRemoval(journal_, event);
      noteRecord();
    } else {
      prefixKept_.push_back(std::move(event));
    }
  }
  pushDone_ += pageEnd_ - pagePrefix_;
  pagePrefix_ = pageEnd_;
  // The answered events leave the list once they are most of it: what is moved then is
  // the short rest, so a long push moves each event a few times at most.
  if (pagePrefix_ * 4 >= pendingEvents_.size() * 3) dropAnsweredPrefix();
  return removed;
}

void SyncManager::dropAnsweredPrefix() const {
  ensureLoaded();
  if (pagePrefix_ == 0) return;
  std::vector<SyncEvent> rest;
  rest.reserve(pendingEvents_.size() - pagePrefix_);
  std::move(pendingEvents_.begin() + std::ptrdiff_t(pagePrefix_), pendingEvents_.end(), std::back_inserter(rest));
  std::swap(pendingEvents_, rest);
  DiscardInBackground(std::move(rest));
  if (pageInFlight_) pageEnd_ -= pagePrefix_;
  pagePrefix_ = 0;
}

void SyncManager::settlePrefix() const {
  ensureLoaded();
  if (pagePrefix_ == 0 && prefixKept_.empty()) return;
  if (pageInFlight_) pageListChanged_ = true;
  std::vector<SyncEvent> list = std::move(prefixKept_);
  prefixKept_.clear();
  list.reserve(list.size() + pendingEvents_.size() - pagePrefix_);
  std::move(pendingEvents_.begin() + std::ptrdiff_t(pagePrefix_), pendingEvents_.end(), std::back_inserter(list));
  std::swap(pendingEvents_, list);
  DiscardInBackground(std::move(list));
  pagePrefix_ = 0;
}

size_t SyncManager::pendingCount() const {
  ensureLoaded();
  return prefixKept_.size() + pendingEvents_.size() - pagePrefix_;
}
