// Reads one GPX file into an import group: waypoints become pins, routes and tracks both
// become tracks with their segments, samples and named points.
//
// Files from other programs carry the odd bad value: a point whose position does not
// read is left out, an elevation, time or speed that does not read is dropped from its
// point, and bytes that are no UTF-8 (in a file that does not declare another encoding)
// read as U+FFFD; each is counted in skips(). Only a file that is no GPX, or whose XML
// breaks, fails.
//
// Runs on the import worker queue. It touches only the target group and the objects it
// makes, none of which are in the user database yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/UDB/UserObject.h"

class UserPin;
class UserTrack;
class UserTrackSegment;
struct TrackSample;

typedef struct _xmlTextReader* xmlTextReaderPtr;
typedef unsigned char xmlChar;

// What an import read past instead of refusing the file: points without a readable
// position, elevations, times and speeds that do not read as such, and bytes that are
// no UTF-8 (each read as U+FFFD). A CSV file's import fills in the rows it left out:
// those without a usable position, and those that never end.
struct GPXImportSkips {
  uint64_t points = 0;
  uint64_t values = 0;
  uint64_t bytes = 0;
  uint64_t rows = 0;
  uint64_t unendedRows = 0;
  bool any() const { return points || values || bytes || rows || unendedRows; }
};

class GPXImporter {
 public:
  // The file is read in pieces of this size, each once the parser has taken the one before.
  static constexpr size_t kReadPieceBytes = 64 * 1024;

  // A null path or a file the reader cannot open marks the importer failed.
  GPXImporter(UserGroup* target, const char* path);
  ~GPXImporter();
  GPXImporter(const GPXImporter&) = delete;
  GPXImporter& operator=(const GPXImporter&) = delete;

  // Reads the whole file into the target group. Runs once: false when the importer
  // failed, is busy or already ran. On failure what was appended stays in the group and
  // the caller drops the group.
  [[nodiscard]] bool Import();
  // What the import left out or replaced.
  const GPXImportSkips& skips() const { return skips_; }
  // The most bytes of the file's text held at once while it was read.
  size_t largestTextHeld() const { return largestTextHeld_; }
  // Whether the import failed because the file's elements nest deeper than the parser
  // follows (a limit no GPX file comes near).
  bool nestedTooDeeply() const { return nestedTooDeeply_; }

 private:
  struct Names;
  struct PointData;

  // Reader steps; each false on a failed step.
  bool Read();
  bool Skip();
  bool Enter();
  bool ElementText();
  // Walks a container's children, calling child(name) at each child element; child
  // consumes the element whole and returns false to fail.
  template <class Child>
  bool Container(bool localNames, Child child);

  bool Position(Vec2Ci* out);
  bool ReadGPX();
  bool ReadMetadata();
  bool ReadWaypoint();
  bool ReadRoute();
  bool ReadTrack();
  bool ReadTrackSegment(UserTrack* track);
  bool ReadPoint(bool routePoint, UserTrackSegment* segment);
  bool ReadLabels(UserPin* pin);
  void FinishSegment(UserTrackSegment* segment);
  void StampIdentity(UserObject* object);

  UserGroup* target_;
  xmlTextReaderPtr reader_ = nullptr;
  int nodeType_ = 0;
  bool failedOrBusy_ = true;
  double importTime_ = 0;
  std::string text_;
  const Names* names_ = nullptr;
  Names* ownedNames_ = nullptr;
  struct Input;
  Input* input_ = nullptr;
  GPXImportSkips skips_;
  size_t largestTextHeld_ = 0;
  bool nestedTooDeeply_ = false;
};

// ISO time text to seconds since 2001-01-01 UTC: "YYYY-MM-DDThh:mm:ss", an optional
// fraction (a dot and digits), then "Z", "+hh:mm", "-hh:mm" or nothing (UTC), in the
// years 1 to 9999, with any blanks and line breaks around it. False for anything else.
bool ParseGPXTime(const char* text, double* out);
