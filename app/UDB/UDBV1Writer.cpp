#include "app/UDB/UDBV1Writer.h"

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "app/UDB/RecordWriter.h"
#include "app/UDB/UserDest.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"

namespace udb {

namespace {

struct KindThenUUID {
  bool operator()(const UserObject* a, const UserObject* b) const {
    if (a->kind != b->kind) return a->kind < b->kind;
    return a->uuid < b->uuid;
  }
};

using ObjectSet = std::set<UserObject*, KindThenUUID>;

// What a route's segments pointed at before the write, to be put back after it.
struct SavedEnds {
  RefPtr<UserRouteSegment> segment;
  UserPin* start;
  UserPin* end;
};

}  // namespace

bool UDBV1Writer::write(UserGroup* root) {
  ObjectSet objects;
  if (root) {
    VisitUserObjects(root, [&](UserObject* object) {
      if (object == root) return true;
      if (object->kind == UK_ROUTE) {
        auto* route = static_cast<UserRoute*>(object);
        if (route->controlPoints().size() < 2 && !route->segments().empty()) {
          std::fprintf(stderr, "UDBV1Writer: WARNING: Skipping degenerate route with segments: %s\n",
                       route->uuid.ToString().c_str());
          return false;
        }
      }
      return objects.insert(object).second;
    });
  }

  std::vector<UserRoute*> routes;
  for (UserObject* object : objects) {
    if (object->kind == UK_ROUTE) routes.push_back(static_cast<UserRoute*>(object));
  }
  std::vector<SavedEnds> saved;
  std::vector<RefPtr<UserRouteSegment>> added;
  for (UserRoute* route : routes) {
    for (const RefPtr<UserPathSegment>& segment : route->segments()) {
      auto* routeSegment = static_cast<UserRouteSegment*>(segment.get());
      saved.push_back({routeSegment, routeSegment->startPoint, routeSegment->endPoint});
      routeSegment->startPoint = routeSegment->endPoint = nullptr;
    }
    const auto& points = route->controlPoints();
    if (points.size() == 1) {
      RefPtr<UserRouteSegment> single(new UserRouteSegment);
      single->uuid = UUID::Generate();
      single->startPoint = points[0].get();
      route->AddSegment(single.get());
      objects.insert(single.get());
      added.push_back(single);
    } else {
      for (size_t i = 0; i < route->segments().size() && i + 1 < points.size(); ++i) {
        route->segmentAt(i)->startPoint = points[i].get();
        route->segmentAt(i)->endPoint = points[i + 1].get();
      }
    }
  }

  proto::UserDB database;
  proto::ObjectDB* lists = database.mutable_objects();
  for (UserObject* object : objects) {
    switch (object->kind) {
      case UK_GROUP:
        WriteGroupRecord(kVersion1RecordOptions, lists->add_groups(), static_cast<UserGroup&>(*object));
        break;
      case UK_DEST:
        WriteDestRecord(kVersion1RecordOptions, lists->add_dests(), static_cast<UserDest&>(*object));
        break;
      case UK_LISTING: {
        // The same rule as for single records: a listing that cannot be read back is
        // not written, one that can is kept although its map object is missing.
        proto::ObjectUnion probe;
        if (WriteObjectUnion(kVersion1RecordOptions, &probe, object))
          lists->add_listings()->Swap(probe.mutable_listing());
        break;
      }
      case UK_PIN:
        WritePinRecord(kVersion1RecordOptions, lists->add_pins(), static_cast<UserPin&>(*object));
        break;
      case UK_ROUTE:
        WriteRouteRecord(kVersion1RecordOptions, lists->add_routes(), static_cast<UserRoute&>(*object));
        break;
      case UK_TRACK:
        WriteTrackRecord(kVersion1RecordOptions, lists->add_tracks(), static_cast<UserTrack&>(*object));
        break;
      case UK_ROUTE_SEG:
        WriteRouteSegmentRecord(kVersion1RecordOptions, lists->add_route_segments(),
                                static_cast<UserRouteSegment&>(*object));
        break;
      case UK_TRACK_SEG:
        WriteTrackSegmentRecord(kVersion1RecordOptions, lists->add_track_segments(),
                                static_cast<UserTrackSegment&>(*object));
        break;
      default:
        break;
    }
  }

  // Put the routes back as they were: the segment made for a one-point route goes, and
  // the segment ends are the ones the route keeps in memory, not cleared (a cleared end
  // would leave the route's segments without their points until it is edited again).
  for (UserRoute* route : routes) {
    if (route->controlPoints().size() < 2) {
      while (!route->segments().empty()) route->RemoveSegmentAt(route->segments().size() - 1);
    }
  }
  for (const SavedEnds& entry : saved) {
    entry.segment->startPoint = entry.start;
    entry.segment->endPoint = entry.end;
  }
  return database.SerializeToOstream(&output_);
}

}  // namespace udb
