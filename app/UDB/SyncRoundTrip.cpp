// The sync round trip: when to talk to the sync service, what to send and what to do
// with the answer. Every exchange starts with a pull; a push follows at once when local
// changes are pending. The facade merges what arrives (importSyncChanges).
#include <algorithm>
#include <deque>
#include <set>
#include <tuple>
#include <unordered_map>

#include "app/UDB/AuthManager.h"
#include "app/UDB/OVWebServices.h"
#include "app/UDB/RecordReader.h"
#include "app/UDB/RecordWriter.h"
#include "app/UDB/SyncJournal.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/SyncPage.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObjectTree.h"
#include "base/System.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ns/ReferenceTime.h"
#include "platform/ns/Timer.h"
#include "platform/ns/UbiquitousKeyValueStore.h"
#include "platform/reach/Reachability.h"
#include "platform/ui/Application.h"

namespace {

constexpr char kSyncRevisionKey[] = "SyncRevision";

double MillisecondsSince(uint64_t start) { return double(base::MonotonicNanoseconds() - start) / 1e6; }

}  // namespace

SyncManager::~SyncManager() {
  if (syncTimer_) syncTimer_->invalidate();
  for (ns::NotificationCenter::Token token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
}

void SyncManager::setCollaborators(UDBHelper* helper, std::shared_ptr<AuthManager> auth,
                                   std::shared_ptr<OVWebServicesManager> webServices,
                                   std::shared_ptr<ns::UbiquitousKeyValueStore> cloud) {
  helper_ = helper;
  auth_ = std::move(auth);
  webServices_ = std::move(webServices);
  cloud_ = std::move(cloud);
}

UDBHelper& SyncManager::helper() const { return helper_ ? *helper_ : UDBHelper::sharedHelper(); }
std::shared_ptr<AuthManager> SyncManager::auth() const { return auth_ ? auth_ : AuthManager::sharedManager(); }
std::shared_ptr<OVWebServicesManager> SyncManager::webServices() const {
  return webServices_ ? webServices_ : OVWebServicesManager::sharedManager();
}
std::shared_ptr<ns::UbiquitousKeyValueStore> SyncManager::cloud() const {
  return cloud_ ? cloud_ : ns::UbiquitousKeyValueStore::defaultStore();
}

void SyncManager::postInit() {
  if (!observers_.empty()) return;
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  std::weak_ptr<SyncManager> weak = weak_from_this();
  auto on = [&](const std::string& name, const ns::NotificationObject& object, auto action) {
    observers_.push_back(center.addObserver(name, object, [weak, action](const ns::Notification& n) {
      if (auto self = weak.lock()) action(*self, n);
    }));
  };
  on(ui::ApplicationWillEnterForegroundNotification, {},
     [](SyncManager& self, const ns::Notification&) { self.applicationWillEnterForeground(); });
  on(ui::ApplicationDidEnterBackgroundNotification, {},
     [](SyncManager& self, const ns::Notification&) { self.applicationDidEnterBackground(); });
  on(ui::ApplicationWillTerminateNotification, {},
     [](SyncManager& self, const ns::Notification&) { self.applicationDidEnterBackground(); });
  on(ns::UbiquitousKeyValueStoreDidChangeExternallyNotification, cloud(),
     [](SyncManager& self, const ns::Notification& n) { self.storeDidChange(n); });
  on(reach::kReachabilityChangedNotification, {},
     [](SyncManager& self, const ns::Notification& n) { self.reachabilityChanged(n); });
  // Only this device's account manager: tests run several in one process.
  on(kAuthManagerAccountCreatedNotification, ns::NotificationObject::pointer(auth().get()),
     [](SyncManager& self, const ns::Notification&) { self.accountCreated(); });
}

void SyncManager::setSyncInterval(double seconds) {
  syncInterval_ = seconds;
  if (syncTimer_) syncTimer_->invalidate();
  std::weak_ptr<SyncManager> weak = weak_from_this();
  syncTimer_ = ns::Timer::scheduledTimer(seconds, true, [weak](ns::Timer&) {
    if (auto self = weak.lock()) self->syncTimerFired();
  });
}

void SyncManager::syncTimerFired() {
  // Sync off or the service not set up: nothing could be sent, so nothing is looked at.
  if (!syncEnabled() || !webServices()->isConfigured()) return;
  if (hasUpdatesToPush()) update();
}

void SyncManager::applicationWillEnterForeground() { update(); }

void SyncManager::applicationDidEnterBackground() {
  savePendingEvents();
  // The process may end next: what is being written is waited for.
  waitForWrites();
}

void SyncManager::reachabilityChanged(const ns::Notification& notification) {
  auto monitor = notification.object.shared<reach::Reachability>();
  if (!monitor) return;
  if (monitor->currentReachabilityStatus() == reach::NotReachable) {
    if (!monitor->isLocalWiFi()) hasNetwork_ = false;
    return;
  }
  if (!hasNetwork_) {
    hasNetwork_ = true;
    update();
  }
}

void SyncManager::storeDidChange(const ns::Notification& notification) {
  const ns::Value* reason = notification.userInfo.isDictionary()
                                ? notification.userInfo.find(ns::UbiquitousKeyValueStoreChangeReasonKey)
                                : nullptr;
  if (!reason || reason->integerValue() == ns::UbiquitousKeyValueStoreAccountChange) return;
  const ns::Value::Array* keys = notification.userInfo[ns::UbiquitousKeyValueStoreChangedKeysKey].asArray();
  if (!keys) return;
  for (const ns::Value& key : *keys) {
    if (key.asString() && *key.asString() == kSyncRevisionKey &&
        syncRevision() < cloud()->longLongForKey(kSyncRevisionKey))
      return update();
  }
}

void SyncManager::accountCreated() {
  reset();
  update();
}

void SyncManager::update() {
  if (!syncEnabled() || syncActive_ || !hasNetwork_) return;
  // Without the service nothing is sent; the walks of the tree that prepare a pass would
  // cost a big home its main thread at every trigger for nothing.
  if (!webServices()->isConfigured()) {
    noteOutcome({OVWebServicesFailure::NotConfigured, {}});
    return;
  }
  // The home is read on a queue (the launch's read, or one begun here when the network's
  // first report comes before it): the pass is made once the home is in place, rather than
  // hold the main thread while it is read. Passes asked for meanwhile make one.
  if (!helper_ && !UDBHelper::isSharedHelperLoaded()) {
    if (passAfterLoad_) return;
    passAfterLoad_ = true;
    std::weak_ptr<SyncManager> weak = weak_from_this();
    UDBHelper::loadSharedInBackground([weak] {
      auto self = weak.lock();
      if (!self) return;
      self->passAfterLoad_ = false;
      self->update();
    });
    return;
  }
  if (!storeIsOpen()) {
    // Said once a run, not on every timer or return to the foreground.
    if (!saidStoreClosed_) helper().postUserDatabaseFailedNotification(true);
    saidStoreClosed_ = true;
    return;
  }
  // The pass goes on from the revision and the events the journal holds: its read, begun
  // on a queue as the manager was made, is taken in now.
  ensureLoaded();
  syncActive_ = true;
  std::weak_ptr<SyncManager> weak = weak_from_this();
  auth()->establishUserWithCompletion([weak](bool registered) {
    auto self = weak.lock();
    if (!self) return;
    if (registered) {
      self->sync(true);
    } else {
      self->syncActive_ = false;
      // A registration refused while another was on its way says nothing new.
      const OVWebServicesOutcome& outcome = self->auth()->lastRegistrationOutcome();
      if (outcome.failure != OVWebServicesFailure::None) self->noteOutcome(outcome);
    }
  });
}

bool SyncManager::passMayGoOn() const {
  // Sync may have been switched off while the pass waited for its account: nothing more
  // is sent once the user said no.
  return syncEnabled() && !auth()->userId().empty() && storeIsOpen();
}

void SyncManager::sync(bool pullOnly) {
  if (!passMayGoOn()) {
    idle();
    return;
  }
  // A device new to the account takes the account's deletions before it sends its own
  // objects: compiled before the pull, every object would count as changed here, and a
  // change here outweighs the deletion, which would bring deleted objects back. Until
  // then only its memberships are kept through the merge of the account's groups.
  // Once until the first pull succeeds: a pull that failed left its events, and walking
  // the tree again at every retry finds nothing new to add.
  if (pullOnly && syncRevision_ == 0 && !membershipsCompiled_) {
    membershipsCompiled_ = true;
    compileMembershipsInSlices([this] { send(true); });
    return;
  }
  if (pullOnly) return send(true);
  // A push goes out in pages; the objects are found through an index of the tree made in
  // slices, as the tree of a big home takes long to walk.
  beginPush();
  indexTreeInSlices([this] { send(false); });
}

void SyncManager::send(bool pullOnly) {
  if (!passMayGoOn()) {
    idle();
    return;
  }
  const std::string userId = auth()->userId();
  const int64_t askedRevision = syncRevision_;
  ns::Value::Dictionary params{{"userId", userId}, {"revision", syncRevision_}};
  if (auth()->isDeviceTokenRegistered()) params["deviceToken"] = auth()->deviceToken();
  if (pullOnly) {
    ns::log("Sync: Performing Pull Only Sync for user %s with revision %lu!", RedactedIdentifier(userId),
            (unsigned long)syncRevision_);
  }
  std::weak_ptr<SyncManager> weak = weak_from_this();
  const uint64_t generation = jobGeneration_;
  auto answer = [weak, pullOnly, askedRevision, generation](const std::shared_ptr<std::vector<SyncEvent>>& sent) {
    return [weak, pullOnly, askedRevision, sent, generation](std::shared_ptr<OVWebServicesResponse> response,
                                                             const OVWebServicesOutcome& outcome) {
      auto self = weak.lock();
      if (!self) return;
      // A page of a push that a reset ended: its events are gone, and so is the pass.
      if (!pullOnly && generation != self->jobGeneration_) return;
      if (!response) self->noteOutcome(outcome);
      self->handleAnswer(pullOnly, askedRevision, *sent, response);
    };
  };
  auto sent = std::make_shared<std::vector<SyncEvent>>();
  if (pullOnly) {
    webServices()->sendEndpointWithOutcome("sync/update", ns::Value(std::move(params)), answer(sent));
    return;
  }
  const size_t begin = pagePrefix_;
  // A page holds kPageEvents events, or more when they name few objects (the
  // memberships of a big group): a request is paid for by what it sends.
  size_t end = begin, objects = 0;
  while (end < pendingEvents_.size() && objects < kPageEvents && end - begin < kPageEvents * 16) {
    const int32_t action = pendingEvents_[end++].action();
    if (action == SyncEvent::UpdateObject || action == SyncEvent::UpdateAux) ++objects;
  }
  auto page = std::make_shared<std::vector<PageObject>>(takePushPage(begin, end));
  // The events this page answers for: those of its part of the list, but for the objects
  // that could not be serialised, whose events wait until the object changes. Taken as
  // a list rather than by time, so that an event stamped in the same clock tick as the
  // request is neither lost nor pushed for ever.
  for (size_t i = begin; i < end; ++i)
    if (!isHeldBack(pendingEvents_[i])) sent->push_back(pendingEvents_[i]);
  pageEnd_ = end;
  pageInFlight_ = true;
  pageListChanged_ = false;
  // The records are encoded and the body written on the page queue: the Favorites record
  // of a home of a million pins is over 20 MB of Base64 in the body. The page's events are
  // taken already, so what is recorded meanwhile goes with a later page.
  auto body = std::make_shared<ns::Value::Dictionary>(std::move(params));
  dispatch::async(pageQueue(), [weak, page, body, sent, generation, answer] {
    auto encoded = std::make_shared<EncodedPage>(encodePage(*page));
    page->clear();
    std::optional<std::string> json;
    if (encoded->refused.empty()) {
      if (!encoded->updates.empty()) (*body)["updates"] = std::move(encoded->updates);
      json = ns::Value(std::move(*body)).toJSON();
    }
    dispatch::async(dispatch::mainQueue(),
                    [weak, encoded, body, json = std::move(json), sent, generation, answer]() mutable {
                      auto self = weak.lock();
                      // Ended by a reset meanwhile: the page's events are gone, and so is the pass.
                      if (!self || generation != self->jobGeneration_) return;
                      if (!self->passMayGoOn()) {
                        self->pageInFlight_ = false;
                        self->idle();
                        return;
                      }
                      if (!encoded->refused.empty()) {
                        // Rare (a record past what the encoder takes): those objects are held back and
                        // the rest of the page is written again here.
                        for (const std::string& uuid : encoded->refused)
                          self->holdBack(uuid, "Sync Warning: Could not serialize pending sync object!");
                        std::erase_if(*sent, [&](const SyncEvent& event) { return self->isHeldBack(event); });
                        if (!encoded->updates.empty()) (*body)["updates"] = std::move(encoded->updates);
                        json = ns::Value(std::move(*body)).toJSON();
                      }
                      self->webServices()->sendBodyWithOutcome("sync/update", std::move(json), answer(sent));
                    });
  });
}

void SyncManager::handleAnswer(bool pullOnly, int64_t askedRevision, const std::vector<SyncEvent>& sent,
                               const std::shared_ptr<OVWebServicesResponse>& response) {
  if (!pullOnly) pageInFlight_ = false;
  if (!response) {
    idle();
    return;
  }
  switch (response->statusCode()) {
    case 0:
      break;
    case 13:
      ns::log(
          "Sync Error: Revision mismatch, reseting local state in order to perform a full sync push at next interval.");
      reset();
      idle();
      return;
    case 11:
      ns::log("Sync Warning: Push rejected, remote is newer. Will retry at next interval.");
      idle();
      return;
    case 1: {
      ns::log("Sync Warning: Server doesn't know user. Will retry at next interval.");
      endPush();
      std::weak_ptr<SyncManager> weak = weak_from_this();
      auth()->resetUserWithCompletion([weak](bool) {
        if (auto self = weak.lock()) self->syncActive_ = false;
      });
      return;
    }
    default:
      noteOutcome({OVWebServicesFailure::Service, "status " + std::to_string(response->statusCode())});
      idle();
      return;
  }
  // What arrives now has nowhere to go: taking the answer would move the revision past
  // changes that this device never stored.
  if (!storeIsOpen()) {
    idle();
    return;
  }
  const ns::Value& data = response->data();
  if (const ns::Value* updates = data.find("updates")) {
    uint64_t start = base::MonotonicNanoseconds();
    // "updates" of another shape says nothing of what changed; taken as empty, the
    // revision would move past those changes for good.
    bool merged = updates->asArray() && handleUpdateResponse(*updates->asArray());
    ns::log("Sync: Processed response in %.1fms", MillisecondsSince(start));
    if (!merged) {
      ns::log("Sync: Failed to merge remote changes!");
      noteOutcome({OVWebServicesFailure::Service, "changes that could not be merged"});
      idle();
      return;
    }
  }
  const ns::Value* revision = data.find("revision");
  const int64_t received = revision ? revision->integerValue() : 0;
  if (pullOnly) {
    ns::log("Sync: Pull successful.");
    // The account's deletions are in: what is left of the tree goes out whole. The
    // revision is taken once the tree is compiled: a pass ended before that starts from
    // the beginning again at the next one.
    if (askedRevision == 0) {
      compileForInitialSyncInSlices([this, received] { finishAnswer(true, received); });
      return;
    }
  } else {
    const size_t removed = pageAnswered(sent);
    ns::log("Sync: Push successful with %lu events, %lu still pending.", (unsigned long)removed,
            (unsigned long)pendingCount());
  }
  finishAnswer(pullOnly, received);
}

void SyncManager::finishAnswer(bool pullOnly, int64_t received) {
  if (received != syncRevision_) setSyncRevision(received);
  const bool pushFollows = pullOnly && hasUpdatesToPush();
  const bool pageFollows = !pullOnly && pagePrefix_ < pendingEvents_.size() && hasUpdatesToPush();
  if (!pullOnly && !pageFollows) endPush();
  if (!pushFollows && !pageFollows) {
    // Kept with the revision: Settings shows it after a restart too.
    setLastSyncDate(CurrentReferenceTime());
  }
  savePendingEvents();
  cloud()->setLongLongForKey(syncRevision_, kSyncRevisionKey);
  cloud()->synchronize();
  if (pushFollows) return sync(false);
  if (pageFollows) {
    // How far the push has come is shown while it goes on.
    ns::NotificationCenter::defaultCenter().post(kSyncStatusChangedNotification, ns::NotificationObject::pointer(this));
    return send(false);
  }
  syncActive_ = false;
  noteOutcome({});
}

void SyncManager::idle() {
  endPush();
  syncActive_ = false;
}

void SyncManager::noteOutcome(const OVWebServicesOutcome& outcome) {
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  const ns::NotificationObject object = ns::NotificationObject::pointer(this);
  if (outcome.failure == OVWebServicesFailure::None) {
    lastFailure_ = 0;
    lastFailureReason_.clear();
    center.post(kSyncStatusChangedNotification, object);
    return;
  }
  const int failure = static_cast<int>(outcome.failure);
  const bool fresh = failure != lastFailure_;
  lastFailure_ = failure;
  lastFailureReason_ = outcome.reason;
  if (!fresh) return;
  ns::log("Sync Error: the pass failed (%s)", outcome.reason);
  center.post(kSyncFailedNotification, object,
              ns::Value(ns::Value::Dictionary{{"Failure", failure}, {"Reason", outcome.reason}}));
  center.post(kSyncStatusChangedNotification, object);
}

bool SyncManager::storeIsOpen() const { return !helper().isReadOnly(); }

bool SyncManager::hasUpdatesToPush() const {
  ensureLoaded();
  // The events answered for by the pages of the push under way count no more; the kept
  // ones are held back.
  return std::any_of(pendingEvents_.begin() + std::ptrdiff_t(pagePrefix_), pendingEvents_.end(),
                     [&](const SyncEvent& event) { return !isHeldBack(event); });
}

std::optional<ns::Value::Array> SyncManager::buildPushUpdates() {
  uint64_t start = base::MonotonicNanoseconds();
  std::unordered_map<std::string, UserObject*> synced;
  if (UserGroup* favorites = helper().favorites()) {
    VisitUserObjects(static_cast<UserObject*>(favorites), [&](UserObject* object) {
      synced.emplace(object->uuid.ToString(), object);
      return true;
    });
  }
  std::vector<std::string> objects = pendingObjects();
  std::vector<std::string> auxList = pendingObjectsAux();
  std::set<std::string> aux(auxList.begin(), auxList.end());
  ns::log(
      "Sync: Performing Sync for user %s with revision %lu and %lu pending events (%lu unique objs & %lu unique aux)!",
      RedactedIdentifier(auth()->userId()), (unsigned long)syncRevision_, (unsigned long)pendingEvents_.size(),
      (unsigned long)objects.size(), (unsigned long)aux.size());
  ns::Value::Array entries;
  for (const std::string& uuid : objects) {
    // Refused by the serialiser before and not changed since: it would be refused again.
    if (heldBack_.count(uuid)) continue;
    auto found = synced.find(uuid);
    if (found == synced.end()) {
      entries.emplace_back(ns::Value::Dictionary{{"uuid", uuid}, {"data", ""}, {"aux", ""}});
      continue;
    }
    std::optional<ns::Value::Dictionary> entry = pushEntry(uuid, found->second, aux.count(uuid) != 0);
    if (entry) entries.emplace_back(std::move(*entry));
  }
  ns::log("Sync: Built push request in %.1fms", MillisecondsSince(start));
  if (entries.empty()) return std::nullopt;
  return entries;
}

std::optional<ns::Value::Dictionary> SyncManager::pushEntry(const std::string& uuid, UserObject* object, bool withAux) {
  std::optional<std::string> record = serializeObject(object);
  if (!record) {
    ns::log("Sync Warning: Could not serialize pending sync object!");
    heldBack_.insert(uuid);
    return std::nullopt;
  }
  ns::Value::Dictionary entry{{"uuid", uuid}, {"data", Base64Encode(*record)}};
  if (withAux) {
    std::optional<std::string> bulk = serializeObjectAux(object);
    if (!bulk) {
      ns::log("Sync Warning: Could not serialize pending sync object aux!");
      heldBack_.insert(uuid);
      return std::nullopt;
    }
    entry["aux"] = Base64Encode(*bulk);
  }
  return entry;
}

void SyncManager::removeSentEvents(const std::vector<SyncEvent>& sent) {
  if (!syncEnabled() || sent.empty()) return;
  settlePrefix();
  ++listEpoch_;
  auto key = [](const SyncEvent& e) { return std::make_tuple(e.action(), e.uuid(), e.parent_uuid(), e.timestamp()); };
  std::multiset<decltype(key(sent.front()))> remaining;
  for (const SyncEvent& event : sent) remaining.insert(key(event));
  std::erase_if(pendingEvents_, [&](const SyncEvent& event) {
    auto found = remaining.find(key(event));
    if (found == remaining.end()) return false;
    remaining.erase(found);
    syncjournal::AppendRemoval(journal_, event);
    noteRecord();
    return true;
  });
}

std::optional<std::string> SyncManager::serializeObject(const UserObject* object) {
  std::string bytes;
  if (!udb::SerializeUserObject(udb::kModernRecordOptions, &bytes, object)) return std::nullopt;
  return bytes;
}

std::optional<std::string> SyncManager::serializeObjectAux(UserObject* object) {
  UDBHelper& facade = helper();
  // Every load is given back, a failed one too: the facade counts it either way.
  bool ok = facade.loadObject(object);
  std::string bytes;
  ok = ok && udb::SerializeUserObjectAux(udb::kModernRecordOptions, &bytes, object);
  facade.unloadObject(object);
  if (!ok) return std::nullopt;
  return bytes;
}

bool SyncManager::handleUpdateResponse(const ns::Value::Array& updates) {
  UDBHelper& facade = helper();
  RefPtr<UserGroup> root = facade.udbRoot();
  // The stored objects by uuid, made at the first lookup: a received group looks up each
  // of its members, and a walk of the whole tree per member made large merges quadratic.
  // Reading the records links received objects to stored ones but changes no list of
  // the stored tree, so the index stays true while they are read.
  std::unordered_map<UUID, UserObject*> stored;
  bool indexed = false;
  udb::RecordReader reader;
  reader.lookup = [&](UUID uuid, UserObject* referrer) -> RefPtr<UserObject, RefCountedPtrInfo> {
    // Routes, tracks and their segments take their parts from the received records only.
    if (!root || (referrer && IsDependentKind(referrer->kind))) return nullptr;
    if (!indexed) {
      // Of several objects with one uuid the last one walked wins.
      VisitUserObjects(static_cast<UserObject*>(root.get()), [&](UserObject* object) {
        stored[object->uuid] = object;
        return true;
      });
      indexed = true;
    }
    auto found = stored.find(uuid);
    return RefPtr<UserObject, RefCountedPtrInfo>(found == stored.end() ? nullptr : found->second);
  };
  std::deque<udb::proto::ObjectUnion> records;
  std::vector<std::string> deleted;
  for (const ns::Value& entry : updates) {
    const std::string* uuidText = entry.isDictionary() ? entry["uuid"].asString() : nullptr;
    UUID uuid;
    try {
      if (uuidText) uuid = UUID::Parse(*uuidText);
    } catch (const std::exception&) {
      uuidText = nullptr;
    }
    if (!uuidText || uuid.IsNull()) {
      ns::log("SYNC: ERROR 1");
      return false;
    }
    const ns::Value* data = entry.find("data");
    if (!data) {
      ns::log("SYNC: ERROR 2");
      return false;
    }
    // Deletions travel as empty data; the other devices apply them like any change.
    if (data->asString() && data->asString()->empty()) {
      deleted.push_back(uuid.ToString());
      continue;
    }
    std::optional<std::string> bytes = data->asString() ? Base64Decode(*data->asString()) : std::nullopt;
    if (!bytes || bytes->empty()) {
      ns::log("SYNC: ERROR 3");
      return false;
    }
    udb::proto::ObjectUnion& record = records.emplace_back();
    if (!record.ParseFromString(*bytes)) {
      ns::log("SYNC: ERROR 4");
      return false;
    }
    RefPtr<UserObject> object = reader.CreateObject(&record, uuid);
    if (!object) {
      ns::log("SYNC: ERROR 5");
      return false;
    }
    if (const ns::Value* aux = entry.find("aux"); aux && !(aux->asString() && aux->asString()->empty())) {
      std::optional<std::string> bulk = aux->asString() ? Base64Decode(*aux->asString()) : std::nullopt;
      if (!bulk) {
        ns::log("SYNC: ERROR 6");
        return false;
      }
      udb::ApplyUserObjectAux(*bulk, object.get());
    }
  }
  for (const udb::proto::ObjectUnion& record : records) {
    if (!reader.LinkObject(record)) ns::log("SYNC: ERROR 7");
  }
  std::vector<RefPtr<UserObject>> objects;
  objects.reserve(reader.registry.size());
  for (const auto& [uuid, object] : reader.registry) objects.push_back(object);
  return facade.importSyncChanges(objects, deleted);
}
