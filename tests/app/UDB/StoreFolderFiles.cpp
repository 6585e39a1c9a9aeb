/*
 * Snapshots the files of a folder that are not LevelDB's own, and later restores them by deleting
 * newcomers and rewriting the rest.
 */
#include "StoreFolderFiles.h"

#include <filesystem>

#include "tests/support/TempDir.h"

namespace udbtest {

std::map<std::string, std::string> FilesBesideTheStore(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    // LevelDB's own names are passed over; the LOG prefix takes in LOG.old as well.
    if (extension == ".log" || extension == ".ldb" || name == "CURRENT" || name == "LOCK" ||
        name.rfind("LOG", 0) == 0 || name.rfind("MANIFEST-", 0) == 0)
      continue;
    files[name] = testsupport::ReadFile(entry.path().string());
  }
  return files;
}

void PutBackFilesBesideTheStore(const std::string& folder, const std::map<std::string, std::string>& files) {
  // The listing is a finished map, so removing files here disturbs no directory walk.
  for (const auto& [name, bytes] : FilesBesideTheStore(folder))
    if (!files.count(name)) std::filesystem::remove(std::filesystem::path(folder) / name);
  for (const auto& [name, bytes] : files) testsupport::WriteFile(folder + "/" + name, bytes);
}

}  // namespace udbtest
