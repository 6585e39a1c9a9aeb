/*
 * Builds display text from a path: the kind comes from the extension alone, and only the size is
 * read from disk.
 */
#include "app/Import/screens/ImportFileText.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "app/Import/FileType.h"
#include "app/base/DAVived.h"

std::string ImportFileExtension(const std::string& path) {
  // Only the last suffix counts: "a.tar.gz" gives "gz", and a bare ".gpx" gives nothing.
  std::string extension = std::filesystem::path(path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  return extension;
}

std::string ImportFileDetail(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // On failure file_size returns the largest uintmax_t, so an unreadable file shows as size 0
  // instead.
  return DAVived::stringForFileSize(error ? 0 : static_cast<uint64_t>(size)) + " - " +
         FileTypeDisplayName(ImportFileExtension(path));
}
