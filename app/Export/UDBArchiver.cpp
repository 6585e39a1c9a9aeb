/*
 * Walks one folder and streams its regular files through libarchive into a compressed tar file.
 * exportUDB sets up the writer, AddFolder lists the folder, AddFile writes a header for each file
 * and CopyData feeds in its bytes. One writer and one reused entry pass down through these
 * helpers, and the first status that is not ARCHIVE_OK, even a warning, ends the walk. Format,
 * filter and level have to be set before the output is opened.
 */
#include "app/Export/UDBArchiver.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/Logging.h"

namespace {

int OpenRetrying(const char* path) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t ReadRetrying(int fd, char* buffer, size_t size) {
  ssize_t count;
  do {
    count = read(fd, buffer, size);
  } while (count < 0 && errno == EINTR);
  return count;
}

void CloseRetrying(int fd) {
  while (close(fd) != 0 && errno == EINTR) {
  }
}

int CopyData(struct archive* writer, struct archive_entry* entry, int fd) {
  char buffer[16384];
  for (;;) {
    ssize_t count = ReadRetrying(fd, buffer, sizeof buffer);
    if (count < 0) {
      PLOG(ERROR) << "Read failed";
      return ARCHIVE_FATAL;
    }
    if (count == 0) return ARCHIVE_OK;
    // The writer takes no more than the header's size: a file of 100 bytes at fstat that has since
    // grown to 120 gives count 120 but written 100.
    la_ssize_t written = archive_write_data(writer, buffer, static_cast<size_t>(count));
    if (written < 0) {
      const char* text = archive_error_string(writer);
      LOG(ERROR) << "Write failed: " << (text ? text : "") << ": " << archive_errno(writer);
      return ARCHIVE_FATAL;
    }
    // The header promised the size at opening; more bytes than that do not fit.
    if (written < count) {
      LOG(ERROR) << archive_entry_pathname(entry) << ": Truncated write; file may have grown while being archived.";
      return ARCHIVE_FATAL;
    }
  }
}

int AddFile(struct archive* writer, struct archive_entry* entry, const std::string& path) {
  int fd = OpenRetrying(path.c_str());
  if (fd < 0) {
    PLOG(ERROR) << "Failed to open file";
    return ARCHIVE_FATAL;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    CloseRetrying(fd);
    return ARCHIVE_FATAL;
  }
  // The size comes from the open descriptor, not the path, so it describes the very file that is
  // read; a tar header precedes its data and cannot be filled in later.
  archive_entry_set_size(entry, status.st_size);
  int result = archive_write_header(writer, entry);
  if (result == ARCHIVE_OK && archive_entry_size(entry) > 0) result = CopyData(writer, entry, fd);
  CloseRetrying(fd);
  return result;
}

int AddFolder(struct archive* writer, const std::string& folder) {
  DIR* listing = opendir(folder.c_str());
  if (!listing) {
    PLOG(ERROR) << "Failed to open dir: " << folder;
    return ARCHIVE_FATAL;
  }
  struct archive_entry* entry = nullptr;
  // A folder without regular files keeps this value, so it yields an archive with no members and
  // counts as success.
  int result = ARCHIVE_OK;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    struct dirent* item = readdir(listing);
    if (!item) {
      if (errno != 0) result = ARCHIVE_FATAL;  // errno stays set for the caller
      break;
    }
    if (item->d_type != DT_REG) continue;
    if (entry) {
      // Clearing keeps the previous file's size and other fields from leaking into this header.
      archive_entry_clear(entry);
    } else {
      entry = archive_entry_new();
      if (!entry) {
        result = ARCHIVE_FATAL;
        break;
      }
    }
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_pathname(entry, item->d_name);
    archive_entry_set_perm(entry, 0644);
    result = AddFile(writer, entry, folder + "/" + item->d_name);
    if (result != ARCHIVE_OK) break;
  }
  if (entry) archive_entry_free(entry);
  closedir(listing);
  return result;
}

void LogWriterError(struct archive* writer) {
  const char* text = archive_error_string(writer);
  LOG(ERROR) << (text ? text : "unknown archive error");
}

}  // namespace

bool UDBArchiver::exportUDB(const std::string& folder, const std::string& archivePath) {
  if (folder.empty() || archivePath.empty()) return false;
  struct archive* writer = archive_write_new();
  if (!writer) {
    LOG(ERROR) << "Cannot create write object";
    return false;
  }
  bool ok = false;
  // The filter is added before its option is set, because the option is addressed to it by the
  // name "xz". The unsigned cast below turns -1 into a huge number, so negative levels skip the
  // option just as 10 does.
  if (archive_write_set_format_pax(writer) != ARCHIVE_OK || archive_write_add_filter_xz(writer) != ARCHIVE_OK) {
    LogWriterError(writer);
  } else if (static_cast<uint64_t>(compressionLevel_) <= 9 &&
             archive_write_set_filter_option(writer, "xz", "compression-level",
                                             std::to_string(compressionLevel_).c_str()) != ARCHIVE_OK) {
    LogWriterError(writer);
  } else if (archive_write_open_filename(writer, archivePath.c_str()) != ARCHIVE_OK) {
    LogWriterError(writer);
  } else {
    int added = AddFolder(writer, folder);
    // Closing flushes what the compressor still holds and writes the archive's end, so it can fail
    // even after each file was added; both results count.
    int closed = archive_write_close(writer);
    ok = added == ARCHIVE_OK && closed == ARCHIVE_OK;
  }
  if (archive_write_free(writer) != ARCHIVE_OK) ok = false;
  return ok;
}
