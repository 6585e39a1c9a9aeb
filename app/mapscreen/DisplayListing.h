// The display object of a listing: for a focused public-transit stop the lines that
// serve it, for a focused transit line relation the line itself, with their paths built
// for the zoom.
//
// Main thread only.
#pragma once

#include "app/UDB/UserListing.h"
#include "app/mapscreen/DisplayObject.h"
#include "app/objects/TransitInfo.h"

// Fills the line's paths from the ways of its route relation that are not platforms,
// each part simplified for the zoom; a relation without way parts gets one path through
// its non-platform stop nodes when there are at least two.
void BuildLinePaths(PublicTransit::LineInfo* line, int32_t zoom);

class DisplayListing : public DisplayObject {
 public:
  // tileData finds the transit dataset's tile of a stop; without it no stop gets lines.
  DisplayListing(UserListing* listing, PublicTransit::TileDataLookup tileData);
  ~DisplayListing() override;

  // When dirty and focused: finds the stop's lines or the relation's line once, then
  // builds their paths for the zoom.
  void reset() override;

  UserListing* listing() const { return static_cast<UserListing*>(object.get()); }

  RefPtr<PublicTransit::StopInfo> stopInfo;
  RefPtr<PublicTransit::LineInfo> lineInfo;

 private:
  PublicTransit::TileDataLookup tileData_;
};
