/*
 * Checks how objects are recognised as transit stops or as route relations from three things
 * together: the object's type number, its tags and the schema it belongs to. Each accepted object
 * has rejected counterparts that differ in one of these, so a failure points at the condition that
 * broke. The schemas are built from one key list, and the last step registers "osm" a second time
 * to see that the answers follow the newer schema.
 */
#include "data/PublicTransit.h"

#include <gtest/gtest.h>

#include "tests/support/TestSchema.h"

namespace {

enum : uint16_t {
  kHighwayKey = 1,
  kRouteKey = 2,
  kShopKey = 3,
  kPublicTransportKey = 4,
  kRailwayKey = 5,
  kAmenityKey = 6,
  kAerialwayKey = 7
};

std::vector<testsupport::SchemaKey> Keys() {
  return {{kHighwayKey, "highway", kKeyTypeEnum, {"bus_stop", "primary"}},
          {kRouteKey, "route", kKeyTypeEnum, {"bus", "tram"}},
          {kShopKey, "shop", kKeyTypeString},
          {kPublicTransportKey, "public_transport", kKeyTypeEnum, {"platform", "stop_area"}},
          {kRailwayKey, "railway", kKeyTypeEnum, {"station", "rail", "halt", "tram_stop"}},
          {kAmenityKey, "amenity", kKeyTypeEnum, {"bus_station", "bus_stop"}},
          {kAerialwayKey, "aerialway", kKeyTypeEnum, {"station"}}};
}

TEST(PublicTransitTest, StopsAndLinesOfTheOsmSchema) {
  // Made afresh: other tests of this program register their own "osm".
  RefPtr<MetadataSet> osm(testsupport::MakeSchema("osm", Keys()));
  // Has the same keys and values as "osm" under another name, so a rejection here can only come
  // from the schema.
  RefPtr<MetadataSet> other(testsupport::MakeSchema("public-transit-other", Keys()));
  using testsupport::TaggedObject;
  EXPECT_TRUE(IsTransitStopObject(TaggedObject(0, osm.get(), {{kHighwayKey, "bus_stop"}}).get()));
  EXPECT_TRUE(IsTransitStopObject(TaggedObject(0, osm.get(), {{kPublicTransportKey, "platform"}}).get()));
  EXPECT_TRUE(IsTransitStopObject(TaggedObject(0, osm.get(), {{kRailwayKey, "station"}}).get()));
  EXPECT_FALSE(IsTransitStopObject(TaggedObject(0, osm.get(), {{kRailwayKey, "rail"}, {kShopKey, "kiosk"}}).get()));
  // The tag that passed above fails once the first argument is 1 instead of 0.
  EXPECT_FALSE(IsTransitStopObject(TaggedObject(1, osm.get(), {{kHighwayKey, "bus_stop"}}).get()));
  EXPECT_FALSE(IsTransitStopObject(TaggedObject(0, other.get(), {{kHighwayKey, "bus_stop"}}).get()));
  EXPECT_FALSE(IsTransitStopObject(nullptr));

  EXPECT_TRUE(IsRouteRelationObject(TaggedObject(2, osm.get(), {{kRouteKey, "tram"}}).get()));
  EXPECT_FALSE(IsRouteRelationObject(TaggedObject(2, osm.get(), {{kShopKey, "x"}}).get()));
  EXPECT_FALSE(IsRouteRelationObject(TaggedObject(0, osm.get(), {{kRouteKey, "tram"}}).get()));
  EXPECT_FALSE(IsRouteRelationObject(TaggedObject(2, other.get(), {{kRouteKey, "tram"}}).get()));
  EXPECT_FALSE(IsRouteRelationObject(nullptr));

  // A replaced schema gets its own stop filter.
  RefPtr<MetadataSet> again(testsupport::MakeSchema("osm", Keys()));
  EXPECT_TRUE(IsTransitStopObject(TaggedObject(0, again.get(), {{kHighwayKey, "bus_stop"}}).get()));
  // The old schema is still alive through its RefPtr, yet the very object accepted at the start of
  // the test is now refused, because "osm" has come to mean the newer set.
  EXPECT_FALSE(IsTransitStopObject(TaggedObject(0, osm.get(), {{kHighwayKey, "bus_stop"}}).get()));
}

}  // namespace
