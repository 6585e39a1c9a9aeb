// Packs the regular files lying directly in one folder into one xz-compressed POSIX pax
// tar archive: the user-data archive (a version-1 store's "udb.udb" and its ".auxdb"
// files) and the recovery archive of the live store's folder. Members are flat (the
// file's own name), regular, mode 0644, in the folder listing's order; subfolders and
// links are left out.
//
// Runs on the caller's thread and takes no lock of its own: whoever archives a store's
// folder holds that store's lock for the whole call.
#pragma once

#include <cstdint>
#include <string>

class UDBArchiver {
 public:
  // 0..9 sets the xz filter's "compression-level"; any other value keeps its default.
  int64_t compressionLevel() const { return compressionLevel_; }
  void setCompressionLevel(int64_t level) { compressionLevel_ = level; }

  // Creates or replaces the archive file. False on any failure (logged); a partly
  // written archive is left where it is.
  [[nodiscard]] bool exportUDB(const std::string& folder, const std::string& archivePath);

 private:
  int64_t compressionLevel_ = 0;
};
