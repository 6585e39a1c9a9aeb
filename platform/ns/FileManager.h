// File helpers in the platform's manner: existence, folders, removal, moves and copies,
// listings, attributes, whole-file reads and atomic writes. Every operation reports
// failure by its result (false or an empty optional) and, when asked, an error text
// naming the path and the reason; nothing throws.
//
// Thread safety: stateless; operations may run on any thread. Atomic writes to one
// path from several threads leave one complete version, never a mixture.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

struct FileAttributes {
  uint64_t size = 0;
  std::chrono::system_clock::time_point modificationDate;
  bool isDirectory = false;
  bool isRegularFile = false;
  bool isSymbolicLink = false;
};

class FileManager {
 public:
  // Whether something exists at the path (a symbolic link counts by its target).
  static bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr);
  // With intermediate folders an existing folder is success (the platform's rule);
  // without, the folder must be new and its parent must exist.
  [[nodiscard]] static bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                                  std::string* error = nullptr);
  // Removes a file, a link or a whole folder tree. A missing path is an error.
  [[nodiscard]] static bool removeItemAtPath(const std::string& path, std::string* error = nullptr);
  // Both fail when something already exists at the destination. A move across file
  // systems copies, then removes the source.
  [[nodiscard]] static bool moveItemAtPath(const std::string& from, const std::string& to,
                                           std::string* error = nullptr);
  [[nodiscard]] static bool copyItemAtPath(const std::string& from, const std::string& to,
                                           std::string* error = nullptr);
  // Entry names (hidden ones included, "." and ".." not), sorted.
  static std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path,
                                                                           std::string* error = nullptr);
  // Attributes of the item itself (a symbolic link is not followed).
  static std::optional<FileAttributes> attributesOfItemAtPath(const std::string& path, std::string* error = nullptr);
  // The whole of a regular file, at most maxLength bytes (a longer one is refused). What
  // is no regular file (a pipe, a device, a folder) is refused without being read: its
  // open or its read could wait for ever, or never end.
  static std::optional<std::string> contentsAtPath(const std::string& path, std::string* error = nullptr,
                                                   uint64_t maxLength = UINT64_MAX);
  // What the application keeps of its own (its settings, its cloud store), read as
  // contentsAtPath reads, but only when the file, a link followed, is this user's: the
  // file of another user is not taken for this home's. A file read is made this user's
  // alone (group and others lose their permissions).
  static std::optional<std::string> contentsOfPrivateFileAtPath(const std::string& path, uint64_t maxLength,
                                                                std::string* error = nullptr);
  // Moves an item that cannot be used out of the way, to "<path><suffix>" when no earlier
  // copy is there, else to "<path><suffix>-N", N one above the highest number taken
  // ("<path><suffix>" counts as 1): an earlier copy is never overwritten, and the highest
  // number is always the newest copy. With keep above 0 only the newest keep copies stay;
  // older ones are removed once the move succeeded. A link is moved, not what it points
  // to. The name taken, or nothing.
  static std::optional<std::string> moveAsideAtPath(const std::string& path, const std::string& suffix,
                                                    std::string* error = nullptr, size_t keep = 0);
  // Writes to a temporary file in the same folder, flushes it to the disk and renames it
  // over the path, so a reader sees the old or the new contents, never a part. The file
  // gets the permission bits given; what the application keeps is its user's alone.
  [[nodiscard]] static bool writeFileAtomically(const std::string& path, std::string_view bytes,
                                                std::string* error = nullptr, unsigned permissions = 0600);
  // Takes the permissions of the group and of others off the item and, for a folder,
  // off everything below it (links are not followed): a copy keeps the modes of what it
  // copied, which the process's umask does not touch.
  static void makePrivate(const std::string& path);
};

}  // namespace ns
