// Reads a user-data archive (the xz-compressed tar of a version-1 user database folder)
// and hands the members of its Favorites group to an import group, with their uuids,
// names, times and content as stored; merging them by identity comes later.
//
// The archive comes from outside: it is unpacked into a fresh folder of its own under
// the temporary folder (links and paths leaving it refused, the total size capped by the
// "ArchiveImportSizeLimit" setting, 1 GiB when unset, and the numbers of entries,
// folders and path components capped below what a user database folder, one
// "udb.udb" and one bulk-data file per route and track, could ever need), which is
// removed afterwards.
// Runs on the import worker queue.
#pragma once

#include <cstdint>
#include <string>

class UserGroup;

class OVArchiveImporter {
 public:
  static constexpr int64_t kDefaultSizeLimit = int64_t{1} << 30;
  static constexpr int64_t kMaximumEntries = 200000;
  static constexpr int64_t kMaximumFolders = 64;
  static constexpr int64_t kMaximumDepth = 8;

  // Sets the group's modification time to now. True when the archive was extracted
  // (even when it held no readable database); false, adding nothing, otherwise. Every
  // route and track of the imported tree, in groups too, comes with its bulk data loaded;
  // those whose bulk data cannot be loaded are left out.
  [[nodiscard]] static bool doImport(const std::string& path, UserGroup* group);

  // The setting's value in bytes, or the default when unset or not positive.
  static int64_t sizeLimit();
};
