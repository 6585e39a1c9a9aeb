#include "app/Import/OVArchiveImporter.h"

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV1.h"
#include "app/UDB/UserObject.h"
#include "app/UDB/UserObjectTree.h"
#include "app/datasets/DataManager.h"
#include "base/Archive.h"
#include "base/Logging.h"
#include "base/UUID.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/ReferenceTime.h"
#include "platform/ns/UserDefaults.h"

namespace {
constexpr const char* kSizeLimitKey = "ArchiveImportSizeLimit";
}

int64_t OVArchiveImporter::sizeLimit() {
  const int64_t limit = ns::UserDefaults::standardUserDefaults()->integerForKey(kSizeLimitKey);
  return limit > 0 ? limit : kDefaultSizeLimit;
}

bool OVArchiveImporter::doImport(const std::string& path, UserGroup* group) {
  group->modified = CurrentReferenceTime();
  if (path.empty()) return false;

  // A folder of its own, made new here: anything already lying at the name (an earlier
  // import's leftovers) must not be read as part of this archive.
  const std::string parent = DataManager::tempFolder();
  const std::string folder = parent + "/" + UUID::Generate().ToString();
  std::string error;
  if (!ns::FileManager::createDirectoryAtPath(parent, true, &error) ||
      !ns::FileManager::createDirectoryAtPath(folder, false, &error)) {
    LOG(ERROR) << "Cannot create import folder " << folder << ": " << error;
    return false;
  }

  const base::ArchiveLimits limits{.maxTotalBytes = sizeLimit(),
                                   .maxEntries = kMaximumEntries,
                                   .maxFolders = kMaximumFolders,
                                   .maxDepth = kMaximumDepth};
  const bool extracted = base::ExtractArchive(path.c_str(), folder.c_str(), limits);
  if (extracted) {
    std::shared_ptr<UDBV1> store = UDBV1::userdbWithPath(folder);
    RefPtr<UserGroup> root = store->root();
    UserGroup* favorites = FindOrCreateChildGroup(root.get(), UDBHelper::kFavoritesUUID, "Favorites");
    // A copy: appending to the import group links the members to a second parent only.
    const std::vector<RefPtr<UserObject>> members =
        favorites ? favorites->children() : std::vector<RefPtr<UserObject>>{};
    for (const RefPtr<UserObject>& member : members) {
      if (member->HasAux() && !store->loadAux(member.get())) {
        LOG(ERROR) << "Archive import: no bulk data for " << member->uuid.ToString() << ", left out";
        continue;
      }
      group->AddChild(member.get());
    }
  }
  ns::FileManager::removeItemAtPath(folder);
  return extracted;
}
