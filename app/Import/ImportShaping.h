// What the import screen does with a file's import group between the importer and the
// database: counting what it holds, the summary lines, which options and choosers fit,
// and the shaping the import button applies (one single track, a straight-line route,
// icons, colours, start and end markers). Touches only the group it is given, so it runs
// on the import worker queue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Import/FileType.h"

class UserGroup;
class UserTrack;

// Counts of the group's direct members.
struct ImportCounts {
  uint32_t numPins = 0;
  uint32_t numTracks = 0;
  uint32_t numSegs = 0;
  uint32_t numWaypoints = 0;
  uint32_t numListings = 0;
  uint32_t numRoutes = 0;
  uint32_t numRoutesDests = 0;
  uint32_t numGroups = 0;
  uint32_t numGroupMembers = 0;
};

// A GPX file imported as one single track counts its pins as that track's waypoints.
ImportCounts CountImportedObjects(const UserGroup* group, FileType type, bool singleTrack);

// The objects the counts name: pins, tracks, listings, routes and groups.
uint64_t ImportedObjectCount(const ImportCounts& counts);

// The localized summary lines (listings, pins or the line route, routes, tracks, groups,
// each only when its count is not 0); empty when the group has no pins, tracks, listings
// or routes, which counts as no data.
std::vector<std::string> ImportInfoLines(const ImportCounts& counts, bool canLineRoute, bool lineRoute);

// The options the screen offers for the counts.
bool CanLineRoute(const ImportCounts& counts, FileType type, bool singleTrack);
bool ShowsTrackColorChooser(const ImportCounts& counts, FileType type);
bool ShowsRouteColorChooser(FileType type, bool canLineRoute, bool lineRoute);
bool ShowsIconChooser(const ImportCounts& counts, FileType type, bool canLineRoute, bool lineRoute);

// Moves every pin (as a track waypoint), segment and track waypoint of the group into the
// track, which takes the name and description of the one path part when there is
// exactly one with them, the group's otherwise; empties the group. False for null.
bool DestructivelyMorphGroupIntoTrack(UserGroup* group, UserTrack* track);

// Replaces the group's pins by one straight-line route through them, in order, coloured
// routeColor. False only for a null group.
bool ConvertGroupPinsToRoute(UserGroup* group, const std::string& routeColor);

// The choices of the import screen that shape the group.
struct ImportShapeOptions {
  FileType type = kFileTypeUnknown;
  bool singleTrack = false;
  bool canLineRoute = false;
  bool lineRoute = false;
  int mergeMode = 3;
  std::optional<std::string> pinIcon;     // with pinColor, when the icon chooser shows
  std::string pinColor;                   // "#" and six hexadecimal digits
  std::optional<std::string> trackColor;  // when the track colour chooser shows
  std::string routeColor;                 // the route colour chooser's colour
};

// Shapes the group for the database and returns the merge mode to import it with.
int ShapeImportGroup(UserGroup* group, const ImportShapeOptions& options);
