// Unpacking xz-compressed tar archives into a folder. Archives come from outside
// (downloads, files other applications hand over), so no entry may land outside the
// destination: absolute paths, ".." components, links that point outside it and entries
// written through links are refused, as are device nodes, FIFOs and sockets, and a failed
// entry leaves no half-written file.
//
// Failures are printed to the standard error stream as "ERROR: ..." lines. One call
// uses its own reader and writer; it runs on the caller's thread.
#pragma once

#include <cstdint>

struct archive;

namespace base {

// True when every entry was extracted and the archive was read to its end. Both paths
// are UTF-8; the destination needs no trailing "/". The first failing entry stops the
// extraction; entries written before it stay. A non-negative maxTotalBytes caps the
// data of all entries together (sizes as the headers declare them, sparse holes
// included), so that a small archive cannot fill the disk: the entry that would pass it
// is refused before anything of it is written.
bool ExtractArchive(const char* archivePath, const char* destination, int64_t maxTotalBytes = -1);

// Bounds on what one archive may unpack; a negative value is no bound. Besides the bytes
// (as above): the number of entries, the number of distinct folders (those an entry
// names and those its path passes through) and the number of components of an entry's
// path, so that a small archive cannot make the extraction run for minutes or take the
// memory of the device. The entry that would pass a bound is refused before anything
// of it is written.
struct ArchiveLimits {
  int64_t maxTotalBytes = -1;
  int64_t maxEntries = -1;
  int64_t maxFolders = -1;
  int64_t maxDepth = -1;
};
bool ExtractArchive(const char* archivePath, const char* destination, const ArchiveLimits& limits);

// Copies the data blocks of the current entry from the reader to the disk writer.
// ARCHIVE_OK, or the failing side's result after printing its error.
int ArchiveCopyData(struct archive* reader, struct archive* writer);

}  // namespace base
