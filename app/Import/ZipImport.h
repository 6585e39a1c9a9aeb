// Zip files handed over for import: unpacked into the folder "zip" of the temporary
// folder, whose importable files then go to the import screen one after another.
//
// The zip comes from outside, so nothing of it may land outside that folder: the whole
// zip is refused, before anything is written, when an entry names an absolute path, has
// a ".." component, is a symbolic link or any other special file, is encrypted, or when
// the entries together declare more bytes than the "ArchiveImportSizeLimit" setting
// allows (the same bound the user-data archive import keeps), when an entry declares more
// than kMaximumCompressionRatio times its packed size (no real file packs that well, a
// zip made to fill the disk does), or when the entries together need more than the
// disk has free; an entry that inflates to more than it declared stops the unpacking
// too. A refused or failed unpacking leaves the folder removed; so does the end of the
// import of what it unpacked, and the next launch, so that nothing unpacked outlives
// its import.
// Runs on the caller's thread; one unpacking at a time (they share the folder).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The unpacking folder: "zip" inside the temporary folder.
std::string ZipImportFolder();

// An entry that unpacks to more than kCompressionRatioFloor bytes may unpack to at most
// kMaximumCompressionRatio times its packed size (a small file of one repeated line packs
// better and harms nothing).
inline constexpr uint64_t kMaximumCompressionRatio = 100;
inline constexpr uint64_t kCompressionRatioFloor = 1 << 20;

// Removes the unpacking folder and all it holds; errors are ignored (it may not exist).
void ClearZipImportFolder();

// True when the path's extension, in any letter case, is "zip".
bool IsZipPath(const std::string& path);

// Why a zip was not unpacked, for the message the user reads.
enum class ZipRefusal {
  kUnreadable,      // missing, not a zip, or damaged
  kUnsafeEntry,     // an absolute path, a ".." component, a link or another special file
  kEncrypted,       // an entry needs a password
  kTooLarge,        // past the size limit or the most entries an archive may hold
  kTooCompressed,   // an entry declares far more than its packed size
  kNoSpace,         // the entries need more than the disk has free
  kUnpackFailed,    // reading or writing an entry failed (a damaged entry, a full disk)
};

// Empties the unpacking folder and unpacks the zip into it. The full path of every file
// and folder found below it afterwards (folders before what they hold, names in byte
// order), or nothing when the zip cannot be read or is refused, with why in `refusal`
// when given.
std::optional<std::vector<std::string>> UnzipForImport(const std::string& zipPath, ZipRefusal* refusal = nullptr);

// The paths whose extension names a kind the import screen reads, in their order.
std::vector<std::string> FilterFilesSupportingImport(const std::vector<std::string>& paths);
