/*
 * Exercises a UserListing's hold on its map object and on elementId, the identity text that stands
 * for that object. Small helpers build tagged points and ways against one shared schema; the tests
 * hand them to a listing, then drop, replace or clear them and compare what the listing still has.
 * The path also runs backwards, from stored text to a rebuilt object. Equivalence, assignment and
 * the starting values of a new listing are covered last.
 */
#include "app/UDB/UserListing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "ObjectGraph.h"
#include "app/UDB/UserPin.h"
#include "data/Director.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"

namespace {

// Tags refer to these ids, so an id used with Tag has to be among the keys that Schema adds.
enum : uint16_t { kName = 7, kShop = 9 };

// The schema the identities name, made once per process (the registry keeps it).
MetadataSet* Schema() {
  // The static initialiser runs on the first call, so director_init comes before the set is made
  // and every later call returns the same pointer.
  static MetadataSet* schema = [] {
    director_init();
    auto* set = new MetadataSet("osm");
    for (auto [id, name] : {std::pair<uint16_t, const char*>{kName, "name"}, {kShop, "shop"}}) {
      auto key = std::make_unique<MetadataKey>();
      key->id = id;
      key->names = {name};
      key->type = kKeyTypeString;
      set->AddKey(std::move(key));
    }
    return set;
  }();
  return schema;
}

// The value made for the local tag is released only after the tag has been added, so the release
// has to stay last.
void Tag(map_obj_t* object, uint16_t key, const char* text) {
  feature_t tag;
  MakeFeature(&tag, Schema(), key, text);
  FeatureSet::AddTag(object->features, tag);
  ReleaseFeatureValue(&tag, Schema());
}

struct MapObjectDeleter {
  void operator()(map_obj_t* object) const { DeleteMapObject(object, true); }
};
using MapObjectPtr = std::unique_ptr<map_obj_t, MapObjectDeleter>;

// Kind 0 is a point object, which is what makes the cast to poi_t valid. The shop tag is fixed, so
// two shops differ only by name and position.
MapObjectPtr Shop(const char* name, Vec2Ci at) {
  MapObjectPtr poi(NewMapObject(0, Schema()));
  static_cast<poi_t*>(poi.get())->pt = at;
  Tag(poi.get(), kName, name);
  Tag(poi.get(), kShop, "bakery");
  return poi;
}

// Kind 1 is a way. Its two-point buffer comes from malloc and is handed to the way, not freed
// here. As x rises from 100 to 300, y falls from 900 to 700, so neither point alone is a corner of
// the bounds.
MapObjectPtr Street(const char* name) {
  MapObjectPtr way(NewMapObject(1, Schema()));
  auto* path = static_cast<Vec2Ci*>(std::malloc(sizeof(Vec2Ci) * 2));
  path[0] = {100, 900};
  path[1] = {300, 700};
  static_cast<way_t*>(way.get())->path = {path, 2};
  Tag(way.get(), kName, name);
  return way;
}

// The expectation is not fatal: on failure the test is marked failed, but the caller still gets
// whatever text is there.
std::string IdOf(const map_obj_t* object) {
  std::string id;
  EXPECT_TRUE(FormatMapObjectId(object, &id));
  return id;
}

TEST(UserListingTest, KeepsItsOwnCopyOfTheMapObject) {
  RefPtr<UserListing> listing(new UserListing);
  MapObjectPtr shop = Shop("Corner Bakery", {500, 600});
  const std::string id = IdOf(shop.get());
  listing->SetMapObject(shop.get());
  ASSERT_NE(listing->mapObject(), nullptr);
  // A different address shows the listing did not simply keep the caller's pointer, which is why
  // the reset below is harmless to it.
  EXPECT_NE(listing->mapObject(), shop.get());
  EXPECT_EQ(listing->elementId, id);
  shop.reset();  // the map data goes; the listing's copy stays
  EXPECT_TRUE(MapObjectsEqual(listing->mapObject(), Shop("Corner Bakery", {500, 600}).get()));
  EXPECT_EQ(listing->Bounds(), (Bounds2Ci{{{500, 600}, {500, 600}}}));

  // Setting the object it already holds keeps a fresh copy of it.
  listing->SetMapObject(listing->mapObject());
  // The argument here was the listing's own object, so it must be copied before the old one is
  // deleted.
  EXPECT_EQ(listing->elementId, id);

  MapObjectPtr street = Street("Long Street");
  listing->SetMapObject(street.get());
  EXPECT_EQ(listing->elementId, IdOf(street.get()));
  // Lowest x and y are 100 and 700, highest are 300 and 900, each pair mixed from both path
  // points.
  EXPECT_EQ(listing->Bounds(), (Bounds2Ci{{{100, 700}, {300, 900}}}));

  // Null clears both the object and its identity, after which Bounds falls back to the listing's
  // location as a box of no size.
  listing->SetMapObject(nullptr);
  EXPECT_EQ(listing->mapObject(), nullptr);
  EXPECT_EQ(listing->elementId, "");
  listing->location = {7, 8};
  EXPECT_EQ(listing->Bounds(), (Bounds2Ci{{{7, 8}, {7, 8}}}));
}

TEST(UserListingTest, RestoringParsesTheIdentityAndPlacesAPointAtTheListing) {
  RefPtr<UserListing> listing(new UserListing);
  listing->location = {1234, 5678};
  // The shop stands at {1, 1} on purpose: the restored point lands at {1234, 5678}, so its
  // position comes from the listing and not from the identity.
  listing->elementId = IdOf(Shop("Corner Bakery", {1, 1}).get());
  listing->RestoreMapObject();
  ASSERT_NE(listing->mapObject(), nullptr);
  EXPECT_EQ(MapObjectKind(listing->mapObject()), 0);
  EXPECT_EQ(static_cast<const poi_t*>(listing->mapObject())->pt, (Vec2Ci{1234, 5678}));
  EXPECT_TRUE(MapObjectsEqual(listing->mapObject(), Shop("Corner Bakery", {1234, 5678}).get()));
  EXPECT_EQ(IdOf(listing->mapObject()), listing->elementId);

  // A way comes back with its tags and no geometry.
  listing->elementId = IdOf(Street("Long Street").get());
  // Restoring replaces the point left from the first half, so the kind changes from 0 to 1.
  listing->RestoreMapObject();
  ASSERT_NE(listing->mapObject(), nullptr);
  EXPECT_EQ(MapObjectKind(listing->mapObject()), 1);
  EXPECT_EQ(IdOf(listing->mapObject()), listing->elementId);

  // Text that is no identity leaves no object and the text as it was.
  listing->elementId = "not an identity";
  listing->RestoreMapObject();
  EXPECT_EQ(listing->mapObject(), nullptr);
  EXPECT_EQ(listing->elementId, "not an identity");
}

TEST(UserListingTest, EquivalentBySameElementAtTheSamePlace) {
  MapObjectPtr shop = Shop("Corner Bakery", {500, 600});
  RefPtr<UserListing> a(new UserListing), b(new UserListing);
  a->InitIdentity(true);
  b->InitIdentity(true);
  a->SetMapObject(shop.get());
  b->SetMapObject(shop.get());
  a->location = b->location = {500, 600};
  EXPECT_TRUE(a->IsEquivalent(b.get()));
  b->location = {501, 600};
  EXPECT_FALSE(a->IsEquivalent(b.get()));
  // The places match again, so the different name is what makes the next comparison fail.
  b->location = a->location;
  b->SetMapObject(Shop("Other Bakery", {500, 600}).get());
  EXPECT_FALSE(a->IsEquivalent(b.get()));

  // The pin shares uuid and location with the listing, yet an object of another class is not
  // equivalent.
  RefPtr<UserPin> pin(new UserPin);
  pin->uuid = a->uuid;
  pin->location = a->location;
  EXPECT_FALSE(a->IsEquivalent(pin.get()));
}

TEST(UserListingTest, CopyAssignmentCopiesTheMapObjectButNotTheAddress) {
  RefPtr<UserListing> source(new UserListing), target(new UserListing);
  source->InitIdentity(true);
  source->SetMapObject(Shop("Corner Bakery", {500, 600}).get());
  source->address = "1 Main Street";
  target->address = "kept";
  // The target starts with an object of its own, so the assignment has to replace one and not just
  // fill a gap.
  target->SetMapObject(Street("Long Street").get());
  *target = *source;
  EXPECT_EQ(target->uuid, source->uuid);
  EXPECT_EQ(target->elementId, source->elementId);
  ASSERT_NE(target->mapObject(), nullptr);
  EXPECT_NE(target->mapObject(), source->mapObject());
  EXPECT_TRUE(MapObjectsEqual(target->mapObject(), source->mapObject()));
  EXPECT_EQ(target->address, "kept");

  // Assigning from a listing without an object must also drop the target's copy and its identity.
  RefPtr<UserListing> empty(new UserListing);
  *target = *empty;
  EXPECT_EQ(target->mapObject(), nullptr);
  EXPECT_EQ(target->elementId, "");
}

TEST(UserListingTest, ANewListingAsTheMapScreenMakesOne) {
  RefPtr<UserListing> listing(new UserListing);
  EXPECT_EQ(listing->InitIdentity(true), listing.get());
  EXPECT_EQ(listing->kind, UK_LISTING);
  // A new listing has -1 as its place id and NaN as its elevation, not zero, which could be a real
  // height.
  EXPECT_EQ(listing->placeId, -1);
  EXPECT_TRUE(std::isnan(listing->elevation));
  EXPECT_EQ(listing->mapObject(), nullptr);
}

}  // namespace
