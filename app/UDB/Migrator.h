// Brings the data of an older release up to date at launch: numbered migrations 1 to
// 41, run once each, in order, one per main-queue turn once the home is in place, with the
// "Migration" setting recording the last one completed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/UDB/UserObject.h"
#include "base/Geometry.h"

class UDBV1;
class UserGroup;
namespace udb {
class UDBV2;
}

class Migrator {
 public:
  static constexpr int kLatestMigration = 41;

  // What the migrations need from the layers above (the application delegate, the
  // manifest, the archive writer, routing). Unset hooks do nothing.
  struct Services {
    std::function<void()> presentLoadingIndicator;
    std::function<void()> dismissLoadingIndicator;
    std::function<void()> recalculateMapsDataSize;
    std::function<void()> invalidateSavedMapData;
    // True when the manifest has the package and it is switched off.
    std::function<bool(const std::string& package)> packageDisabled;
    // Writes the recovery archive of the whole user database to the path. Until the
    // archive writer is installed here, migration 28 writes nothing.
    std::function<bool(const std::string& path)> exportArchive;
    // The bounds of the great-circle path between two world positions; false when it
    // cannot be computed.
    std::function<bool(Vec2Cd from, Vec2Cd to, Bounds2Ci* bounds)> greatCircleBounds;
    // The application's short version ("CFBundleShortVersionString").
    std::function<std::string()> bundleVersion;
  };
  static Services& services();

  struct Context {
    std::shared_ptr<UDBV1> oldDatabase;
    udb::UDBV2* store = nullptr;
    RefPtr<UserGroup> oldFavorites, oldRecents;
    bool failed = false;  // the later migrations of the run are not started
    std::string failure;  // why the failed migration stopped, for its one log line
  };

  // Schedules the pending migrations on the main queue and checks for a version change;
  // `done` runs on the main queue after the last of them. A migration that reads the home
  // again has it read on its queue: the next one waits for it without holding the main
  // thread.
  static void runMigrations(std::function<void()> done = nullptr);

  // Runs migration n (1 to 41) at once; false for a number out of range and for a
  // migration that could not complete (the old database's records not all copied). Numbers 1 to 24,
  // 31, 32, 34, 36, 39 and 40 do nothing here (34 and 39 concern the platform's photo
  // library, which this platform does not have).
  bool runMigration(int n, Context& context);

  // Moves the map-cache status entries of the oldest releases into "MapCache".
  void migrateMapCacheWithGroup(UserGroup* group);

 private:
  bool runMigration25(Context& context);
  void runMigration26();
  void runMigration27();
  void runMigration28();
  void runMigration33();
  void runMigration37();
  void runMigration38();
  void runMigration41();
};
