/*
 * Counts what an import group holds, works out from the counts which summary lines and choosers
 * suit it, and then rewrites the group for the database. CountImportedObjects supplies the
 * numbers; the line and chooser functions read nothing but those, the file type and the user's
 * choices. ShapeImportGroup works in place and its order matters: icons go on while the pins are
 * still direct members, then the content may be folded into one track or the pins into one route,
 * and track colours and end markers come last. No state is kept between calls.
 */
#include "app/Import/ImportShaping.h"

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/LocalizedMessage.h"
#include "base/UUID.h"

namespace {

// A single track goes into Favorites by itself, without its import group.
constexpr int kMergeSingleTrack = 5;
constexpr int32_t kStraightLine = 3;
constexpr const char* kWaypointColor = "#ffff00";
constexpr const char* kStartColor = "#00ff00";
constexpr const char* kEndColor = "#ff0000";

// Counts are widened to int64_t for LocalizedMessage. How many are passed, and in which order, has
// to fit the message behind the key.
std::string Line(const char* key, uint32_t a) { return LocalizedMessage(key, {int64_t{a}}); }

std::string Line(const char* key, uint32_t a, uint32_t b) { return LocalizedMessage(key, {int64_t{a}, int64_t{b}}); }

std::string Line(const char* key, uint32_t a, uint32_t b, uint32_t c) {
  return LocalizedMessage(key, {int64_t{a}, int64_t{b}, int64_t{c}});
}

// Returns a bare pointer; both callers put it into a RefPtr at once, which holds the pin while it
// is inserted.
UserPin* MarkerPin(Vec2Ci location, const char* color) {
  UserPin* pin = CreateUserPin(UserPin::kTrackMarker, location, "");
  pin->color = color;
  return pin;
}

// Waypoints turn yellow; a segment of two or more samples gets a green start and a red
// end, on its own first and last waypoints when they sit at its ends.
void MarkSegment(UserTrackSegment* segment) {
  for (const RefPtr<UserObject>& waypoint : segment->children()) waypoint->color = kWaypointColor;
  // With fewer than two samples, start and end would coincide, so such a segment keeps just its
  // yellow waypoints. The check on points guards the front() and back() calls below.
  if (segment->samples.size() < 2 || segment->points.empty()) return;
  const uint64_t last = segment->samples.size() - 1;
  const std::vector<uint64_t>& indices = segment->waypointIndices();
  // A waypoint already on sample 0 is recoloured, so no second pin lands on top of it. This relies
  // on the indices and the children running in the same order.
  if (!indices.empty() && indices.front() == 0) {
    segment->children().front()->color = kStartColor;
  } else {
    RefPtr<UserPin> start = MarkerPin(segment->points.front(), kStartColor);
    segment->InsertWaypoint(start.get(), 0);
  }
  // With 10 samples, last is 9: a sole waypoint at index 0 became the start above, and since 0 is
  // not 9 a red pin is appended for the end. Since last is at least 1 here, a start at index 0
  // can't be mistaken for the end.
  if (!indices.empty() && indices.back() == last) {
    segment->children().back()->color = kEndColor;
  } else {
    // There may be fewer points than samples; the end marker then goes on the last point there is.
    const Vec2Ci end = last < segment->points.size() ? segment->points[last] : segment->points.back();
    RefPtr<UserPin> marker = MarkerPin(end, kEndColor);
    segment->AppendWaypoint(marker.get());
  }
}

}  // namespace

// Looks one level deep: what lies inside a nested group adds to numGroupMembers and not to the pin
// or track counts. A null group gives all zeros.
ImportCounts CountImportedObjects(const UserGroup* group, FileType type, bool singleTrack) {
  ImportCounts c;
  if (!group) return c;
  for (const RefPtr<UserObject>& member : group->children()) {
    switch (member->kind) {
      case UK_GROUP:
      // A segment lying directly in the group counts as a group with its children as members;
      // numSegs covers the segments held by tracks.
      case UK_ROUTE_SEG:
      case UK_TRACK_SEG:
        ++c.numGroups;
        c.numGroupMembers += static_cast<uint32_t>(static_cast<const UserGroup*>(member.get())->children().size());
        break;
      case UK_LISTING:
        ++c.numListings;
        break;
      case UK_PIN:
        ++c.numPins;
        break;
      case UK_ROUTE:
        ++c.numRoutes;
        c.numRoutesDests += static_cast<uint32_t>(static_cast<const UserRoute*>(member.get())->controlPoints().size());
        break;
      case UK_TRACK: {
        const auto* track = static_cast<const UserTrack*>(member.get());
        // A track with neither segments nor waypoints is not counted; ShapeImportGroup takes such
        // tracks out of a GPX import.
        if (!track->segments().empty()) {
          ++c.numTracks;
          c.numSegs += static_cast<uint32_t>(track->segments().size());
          c.numWaypoints += static_cast<uint32_t>(track->waypoints().size());
        } else if (!track->waypoints().empty()) {
          ++c.numTracks;
          c.numWaypoints += static_cast<uint32_t>(track->waypoints().size());
        }
        break;
      }
      default:
        break;
    }
  }
  // Mirrors the folding done by DestructivelyMorphGroupIntoTrack. With 3 pins and two tracks of 2
  // waypoints each, the counts become 0 pins, 1 track and 7 waypoints.
  if (type == kFileTypeGPX && singleTrack) {
    c.numWaypoints += c.numPins;
    c.numPins = 0;
    c.numTracks = 1;
  }
  return c;
}

uint64_t ImportedObjectCount(const ImportCounts& c) {
  // Widening the first term makes the whole sum 64-bit, so large counts can't wrap. Segments,
  // waypoints and destinations are parts of objects counted here and stay out.
  return uint64_t{c.numPins} + c.numTracks + c.numListings + c.numRoutes + c.numGroups;
}

std::vector<std::string> ImportInfoLines(const ImportCounts& c, bool canLineRoute, bool lineRoute) {
  std::vector<std::string> lines;
  if (c.numPins == 0 && c.numTracks == 0 && c.numListings == 0 && c.numRoutes == 0) return lines;
  if (c.numListings) lines.push_back(Line("Import.InfoLabelListings", c.numListings));
  if (c.numPins) {
    // When the pins are to become a route, they are announced as one: 4 pins give the routes line
    // with 1 route and 4 destinations.
    lines.push_back(canLineRoute && lineRoute ? Line("Import.InfoLabelRoutes", 1, c.numPins)
                                              : Line("Import.InfoLabelPins", c.numPins));
  }
  if (c.numRoutes) lines.push_back(Line("Import.InfoLabelRoutes", c.numRoutes, c.numRoutesDests));
  if (c.numTracks) lines.push_back(Line("Import.InfoLabelTracks", c.numTracks, c.numSegs, c.numWaypoints));
  if (c.numGroups) lines.push_back(Line("Import.InfoLabelGroups", c.numGroups, c.numGroupMembers));
  return lines;
}

// A route needs two pins at least. A GPX file imported as a single track is excluded because its
// pins become waypoints.
bool CanLineRoute(const ImportCounts& counts, FileType type, bool singleTrack) {
  return (type == kFileTypeCSV || (type == kFileTypeGPX && !singleTrack)) && counts.numPins > 1;
}

bool ShowsTrackColorChooser(const ImportCounts& counts, FileType type) {
  // Tracks made of waypoints alone leave numSegs at 0, and the chooser stays away.
  return counts.numTracks > 0 && counts.numSegs > 0 && type == kFileTypeGPX;
}

bool ShowsRouteColorChooser(FileType type, bool canLineRoute, bool lineRoute) {
  return canLineRoute && lineRoute && type != kFileTypeOVArchive;
}

bool ShowsIconChooser(const ImportCounts& counts, FileType type, bool canLineRoute, bool lineRoute) {
  // Waypoints count too, because a single-track import has its pins moved into numWaypoints. Pins
  // about to become route control points get no icon choice.
  return (counts.numPins > 0 || counts.numWaypoints > 0) && type != kFileTypeOVArchive && !(canLineRoute && lineRoute);
}

bool DestructivelyMorphGroupIntoTrack(UserGroup* group, UserTrack* track) {
  if (!group || !track) return false;
  // The copy keeps the members alive and the loops steady while their content moves to the track.
  // It also keeps the bare pointers in parts valid past Clear.
  const std::vector<RefPtr<UserObject>> members = group->children();
  std::vector<const UserObject*> parts;
  for (const RefPtr<UserObject>& member : members) {
    if (member->kind == UK_PIN) {
      auto* pin = static_cast<UserPin*>(member.get());
      pin->pinType = UserPin::kTrackWaypoint;
      track->AddWaypoint(pin);
    } else if (member->kind == UK_TRACK_SEG) {
      track->AddSegment(static_cast<UserPathSegment*>(member.get()));
      parts.push_back(member.get());
    } else if (member->kind == UK_TRACK) {
      for (const RefPtr<UserPin>& waypoint : static_cast<UserTrack*>(member.get())->waypoints()) {
        track->AddWaypoint(waypoint.get());
      }
      parts.push_back(member.get());
    }
  }
  // Decides where names go. A lone track "Ridge" gives its name to the result and its unnamed
  // segments stay unnamed; with tracks "A" and "B" the result takes the group's name and unnamed
  // segments take "A" or "B". Notes are settled separately by the same rule.
  const bool partName = parts.size() == 1 && !parts.front()->name.empty();
  const bool partNotes = parts.size() == 1 && !parts.front()->notes.empty();
  // Segments of tracks need this second pass because partName and partNotes depend on the full
  // number of parts. They therefore follow the segments that lay directly in the group.
  for (const RefPtr<UserObject>& member : members) {
    if (member->kind != UK_TRACK) continue;
    const auto* source = static_cast<const UserTrack*>(member.get());
    const std::vector<RefPtr<UserPathSegment>> segments = source->segments();
    for (const RefPtr<UserPathSegment>& segment : segments) {
      if (segment->name.empty() && !partName) segment->name = source->name;
      if (segment->notes.empty() && !partNotes) segment->notes = source->notes;
      track->AddSegment(segment.get());
    }
  }
  track->created = group->modified;
  track->modified = group->modified;
  track->name = partName ? parts.front()->name : group->name;
  track->notes = partNotes ? parts.front()->notes : group->notes;
  group->Clear();
  return true;
}

bool ConvertGroupPinsToRoute(UserGroup* group, const std::string& routeColor) {
  if (!group) return false;
  RefPtr<UserRoute> route;
  for (const RefPtr<UserObject>& member : std::vector<RefPtr<UserObject>>(group->children())) {
    if (member->kind != UK_PIN) continue;
    // The route is made at the first pin, so a group without pins is left as it was and still
    // reports true.
    if (!route) {
      route = new UserRoute();
      route->InitIdentity(true);
      route->created = group->modified;
      route->modified = group->modified;
      route->options = TransportOptions{.mode = kStraightLine};
      route->color = routeColor;
    }
    auto* pin = static_cast<UserPin*>(member.get());
    pin->pinType = UserPin::kRouteControlPoint;
    if (UserRouteSegment* segment = route->AppendDestination(pin, nullptr)) segment->options = route->options;
  }
  if (!route) return true;
  // Runs backwards so that a removal does not shift the indices still to be visited.
  for (size_t i = group->children().size(); i-- > 0;) {
    if (group->children()[i]->kind == UK_PIN) group->RemoveChildAt(i);
  }
  group->AddChild(route.get());
  return true;
}

int ShapeImportGroup(UserGroup* group, const ImportShapeOptions& o) {
  if (!group) return UDBHelper::kMergeNewGroup;
  group->uuid = UUID::Generate();
  group->created = group->modified;

  if (o.pinIcon) {
    for (const RefPtr<UserObject>& member : group->children()) {
      if (member->kind != UK_PIN) continue;
      auto* pin = static_cast<UserPin*>(member.get());
      // For GPX the chosen icon and colour replace what the pin had; for other types they fill in
      // what is empty.
      if (o.type == kFileTypeGPX || pin->icon.empty()) pin->icon = *o.pinIcon;
      if (o.type == kFileTypeGPX || pin->color.empty()) pin->color = o.pinColor;
    }
  }

  int mode = UDBHelper::kMergeNewGroup;
  if (o.type == kFileTypeGPX && o.singleTrack) {
    RefPtr<UserTrack> track = new UserTrack();
    track->InitIdentity(true);
    DestructivelyMorphGroupIntoTrack(group, track.get());
    // The morph has emptied the group, so the new track becomes its sole member.
    group->AddChild(track.get());
    mode = kMergeSingleTrack;
  } else if (o.type == kFileTypeOVArchive) {
    mode = o.mergeMode;
  } else if (o.canLineRoute && o.lineRoute) {
    ConvertGroupPinsToRoute(group, o.routeColor);
  }

  // Comes after the morph, so a single track that received nothing is dropped as well.
  if (o.type == kFileTypeGPX) {
    for (size_t i = group->children().size(); i-- > 0;) {
      const UserObject* member = group->children()[i].get();
      if (member->kind != UK_TRACK) continue;
      const auto* track = static_cast<const UserTrack*>(member);
      if (track->segments().empty() && track->waypoints().empty()) group->RemoveChildAt(i);
    }
  }

  for (const RefPtr<UserObject>& member : group->children()) {
    if (member->kind != UK_TRACK) continue;
    auto* track = static_cast<UserTrack*>(member.get());
    if (o.trackColor) track->color = *o.trackColor;
    for (size_t s = 0; s < track->segments().size(); ++s) {
      if (UserTrackSegment* segment = track->segmentAt(s)) MarkSegment(segment);
    }
  }
  return mode;
}
