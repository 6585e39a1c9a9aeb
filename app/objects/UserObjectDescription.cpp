/*
 * Turns a user's map object into two display texts, a name and an info text. The entry point
 * clears both buffers, hands the object to the describer for its kind, trims the info and passes
 * both texts through transliteration. Either buffer may be null when the caller doesn't want that
 * text, so the append helpers skip null and the describers test before writing directly. Unnamed
 * routes and route segments take their name from their two end points, which goes back through the
 * entry point once for each point. Objects are cast on the strength of their kind alone, so kind
 * and class must agree.
 */
#include "app/objects/UserObjectDescription.h"

#include <cmath>
#include <optional>
#include <string>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserObjectMeasurements.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "app/base/LocalizedMessage.h"
#include "app/base/NameTransliteration.h"
#include "app/objects/PathStatistics.h"
#include "app/objects/PlaceInfo.h"
#include "app/objects/PlaceTypes.h"
#include "app/routing/GroundDistance.h"
#include "app/routing/RouteFetcher.h"
#include "data/LocalizedFeature.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"
#include "data/PublicTransit.h"

namespace {

constexpr std::string_view kGap = "  ";

void AppendKey(TextBuffer* out, const char* key) {
  if (out) AppendLocalizedUTF8(*out, key);
}

void AppendText(TextBuffer* out, std::string_view text) {
  if (out) Append(*out, text);
}

// Appends the text and the gap after it; nothing at all without a text.
bool AppendPiece(TextBuffer* out, const std::optional<std::string>& text) {
  if (!text) return false;
  AppendText(out, *text);
  AppendText(out, kGap);
  return true;
}

// The kind test is all that backs the cast, so the template argument must be the class that
// belongs to the kind passed. With several parents of that kind the first one wins.
template <class Kind>
const Kind* FirstParentOfKind(const UserObject* object, UserObjectKind kind) {
  for (const UserObject* parent : object->parents())
    if (parent->kind == kind) return static_cast<const Kind*>(parent);
  return nullptr;
}

// The segment's index in the route, or -1.
int64_t SegmentIndex(const UserPath* path, const UserObject* segment) {
  const auto& segments = path->segments();
  for (size_t i = 0; i < segments.size(); ++i)
    if (segments[i].get() == segment) return int64_t(i);
  return -1;
}

// Positive for a climb: from 100 to 250 gives 150. A NaN elevation at either end carries through
// to the result, which the callers test with isfinite before showing it.
double ElevationDifference(const UserObject* from, const UserObject* to) {
  return UserObjectMeasurements::elevationForObject(to) - UserObjectMeasurements::elevationForObject(from);
}

bool IsWaitingForCurrentLocation(const UserRoute* route) {
  for (const RefPtr<UserPin>& pin : route->controlPoints())
    if (pin->pinType == UserPin::kCurrentLocation) return true;
  return false;
}

void ReplaceByTransliteration(TextBuffer* text) {
  if (!text) return;
  // The new text must be complete before the buffer is cleared, because the view passed in points
  // into that buffer.
  const std::string transliterated = TransliterateName(View(*text));
  text->clear();
  Append(*text, transliterated);
}

// Tries the listing's own name, then the map object's localized "name", then a default label by
// type. The place type goes to the info and, with kDescribeNameFromContent, also takes the place
// of a default label.
void DescribeListing(const UserListing* listing, TextBuffer* name, TextBuffer* info, unsigned flags) {
  const map_obj_t* object = listing->mapObject();
  // Records whether a real name was found, even when no name buffer was given. The buffer alone
  // can't tell, as it may hold a default label.
  bool named = !listing->name.empty();
  if (named) {
    AppendText(name, listing->name);
  } else if (object) {
    const MetadataSet* schema = FeatureSetSchema(object->features);
    const uint16_t nameKey = schema ? schema->FindKey("name") : 0;
    const char* text = nameKey ? static_cast<const char*>(FindLocalizedFeatureValue(object, nameKey)) : nullptr;
    if (text) {
      AppendText(name, text);
      named = true;
    }
  }
  if (name && name->empty()) {
    if (IsRouteRelationObject(object))
      AppendKey(name, "PlaceInfo.LineListingDefaultName");
    else if (IsTransitStopObject(object))
      AppendKey(name, "PlaceInfo.StopListingDefaultName");
  }
  if (name && name->empty()) AppendKey(name, "PlaceInfo.ListingDefaultName");
  if (object && (info || (flags & kDescribeNameFromContent))) {
    TextBuffer type;
    GetPlaceTypeText(object->features, &type);
    // The info gets the whole type text, so this must come before the type is cut to its first
    // line for the name.
    AppendText(info, View(type));
    if ((flags & kDescribeNameFromContent) && !named && name) {
      name->clear();
      KeepFirstLine(type);
      Append(*name, View(type));
    }
  }
}

void DescribeTrackMarker(const UserPin* pin, TextBuffer* name, TextBuffer* info) {
  const auto* segment = FirstParentOfKind<UserTrackSegment>(pin, UK_TRACK_SEG);
  if (!segment) return;
  const auto& children = segment->children();
  size_t position = 0;
  while (position < children.size() && children[position].get() != pin) ++position;
  // The marker's position among the children selects the entry in waypointIndices, which is the
  // index of its sample. With indices 0, 40 and 99, the second child belongs to sample 40. A
  // marker that isn't found, or has no entry, leaves both texts empty.
  if (position == children.size() || position >= segment->waypointIndices().size()) return;
  const uint64_t p = segment->waypointIndices()[position];
  if (p >= segment->samples.size()) return;
  const TrackSample& sample = segment->samples[p];
  // With 100 samples, index 0 is the start, 99 the end and 40 lies between. In a segment with a
  // single sample, index 0 is both ends and gets the start label.
  if (p == 0)
    AppendKey(name, "PlaceInfo.NewTrackMarkerStartLabel");
  else if (p + 1 == segment->samples.size())
    AppendKey(name, "PlaceInfo.NewTrackMarkerEndLabel");
  else
    AppendKey(name, "PlaceInfo.NewTrackMarkerMidLabel");
  if (std::isfinite(sample.time)) {
    if (const std::optional<std::string> time = DAVived::stringForTimeCompact(sample.time, false)) {
      AppendText(name, ": ");
      AppendText(name, *time);
    }
  }
  if (!info) return;
  Append(*info, kStatisticsLinePrefix);
  const double distance = GroundDistanceAlongPath(segment->points.data(), segment->points.size(), 0, 0, int64_t(p));
  AppendPiece(info, DAVived::stringForDistance(distance));
  AppendPiece(info, DAVived::stringForDuration(sample.time - segment->samples.front().time));
  AppendPiece(info, DAVived::stringForSpeed(sample.speed));
  // A negative vertical accuracy marks the sample's altitude as unusable; the elevation known for
  // the pin is shown instead, without an accuracy.
  const std::optional<std::string> altitude =
      sample.verticalAccuracy >= 0 ? DAVived::stringForAltitudeAccuracy(sample.altitude, sample.verticalAccuracy)
                                   : DAVived::stringForAltitude(UserObjectMeasurements::elevationForObject(pin));
  if (altitude) Append(*info, *altitude);
}

void DescribePin(const UserPin* pin, TextBuffer* name, TextBuffer* info, unsigned flags) {
  // A track marker is described from its sample alone; its own name and address play no part.
  if (pin->pinType == UserPin::kTrackMarker) {
    DescribeTrackMarker(pin, name, info);
    return;
  }
  if (!pin->name.empty())
    AppendText(name, pin->name);
  else if (pin->pinType == UserPin::kTrackWaypoint)
    AppendKey(name, "PlaceInfo.NewTrackWaypointLabel");
  else if (pin->pinType == UserPin::kMovablePoint)
    AppendKey(name, "Route.ControlPointLabel");
  else if (pin->pinType == UserPin::kRouteControlPoint)
    AppendKey(name, "PlaceInfo.NewRoutePinLabel");
  else
    AppendKey(name, "PlaceInfo.NewPinLabel");
  if (!pin->address.empty())
    AppendText(info, pin->address);
  else
    AppendKey(info, "PlaceInfo.UnknownAddress");
  // Splits the address of an unnamed pin and replaces the label and info written above. The
  // address "5 Elm St\n1234 Town\nLand\n" gives the name "5 Elm St" and the info "1234 Town,
  // Land"; an address of one line leaves the info empty.
  if ((flags & kDescribeNameFromContent) && pin->name.empty() && !pin->address.empty()) {
    std::string_view address = pin->address;
    const size_t newline = address.find('\n');
    if (name) {
      name->clear();
      Append(*name, address.substr(0, newline));
    }
    if (info) {
      info->clear();
      if (newline != std::string_view::npos) {
        // A closing line break would otherwise end the line in a dangling ", ".
        std::string_view rest = address.substr(newline + 1);
        while (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
        for (char c : rest) {
          if (c == '\n')
            Append(*info, ", ");
          else
            info->push_back(c);
        }
      }
    }
  }
}

void DescribeRouteSegment(const UserRouteSegment* segment, TextBuffer* name, TextBuffer* info) {
  const auto* route = FirstParentOfKind<UserRoute>(segment, UK_ROUTE);
  int64_t index = -1;
  if (route) {
    // Segment i runs from control point i to i + 1. With three control points the indices 0 and 1
    // are valid; a segment without a second point gets -1, which turns off both the joined name
    // and the altitude difference.
    index = SegmentIndex(route, segment);
    if (index < 0 || size_t(index) + 1 >= route->controlPoints().size()) index = -1;
  }
  if (!segment->name.empty()) {
    AppendText(name, segment->name);
  } else if (name && index >= 0) {
    JoinEndpointNames(route->controlPoints()[size_t(index)].get(), route->controlPoints()[size_t(index) + 1].get(),
                      name);
  }
  if (!info) return;
  // A failed or running fetch shows its status in place of the statistics; the name has been
  // written by then in either case.
  if (segment->status == UserRouteSegment::kFailed) {
    AppendKey(info, RouteFailureStatusKey(segment));
    return;
  }
  if (segment->status == UserRouteSegment::kFetching) {
    AppendKey(info, "RouteStatus.Fetching");
    return;
  }
  Append(*info, kStatisticsLinePrefix);
  Append(*info, DAVived::stringForDistance(segment->Distance()));
  Append(*info, kGap);
  if (const std::optional<std::string> duration = DAVived::stringForDuration(segment->Duration()))
    Append(*info, *duration);
  if (index >= 0) {
    const double difference = ElevationDifference(route->controlPoints()[size_t(index)].get(),
                                                  route->controlPoints()[size_t(index) + 1].get());
    if (std::isfinite(difference)) {
      if (const std::optional<std::string> text = DAVived::stringForAltitudeDifference(difference)) {
        Append(*info, kGap);
        Append(*info, *text);
      }
    }
  }
}

// Uses the recorded altitudes if both the first and the last sample have a usable one, else the
// elevations of the first and last child. NAN when neither is possible, which leaves the piece out
// of the line.
double TrackSegmentAltitudeDifference(const UserTrackSegment* segment) {
  if (!segment->samples.empty() && segment->samples.front().verticalAccuracy >= 0 &&
      segment->samples.back().verticalAccuracy >= 0)
    return double(segment->samples.back().altitude) - double(segment->samples.front().altitude);
  if (segment->children().size() >= 2)
    return ElevationDifference(segment->children().front().get(), segment->children().back().get());
  return NAN;
}

// Writes the statistics line; false when none of its pieces gave text.
bool AppendStatistics(TextBuffer* info, double distance, double duration, double speed, double difference) {
  Append(*info, kStatisticsLinePrefix);
  bool any = AppendPiece(info, DAVived::stringForDistance(distance));
  // The |= runs each append whatever came before; with || the later pieces would be skipped after
  // the first success.
  any |= AppendPiece(info, DAVived::stringForDuration(duration));
  any |= AppendPiece(info, DAVived::stringForSpeed(speed));
  if (std::isfinite(difference)) {
    if (const std::optional<std::string> text = DAVived::stringForAltitudeDifference(difference)) {
      Append(*info, *text);
      any = true;
    }
  }
  // On false the prefix is still in the buffer, so callers clear it before writing their fallback
  // text.
  return any;
}

void DescribeTrackSegment(const UserTrackSegment* segment, TextBuffer* name, TextBuffer* info) {
  if (!segment->name.empty()) {
    AppendText(name, segment->name);
  } else if (const auto* track = FirstParentOfKind<UserTrack>(segment, UK_TRACK); track && name) {
    std::string position;
    const size_t count = track->segments().size();
    // The number is added only when the track has several segments: the second of three gets "
    // 2/3", a lone one nothing.
    if (count >= 2) position = " " + std::to_string(SegmentIndex(track, segment) + 1) + "/" + std::to_string(count);
    Append(*name, LocalizedString("PlaceInfo.NewTrackSegmentLabel"));
    Append(*name, position);
    Append(*name, ": ");
    if (const std::optional<std::string> stamp = DAVived::stringForTimestamp(segment->created)) Append(*name, *stamp);
  }
  if (!info) return;
  const double duration = segment->Duration();
  // Avoids dividing by zero, passing -1 as the speed instead. Otherwise 1000 over 200 gives 5.
  const double speed = duration == 0 ? -1 : segment->Distance() / duration;
  if (!AppendStatistics(info, segment->Distance(), duration, speed, TrackSegmentAltitudeDifference(segment))) {
    info->clear();
    AppendKey(info, "PlaceInfo.NoInfo");
  }
}

void DescribeRoute(const UserRoute* route, TextBuffer* name, TextBuffer* info) {
  const auto& points = route->controlPoints();
  if (!route->name.empty())
    AppendText(name, route->name);
  else if (points.size() < 2)
    AppendKey(name, "PlaceInfo.NewRouteLabel");
  else if (name)
    JoinEndpointNames(points.front().get(), points.back().get(), name);
  if (!info) return;
  // The early return also keeps front() and back() below from being called on an empty list.
  if (points.size() < 2) {
    AppendKey(info, "RouteStatus.Incomplete");
    return;
  }
  // Tested before the segments, so waiting for a location takes precedence over a failed or
  // running fetch.
  if (IsWaitingForCurrentLocation(route)) {
    AppendKey(info, "CurrentLocation.WaitingFix");
    return;
  }
  bool fetching = false;
  // A failure ends the loop at once, while a running fetch is only noted, since a later segment
  // may have failed. With the first segment fetching and the second failed, the failure is shown.
  for (const RefPtr<UserPathSegment>& segment : route->segments()) {
    const int32_t status = static_cast<const UserRouteSegment*>(segment.get())->status;
    if (status == UserRouteSegment::kFailed) {
      AppendKey(info, RouteFailureStatusKey(static_cast<const UserRouteSegment*>(segment.get())));
      return;
    }
    fetching |= status == UserRouteSegment::kFetching;
  }
  if (fetching) {
    AppendKey(info, "RouteStatus.Fetching");
    return;
  }
  Append(*info, kStatisticsLinePrefix);
  // In this mode one line-distance text takes the place of distance and duration; the altitude
  // difference below is added in both cases.
  if (route->EffectiveTransportOptions().mode == 3) {
    if (const std::optional<std::string> line = UserObjectMeasurements::lineDistanceStringForRoute(route))
      Append(*info, *line);
  } else {
    Append(*info, DAVived::stringForDistance(PathTotalDistance(route)));
    if (const std::optional<std::string> duration = DAVived::stringForDuration(PathTotalDuration(route))) {
      Append(*info, kGap);
      Append(*info, *duration);
    }
  }
  // The net difference between the ends, not the total climb: 300 up and 300 down again gives 0.
  const double difference = ElevationDifference(points.front().get(), points.back().get());
  if (std::isfinite(difference)) {
    if (const std::optional<std::string> text = DAVived::stringForAltitudeDifference(difference)) {
      Append(*info, kGap);
      Append(*info, *text);
    }
  }
}

void DescribeTrack(const UserTrack* track, TextBuffer* name, TextBuffer* info) {
  if (!track->name.empty()) {
    AppendText(name, track->name);
  } else if (name) {
    AppendLocalizedUTF8(*name, "PlaceInfo.NewTrackLabel");
    Append(*name, ": ");
    if (const std::optional<std::string> date = DAVived::stringForDateCompact(track->created, true))
      Append(*name, *date);
  }
  if (!info) return;
  const auto& segments = track->segments();
  bool any = false;
  // Without segments there is no front() or back() to read; the info then falls through to the "no
  // info" text.
  if (!segments.empty()) {
    const auto* first = static_cast<const UserTrackSegment*>(segments.front().get());
    const auto* last = static_cast<const UserTrackSegment*>(segments.back().get());
    // Spans the whole track, from the first sample of the first segment to the last sample of the
    // last one. If either lacks a usable altitude, the outermost children's elevations are used,
    // and without those the difference stays NAN and isn't shown.
    double difference = NAN;
    if (!first->samples.empty() && !last->samples.empty() && first->samples.front().verticalAccuracy >= 0 &&
        last->samples.back().verticalAccuracy >= 0) {
      difference = double(last->samples.back().altitude) - double(first->samples.front().altitude);
    } else if (!first->children().empty() && !last->children().empty()) {
      difference = ElevationDifference(first->children().front().get(), last->children().back().get());
    }
    any =
        AppendStatistics(info, PathTotalDistance(track), PathTotalDuration(track), PathAverageSpeed(track), difference);
  }
  if (!any) {
    info->clear();
    AppendKey(info, "PlaceInfo.NoInfo");
  }
}

// The flags reach just listings and pins. A kind without a case leaves both texts empty.
void DescribeByKind(const UserObject* object, TextBuffer* name, TextBuffer* info, unsigned flags) {
  switch (static_cast<int32_t>(object->kind)) {
    case UK_GROUP:
      if (!object->name.empty())
        AppendText(name, object->name);
      else
        AppendKey(name, "PlaceInfo.NewGroupLabel");
      if (info) {
        Append(*info, LocalizedMessage("items", {int64_t(static_cast<const UserGroup*>(object)->children().size())}));
      }
      break;
    case UK_LISTING:
      DescribeListing(static_cast<const UserListing*>(object), name, info, flags);
      break;
    case UK_PIN:
      DescribePin(static_cast<const UserPin*>(object), name, info, flags);
      break;
    case UK_ROUTE_SEG:
      DescribeRouteSegment(static_cast<const UserRouteSegment*>(object), name, info);
      break;
    case UK_TRACK_SEG:
      DescribeTrackSegment(static_cast<const UserTrackSegment*>(object), name, info);
      break;
    case UK_ROUTE:
      DescribeRoute(static_cast<const UserRoute*>(object), name, info);
      break;
    case UK_TRACK:
      DescribeTrack(static_cast<const UserTrack*>(object), name, info);
      break;
    case UK_ROUTE_INST: {
      const auto* instruction = static_cast<const UserRouteInstruction*>(object);
      const UserRouteSegment* segment = instruction->segment.get();
      // An index outside the segment's instructions leaves the name empty.
      if (segment && instruction->index >= 0 && size_t(instruction->index) < segment->instructions.size())
        AppendText(name, segment->instructions[size_t(instruction->index)].text);
      break;
    }
    case UK_PDB_PLACE: {
      const PDBPlace* place = static_cast<const UserPDBPlace*>(object)->place.ref;
      if (name) AppendPlaceAddressLine(place, name);
      if (const std::optional<std::string> status = PlaceCacheStatusLabelFor(place)) AppendText(info, *status);
      break;
    }
    case kMeasureToolKind:
      if (!object->name.empty())
        AppendText(name, object->name);
      else
        AppendKey(name, "PlaceInfo.MeasureToolLabel");
      break;
    default:
      break;
  }
}

}  // namespace

void DescribeUserObject(const UserObject* object, TextBuffer* name, TextBuffer* info, unsigned flags) {
  // Clearing comes before the object is checked, so a null object or an unsupported kind yields
  // empty texts and not those of an earlier call.
  if (name) name->clear();
  if (info) info->clear();
  if (!object || object->kind == UK_DEST || object->kind < 0 || object->kind > kMeasureToolKind) return;
  DescribeByKind(object, name, info, flags);
  if (info) {
    while (!info->empty() && info->back() == '\n') info->pop_back();
    TrimLeadingBlanks(*info);
  }
  // Transliteration comes last so that it covers the finished text, default labels included. End
  // point names joined into a route's name pass through it twice, first on their own and then as
  // part of the whole.
  ReplaceByTransliteration(name);
  ReplaceByTransliteration(info);
}

// Appends to the output without clearing it. The callers pass control points, which are pins, so
// the call back into DescribeUserObject doesn't lead here again. The flag lets an unnamed pin
// appear by the first line of its address and not by a generic label.
void JoinEndpointNames(const UserObject* first, const UserObject* second, TextBuffer* out) {
  TextBuffer name;
  DescribeUserObject(first, &name, nullptr, kDescribeNameFromContent);
  KeepFirstLine(name);
  Append(*out, View(name));
  Append(*out, " \xE2\x86\x92 ");
  // This call clears the shared buffer, so the first name must already be in the output.
  DescribeUserObject(second, &name, nullptr, kDescribeNameFromContent);
  KeepFirstLine(name);
  Append(*out, View(name));
}
