/*
 * Checks the rows and the short description that GetObjectInfoItems gives for listings, route
 * segments, whole routes, pins and groups. The tests build their objects in memory, ask for the
 * items and flatten them with RowsOf, so that type, label and value compare in one step. The texts
 * also depend on state shared by the process: the osm schema, the place type rules and the current
 * location source. The fixture prepares the first two, and clears the rules and the location
 * source after each test.
 */
#include "app/objects/ObjectInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "SchemaFixture.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/objects/PlaceTypes.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using namespace objects_test;

using Row = std::tuple<int, std::string, std::string>;

std::vector<Row> RowsOf(const std::vector<InfoItem>& items) {
  std::vector<Row> rows;
  for (const InfoItem& item : items)
    rows.emplace_back(item.type, std::string(View(item.label)), std::string(View(item.value)));
  return rows;
}

class ObjectInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Schema();
    RegisterPlaceTypeRules();
  }
  // The rules and the location source outlive the test object, so without this reset a later test
  // would still get the distance and direction rows.
  void TearDown() override {
    SetPlaceTypeRules("osm", {});
    SetCurrentWorldLocationSource(nullptr);
  }
  // As a member it is built before SetUp runs and destroyed after TearDown, so both work inside
  // the sandbox.
  testsupport::TemporarySandbox sandbox_{ORVANTA_TEST_DATA_DIR "/data/Bundle"};
};

TEST_F(ObjectInfoTest, RestaurantListingRowsAndDescription) {
  MapObjectPtr restaurant = Poi(
      {{kName, "Luigi"}, {kAmenity, "restaurant"}, {kCuisine, "italian"}, {kWheelchair, "yes"}, {kPhone, "+377 1234"}});
  static_cast<poi_t*>(restaurant.get())->pt = {2147483648u, 2147483648u};
  RefPtr<UserListing> listing(new UserListing);
  listing->location = {2147483648u, 2147483648u};
  listing->SetMapObject(restaurant.get());
  listing->address = "1 Quai Antoine";
  // 10000 world units north of the equator: 92.7 m along the meridian.
  SetCurrentWorldLocationSource([] { return std::optional<Vec2Cd>(Vec2Cd{2147483648.5, 2147483648.5 + 10000}); });

  TextBuffer description;
  // Text left from an earlier use must be replaced, not added to.
  Append(description, "stale");
  const std::vector<Row> rows = RowsOf(GetObjectInfoItems(listing.get(), &description));
  EXPECT_EQ(View(description), "Restaurant: Italian");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], Row(6, "Address", "1 Quai Antoine"));
  EXPECT_EQ(rows[1], Row(4, "Phone", "+377 1234"));
  EXPECT_EQ(rows[2], Row(0, "Wheelchair", "Yes"));
  EXPECT_EQ(std::get<1>(rows[3]), "Distance");
  EXPECT_EQ(std::get<2>(rows[3]), "92.7m away");
  EXPECT_EQ(std::get<1>(rows[4]), "Direction");
  EXPECT_EQ(std::get<0>(rows[4]), 1);
}

TEST_F(ObjectInfoTest, SegmentsThatAreNotReadyHaveNoStatistics) {
  RefPtr<UserRoute> route(new UserRoute);
  route->AppendDestination(CreateUserPin(UserPin::kNewPin, {1, 1}, "A"), nullptr);
  route->AppendDestination(CreateUserPin(UserPin::kNewPin, {2, 2}, "B"), nullptr);
  UserRouteSegment* segment = route->segmentAt(0);
  segment->distance = 2000;
  segment->duration = 1000;
  segment->samples = {{100}, {120}, {100}};
  std::vector<Row> rows = RowsOf(GetObjectInfoItems(segment, nullptr));
  // One leading row, four travel rows (1 to 4) and seven elevation rows (5 to 11). 1000 s are 16
  // min 40 s, and 2000 m in 1000 s are 2 m/s, or 7.2 km/h. The samples end at the height they
  // start from, so the net is 0 while ascent and descent are 20 each.
  ASSERT_EQ(rows.size(), 1u + 4u + 7u);
  EXPECT_EQ(rows[1], Row(1, "Duration", "16min 40s"));
  EXPECT_EQ(rows[2], Row(1, "Distance", "2.0km"));
  EXPECT_EQ(rows[4], Row(1, "Speed", "7.2km/h"));
  EXPECT_EQ(rows[7], Row(1, "Net", "0m"));
  EXPECT_EQ(rows[10], Row(1, "Ascent", "20m"));
  EXPECT_EQ(rows[11], Row(1, "Descent", "20m"));
  // The route has this one segment only, so its totals fill the same rows.
  EXPECT_EQ(RowsOf(GetObjectInfoItems(route.get(), nullptr)).size(), 1u + 4u + 7u);

  for (int32_t status : {UserRouteSegment::kFailed, UserRouteSegment::kFetching}) {
    // Distance, duration and samples stay set, so it is the status alone that removes the rows.
    segment->status = status;
    EXPECT_EQ(GetObjectInfoItems(segment, nullptr).size(), 1u);
    EXPECT_EQ(GetObjectInfoItems(route.get(), nullptr).size(), 1u);
  }
  // Straight line: no duration, distance or speed, the elevation rows stay.
  segment->status = UserRouteSegment::kReady;
  segment->options.mode = 3;
  rows = RowsOf(GetObjectInfoItems(route.get(), nullptr));
  ASSERT_EQ(rows.size(), 1u + 1u + 7u);
  EXPECT_EQ(std::get<1>(rows[1]), "Line");
}

TEST_F(ObjectInfoTest, PinsShowTheirAddressOrPlaceAndTheirElevation) {
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {2147483648u, 2147483648u}, "Home"));
  pin->elevation = 42;
  std::vector<Row> rows = RowsOf(GetObjectInfoItems(pin.get(), nullptr));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], Row(0, "Location", "--"));  // no places database, no place
  EXPECT_EQ(rows[1], Row(1, "Elevation", "42m"));
  // The address takes the place of the Location row instead of adding one.
  pin->address = "1 Quai Antoine";
  rows = RowsOf(GetObjectInfoItems(pin.get(), nullptr));
  EXPECT_EQ(rows[0], Row(6, "Address", "1 Quai Antoine"));

  // A group has no rows of its own, only its member count.
  RefPtr<UserGroup> group(new UserGroup);
  group->AddChild(pin.get());
  TextBuffer description;
  rows = RowsOf(GetObjectInfoItems(group.get(), &description));
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_EQ(View(description), "1 item");
}

}  // namespace
