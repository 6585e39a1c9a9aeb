/*
 * Checks how PDBHelper turns map positions and user objects into places of a small synthetic
 * world. The fixture plugs a fake dataset into the shared helper, which reads the tree through it
 * and hands back references that also hold that tree. Position lookups work on the helper's own
 * queue and answer through the main queue, so both are flushed before a result is read, while
 * object lookups return directly. The last test sorts search results by the place paths stored on
 * their objects.
 */
#include "app/search/PDBHelper.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/search/ResultsSet.h"
#include "platform/dispatch/Queue.h"
#include "platform/launcher/DeviceOptions.h"
#include "tests/app/search/SyntheticWorld.h"
#include "tests/support/MainQueuePump.h"

namespace {

using placestest::SyntheticWorld;

// Stands in for the places dataset: a loaded tree, and how often it was asked.
class FakePlacesDataset : public PlacesDatasetTree {
 public:
  explicit FakePlacesDataset(std::shared_ptr<WorldPDBPlace> tree) : tree_(std::move(tree)) {}
  std::shared_ptr<WorldPDBPlace> world() override { return tree_; }

 private:
  std::shared_ptr<WorldPDBPlace> tree_;
};

// Goes through the writer and the loader, so the tests work on a tree in its loaded form. EXPECT
// is used because a fatal ASSERT cannot stand in a function that returns a value.
std::shared_ptr<WorldPDBPlace> LoadSyntheticWorld() {
  auto world = std::make_shared<WorldPDBPlace>();
  std::string bytes = SerializePlacesDatabase(SyntheticWorld());
  EXPECT_TRUE(world->LoadBytes(bytes.data(), bytes.size()));
  return world;
}

RefPtr<UserPin> Pin(double lon, double lat) {
  return RefPtr<UserPin>(CreateUserPin(UserPin::kNewPin, LonLatToWorldCi(lon, lat), "pin"));
}

// An empty reference gets a printable name, so that a failed string comparison shows that no place
// was found instead of reading through a null pointer.
const char* NameOf(const PDBPlaceRef& ref) { return ref.ref ? ref.ref->name : "<none>"; }

class PDBHelperTest : public testing::Test {
 protected:
  PDBHelperTest() {
    tree = LoadSyntheticWorld();
    dataset = std::make_shared<FakePlacesDataset>(tree);
    // The lambda reads the member at each call, so a test swaps the dataset by plain assignment,
    // without registering a new source.
    helper->setPlacesDatasetSource([this] { return dataset; });
    // The helper outlives each fixture, so a predicate that an earlier test installed, with
    // captures of that test's locals, is dropped here.
    helper->setTopGroupPredicate(nullptr);
  }
  // The source captured this fixture and has to go before the fixture does. The current device is
  // global too, so it returns to the phone for whichever test runs next.
  ~PDBHelperTest() override {
    helper->setPlacesDatasetSource(nullptr);
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
  }

  // The place the menu would show at a position and zoom; nothing when the completion
  // never came.
  std::optional<PDBPlaceRef> CurrentPlace(Vec2Ci location, int zoom) {
    // The outer optional tells an answer without a place from no answer at all. The completion
    // writes into this local by reference, so both queues are flushed before it goes out of scope.
    std::optional<PDBPlaceRef> answer;
    helper->currentPlaceForLocationZoomLevelCompletion(location, zoom, [&](PDBPlaceRef place) { answer = place; });
    dispatch::sync(helper->pdbQueue(), [] {});  // the search is done, its answer queued
    testsupport::runUntilIdle();
    return answer;
  }

  PDBHelper* helper = PDBHelper::sharedHelper();
  std::shared_ptr<WorldPDBPlace> tree;
  std::shared_ptr<PlacesDatasetTree> dataset;
};

// In this table the tablet widens one zoom level before the phone: Zealand replaces Copenhagen at
// 11 on the tablet and at 10 on the phone, and Earth appears at 2 and at 1.
TEST_F(PDBHelperTest, TheCurrentPlaceWidensWithTheZoomLevel) {
  Vec2Ci copenhagen = LonLatToWorldCi(12.5683, 55.6761);
  struct Case {
    int zoom;
    const char* phone;
    const char* tablet;
  } cases[] = {
      {12, "Copenhagen", "Copenhagen"}, {11, "Copenhagen", "Zealand"}, {10, "Zealand", "Zealand"},
      {6, "Zealand", "Denmark"},        {5, "Denmark", "Denmark"},     {4, "Denmark", "Europe"},
      {3, "Europe", "Europe"},          {2, "Europe", "Earth"},        {1, "Earth", "Earth"},
  };
  for (const Case& c : cases) {
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
    std::optional<PDBPlaceRef> phone = CurrentPlace(copenhagen, c.zoom);
    ASSERT_TRUE(phone) << c.zoom;
    EXPECT_STREQ(NameOf(*phone), c.phone) << c.zoom;
    EXPECT_EQ(phone->world, tree);
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Tablet));
    std::optional<PDBPlaceRef> tablet = CurrentPlace(copenhagen, c.zoom);
    ASSERT_TRUE(tablet) << c.zoom;
    EXPECT_STREQ(NameOf(*tablet), c.tablet) << c.zoom;
  }
  // The open sea: no place, but the database is there.
  std::optional<PDBPlaceRef> sea = CurrentPlace(LonLatToWorldCi(-30, 40), 12);
  ASSERT_TRUE(sea);
  EXPECT_EQ(sea->ref, nullptr);
  EXPECT_EQ(sea->world, tree);
}

// Both ways of having no tree are covered: no dataset, and a dataset whose world is null. In
// either case the completion is not called, while an object lookup does return, with both fields
// of its reference null.
TEST_F(PDBHelperTest, WithoutATreeTheCurrentPlaceNeverAnswers) {
  dataset = nullptr;
  EXPECT_FALSE(CurrentPlace(LonLatToWorldCi(12.5683, 55.6761), 12));
  dataset = std::make_shared<FakePlacesDataset>(nullptr);  // a tree that failed to load
  EXPECT_FALSE(CurrentPlace(LonLatToWorldCi(12.5683, 55.6761), 12));
  RefPtr<UserPin> pin = Pin(12.5683, 55.6761);
  PDBPlaceRef ref = helper->pdbAssociatedWithObject(pin.get());
  EXPECT_EQ(ref.ref, nullptr);
  EXPECT_EQ(ref.world, nullptr);
}

// Follows the owners of the old tree one by one to show that the helper serves the current
// dataset's tree and does not itself keep the replaced one alive.
TEST_F(PDBHelperTest, AnUpdatedDatasetServesItsNewTree) {
  std::shared_ptr<WorldPDBPlace> old = tree;
  PDBPlaceRef held = helper->pdbAssociatedWithObject(Pin(12.5683, 55.6761).get());
  EXPECT_EQ(held.world, old);
  std::weak_ptr<WorldPDBPlace> watch = old;

  tree = LoadSyntheticWorld();
  dataset = std::make_shared<FakePlacesDataset>(tree);
  // The fixture's members already point to the new tree, so after this the reference in held is
  // what keeps the old one.
  old.reset();
  EXPECT_EQ(helper->world(), tree);  // although a reference still holds the old one
  EXPECT_FALSE(watch.expired());
  held = {};
  EXPECT_TRUE(watch.expired());
}

TEST_F(PDBHelperTest, ThePlacesOfObjects) {
  RefPtr<UserPin> copenhagen = Pin(12.5683, 55.6761);
  RefPtr<UserPin> roskilde = Pin(12.0803, 55.6415);
  RefPtr<UserPin> malmo = Pin(13.0038, 55.6050);
  RefPtr<UserPin> tokyo = Pin(139.6917, 35.6895);

  EXPECT_STREQ(NameOf(helper->pdbAssociatedWithObjectNoCache(copenhagen.get())), "Copenhagen");

  RefPtr<UserRoute> route(new UserRoute);
  EXPECT_EQ(helper->pdbAssociatedWithObjectNoCache(route.get()).ref, nullptr);
  route->AddControlPoint(Pin(12.5683, 55.6761).get());
  route->AddControlPoint(Pin(13.0038, 55.6050).get());
  // Denmark and Sweden differ, so the deepest place that holds both control points is the
  // continent. Tokyo below lies on another continent and leaves only the root.
  EXPECT_STREQ(NameOf(helper->pdbAssociatedWithObjectNoCache(route.get())), "Europe");
  route->AddControlPoint(Pin(139.6917, 35.6895).get());
  EXPECT_STREQ(NameOf(helper->pdbAssociatedWithObjectNoCache(route.get())), "Earth");

  RefPtr<UserGroup> group(new UserGroup);
  PDBPlaceRef empty = helper->pdbAssociatedWithObjectNoCache(group.get());
  EXPECT_EQ(empty.ref, nullptr);
  // An empty group has no place but still reports the tree, unlike a lookup without a tree, where
  // both fields are null.
  EXPECT_EQ(empty.world, tree);
  group->AddChild(copenhagen.get());
  group->AddChild(roskilde.get());
  EXPECT_STREQ(NameOf(helper->pdbAssociatedWithObjectNoCache(group.get())), "Zealand");
  group->AddChild(Pin(-30, 40).get());  // a pin at sea has no place and changes nothing
  EXPECT_STREQ(NameOf(helper->pdbAssociatedWithObjectNoCache(group.get())), "Zealand");
}

TEST_F(PDBHelperTest, UpdatesStorePathsOnlyWhenThePlaceChanged) {
  RefPtr<UserGroup> group(new UserGroup);
  RefPtr<UserPin> pin = Pin(12.0803, 55.6415);
  group->AddChild(pin.get());

  // The stored path runs Europe 1, Denmark 10, Zealand 100, Roskilde 1001, without the root, and
  // placeId repeats its last id.
  EXPECT_TRUE(helper->updateAssociatedPDBForObject(pin.get()));
  EXPECT_EQ(std::vector<uint32_t>(pin->placePath.begin(), pin->placePath.end()),
            (std::vector<uint32_t>{1, 10, 100, 1001}));
  EXPECT_EQ(pin->placeId, 1001);
  EXPECT_EQ(group->placeId, 1001);  // the parent followed
  EXPECT_STREQ(NameOf(helper->pdbAssociatedWithObjectCache(pin.get())), "Roskilde");

  // The same last id: nothing is written.
  pin->placePath.clear();
  // The path was emptied by hand while placeId still says 1001. The lookup finds 1001 again, so a
  // path that stays empty proves that nothing was stored.
  EXPECT_FALSE(helper->updateAssociatedPDBForObjectAndParents(pin.get(), false));
  EXPECT_TRUE(pin->placePath.empty());

  // Places-database wrappers and the database's top groups are left alone.
  helper->setTopGroupPredicate([&](const UserObject* o) { return o == group.get(); });
  // With -1 the stored id differs from the place of the group's pin, so an unchanged value shows
  // that the predicate stopped the update and not that the ids were equal.
  group->placeId = -1;
  EXPECT_FALSE(helper->updateAssociatedPDBForObjectAndParents(group.get(), false));
  EXPECT_EQ(group->placeId, -1);
}

// The pins all sit at 0,0, so the paths must come from the stored ids and not from positions. An
// id missing from the tree and a pin that was given no id both end with an empty path.
TEST_F(PDBHelperTest, StoredIdsBecomePathsForAWholeGroup) {
  RefPtr<UserGroup> group(new UserGroup);
  RefPtr<UserPin> lund = Pin(0, 0);
  lund->placeId = 1101;
  RefPtr<UserPin> unknown = Pin(0, 0);
  unknown->placeId = 77777;
  RefPtr<UserPin> never = Pin(0, 0);
  RefPtr<UserRoute> route(new UserRoute);
  route->AddControlPoint(Pin(0, 0).get());
  route->controlPoints()[0]->placeId = 20;
  group->AddChild(lund.get());
  group->AddChild(unknown.get());
  group->AddChild(never.get());
  group->AddChild(route.get());

  helper->buildAssociatedPDBInfoForObjectsInGroup(group.get());
  EXPECT_EQ(std::vector<uint32_t>(lund->placePath.begin(), lund->placePath.end()),
            (std::vector<uint32_t>{1, 11, 110, 1101}));
  EXPECT_TRUE(unknown->placePath.empty());
  EXPECT_TRUE(never->placePath.empty());
  // Control points inside a route are converted too. Id 20 is a country, so its path has two
  // levels and not four.
  const auto& point = route->controlPoints()[0];
  EXPECT_EQ(std::vector<uint32_t>(point->placePath.begin(), point->placePath.end()), (std::vector<uint32_t>{2, 20}));
}

}  // namespace

namespace {

// Sorting by location reads each object's stored place; objects without one come last,
// so the order stays consistent however names and places interleave.
TEST_F(PDBHelperTest, ResultsSortByTheNamesOfTheirPlaces) {
  // An empty path means that the object has no stored place.
  struct Item {
    const char16_t* name;
    std::vector<uint32_t> path;
  } items[] = {
      {u"a", {2, 20, 200, 2000}},  // Tokyo
      {u"b", {}},                  // no place
      {u"c", {1, 10, 100, 1000}},  // Copenhagen
      {u"d", {1, 11, 110, 1100}},  // Malmo
      {u"e", {}},                  // no place
      {u"f", {1, 10, 100, 1000}},  // Copenhagen
  };
  // The results carry raw object pointers, so this vector keeps the pins alive until the sort is
  // done.
  std::vector<RefPtr<UserObject>> pins;
  std::vector<result_t> results;
  for (const Item& item : items) {
    RefPtr<UserPin> pin = Pin(0, 0);
    pin->SetAssociatedPDBPath(item.path.data(), item.path.size());
    pins.push_back(pin.get());
    result_t r;
    r.name = item.name;
    r.payload.object = pin.get();
    results.push_back(r);
  }
  ResultsSet set;
  set.order = ByLocation;
  // The set keeps pointers into the vector, so they are taken once it is complete; a later
  // push_back could move its elements.
  for (const result_t& r : results) set.results.push_back(&r);
  set.SortAndSection(nullptr);
  std::u16string order;
  for (const result_t* r : set.results) order += r->name;
  // Copenhagen (c, f) comes before Malmo (d) and Tokyo (a), and b and e, which have no place,
  // close the list.
  EXPECT_EQ(order, u"cfdabe");
}

}  // namespace
