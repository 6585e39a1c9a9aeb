/*
 * Unpacks a zip into one shared folder and lists what came out. UnzipForImport clears the folder,
 * lets ListEntries judge the whole central directory, and has Extract write the files only if that
 * passed. Extract walks the zip a second time in the same order, pairing each entry with its
 * record by position, and WriteEntry holds the data to the size the record declared. A failure at
 * either stage clears the folder again and reports one reason. After a success the files stay
 * until ZipImportFolder is cleared.
 */
#include "app/Import/ZipImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/Import/FileType.h"
#include "app/Import/OVArchiveImporter.h"
#include "app/datasets/DataManager.h"
#include "base/Logging.h"

namespace {

namespace fs = std::filesystem;

constexpr uLong kHostUnix = 3;  // "version made by" high byte of zips written on Unix
constexpr uLong kEncryptedFlag = 1;
// The name buffer has one byte more for the terminator. A longer name is refused, not cut short.
constexpr size_t kMaximumNameLength = 4096;

// What ListEntries learned about an entry and Extract needs later. The size is the declared
// unpacked size, which WriteEntry uses as its upper bound.
struct Entry {
  std::string name;
  bool isFolder = false;
  uint64_t size = 0;
};

// Gives the text after the last dot of the file name: "a/b.tar.gz" gives "gz". A name whose only
// dot comes first, such as ".zip", has no extension.
std::string Extension(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// Names are relative, "/"-separated, free of ".." and of backslashes (which other
// systems take for separators, so "..\\x" would climb there).
bool NameIsSafe(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return false;
  }
  if (name.size() > 1 && name[1] == ':') return false;  // a drive letter
  size_t start = 0;
  // Compares whole components, so "a/../b" is refused at its second one while "a..b" passes. The
  // <= also lets the empty component after a trailing slash through the loop, after which start is
  // past the size and the loop ends.
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    if (name.substr(start, slash - start) == "..") return false;
    start = slash + 1;
  }
  return true;
}

// What the disk of the unpacking folder has free for this user; the most there is when
// it cannot be told (the writes then say it).
uint64_t FreeBytes() {
  std::error_code error;
  // UnzipForImport has just cleared this folder, so the nearest ancestor that exists is asked for
  // its free space.
  fs::path folder = ZipImportFolder();
  while (!folder.empty() && !fs::exists(folder, error)) folder = folder.parent_path();
  const fs::space_info space = fs::space(folder.empty() ? fs::path("/") : folder, error);
  return error ? UINT64_MAX : space.available;
}

// Reads the central directory and judges every entry before anything is written; why it
// refuses goes to `refusal`.
bool ListEntries(unzFile zip, std::vector<Entry>& entries, ZipRefusal& refusal) {
  // Preset for the returns caused by the zip library's own errors; the checks below replace it
  // with their own reason.
  refusal = ZipRefusal::kUnreadable;
  const int64_t limit = OVArchiveImporter::sizeLimit();
  uint64_t total = 0;
  int result = unzGoToFirstFile(zip);
  if (result == UNZ_END_OF_LIST_OF_FILE) return true;
  while (result == UNZ_OK) {
    unz_file_info64 info{};
    char name[kMaximumNameLength + 1] = {};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // Has to come before the string is built: size_filename is the length stored in the zip and
    // may exceed the buffer.
    if (info.size_filename > kMaximumNameLength) {
      LOG(ERROR) << "Zip import: entry name too long";
      refusal = ZipRefusal::kUnsafeEntry;
      return false;
    }
    Entry entry;
    // Built with the explicit length so that a zero byte inside the name survives for NameIsSafe
    // to find, where a plain C string would end early.
    entry.name = std::string(name, info.size_filename);
    if (!NameIsSafe(entry.name)) {
      LOG(ERROR) << "Zip import: refused entry " << entry.name;
      refusal = ZipRefusal::kUnsafeEntry;
      return false;
    }
    entry.isFolder = entry.name.back() == '/';
    // Zips made on Unix keep the file mode in the upper 16 bits of the external attributes. A
    // symbolic link has the type S_IFLNK there and is refused; a type of 0 means none was recorded
    // and is accepted.
    if ((info.version >> 8) == kHostUnix) {
      const mode_t mode = static_cast<mode_t>(info.external_fa >> 16);
      const mode_t kind = mode & S_IFMT;
      if (kind != 0 && kind != S_IFREG && kind != S_IFDIR) {
        LOG(ERROR) << "Zip import: refused link or special file " << entry.name;
        refusal = ZipRefusal::kUnsafeEntry;
        return false;
      }
      // The mode can mark a folder even when its name lacks the trailing slash.
      if (kind == S_IFDIR) entry.isFolder = true;
    }
    if (info.flag & kEncryptedFlag) {
      LOG(ERROR) << "Zip import: refused encrypted entry " << entry.name;
      refusal = ZipRefusal::kEncrypted;
      return false;
    }
    entry.size = info.uncompressed_size;
    // Dividing avoids the overflow that multiplying the packed size could bring. For 2,097,152
    // declared bytes the quotient is 20,971, so 20,000 packed bytes are refused and 21,000 pass.
    // Up to 1,048,576 declared bytes the ratio is not looked at.
    if (entry.size > kCompressionRatioFloor && entry.size / kMaximumCompressionRatio > info.compressed_size) {
      LOG(ERROR) << "Zip import: entry " << entry.name << " declares " << entry.size << " bytes from "
                 << info.compressed_size;
      refusal = ZipRefusal::kTooCompressed;
      return false;
    }
    total += entry.size;
    // The cast keeps the value because sizeLimit returns a positive number.
    if (total > static_cast<uint64_t>(limit)) {
      LOG(ERROR) << "Zip import: entries exceed the size limit";
      refusal = ZipRefusal::kTooLarge;
      return false;
    }
    if (static_cast<int64_t>(entries.size()) >= OVArchiveImporter::kMaximumEntries) {
      LOG(ERROR) << "Zip import: too many entries";
      refusal = ZipRefusal::kTooLarge;
      return false;
    }
    entries.push_back(std::move(entry));
    result = unzGoToNextFile(zip);
  }
  // Anything but the end of the list means the directory broke off part way, which counts as
  // unreadable.
  if (result != UNZ_END_OF_LIST_OF_FILE) return false;
  if (total > FreeBytes()) {
    LOG(ERROR) << "Zip import: entries need " << total << " bytes, more than the disk has free";
    refusal = ZipRefusal::kNoSpace;
    return false;
  }
  return true;
}

// Writes the current entry into a file made new (never through an existing file or
// link), no more than its declared size.
bool WriteEntry(unzFile zip, const Entry& entry, const std::string& target) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  // O_EXCL makes a second entry with the same target fail here instead of overwriting the first.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  uint64_t written = 0;
  char buffer[64 * 1024];
  while (ok) {
    const int read = unzReadCurrentFile(zip, buffer, sizeof buffer);
    if (read == 0) break;
    if (read < 0) {
      ok = false;
      break;
    }
    written += static_cast<uint64_t>(read);
    // Checked before the write, so bytes beyond the declared size never reach the file.
    if (written > entry.size) {
      LOG(ERROR) << "Zip import: entry " << entry.name << " is larger than declared";
      ok = false;
      break;
    }
    // write may take fewer bytes than offered, so the rest is offered again until the buffer is
    // done.
    for (ssize_t done = 0; ok && done < read;) {
      const ssize_t n = ::write(fd, buffer + done, static_cast<size_t>(read - done));
      if (n < 0) ok = false;
      done += n;
    }
  }
  // A write error may surface only at close, so its result counts too.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  // Also checks the entry's checksum once it was read to its end.
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
  return ok;
}

bool Extract(unzFile zip, const std::vector<Entry>& entries, const fs::path& folder) {
  std::error_code error;
  // create_directories returns false for a folder that already exists, so this needs the clearing
  // done by UnzipForImport.
  if (!fs::create_directories(folder, error)) return false;
  if (unzGoToFirstFile(zip) != UNZ_OK) return entries.empty();
  for (size_t i = 0; i < entries.size(); ++i) {
    // Steps through the zip exactly as ListEntries did; skipping or reordering here would pair
    // data with the wrong record.
    if (i > 0 && unzGoToNextFile(zip) != UNZ_OK) return false;
    const Entry& entry = entries[i];
    const fs::path target = folder / fs::path(entry.name).relative_path();
    if (entry.isFolder) {
      fs::create_directories(target, error);
      if (error) return false;
      continue;
    }
    // A zip need not list a folder before the files in it, so parents are made as needed.
    fs::create_directories(target.parent_path(), error);
    if (error || !WriteEntry(zip, entry, target.string())) {
      LOG(ERROR) << "Zip import: cannot unpack " << entry.name;
      return false;
    }
  }
  return true;
}

}  // namespace

std::string ZipImportFolder() { return (fs::path(DataManager::tempFolder()) / "zip").string(); }

void ClearZipImportFolder() {
  std::error_code error;
  fs::remove_all(ZipImportFolder(), error);
  if (error) LOG(ERROR) << "Zip import: cannot remove " << ZipImportFolder() << ": " << error.message();
}

bool IsZipPath(const std::string& path) {
  std::string extension = Extension(path);
  // Taking unsigned char keeps bytes above 0x7F within what std::tolower accepts.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == "zip";
}

std::optional<std::vector<std::string>> UnzipForImport(const std::string& zipPath, ZipRefusal* refusal) {
  const fs::path folder = ZipImportFolder();
  std::error_code error;
  ClearZipImportFolder();

  ZipRefusal why = ZipRefusal::kUnreadable;
  unzFile zip = unzOpen64(zipPath.c_str());
  if (!zip) {
    LOG(ERROR) << "Zip import: cannot open " << zipPath;
    if (refusal) *refusal = why;
    return std::nullopt;
  }
  std::vector<Entry> entries;
  bool ok = ListEntries(zip, entries, why);
  if (ok) {
    // From here on a failure lies in reading or writing entries, not in the judgement of the list.
    why = ZipRefusal::kUnpackFailed;
    ok = Extract(zip, entries, folder);
  }
  unzClose(zip);
  if (!ok) {
    ClearZipImportFolder();
    if (refusal) *refusal = why;
    return std::nullopt;
  }

  std::vector<std::string> paths;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    paths.push_back(it->path().string());
  }
  // Directory iteration has no fixed order. Sorting gives one, and puts "zip/a" before
  // "zip/a/b.gpx" because a prefix sorts first.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Goes by the name alone and opens nothing. The list from UnzipForImport holds folders as well as
// files, so it needs this sieve.
std::vector<std::string> FilterFilesSupportingImport(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
    if (FileTypeForExtension(Extension(path)) != kFileTypeUnknown) kept.push_back(path);
  }
  return kept;
}
