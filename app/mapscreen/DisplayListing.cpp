/*
 * Turns a focused listing into drawable transit lines. The reset method looks up the stop's lines
 * or the relation's line, keeps what it found for later passes, and on a dirty pass hands each
 * line to BuildLinePaths with the current zoom. That function replaces the line's paths with its
 * own copies of the relation's geometry, so a zoom change costs new paths but no new lookup.
 */
#include "app/mapscreen/DisplayListing.h"

#include <cstring>

#include "data/MapObjects.h"
#include "data/MetadataSet.h"

void BuildLinePaths(PublicTransit::LineInfo* line, int32_t zoom) {
  // Cleared before the early return, so a line without a route relation ends with no paths rather
  // than those of the last zoom.
  line->ClearPaths();
  const auto* relation = static_cast<const rel_t*>(line->listing ? line->listing->mapObject() : nullptr);
  if (!relation || MapObjectKind(relation) != 2) return;

  // Platforms are where people wait, not where the vehicle runs.
  uint16_t platform = 0;
  // While platform stays 0, as it does without an osm metadata set, no member counts as a
  // platform.
  if (MetadataSet* osm = FindMetadataSet("osm")) platform = osm->FindValue("platform", osm->FindKey("role"));
  auto isPlatform = [&](const rel_member_t& member) { return platform != 0 && member.role == platform; };

  auto append = [&](const Vec2Ci* points, uint64_t count, int32_t pathZoom) {
    PathPiece piece = MakePathPiece(points, count, pathZoom);
    PublicTransit::LineInfo::Path path;
    path.count = static_cast<uint32_t>(piece.points.count);
    // The piece frees its points when the lambda returns, so the line needs its own array.
    path.points = std::make_unique<Vec2Ci[]>(path.count);
    if (path.count) std::memcpy(path.points.get(), piece.points.points, path.count * sizeof(Vec2Ci));
    line->paths.push_back(std::move(path));
  };

  bool visitedWayPart = false;
  std::vector<Vec2Ci> stops;
  for (uint32_t i = 0; i < relation->count; ++i) {
    const rel_member_t member = relation->members[i];
    if (!member.obj || isPlatform(member)) continue;
    const int kind = MapObjectKind(member.obj);
    if (kind == 1) {
      const auto* way = static_cast<const way_t*>(member.obj);
      const path_t* parts = WayOuterPaths(way);
      for (unsigned p = 0; p < WayOuterPathCount(way); ++p) {
        visitedWayPart = true;
        append(parts[p].points, parts[p].count, zoom);
      }
    } else if (kind == 0) {
      // Gathered in member order even when ways exist, but used only if no way part turned up;
      // zoom -1 then keeps every stop.
      stops.push_back(static_cast<const poi_t*>(member.obj)->pt);
    }
  }
  // A line mapped only by its stops is drawn straight through them, as mapped.
  if (!visitedWayPart && stops.size() >= 2) append(stops.data(), stops.size(), -1);
}

DisplayListing::DisplayListing(UserListing* listing, PublicTransit::TileDataLookup tileData)
    : DisplayObject(listing), tileData_(std::move(tileData)) {}

DisplayListing::~DisplayListing() = default;

void DisplayListing::reset() {
  if (dirty && focused) {
    if (!stopInfo && IsTransitStopListing(listing())) {
      if (tileData_) stopInfo = PublicTransit::FindStopInfo(listing(), tileData_);
    } else if (!lineInfo && IsRouteRelationListing(listing())) {
      lineInfo = new PublicTransit::LineInfo(listing()->mapObject());
    }
    if (stopInfo) {
      for (const RefPtr<PublicTransit::LineInfo>& line : stopInfo->directLines) BuildLinePaths(line.get(), zoom);
      for (const RefPtr<PublicTransit::LineInfo>& line : stopInfo->areaLines) BuildLinePaths(line.get(), zoom);
    }
    if (lineInfo) BuildLinePaths(lineInfo.get(), zoom);
  }
  // Cleared even while unfocused, when nothing was built: an entry that gains focus must be marked
  // dirty again to get its lines.
  dirty = false;
}
