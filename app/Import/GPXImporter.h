// Reads one GPX file into an import group: waypoints become pins, routes and tracks both
// become tracks with their segments, samples and named points.
//
// Runs on the import worker queue. It touches only the target group and the objects it
// makes, none of which are in the user database yet.
#pragma once

#include <string>

#include "app/UDB/UserObject.h"

class UserPin;
class UserTrack;
class UserTrackSegment;
struct TrackSample;

typedef struct _xmlTextReader* xmlTextReaderPtr;
typedef unsigned char xmlChar;

class GPXImporter {
 public:
  // A null path or a file the reader cannot open marks the importer failed.
  GPXImporter(UserGroup* target, const char* path);
  ~GPXImporter();
  GPXImporter(const GPXImporter&) = delete;
  GPXImporter& operator=(const GPXImporter&) = delete;

  // Reads the whole file into the target group. Runs once: false when the importer
  // failed, is busy or already ran. On failure what was appended stays in the group and
  // the caller drops the group.
  bool Import();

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
};

// ISO time text to seconds since 2001-01-01 UTC: "YYYY-MM-DDThh:mm:ss", an optional
// fraction (a dot and digits), then "Z", "+hh:mm", "-hh:mm" or nothing (UTC), in the
// years 1 to 9999. False for anything else.
bool ParseGPXTime(const char* text, double* out);
