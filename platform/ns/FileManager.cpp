/*
 * Wraps POSIX calls and std::filesystem so that failures come back as results with an optional
 * text, using the error_code overloads instead of the throwing ones. A move falls back on copy and
 * removal, and both kinds of whole-file read share one routine that checks the opened descriptor
 * before reading. Moving aside lists the numbered earlier copies to choose the next name, then
 * lists them again to drop the oldest. An atomic write must finish and flush its temporary file
 * before the rename.
 */
#include "platform/ns/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace ns {
namespace {

namespace fs = std::filesystem;

// The result is false in each case, so a caller can report and return in one statement.
bool Fail(std::string* error, const std::string& path, const std::string& reason) {
  if (error) *error = path + ": " + reason;
  return false;
}

bool FailErrno(std::string* error, const std::string& path, int err) { return Fail(error, path, std::strerror(err)); }

// Looks at the item itself, so a link whose target is gone still exists here, though
// fileExistsAtPath says no. Moves and copies therefore treat such a link at the destination as
// taken.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// One write may take only part of the bytes, so the view shrinks by what was taken until nothing
// is left. On failure errno is left for the caller to report.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    if (isDirectory) *isDirectory = false;
    return false;
  }
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

bool FileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories, std::string* error) {
  if (path.empty()) return Fail(error, path, "empty path");
  if (!withIntermediateDirectories) {
    if (mkdir(path.c_str(), 0755) != 0) return FailErrno(error, path, errno);
    return true;
  }
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return Fail(error, path, ec.message());
  // create_directories gives no error for a folder that is already there, so success is settled by
  // looking at what the path now is.
  bool isDirectory = false;
  if (!fileExistsAtPath(path, &isDirectory) || !isDirectory) return Fail(error, path, "not a directory");
  return true;
}

bool FileManager::removeItemAtPath(const std::string& path, std::string* error) {
  if (path.empty() || !Exists(path)) return FailErrno(error, path, ENOENT);
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return Fail(error, path, ec.message());
  return true;
}

bool FileManager::moveItemAtPath(const std::string& from, const std::string& to, std::string* error) {
  if (from.empty() || !Exists(from)) return FailErrno(error, from, ENOENT);
  if (to.empty()) return Fail(error, to, "empty path");
  if (Exists(to)) return FailErrno(error, to, EEXIST);
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  // Only a rename across file systems goes on to the copy; any other error is final.
  if (errno != EXDEV) return FailErrno(error, from, errno);
  if (!copyItemAtPath(from, to, error)) return false;
  // If the removal fails the result is false, though the full copy already stands at the
  // destination. The copy has also lost its group and other permissions, which a plain rename
  // would have kept.
  return removeItemAtPath(from, error);
}

bool FileManager::copyItemAtPath(const std::string& from, const std::string& to, std::string* error) {
  if (from.empty() || !Exists(from)) return FailErrno(error, from, ENOENT);
  if (to.empty()) return Fail(error, to, "empty path");
  // This check must come before the copy: the clean-up after a failed copy removes everything at
  // the destination, which would otherwise include what was there before.
  if (Exists(to)) return FailErrno(error, to, EEXIST);
  std::error_code ec;
  // Links are copied as links, so a tree's copy does not pull in what they point to.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove_all(to, ignored);
    return Fail(error, from, ec.message());
  }
  makePrivate(to);
  return true;
}

void FileManager::makePrivate(const std::string& path) {
  constexpr fs::perms kShared = fs::perms::group_all | fs::perms::others_all;
  std::error_code ec;
  auto strip = [&](const fs::path& item) {
    // Changing permissions follows a link, so without this test the mode of a file outside the
    // tree could change.
    if (!fs::is_symlink(item, ec)) fs::permissions(item, kShared, fs::perm_options::remove, ec);
  };
  strip(path);
  if (!fs::is_directory(fs::symlink_status(path, ec))) return;
  // Each increment sets ec afresh, so an item whose mode cannot be changed does not end the walk;
  // a failed increment does. The iterator does not enter linked folders.
  for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) strip(it->path());
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectoryAtPath(const std::string& path,
                                                                               std::string* error) {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) {
    Fail(error, path, ec.message());
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) names.push_back(it->path().filename().string());
  // A failed increment also turns the iterator into the end iterator, so the loop stops the same
  // way for an error as for a full listing. The names gathered so far are dropped rather than
  // passed off as complete.
  if (ec) {
    Fail(error, path, ec.message());
    return std::nullopt;
  }
  // The file system gives entries in no particular order.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<FileAttributes> FileManager::attributesOfItemAtPath(const std::string& path, std::string* error) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) {
    // For an empty path lstat was never called, so errno would be a leftover from something else.
    FailErrno(error, path, path.empty() ? ENOENT : errno);
    return std::nullopt;
  }
  FileAttributes attributes;
  attributes.size = uint64_t(st.st_size);
  attributes.isDirectory = S_ISDIR(st.st_mode);
  attributes.isRegularFile = S_ISREG(st.st_mode);
  attributes.isSymbolicLink = S_ISLNK(st.st_mode);
  attributes.modificationDate =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return attributes;
}

namespace {

// A whole regular file. The open does not wait (a pipe's open waits for a writer), and
// what it opened is looked at before anything is read from it.
std::optional<std::string> ReadRegularFile(const std::string& path, uint64_t maxLength, bool ownOnly,
                                           std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    FailErrno(error, path, errno);
    return std::nullopt;
  }
  // Callers build the reason before this runs, so the close cannot change the errno they report.
  // Each failure after the open has to leave through here, or the descriptor leaks.
  auto refuse = [&](const std::string& reason) -> std::optional<std::string> {
    ::close(fd);
    Fail(error, path, reason);
    return std::nullopt;
  };
  struct stat st;
  // Asks about the open descriptor, not the path, so the file checked is the file read even if the
  // path is renamed meanwhile.
  if (fstat(fd, &st) != 0) return refuse(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return refuse(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  if (ownOnly && st.st_uid != geteuid()) return refuse("the file of another user");
  // Refusing by size first also keeps the reserve below within maxLength.
  if (uint64_t(st.st_size) > maxLength)
    return refuse("larger than " + std::to_string(maxLength) + " bytes (" + std::to_string(st.st_size) + ")");
  // What others could read of a private file stops here, not at its next write.
  if (ownOnly && (st.st_mode & 077) != 0) fchmod(fd, st.st_mode & 0700);
  std::string contents;
  contents.reserve(size_t(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refuse(std::strerror(errno));
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (contents.size() + size_t(n) > maxLength) return refuse("larger than " + std::to_string(maxLength) + " bytes");
    contents.append(buffer, size_t(n));
  }
  ::close(fd);
  return contents;
}

}  // namespace

std::optional<std::string> FileManager::contentsAtPath(const std::string& path, std::string* error,
                                                       uint64_t maxLength) {
  return ReadRegularFile(path, maxLength, false, error);
}

// A file found with mode 0644 has mode 0600 afterwards, as only the owner's bits are kept.
std::optional<std::string> FileManager::contentsOfPrivateFileAtPath(const std::string& path, uint64_t maxLength,
                                                                    std::string* error) {
  return ReadRegularFile(path, maxLength, true, error);
}

namespace {

// The earlier copies of moveAsideAtPath: each one's number and path, lowest number first.
std::vector<std::pair<uint64_t, std::string>> AsideCopies(const std::string& path, const std::string& suffix) {
  std::vector<std::pair<uint64_t, std::string>> copies;
  const fs::path target(path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string stem = target.filename().string() + suffix;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(stem)) continue;
    // With the stem "a.db.bad", the name "a.db.bad" counts as 1 and "a.db.bad-12" as 12.
    // UINT64_MAX marks a character that is no digit; the length limit allows at most 18 digits, so
    // no real number can overflow or reach that mark.
    uint64_t number = 0;
    if (name.size() == stem.size()) {
      number = 1;
    } else if (name[stem.size()] == '-' && name.size() > stem.size() + 1 && name.size() <= stem.size() + 19) {
      for (size_t i = stem.size() + 1; i < name.size() && number != UINT64_MAX; ++i)
        number = name[i] >= '0' && name[i] <= '9' ? number * 10 + uint64_t(name[i] - '0') : UINT64_MAX;
      // "-0", "-1" and "-02" are forms moveAsideAtPath never gives, so such files are neither
      // counted nor removed as old copies.
      if (number < 2 || number == UINT64_MAX || name[stem.size() + 1] == '0') continue;
    } else {
      continue;
    }
    copies.emplace_back(number, (folder / name).string());
  }
  // Pairs compare by number first, so "-10" comes after "-9"; the callers rely on the last being
  // the highest.
  std::sort(copies.begin(), copies.end());
  return copies;
}

}  // namespace

std::optional<std::string> FileManager::moveAsideAtPath(const std::string& path, const std::string& suffix,
                                                        std::string* error, size_t keep) {
  if (path.empty() || !Exists(path)) {
    FailErrno(error, path, ENOENT);
    return std::nullopt;
  }
  const std::vector<std::pair<uint64_t, std::string>> earlier = AsideCopies(path, suffix);
  // With copies 1 and 3 present the next is 4: the gap is not filled, since a new copy numbered 2
  // would look older than 3.
  const uint64_t first = earlier.empty() ? 1 : earlier.back().first + 1;
  std::optional<std::string> taken;
  // Another process may take a name after the listing; each such clash moves on to the next
  // number, for at most 1000 tries.
  for (uint64_t attempt = first; attempt < first + 1000 && !taken; ++attempt) {
    std::string aside = path + suffix + (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
    // The name is taken only when free, in the one step: an earlier copy is evidence.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      taken = aside;
      break;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) break;
    // A file system without the no-replace rename: looked at first, then renamed.
    if (Exists(aside)) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) taken = aside;
    break;
  }
  if (!taken) {
    FailErrno(error, path, errno);
    return std::nullopt;
  }
  // Copies of a file that keeps coming back damaged would otherwise fill the disk, one a
  // launch: the newest say what went wrong as well as all of them.
  if (keep > 0) {
    // Listed again so that the copy just made counts among those kept.
    const std::vector<std::pair<uint64_t, std::string>> copies = AsideCopies(path, suffix);
    std::error_code ec;
    // With 5 copies and keep 2, indexes 0 to 2 go. The sum avoids size minus keep, which would
    // wrap round when there are fewer copies than keep.
    for (size_t i = 0; i + keep < copies.size(); ++i) fs::remove_all(copies[i].second, ec);
  }
  return taken;
}

bool FileManager::writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                                      unsigned permissions) {
  if (path.empty()) return Fail(error, path, "empty path");
  fs::path target(path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file sits beside the target because a rename cannot cross file systems. mkostemp
  // replaces the six X's in this string, which is the name used from then on.
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return FailErrno(error, path, errno);
  int err = 0;
  // The data must reach the disk before the rename, or a power cut could leave the path naming an
  // incomplete file. fchmod is not subject to the umask, so the bits given are the bits set.
  if (fchmod(fd, static_cast<mode_t>(permissions)) != 0 || !WriteAll(fd, bytes) || fsync(fd) != 0) err = errno;
  // Closing may report a late write error, which counts, but it does not replace an earlier one.
  if (::close(fd) != 0 && !err) err = errno;
  // If the path is a symbolic link, the rename replaces the link and leaves its target untouched.
  if (!err && ::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temporary.c_str());
    return FailErrno(error, path, err);
  }
  // The rename itself lives in the folder; flush it too so it survives a power cut.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or flushed is not reported as failure, because the new contents
  // are already in place.
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace ns
