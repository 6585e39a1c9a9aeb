#include "app/Import/OVArchiveImporter.h"

#include <set>
#include <vector>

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

// Loads the bulk data of every route and track below the group, at any depth, while
// the extracted folder is still there; one whose bulk data does not load is taken out
// of its group. A group reached twice (the archive comes from outside) is walked once.
void LoadBulkDataBelow(UDBV1& store, UserGroup* top) {
  std::set<UserGroup*> seen;
  std::vector<UserGroup*> pending{top};
  while (!pending.empty()) {
    UserGroup* group = pending.back();
    pending.pop_back();
    if (!seen.insert(group).second) continue;
    for (size_t i = group->children().size(); i-- > 0;) {
      RefPtr<UserObject> child = group->children()[i];
      if (child->kind == UK_GROUP) {
        pending.push_back(static_cast<UserGroup*>(child.get()));
      } else if (IsPathKind(child->kind) && child->HasAux() && !child->IsAuxLoaded() && !store.loadAux(child.get())) {
        LOG(ERROR) << "Archive import: no bulk data for " << child->uuid.ToString() << ", left out";
        group->RemoveChildAt(i);
      }
    }
  }
}

}  // namespace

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
    if (favorites) LoadBulkDataBelow(*store, favorites);
    // A copy: appending to the import group links the members to a second parent only.
    const std::vector<RefPtr<UserObject>> members =
        favorites ? favorites->children() : std::vector<RefPtr<UserObject>>{};
    for (const RefPtr<UserObject>& member : members) group->AddChild(member.get());
  }
  // A leftover in the temporary folder is never read again: each import makes a new one.
  // It is a copy of the user's data all the same, which the next launch removes.
  if (!ns::FileManager::removeItemAtPath(folder, &error))
    LOG(ERROR) << "Cannot remove the import folder " << folder << ": " << error;
  return extracted;
}
