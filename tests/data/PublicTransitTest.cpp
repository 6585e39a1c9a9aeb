#include "data/PublicTransit.h"

#include <gtest/gtest.h>

#include "tests/support/TestSchema.h"

namespace {

enum : uint16_t {
  kHighway = 1,
  kRoute = 2,
  kShop = 3,
  kPublicTransport = 4,
  kRailway = 5,
  kAmenity = 6,
  kAerialway = 7
};

std::vector<testsupport::SchemaKey> Keys() {
  return {{kHighway, "highway", kKeyTypeEnum, {"bus_stop", "primary"}},
          {kRoute, "route", kKeyTypeEnum, {"bus", "tram"}},
          {kShop, "shop", kKeyTypeString},
          {kPublicTransport, "public_transport", kKeyTypeEnum, {"platform", "stop_area"}},
          {kRailway, "railway", kKeyTypeEnum, {"station", "rail", "halt", "tram_stop"}},
          {kAmenity, "amenity", kKeyTypeEnum, {"bus_station", "bus_stop"}},
          {kAerialway, "aerialway", kKeyTypeEnum, {"station"}}};
}

TEST(PublicTransitTest, StopsAndLinesOfTheOsmSchema) {
  // Made afresh: other tests of this program register their own "osm".
  RefPtr<MetadataSet> osm(testsupport::MakeSchema("osm", Keys()));
  RefPtr<MetadataSet> other(testsupport::MakeSchema("public-transit-other", Keys()));
  using testsupport::TaggedObject;
  EXPECT_TRUE(IsTransitStopObject(TaggedObject(0, osm.get(), {{kHighway, "bus_stop"}}).get()));
  EXPECT_TRUE(IsTransitStopObject(TaggedObject(0, osm.get(), {{kPublicTransport, "platform"}}).get()));
  EXPECT_TRUE(IsTransitStopObject(TaggedObject(0, osm.get(), {{kRailway, "station"}}).get()));
  EXPECT_FALSE(IsTransitStopObject(TaggedObject(0, osm.get(), {{kRailway, "rail"}, {kShop, "kiosk"}}).get()));
  EXPECT_FALSE(IsTransitStopObject(TaggedObject(1, osm.get(), {{kHighway, "bus_stop"}}).get()));
  EXPECT_FALSE(IsTransitStopObject(TaggedObject(0, other.get(), {{kHighway, "bus_stop"}}).get()));
  EXPECT_FALSE(IsTransitStopObject(nullptr));

  EXPECT_TRUE(IsRouteRelationObject(TaggedObject(2, osm.get(), {{kRoute, "tram"}}).get()));
  EXPECT_FALSE(IsRouteRelationObject(TaggedObject(2, osm.get(), {{kShop, "x"}}).get()));
  EXPECT_FALSE(IsRouteRelationObject(TaggedObject(0, osm.get(), {{kRoute, "tram"}}).get()));
  EXPECT_FALSE(IsRouteRelationObject(TaggedObject(2, other.get(), {{kRoute, "tram"}}).get()));
  EXPECT_FALSE(IsRouteRelationObject(nullptr));

  // A replaced schema gets its own stop filter.
  RefPtr<MetadataSet> again(testsupport::MakeSchema("osm", Keys()));
  EXPECT_TRUE(IsTransitStopObject(TaggedObject(0, again.get(), {{kHighway, "bus_stop"}}).get()));
  EXPECT_FALSE(IsTransitStopObject(TaggedObject(0, osm.get(), {{kHighway, "bus_stop"}}).get()));
}

}  // namespace
