/*
 * Builds the rows in a fixed order, so the order of calls is the order of the result.
 * GetObjectInfoItems fills one local Rows, which the helpers for segments, routes and tracks
 * append to. Those helpers take elevations from the samples first and fall back to the objects at
 * the two ends. Distance and direction depend on a position source kept in one static, so it has
 * to be installed before the call.
 */
#include "app/objects/ObjectInfo.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserObjectMeasurements.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/base/LocalizedMessage.h"
#include "app/base/String+NSStringExtras.h"
#include "app/objects/PathStatistics.h"
#include "app/objects/PlaceTypes.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlace.h"
#include "app/settings/SettingsManager.h"
#include "data/FilterParser.h"
#include "data/MapObjects.h"

namespace {

// Empty until a source is set. Returning a reference lets the setter and the row builder work on
// the same stored function.
CurrentWorldLocation& LocationSource() {
  static CurrentWorldLocation source;
  return source;
}

// Collects rows in call order. A key without a localized text still gives a row, with an empty
// label.
class Rows {
 public:
  void Add(int type, const char* key, std::string_view value) {
    const std::optional<std::string> label = LocalizedUTF8(key);
    AppendInfoItem(&items, type, label ? std::string_view(*label) : std::string_view(), value);
  }
  // A measured value; "--" without a text.
  void Measure(const char* key, const std::optional<std::string>& value) {
    Add(kInfoItemMeasure, key, View(StringOrDash(value)));
  }

  std::vector<InfoItem> items;
};

// Positions are whole cells and are measured from the middle: (10, 20) becomes (10.5, 20.5).
Vec2Cd CellCentre(Vec2Ci point) { return {point.x + 0.5, point.y + 0.5}; }

// The flag only picks the label keys, altitude for tracks and elevation for routes. The values and
// their order are the same, and ascent and descent share one key for both.
void AddElevationRows(Rows* rows, const ElevationStats& stats, bool altitude) {
  rows->Measure(altitude ? "RouteInfo.StartAltitudeLabel" : "RouteInfo.StartElevationLabel",
                DAVived::stringForAltitude(stats.start));
  rows->Measure(altitude ? "RouteInfo.EndAltitudeLabel" : "RouteInfo.EndElevationLabel",
                DAVived::stringForAltitude(stats.end));
  rows->Measure(altitude ? "RouteInfo.AltNetLabel" : "RouteInfo.EleNetLabel",
                DAVived::stringForAltitudeDifference(double(stats.end) - double(stats.start)));
  rows->Measure(altitude ? "RouteInfo.MinAltitudeLabel" : "RouteInfo.MinElevationLabel",
                DAVived::stringForAltitude(stats.min));
  rows->Measure(altitude ? "RouteInfo.MaxAltitudeLabel" : "RouteInfo.MaxElevationLabel",
                DAVived::stringForAltitude(stats.max));
  rows->Measure("RouteInfo.AscentLabel", DAVived::stringForAltitude(stats.ascent));
  rows->Measure("RouteInfo.DescentLabel", DAVived::stringForAltitude(stats.descent));
}

// Start, end and net rows from two objects' elevations, when both are known.
void AddEndpointElevationRows(Rows* rows, const UserObject* from, const UserObject* to) {
  const double start = UserObjectMeasurements::elevationForObject(from);
  const double end = UserObjectMeasurements::elevationForObject(to);
  if (!std::isfinite(start) || !std::isfinite(end)) return;
  rows->Measure("RouteInfo.StartElevationLabel", DAVived::stringForAltitude(start));
  rows->Measure("RouteInfo.EndElevationLabel", DAVived::stringForAltitude(end));
  rows->Measure("RouteInfo.EleNetLabel", DAVived::stringForAltitudeDifference(end - start));
}

void AddSegmentBasics(Rows* rows, const UserPathSegment* segment) {
  const double duration = segment->Duration();
  rows->Measure("RouteInfo.DurationLabel", DAVived::stringForDuration(duration));
  rows->Measure("RouteInfo.DistanceLabel", DAVived::stringForDistance(segment->Distance()));
  rows->Measure("RouteInfo.LineDistanceLabel", UserObjectMeasurements::lineDistanceStringForSegment(segment));
  // A zero duration cannot be divided by, so -1 is passed instead; a distance of 900 over 300
  // gives 3.
  const float speed = duration == 0 ? -1.0f : float(segment->Distance() / duration);
  rows->Measure("RouteInfo.AvgSpeedLabel", DAVived::stringForSpeed(speed));
}

// Adds nothing until the segment is ready. Without usable sample elevations it searches the
// parents for a route that holds this segment, to find the control points at its ends.
void AddRouteSegmentRows(Rows* rows, const UserRouteSegment* segment) {
  if (segment->status != UserRouteSegment::kReady) return;
  AddSegmentBasics(rows, segment);
  ElevationStats stats;
  if (ComputeElevationStats(segment, &stats)) {
    AddElevationRows(rows, stats, false);
    return;
  }
  for (const UserObject* parent : segment->parents()) {
    if (parent->kind != UK_ROUTE) continue;
    const auto* route = static_cast<const UserRoute*>(parent);
    const auto& segments = route->segments();
    const auto found = std::find_if(segments.begin(), segments.end(),
                                    [segment](const RefPtr<UserPathSegment>& s) { return s.get() == segment; });
    if (found == segments.end()) continue;
    const size_t i = size_t(found - segments.begin());
    // Segment i joins control points i and i + 1, so segment 2 runs from point 2 to point 3. The
    // check keeps i + 1 inside the list.
    if (i + 1 < route->controlPoints().size())
      AddEndpointElevationRows(rows, route->controlPoints()[i].get(), route->controlPoints()[i + 1].get());
    break;
  }
}

// The given maximum is carried through so that a track can chain its segments: from -1, speeds 0,
// 3 and 2 give 3, and a next segment peaking at 2.5 leaves it at 3. Without a positive speed a
// start of -1 comes back unchanged.
float MaxSampleSpeed(const UserTrackSegment* segment, float max) {
  for (const TrackSample& sample : segment->samples)
    if (sample.speed > 0 && sample.speed > max) max = sample.speed;
  return max;
}

// A segment without samples gets no rows at all. The count row is taken from the points, not the
// samples, and is left out at zero.
void AddTrackSegmentRows(Rows* rows, const UserTrackSegment* segment) {
  if (segment->samples.empty()) return;
  AddSegmentBasics(rows, segment);
  rows->Measure("RouteInfo.MaxSpeedLabel", DAVived::stringForSpeed(MaxSampleSpeed(segment, -1)));
  ElevationStats stats;
  if (ComputeElevationStats(segment, &stats)) {
    AddElevationRows(rows, stats, true);
  } else if (segment->children().size() >= 2) {
    // With a single child, start and end would be the same object, hence the minimum of two.
    AddEndpointElevationRows(rows, segment->children().front().get(), segment->children().back().get());
  }
  if (!segment->points.empty()) rows->Measure("RouteInfo.SampleCount", std::to_string(segment->points.size()));
}

// One segment that is not ready suppresses all of the route's rows, so totals are not shown for
// part of a route. The check for two control points also makes front and back valid further down.
void AddRouteRows(Rows* rows, const UserRoute* route) {
  const auto& points = route->controlPoints();
  if (points.size() < 2) return;
  for (const RefPtr<UserPathSegment>& segment : route->segments())
    if (static_cast<const UserRouteSegment*>(segment.get())->status != UserRouteSegment::kReady) return;
  // Mode 3 gets the line distance without duration, distance or speed; elevation rows still
  // follow.
  if (route->EffectiveTransportOptions().mode == 3) {
    rows->Measure("RouteInfo.LineDistanceLabel", UserObjectMeasurements::lineDistanceStringForRoute(route));
  } else {
    rows->Measure("RouteInfo.DurationLabel", DAVived::stringForDuration(PathTotalDuration(route)));
    rows->Measure("RouteInfo.DistanceLabel", DAVived::stringForDistance(PathTotalDistance(route)));
    rows->Measure("RouteInfo.LineDistanceLabel", UserObjectMeasurements::lineDistanceStringForRoute(route));
    rows->Measure("RouteInfo.AvgSpeedLabel", DAVived::stringForSpeed(PathAverageSpeed(route)));
  }
  ElevationStats merged;
  bool any = false;
  for (const RefPtr<UserPathSegment>& segment : route->segments()) {
    ElevationStats stats;
    if (!ComputeElevationStats(static_cast<const UserRouteSegment*>(segment.get()), &stats)) continue;
    // The last argument stays true until a segment has yielded stats, not just for index 0: if
    // segment 0 has no elevations, segment 1 replaces the initial merged value.
    MergeElevationStats(&merged, stats, !any);
    any = true;
  }
  if (any)
    AddElevationRows(rows, merged, false);
  else
    AddEndpointElevationRows(rows, points.front().get(), points.back().get());
}

void AddTrackRows(Rows* rows, const UserTrack* track) {
  const auto& segments = track->segments();
  if (segments.empty()) return;
  rows->Measure("RouteInfo.DurationLabel", DAVived::stringForDuration(PathTotalDuration(track)));
  rows->Measure("RouteInfo.DistanceLabel", DAVived::stringForDistance(PathTotalDistance(track)));
  rows->Measure("RouteInfo.LineDistanceLabel", UserObjectMeasurements::lineDistanceStringForTrack(track));
  rows->Measure("RouteInfo.AvgSpeedLabel", DAVived::stringForSpeed(PathAverageSpeed(track)));
  float maxSpeed = -1;
  size_t pointCount = 0;
  ElevationStats merged;
  bool any = false;
  for (const RefPtr<UserPathSegment>& s : segments) {
    const auto* segment = static_cast<const UserTrackSegment*>(s.get());
    // Speed and points are gathered before the elevation check, because its continue would skip
    // them for a segment without altitudes.
    maxSpeed = MaxSampleSpeed(segment, maxSpeed);
    pointCount += segment->points.size();
    ElevationStats stats;
    if (!ComputeElevationStats(segment, &stats)) continue;
    MergeElevationStats(&merged, stats, !any);
    any = true;
  }
  rows->Measure("RouteInfo.MaxSpeedLabel", DAVived::stringForSpeed(maxSpeed));
  if (any) {
    AddElevationRows(rows, merged, true);
  } else {
    // The track's ends are the first child of the first segment and the last child of the last
    // one.
    const auto& first = segments.front()->children();
    const auto& last = segments.back()->children();
    if (!first.empty() && !last.empty()) AddEndpointElevationRows(rows, first.front().get(), last.back().get());
  }
  if (pointCount) rows->Measure("RouteInfo.SampleCount", std::to_string(pointCount));
}

// Dates need the setting switched on and an object that isFavObject accepts. Dependent objects are
// left out, except route and track segments. A date without a text gives an empty value, not "--".
void AddDates(Rows* rows, const UserObject* object) {
  const std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
  if (!settings || !settings->showsTimestamps()) return;
  if (!UDBHelper::sharedHelper().isFavObject(object)) return;
  if (UDBHelper::isDependentObject(object) && object->kind != UK_ROUTE_SEG && object->kind != UK_TRACK_SEG) return;
  rows->Add(kInfoItemPlain, "DetailView.CreatedDateLabel",
            DAVived::stringForDateCompact(object->created, false).value_or(std::string()));
  rows->Add(kInfoItemPlain, "DetailView.LastModifiedDateLabel",
            DAVived::stringForDateCompact(object->modified, false).value_or(std::string()));
}

bool IsPointOfInterest(const map_obj_t* object) { return object && MapObjectKind(object) == 0; }

}  // namespace

// Replaces the source for later calls; an empty function turns the distance and direction rows
// off.
void SetCurrentWorldLocationSource(CurrentWorldLocation source) { LocationSource() = std::move(source); }

bool CurrentWorldLocationSourceInstalled() { return static_cast<bool>(LocationSource()); }

// The object's kind decides which stages run, while the date check and transliteration come at the
// end for each non-null object. A null object returns no rows, but the description has been
// cleared by then, so old text cannot linger.
std::vector<InfoItem> GetObjectInfoItems(const UserObject* object, TextBuffer* description) {
  if (description) description->clear();
  Rows rows;
  if (!object) return rows.items;
  const bool isPin = object->kind == UK_PIN;
  const auto* listing = object->kind == UK_LISTING ? static_cast<const UserListing*>(object) : nullptr;
  const map_obj_t* mapObject = listing ? listing->mapObject() : nullptr;

  // 1. Address, else the place the object lies in.
  const std::string* address = isPin     ? &static_cast<const UserPin*>(object)->address
                               : listing ? &listing->address
                                         : nullptr;
  if (address && !address->empty()) {
    rows.Add(kInfoItemPostalAddress, "PlaceInfo.AddressLabel", *address);
  } else {
    const PDBPlace* place = nullptr;
    if (object->kind == UK_PDB_PLACE) {
      // A place would otherwise be listed as lying in itself, so its parent is taken; without a
      // parent the line reads "--".
      const PDBPlace* own = static_cast<const UserPDBPlace*>(object)->place.ref;
      place = own ? own->parent : nullptr;
    } else if (PDBHelper* helper = PDBHelper::sharedHelper()) {
      place = helper->pdbAssociatedWithObjectCache(object).ref;
    }
    TextBuffer line;
    if (place)
      AppendPlaceAddressLine(place, &line);
    else
      Append(line, "--");
    rows.Add(kInfoItemPlain, "PlaceInfo.LocationLabel", View(line));
  }

  // These kinds skip everything between the location row and the dates. A listing whose map object
  // is missing is treated the same way.
  const bool locationOnly = object->kind == UK_DEST || object->kind == UK_ROUTE_INST || object->kind == UK_PDB_PLACE ||
                            object->kind == kMeasureToolKind;
  if (!locationOnly && !(listing && !mapObject)) {
    const bool located = isPin || IsPointOfInterest(mapObject);
    // 2. Coordinates.
    if (located) {
      if (const std::optional<std::string> coord = DAVived::stringForCoord(CellCentre(object->Location())))
        rows.Add(kInfoItemCoordinates, "PlaceInfo.CoordinatesLabel", *coord);
    }
    // 3. The map object's tags.
    if (mapObject) {
      // Type texts arrive without a label and join the description, so A and B read as A,
      // delimiter, B; labelled tags become rows. Testing for an empty description to place the
      // delimiter relies on the clear at the start.
      EnumeratePlaceTypes(mapObject->features, false, [&](int type, std::string_view label, std::string_view value) {
        if (label.empty()) {
          if (!description) return;
          if (!description->empty()) AppendLocalizedUTF8(*description, "PlaceInfo.MultiTypeDelimeter");
          Append(*description, value);
        } else {
          AppendInfoItem(&rows.items, type, label, value);
        }
      });
    }
    // 4. Elevation, unless the tags already show it.
    bool showsElevation = isPin;
    if (mapObject) {
      const RefPtr<FeatureFilter> ele = ParseFeatureFilter("[ele]", FeatureSetSchema(mapObject->features));
      // For a map object the row is wanted unless the filter matches; a filter that did not parse
      // counts as no match.
      showsElevation = !(ele && ele->Match(mapObject, 0));
    }
    if (showsElevation) {
      const double elevation = UserObjectMeasurements::elevationForObject(object);
      if (std::isfinite(elevation)) rows.Measure("PlaceInfo.Elevation", DAVived::stringForAltitude(elevation));
    }
    // 5. Distance and direction from here.
    const CurrentWorldLocation& here = LocationSource();
    if (located && here) {
      // Asked once, so distance and angle start from the same position. Without a position both
      // rows are left out.
      if (const std::optional<Vec2Cd> from = here()) {
        const Vec2Cd to = CellCentre(object->Location());
        const std::string distance = DAVived::stringForDistance(DAVived::lineDistanceFromPointToPoint(*from, to));
        const std::optional<std::string> away = LocalizedUTF8("Search.Local.DistanceAway");
        // The distance replaces "%@" in the localized phrase: "%@ away" with "2 km" would give "2
        // km away". Without the phrase the row shows "--".
        rows.Measure("PlaceInfo.DistanceLabel",
                     away ? stringWithArgString(*away, "%@", distance) : std::optional<std::string>());
        rows.Measure("PlaceInfo.AngleLabel", DAVived::stringForAzimuth(DAVived::azimuthFromPointToPoint(*from, to)));
      }
    }
    switch (static_cast<int32_t>(object->kind)) {
      // A group gets no statistics rows; its child count goes to the description, if one was
      // given.
      case UK_GROUP:
        if (description) {
          Append(*description,
                 LocalizedMessage("items", {int64_t(static_cast<const UserGroup*>(object)->children().size())}));
        }
        break;
      case UK_ROUTE_SEG:
        AddRouteSegmentRows(&rows, static_cast<const UserRouteSegment*>(object));
        break;
      case UK_TRACK_SEG:
        AddTrackSegmentRows(&rows, static_cast<const UserTrackSegment*>(object));
        break;
      case UK_ROUTE:
        AddRouteRows(&rows, static_cast<const UserRoute*>(object));
        break;
      case UK_TRACK:
        AddTrackRows(&rows, static_cast<const UserTrack*>(object));
        break;
      default:
        break;
    }
  }
  AddDates(&rows, object);
  // Runs last so that it covers the rows of each stage, dates included.
  TransliterateInfoItems(&rows.items);
  return rows.items;
}
