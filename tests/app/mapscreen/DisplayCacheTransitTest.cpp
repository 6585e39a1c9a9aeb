// Transit geometry of focused listings: the paths of a line relation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/mapscreen/DisplayCache.h"
#include "data/MapObjects.h"
#include "tests/app/mapscreen/DisplayCacheFixture.h"
#include "tests/app/mapscreen/MapObjectBuilders.h"
#include "tests/support/TestSchema.h"

namespace displaycachetest {
namespace {

enum : uint16_t { kRoute = 1, kRole = 2 };
enum : uint16_t { kStopRole = 1, kPlatformRole = 2 };

MetadataSet* Schema() {
  static MetadataSet* schema = nullptr;
  if (!schema || FindMetadataSet("osm") != schema) {
    director_init();
    schema = testsupport::MakeSchema(
        "osm", {{kRoute, "route", kKeyTypeEnum, {"bus"}}, {kRole, "role", kKeyTypeEnum, {"stop", "platform"}}});
  }
  return schema;
}

// A bus route relation built member by member; the members stay ours.
class Line {
 public:
  void Stop(Vec2Ci at, uint16_t role = kStopRole) {
    testsupport::MapObjectPtr poi(NewMapObject(0, Schema()));
    static_cast<poi_t*>(poi.get())->pt = at;
    Add(std::move(poi), role);
  }
  // A way with one part per list of points.
  void Way(const std::vector<std::vector<Vec2Ci>>& parts, uint16_t role = 0) {
    Add(mapscreentest::MakeWay(Schema(), parts), role);
  }

  // A listing of the relation, as selecting the line on the map makes one.
  RefPtr<UserListing> Listing() {
    testsupport::MapObjectPtr relation = testsupport::TaggedObject(2, Schema(), {{kRoute, "bus"}});
    auto* rel = static_cast<rel_t*>(relation.get());
    rel->count = uint32_t(members_.size());
    rel->members = static_cast<rel_member_t*>(std::calloc(members_.size() + 1, sizeof(rel_member_t)));
    for (size_t i = 0; i < members_.size(); ++i) {
      rel->members[i].obj = members_[i].get();
      rel->members[i].role = roles_[i];
    }
    RefPtr<UserListing> listing(new UserListing);
    listing->SetMapObject(relation.get());
    return listing;
  }

 private:
  void Add(testsupport::MapObjectPtr object, uint16_t role) {
    members_.push_back(std::move(object));
    roles_.push_back(role);
  }
  std::vector<testsupport::MapObjectPtr> members_;
  std::vector<uint16_t> roles_;
};

// The paths the focused listing draws at the zoom, as point counts.
std::vector<uint32_t> PathSizes(DisplayCache& cache, UserListing* listing, int32_t zoom) {
  DisplayObject* entry = cache.Create(listing);
  entry->focused = true;
  entry->zoom = zoom;
  entry->dirty = true;
  RefPtr<DisplayListing> display = cache.GetListing(listing);
  std::vector<uint32_t> sizes;
  if (!display->lineInfo) return sizes;
  for (const PublicTransit::LineInfo::Path& path : display->lineInfo->paths) sizes.push_back(path.count);
  return sizes;
}

using DisplayListingTest = DisplayCacheFixture;

TEST_F(DisplayListingTest, ALineIsDrawnAlongItsWaysButNotItsPlatforms) {
  Line line;
  line.Stop({0, 0});
  // A bend of 300 units: kept at zoom 14 (tolerance 256), dropped at zoom 13.
  line.Way({{{0, 0}, {5000, 300}, {10000, 0}}});
  line.Way({{{0, 0}, {5000, 300}, {10000, 0}, {20000, 0}}}, kPlatformRole);
  line.Way({{{10000, 0}, {20000, 0}}, {{20000, 0}, {30000, 0}, {40000, 0}}});
  RefPtr<UserListing> listing = line.Listing();

  EXPECT_EQ(PathSizes(cache, listing.get(), 14), (std::vector<uint32_t>{3, 2, 2}));
  EXPECT_EQ(PathSizes(cache, listing.get(), 13), (std::vector<uint32_t>{2, 2, 2}));
}

TEST_F(DisplayListingTest, ALineWithoutWaysRunsThroughItsStops) {
  Line stops;
  stops.Stop({0, 0});
  stops.Stop({500, 7});  // not simplified away: the stops are the line
  stops.Stop({900, 900}, kPlatformRole);
  stops.Stop({1000, 0});
  RefPtr<UserListing> listing = stops.Listing();
  EXPECT_EQ(PathSizes(cache, listing.get(), 10), (std::vector<uint32_t>{3}));
  const PublicTransit::LineInfo::Path& path = cache.GetListing(listing.get())->lineInfo->paths[0];
  EXPECT_EQ(path.points[1], (Vec2Ci{500, 7}));
  EXPECT_EQ(path.points[2], (Vec2Ci{1000, 0}));

  Line lonely;
  lonely.Stop({0, 0});
  lonely.Stop({900, 900}, kPlatformRole);
  RefPtr<UserListing> lonelyListing = lonely.Listing();
  EXPECT_TRUE(PathSizes(cache, lonelyListing.get(), 10).empty());
}

TEST_F(DisplayListingTest, UnfocusedListingsBuildNothing) {
  Line line;
  line.Way({{{0, 0}, {10000, 0}}});
  RefPtr<UserListing> listing = line.Listing();
  DisplayObject* entry = cache.Create(listing.get());
  entry->dirty = true;
  RefPtr<DisplayListing> display = cache.GetListing(listing.get());
  EXPECT_FALSE(display->lineInfo);
  EXPECT_FALSE(display->dirty);
  // Focused, it finds its line once and keeps it across zooms.
  display->focused = true;
  display->dirty = true;
  cache.Get(listing.get());
  ASSERT_TRUE(display->lineInfo);
  const PublicTransit::LineInfo* first = display->lineInfo.get();
  cache.SetZoom(12);
  cache.Get(listing.get());
  EXPECT_EQ(display->lineInfo.get(), first);
  EXPECT_EQ(display->lineInfo->paths.size(), 1u);
}

}  // namespace
}  // namespace displaycachetest
