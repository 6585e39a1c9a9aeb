// Turns the user's data into exported files: the favourites' pins as a CSV pin list,
// the favourites as GPX, the whole object tree as a user-data archive, one object or
// group as GPX or as a user-data archive, and the live key-value store as a recovery
// archive. Each file is named with a local time stamp ("[2019-05-01 08h30m00s]Export.gpx")
// and written completely before its path is returned; failures give an empty result.
//
// Runs on the main thread; the archives block it for their duration.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

class UDBV1;
class UserGroup;
class UserObject;

namespace base {
class CSVWriter;
}

class ExportHelper {
 public:
  // Trimmed of white space at both ends, with "/", ":" and "\" replaced by "-".
  static std::string sanitizeFilename(const std::string& name);
  // "[<local time>]<name>" sanitised, in the folder, with the extension; the name part
  // shortened (at a character boundary) when the file name would pass 255 bytes.
  static std::optional<std::string> pathForExportWithName(const std::string& name, const std::string& extension,
                                                          time_t exportDate, const std::string& dir);

  // One row per direct child pin of the group, in child order.
  static void exportPins(const UserGroup* group, base::CSVWriter* writer);
  static std::optional<std::string> exportCSV(const std::string& dir);
  static std::optional<std::string> exportGPX(const std::string& dir);
  static std::optional<std::string> exportOVArchive(const std::string& dir);
  // The whole tree with every route's and track's bulk data.
  static std::optional<std::string> exportOVArchiveToPath(const std::string& path);
  // Makes the data migrations write their recovery archive with exportOVArchiveToPath;
  // called once at launch, before the migrations run.
  static void installMigrationArchiveWriter();
  // Holds the store's lock while archiving its folder.
  static std::optional<std::string> exportOVArchive(UDBV1* store, const std::string& path);
  static std::optional<std::string> exportUDBWithPath(const std::string& folder, const std::string& path);
  // "Recovery.udb" in the user's documents folder, replaced when present: the live
  // key-value store as of one moment.
  static std::optional<std::string> exportUDBRecovery();
  // The same, the snapshot taken now and compressed off the main thread; the completion
  // runs on the main queue with the path, or none when it failed.
  static void exportUDBRecoveryInBackground(std::function<void(std::optional<std::string>)> completion);
  // The whole-data export of one file kind into the temporary folder.
  static std::optional<std::string> exportData(int type);
  // One object in the temporary folder: GPX (a group gives its direct children) or a
  // user-data archive (the object, and for a group also its direct children, with the
  // bulk data of every route and track below it).
  static std::optional<std::string> exportObject(UserObject* object, int format);

  // 2 below 480 MiB, 4 below 960 MiB, else 6.
  static int64_t compressionLevelForMemory(uint64_t bytes);
};
