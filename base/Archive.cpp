#include "base/Archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace base {
namespace {

void PrintError(struct archive* object) {
  const char* text = archive_error_string(object);
  fprintf(stderr, "ERROR: %s.\n", text ? text : "unknown error");
}

// The destination without symbolic links or ".." in it, so that the writer's checks
// (which look at the whole path) judge only the entries' part. Unchanged when it does
// not exist yet.
std::string ResolvedFolder(const char* destination) {
  char resolved[PATH_MAX];
  if (realpath(destination, resolved)) return resolved;
  return destination;
}

// Calls visit(component) for each component of a "/"-separated path, skipping empty
// ones and "."; stops early when visit returns false.
template <typename Visit>
bool ForEachComponent(std::string_view path, Visit visit) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view component = path.substr(start, slash - start);
    if (!component.empty() && component != "." && !visit(component)) return false;
    start = slash + 1;
  }
  return true;
}

// A symbolic link's target is resolved from the folder holding the link. Leading ".."
// steps climb through real folders (the writer refuses to create anything through a
// link), so they may not climb above the destination; a ".." after a named component
// could climb out of a linked folder instead, so it is refused.
bool SymlinkStaysInside(std::string_view entryPath, std::string_view target) {
  if (target.empty() || target[0] == '/') return false;
  long depth = -1;  // the link itself is not a folder
  ForEachComponent(entryPath, [&](std::string_view component) {
    depth += component == ".." ? -1 : 1;
    return true;
  });
  bool named = false;
  return ForEachComponent(target, [&](std::string_view component) {
    if (component == "..") {
      if (named) return false;
      return --depth >= 0;
    }
    named = true;
    return true;
  });
}

// Hard-link targets name another entry of the archive.
bool HardlinkStaysInside(std::string_view target) {
  if (target.empty() || target[0] == '/') return false;
  return ForEachComponent(target, [](std::string_view component) { return component != ".."; });
}

// Counts the entry against the bounds on entries, depth and folders; folders holds the
// folders seen so far (at most maxFolders + 1 of them, each at most maxDepth deep).
bool WithinLimits(const ArchiveLimits& limits, std::string_view name, bool isFolder, int64_t entries,
                  std::set<std::string, std::less<>>& folders) {
  if (limits.maxEntries >= 0 && entries > limits.maxEntries) {
    fprintf(stderr, "ERROR: archive exceeds the entry limit of %lld!\n", static_cast<long long>(limits.maxEntries));
    return false;
  }
  std::vector<std::string_view> components;
  ForEachComponent(name, [&](std::string_view component) {
    components.push_back(component);
    return limits.maxDepth < 0 || static_cast<int64_t>(components.size()) <= limits.maxDepth;
  });
  if (limits.maxDepth >= 0 && static_cast<int64_t>(components.size()) > limits.maxDepth) {
    fprintf(stderr, "ERROR: archive exceeds the depth limit of %lld!\n", static_cast<long long>(limits.maxDepth));
    return false;
  }
  if (limits.maxFolders < 0) return true;
  // Every folder on the way counts, made by the entry or implied by its path.
  std::string folder;
  const size_t count = isFolder ? components.size() : components.empty() ? 0 : components.size() - 1;
  for (size_t i = 0; i < count; ++i) {
    if (i) folder += '/';
    folder += components[i];
    if (folders.count(folder)) continue;
    if (static_cast<int64_t>(folders.size()) >= limits.maxFolders) {
      fprintf(stderr, "ERROR: archive exceeds the folder limit of %lld!\n", static_cast<long long>(limits.maxFolders));
      return false;
    }
    folders.insert(folder);
  }
  return true;
}

}  // namespace

int ArchiveCopyData(struct archive* reader, struct archive* writer) {
  for (;;) {
    const void* block;
    size_t size;
    la_int64_t offset;
    int result = archive_read_data_block(reader, &block, &size, &offset);
    if (result == ARCHIVE_EOF) return ARCHIVE_OK;
    if (result != ARCHIVE_OK) {
      PrintError(reader);
      return result;
    }
    la_ssize_t written = archive_write_data_block(writer, block, size, offset);
    if (written != ARCHIVE_OK) {
      PrintError(writer);
      return static_cast<int>(written);
    }
  }
}

bool ExtractArchive(const char* archivePath, const char* destination, int64_t maxTotalBytes) {
  return ExtractArchive(archivePath, destination, ArchiveLimits{.maxTotalBytes = maxTotalBytes});
}

bool ExtractArchive(const char* archivePath, const char* destination, const ArchiveLimits& limits) {
  const int64_t maxTotalBytes = limits.maxTotalBytes;
  if (!archivePath || !*archivePath || !destination || !*destination) return false;

  struct archive* reader = archive_read_new();
  if (!reader) return false;
  if (archive_read_support_filter_xz(reader) != ARCHIVE_OK || archive_read_support_format_tar(reader) != ARCHIVE_OK ||
      archive_read_open_filename(reader, archivePath, 10240) != ARCHIVE_OK) {
    PrintError(reader);
    archive_read_free(reader);
    return false;
  }

  const std::string root = ResolvedFolder(destination);
  struct archive* writer = archive_write_disk_new();
  archive_write_disk_set_options(
      writer, ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_TIME);

  bool extracted = true;
  int64_t total = 0, entries = 0;
  std::set<std::string, std::less<>> folders;
  for (;;) {
    struct archive_entry* entry;
    int result = archive_read_next_header(reader, &entry);
    if (result == ARCHIVE_EOF) break;
    if (result != ARCHIVE_OK) {
      PrintError(reader);
      extracted = false;
      break;
    }
    const char* name = archive_entry_pathname(entry);
    if (!name || !*name) {
      fprintf(stderr, "ERROR: no entry pathname!\n");
      extracted = false;
      break;
    }
    if (name[0] == '/') {
      fprintf(stderr, "ERROR: entry pathname is absolute!\n");
      extracted = false;
      break;
    }
    // Device nodes, FIFOs and sockets have no place in downloaded data, and a device
    // node made by a privileged process would open the device to anyone.
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFCHR || type == AE_IFBLK || type == AE_IFIFO || type == AE_IFSOCK) {
      fprintf(stderr, "ERROR: entry is a device, FIFO or socket!\n");
      extracted = false;
      break;
    }
    const char* symlink = archive_entry_symlink(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    if ((symlink && !SymlinkStaysInside(name, symlink)) || (hardlink && !HardlinkStaysInside(hardlink))) {
      fprintf(stderr, "ERROR: entry link points outside the destination!\n");
      extracted = false;
      break;
    }

    if (!WithinLimits(limits, name, type == AE_IFDIR, ++entries, folders)) {
      extracted = false;
      break;
    }

    if (maxTotalBytes >= 0) {
      // A tar member's data never exceeds its declared size, so the header alone decides.
      const int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
      if (size < 0 || size > maxTotalBytes - total) {
        fprintf(stderr, "ERROR: archive exceeds the size limit of %lld bytes!\n",
                static_cast<long long>(maxTotalBytes));
        extracted = false;
        break;
      }
      total += size;
    }

    const std::string path = root + "/" + name;
    archive_entry_set_pathname(entry, path.c_str());
    // Hard-link targets are archive paths too; left alone they would resolve against
    // the process's working folder.
    if (hardlink) archive_entry_set_hardlink(entry, (root + "/" + hardlink).c_str());

    if (archive_write_header(writer, entry) != ARCHIVE_OK) {
      PrintError(writer);
      extracted = false;
      break;
    }
    if (archive_entry_size(entry) > 0 && ArchiveCopyData(reader, writer) != ARCHIVE_OK) {
      // A cut-short file must not pass for the real one.
      archive_write_finish_entry(writer);
      unlink(path.c_str());
      extracted = false;
      break;
    }
    if (archive_write_finish_entry(writer) != ARCHIVE_OK) {
      PrintError(writer);
      extracted = false;
      break;
    }
  }

  if (archive_write_close(writer) != ARCHIVE_OK) {
    PrintError(writer);
    extracted = false;
  }
  archive_write_free(writer);
  if (archive_read_close(reader) != ARCHIVE_OK) {
    PrintError(reader);
    extracted = false;
  }
  archive_read_free(reader);
  return extracted;
}

}  // namespace base
