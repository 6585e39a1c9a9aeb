#include "app/UDB/Migrator.h"

#include <filesystem>
#include <stdexcept>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV1.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/datasets/DataManager.h"
#include "app/settings/SettingsManager.h"
#include "base/Color.h"
#include "base/Logging.h"
#include "base/System.h"
#include "base/UUID.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Log.h"
#include "platform/ns/UserDefaults.h"

namespace {

constexpr const char* kStartColor = "#00ff00";
constexpr const char* kWaypointColor = "#ffff00";
constexpr const char* kEndColor = "#ff0000";

bool IsColor(const std::string& text) {
  Color color;
  return color.Parse(text.data(), text.data() + text.size());
}

std::string PlacePathJSON(const UserObject* object) {
  std::string json = "[";
  for (size_t i = 0; i < object->placePath.size(); ++i) {
    if (i) json += ",";
    json += std::to_string(object->placePath[i]);
  }
  return json + "]";
}

// The world position of a grid coordinate, at the centre of its unit.
Vec2Cd Centre(Vec2Ci point) { return {point.x + 0.5, point.y + 0.5}; }

void Call(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

Migrator::Services& Migrator::services() {
  static Services services;
  return services;
}

namespace {

// Runs migration n and those after it, each once the home is in place (a migration may
// have it read again), recording each as it completes; then what ends the run.
void RunMigrationsFrom(int n, std::shared_ptr<Migrator> migrator, std::shared_ptr<Migrator::Context> context,
                       std::function<void()> end) {
  if (n > Migrator::kLatestMigration) {
    UDBHelper::loadSharedInBackground(std::move(end));
    return;
  }
  UDBHelper::loadSharedInBackground([n, migrator, context, end = std::move(end)]() mutable {
    // A failed migration is not recorded, and the later ones wait for it: they may rely on
    // its result, and the next launch starts again from it.
    if (!context->failed) {
      const bool completed = migrator->runMigration(n, *context);
      // Recorded once what it left to do on the home's queue is done too.
      UDBHelper::loadSharedInBackground([n, context, completed] {
        if (context->failed) return;
        if (completed) {
          SettingsManager::sharedManager()->setCurrentMigration(n);
        } else {
          context->failed = true;
          LOG(ERROR) << "Migration " << n << " failed" << (context->failure.empty() ? "" : ": ") << context->failure
                     << "; it runs again at the next launch";
        }
      });
    }
    RunMigrationsFrom(n + 1, std::move(migrator), std::move(context), std::move(end));
  });
}

}  // namespace

void Migrator::runMigrations(std::function<void()> done) {
  auto migrator = std::make_shared<Migrator>();
  auto context = std::make_shared<Context>();
  std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
  const int current = static_cast<int>(settings->currentMigration());

  if (current <= 24) {
    context->oldDatabase = UDBV1::userdbWithPath(DataManager::udbv1Folder());
    if (context->oldDatabase) {
      UserGroup* root = context->oldDatabase->root().get();
      context->oldFavorites = FindOrCreateChildGroup(root, UDBHelper::kFavoritesUUID, "Favorites");
      context->oldRecents = FindOrCreateChildGroup(root, UDBHelper::kRecentsUUID, "Places.TabRecents");
    }
  }
  context->store = (UDBHelper::sharedHelper().isReadOnly() ? nullptr : UDBHelper::sharedHelper().udb());

  if (current < kLatestMigration) {
    LOG(INFO) << "Migrating from: " << current << " to: " << kLatestMigration;
    const uint64_t start = base::MonotonicNanoseconds();
    Call(services().presentLoadingIndicator);
    RunMigrationsFrom(current + 1, migrator, context, [context, start, done = std::move(done)] {
      Call(services().dismissLoadingIndicator);
      LOG(INFO) << "Migrator completed: " << (base::MonotonicNanoseconds() - start) / 1e6 << "ms";
      if (done) done();
    });
  } else if (done) {
    dispatch::async(dispatch::mainQueue(), std::move(done));
  }

  ns::UserDefaults* defaults = ns::UserDefaults::standardUserDefaults().get();
  std::string version;
  if (services().bundleVersion) {
    version = services().bundleVersion();
  } else if (const std::string* text =
                 ns::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString").asString()) {
    version = *text;
  }
  const std::string last = defaults->stringForKey("LastVersion").value_or("");
  if (last.empty()) {
    defaults->setObjectForKey(version, "LastVersion");
  } else if (last != version) {
    defaults->setObjectForKey(version, "LastVersion");
    settings->setUseBundleResources(true);
    settings->setNeedsUpgradeUpdate(true);
    settings->saveSettings(true);
    dispatch::async(dispatch::mainQueue(), [] { Call(services().invalidateSavedMapData); });
  }
}

bool Migrator::runMigration(int n, Context& context) {
  if (n < 1 || n > kLatestMigration) return false;
  LOG(INFO) << "Performing Migration: " << n;
  UDBHelper& helper = UDBHelper::sharedHelper();
  switch (n) {
    case 25:
      return runMigration25(context);
    case 26:
      runMigration26();
      break;
    case 27:
      runMigration27();
      break;
    case 28:
      runMigration28();
      break;
    case 29:
      Call(services().recalculateMapsDataSize);
      break;
    case 30:
      if (!SettingsManager::sharedManager()->syncEnabled() && helper.syncManager()) helper.syncManager()->reset();
      break;
    case 33:
      runMigration33();
      break;
    case 35:
      if (SettingsManager::sharedManager()->mapRotationMode() == 0)
        SettingsManager::sharedManager()->setMapRotationMode(2);
      break;
    case 37:
      runMigration37();
      break;
    case 38:
      runMigration38();
      break;
    case 41:
      runMigration41();
      break;
    default:
      break;
  }
  return true;
}

bool Migrator::runMigration25(Context& context) {
  UDBV1* old = context.oldDatabase.get();
  if (!old) {
    // A store that does not read is said by the reload and at the end of the launch.
    UDBHelper::reloadSharedInBackground(nullptr);
    return true;
  }
  // The old folder is the only copy until every record is in the new store, and a file
  // that does not read is data still there, not an empty store.
  if (!old->readable()) {
    context.failure = "the old database " + old->userdbPath() + " cannot be read; its folder is kept";
    return false;
  }
  if (!context.store) return false;
  bool written = true;
  size_t unreadAux = 0;
  UserGroup* root = old->root().get();
  VisitUserObjects(root, [&](UserObject* object) {
    if (object == root) return true;
    written = context.store->WriteObject(object) && written;
    if (IsPathKind(object->kind) && old->loadAux(object)) {
      ++object->auxLoadCount;
      for (const RefPtr<UserPathSegment>& segment : static_cast<UserPath*>(object)->segments()) {
        written = context.store->WriteAux(segment.get()) && written;
      }
      if (--object->auxLoadCount == 0) object->UnloadAux();
    } else if (IsPathKind(object->kind)) {
      std::error_code error;
      if (std::filesystem::exists(old->auxdbPathForObject(object), error) || error) ++unreadAux;
    }
    return true;
  });
  if (!written) return false;
  // A home of any size is read back on the home's queue; the next migration waits for it.
  UDBHelper::reloadSharedInBackground([path = old->path(), unreadAux](bool read) {
    if (!read) {
      // The records are written but do not read back: the old folder stays the copy.
      LOG(ERROR) << "Migration 25: the new database could not be read back; " << path << " is kept";
      return;
    }
    if (unreadAux > 0) {
      // Those routes and tracks arrive without their points; the files that still hold
      // them stay where they are.
      LOG(ERROR) << "Migration 25: the bulk data of " << unreadAux << " routes and tracks could not be read; " << path
                 << " is kept";
      return;
    }
    std::error_code error;
    std::filesystem::remove_all(path, error);
  });
  return true;
}

void Migrator::runMigration26() {
  UDBHelper& helper = UDBHelper::sharedHelper();
  RefPtr<UserGroup> root = helper.udbRoot();
  std::vector<RefPtr<UserObject>> changed;
  VisitUserObjects(root.get(), [&](UserObject* object) {
    if (object != root.get() && !object->color.empty() && !IsColor(object->color) && IsColor("#" + object->color)) {
      object->color = "#" + object->color;
      changed.push_back(object);
    }
    return true;
  });
  UDBHelper::Batch batch(helper);
  for (const RefPtr<UserObject>& object : changed) helper.updateObject(object.get());
}

void Migrator::migrateMapCacheWithGroup(UserGroup* group) {
  ns::Value::Array options{ns::Value("osm")};
  const auto disabled = [](const char* package) {
    return services().packageDisabled && services().packageDisabled(package);
  };
  if (!disabled("dem")) options.push_back(ns::Value("dem"));
  if (!disabled("wiki")) options.push_back(ns::Value("wiki"));

  std::optional<ns::Value> stored = DataManager::nonSyncingSettingForKey("CachedObjectStatus");
  if (!stored) return;
  ns::Value::Dictionary moved;
  if (const ns::Value::Dictionary* statuses = stored->asDictionary()) {
    for (const auto& [key, status] : *statuses) {
      // Keys that are not uuid text name no object; they are dropped with the rest
      // rather than stopping the move (and the launch) half-way, and the log says which.
      UUID uuid;
      try {
        uuid = UUID::Parse(key);
      } catch (const std::exception&) {
      }
      if (uuid.IsNull()) {
        LOG(ERROR) << "Map cache move: the status under \"" << key << "\" names no object (not a uuid); it is dropped";
        continue;
      }
      if (!group) continue;
      for (const RefPtr<UserObject>& child : group->children()) {
        if (child->uuid == uuid && child->kind == UK_DEST) {
          moved[PlacePathJSON(child.get())] =
              ns::Value(ns::Value::Dictionary{{"status", status}, {"options", options}});
          break;
        }
      }
    }
  }
  DataManager::setObjectForNonSyncingSettingKey(ns::Value(std::move(moved)), "MapCache");
  DataManager::setObjectForNonSyncingSettingKey(std::nullopt, "CachedObjectStatus");
}

void Migrator::runMigration27() {
  UDBHelper& helper = UDBHelper::sharedHelper();
  UserGroup* favorites = helper.favorites();
  if (!favorites) return;
  migrateMapCacheWithGroup(favorites);
  std::vector<RefPtr<UserObject>> members = favorites->children();
  UDBHelper::Batch batch(helper);
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if ((*it)->kind == UK_DEST) helper.removeObjectFromGroup(it->get(), favorites);
  }
}

void Migrator::runMigration28() {
  UserGroup* favorites = UDBHelper::sharedHelper().favorites();
  if (!favorites || favorites->children().empty() || !services().exportArchive) return;
  const std::string path = DataManager::userDocumentsFolder() + "/RecoveryV3.orvanta_archive";
  services().exportArchive(path);
}

void Migrator::runMigration33() {
  UDBHelper& helper = UDBHelper::sharedHelper();
  udb::UDBV2* store = helper.isReadOnly() ? nullptr : helper.udb();
  // The deletions, the groups' records and the list's summary in one write: a process
  // stopped between them would leave a list that names what the store no longer holds.
  UDBHelper::Batch batch(helper);
  // What a saved group still holds keeps its record: deleted, it would be gone from the
  // user's saved places at the next launch. In the batch, whose commit answers.
  const auto drop = [&](UserObject* object) {
    if (store && !helper.isFavObject(object)) static_cast<void>(store->DeleteObject(object));
  };
  // Taken out as any removal is, so that the list of saved objects follows.
  const auto dropDestinations = [&](UserGroup* group) {
    std::vector<RefPtr<UserObject>> members = group->children();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
      if ((*it)->kind != UK_DEST) continue;
      group->RemoveChild(it->get());
      helper.noteRemovedFromGroup(it->get());
      drop(it->get());
    }
  };
  RefPtr<UserGroup> root = helper.udbRoot();
  for (const RefPtr<UserObject>& child : root->children()) {
    const int32_t kind = child->kind;
    if (child->uuid != UDBHelper::kSavedMapAreasUUID ||
        !(kind == UK_GROUP || kind == UK_ROUTE_SEG || kind == UK_TRACK_SEG)) {
      continue;
    }
    UserGroup* areas = static_cast<UserGroup*>(child.get());
    migrateMapCacheWithGroup(areas);
    dropDestinations(areas);
    // A group the user also saved keeps its record, without the destinations.
    if (helper.isFavObject(areas))
      helper.updateObject(areas);
    else
      drop(areas);
    break;
  }
  if (UserGroup* recents = helper.recents()) {
    dropDestinations(recents);
    helper.updateObject(recents);
  }
  // A write that fails is said by the commit; its records wait in the store and go with
  // its next write that succeeds.
  if (!batch.commit())
    LOG(ERROR) << "Migration 33: its deletions could not be written now; they go with the next write";
}

void Migrator::runMigration37() {
  UDBHelper& helper = UDBHelper::sharedHelper();
  UserGroup* favorites = helper.favorites();
  if (!favorites) return;
  std::vector<RefPtr<UserObject>> members = favorites->children();
  for (const RefPtr<UserObject>& member : members) {
    if (!IsPathKind(member->kind)) continue;
    helper.loadObject(member.get());
    helper.updateObject(member.get());
    helper.unloadObject(member.get());
  }
}

void Migrator::runMigration38() {
  UDBHelper& helper = UDBHelper::sharedHelper();
  UserGroup* favorites = helper.favorites();
  if (!favorites) return;
  std::vector<RefPtr<UserObject>> members = favorites->children();
  // Straight-line routes have no bulk data to hold: their writes go out as one.
  UDBHelper::Batch batch(helper);
  for (const RefPtr<UserObject>& member : members) {
    if (member->kind != UK_ROUTE) continue;
    UserRoute* route = static_cast<UserRoute*>(member.get());
    if (route->EffectiveTransportOptions().mode != 3) continue;
    const std::vector<RefPtr<UserPin>>& points = route->controlPoints();
    const std::vector<RefPtr<UserPathSegment>>& segments = route->segments();
    for (size_t i = 0; i < segments.size(); ++i) {
      auto* segment = static_cast<UserRouteSegment*>(segments[i].get());
      segment->Clear();
      segment->status = UserRouteSegment::kReady;
      segment->duration = 0;
      segment->distance = 0;
      segment->bounds = Bounds2Ci::Empty();
      if (i + 1 >= points.size()) continue;
      const Vec2Cd from = Centre(points[i]->location), to = Centre(points[i + 1]->location);
      segment->distance = DAVived::lineDistanceFromPointToPoint(from, to);
      Bounds2Ci bounds = Bounds2Ci::Empty();
      if (services().greatCircleBounds && services().greatCircleBounds(from, to, &bounds)) segment->bounds = bounds;
    }
    helper.updateObject(route);
  }
}

void Migrator::runMigration41() {
  UDBHelper& helper = UDBHelper::sharedHelper();
  UserGroup* favorites = helper.favorites();
  if (!favorites) return;
  std::vector<RefPtr<UserObject>> members = favorites->children();
  for (const RefPtr<UserObject>& member : members) {
    if (member->kind != UK_TRACK) continue;
    UserTrack* track = static_cast<UserTrack*>(member.get());
    helper.loadObject(track);
    bool changed = false;
    for (const RefPtr<UserPathSegment>& path : track->segments()) {
      auto* segment = static_cast<UserTrackSegment*>(path.get());
      const size_t count = segment->samples.size();
      if (count < 2 || segment->points.empty()) continue;
      for (const RefPtr<UserObject>& child : segment->children()) {
        if (child->color != kWaypointColor) {
          child->color = kWaypointColor;
          changed = true;
        }
      }
      const std::vector<uint64_t>& indices = segment->waypointIndices();
      if (!indices.empty() && indices.front() == 0) {
        segment->children().front()->color = kStartColor;
      } else {
        RefPtr<UserPin> pin(CreateUserPin(UserPin::kTrackMarker, segment->points.front(), ""));
        pin->color = kStartColor;
        segment->InsertWaypoint(pin.get(), 0);
      }
      changed = true;
      if (!indices.empty() && indices.back() + 1 == count) {
        segment->children().back()->color = kEndColor;
      } else {
        RefPtr<UserPin> pin(CreateUserPin(UserPin::kTrackMarker, segment->points.back(), ""));
        pin->color = kEndColor;
        segment->InsertWaypoint(pin.get(), count - 1);
      }
    }
    if (changed) {
      helper.updateObject(track);
      ns::log("Updated markers!!");
    }
    helper.unloadObject(track);
  }
}
