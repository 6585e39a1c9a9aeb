// The user-object sources: which members a favourites list takes, word matching against
// an object's texts and place, the newest-first recents, sliced matching, references.
#include "app/search/screens/UserObjectResultsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"
#include "app/search/PDBHelper.h"
#include "app/search/SearchWordList.h"
#include "base/WorldCoordinates.h"
#include "platform/dispatch/Scheduler.h"
#include "tests/app/search/SmallPlacesTree.h"
#include "tests/app/search/screens/SearchScreenFixture.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/QueueGate.h"
#include "tests/support/TempDir.h"

namespace {

using Names = std::vector<std::string>;

using searchtest::TreeDataset;

RefPtr<UserObject> Group(const char* name) {
  RefPtr<UserObject> group(new UserGroup());
  group->InitIdentity(true);
  group->setName(name);
  return group;
}

RefPtr<UserObject> Pin(const char* name, uint32_t x = 1000, uint32_t y = 1000) {
  return RefPtr<UserObject>(CreateUserPin(UserPin::kNewPin, {x, y}, name));
}

class UserObjectResultsManagerTest : public testing::Test {
 protected:
  UserObjectResultsManagerTest() {
    const std::string root = dir.path().string();
    std::filesystem::create_directories(root + "/Data");
    UDBHelper::setSharedHelperForTesting(
        std::make_unique<UDBHelper>(root + "/UDB2", SyncManager::create(root + "/Data")));
    PDBHelper::sharedHelper()->setPlacesDatasetSource([this] { return dataset; });
  }
  ~UserObjectResultsManagerTest() override {
    testsupport::runUntilIdle();
    PDBHelper::sharedHelper()->setPlacesDatasetSource(nullptr);
    UDBHelper::setSharedHelperForTesting(nullptr);
  }
  UDBHelper& udb() { return UDBHelper::sharedHelper(); }
  UserGroup* favorites() { return udb().favorites(); }
  void Add(const RefPtr<UserObject>& object, UserGroup* group) {
    EXPECT_TRUE(udb().addObjectToGroup(object.get(), group));
  }

  static std::vector<std::string> Titles(const ResultsManager& manager) {
    std::vector<std::string> titles;
    for (const result_t* r : manager.getDisplayResults()) titles.push_back(manager.titleForResult(r).value_or("-"));
    return titles;
  }
  static std::vector<std::string> Reload(ResultsManager& manager) {
    manager.reloadData();
    testsupport::runUntilIdle();
    return Titles(manager);
  }
  // Words are matched on the manager's queue: the search is done when the manager is idle.
  static std::vector<std::string> Search(ResultsManager& manager, const std::string& text) {
    manager.performSearch(text);
    EXPECT_TRUE(testsupport::waitFor([&] { return !manager.active(); }));
    testsupport::runUntilIdle();
    return Titles(manager);
  }

  testsupport::TempDir dir;
  std::shared_ptr<TreeDataset> dataset = std::make_shared<TreeDataset>(placestest::SmallPlacesTree());
};

TEST_F(UserObjectResultsManagerTest, FavoritesTakeTheDirectMembersTheKindAdmits) {
  RefPtr<UserObject> trips = Group("Trips"), walks = Group("Walks");
  RefPtr<UserObject> home = Pin("Home"), inner = Pin("Inner"), deeper = Pin("Deeper");
  RefPtr<UserObject> sub = Group("Sub");
  Add(trips, favorites());
  Add(home, favorites());
  Add(walks, favorites());
  Add(inner, static_cast<UserGroup*>(trips.get()));
  Add(sub, static_cast<UserGroup*>(trips.get()));
  Add(deeper, static_cast<UserGroup*>(sub.get()));

  struct Case {
    int32_t type;
    bool allowGroups, presort;
    UserObject* group;
    Names expected;
  } cases[] = {
      {UK_PIN, false, false, favorites(), {"Home"}},
      {UK_PIN, false, false, trips.get(), {"Inner"}},  // not the pin of the subgroup
      {-1, false, false, favorites(), {"Home"}},
      {-1, true, true, favorites(), {"Trips", "Walks", "Home"}},
      {UK_GROUP, false, false, favorites(), {"Trips", "Walks"}},
      {UK_GROUP, false, false, trips.get(), {"Inner", "Sub"}},
      {UK_TRACK, false, false, favorites(), {}},
  };
  for (const Case& c : cases) {
    auto manager = std::make_shared<FavoritesResultsManager>();
    manager->setDoSectioning(false);
    manager->setFilterObjType(c.type);
    manager->setAllowGroups(c.allowGroups);
    manager->setDoGroupPresort(c.presort);
    manager->setCurrentGroup(static_cast<UserGroup*>(c.group));
    EXPECT_EQ(Reload(*manager), c.expected) << "kind " << c.type << " in " << c.group->name;
  }

  auto manager = std::make_shared<FavoritesResultsManager>();
  EXPECT_EQ(manager->sortOptions(), (std::vector<SortOrder>{ByName, ByDistance, ByDate, NoSort}));
  manager->setFilterObjType(UK_ROUTE);
  EXPECT_EQ(manager->sortOptions(), (std::vector<SortOrder>{ByName, ByDate, NoSort}));
  EXPECT_TRUE(Reload(*manager).empty());  // no current group: nothing
}

TEST_F(UserObjectResultsManagerTest, AllWordsMustOccurInOneText) {
  RefPtr<UserObject> coffee = Pin("Coffee");
  const uint32_t koge[] = {3, 17, 205, 1002};
  coffee->SetAssociatedPDBPath(koge, 4);
  RefPtr<UserObject> unnamed = Pin("");
  static_cast<UserPin*>(unnamed.get())->address = "5 Main Street\nKoge";
  Add(coffee, favorites());
  Add(unnamed, favorites());

  auto manager = std::make_shared<FavoritesResultsManager>();
  manager->setCurrentGroup(favorites());
  manager->setDoSectioning(false);
  EXPECT_EQ(Reload(*manager), (Names{"5 Main Street", "Coffee"}));
  EXPECT_EQ(Search(*manager, "coffee koge"), Names{});
  EXPECT_EQ(Search(*manager, "koge"), (Names{"5 Main Street", "Coffee"}));  // the place; the address
  EXPECT_EQ(Search(*manager, "zealand"), Names{"Coffee"});                  // the place's parent
  EXPECT_EQ(Search(*manager, "europe"), Names{});                           // too far up
  EXPECT_EQ(Search(*manager, "main"), Names{"5 Main Street"});
  EXPECT_EQ(Search(*manager, "street main"), Names{"5 Main Street"});
  EXPECT_EQ(manager->locationStringForResult(manager->getDisplayResults()[0]), std::nullopt);
  manager->performSearch(std::nullopt);
  testsupport::runUntilIdle();
  const result_t* coffeeResult = manager->getDisplayResults()[1];
  EXPECT_EQ(manager->locationStringForResult(coffeeResult), "Koge");
  EXPECT_EQ(manager->userObjectForResult(coffeeResult).get(), coffee.get());
}

TEST_F(UserObjectResultsManagerTest, RecentsListTheNewestFirstAndGroupsOnlyTopGroups) {
  for (const char* name : {"First", "Second", "Third"}) Add(Pin(name), udb().recents());
  auto recents = std::make_shared<RecentsResultsManager>();
  EXPECT_EQ(recents->sortOptions(), std::vector<SortOrder>{NoSort});
  EXPECT_EQ(Reload(*recents), (Names{"Third", "Second", "First"}));

  RefPtr<UserObject> b = Group("B"), a = Group("A"), inner = Group("Inner");
  Add(b, favorites());
  Add(Pin("Loose"), favorites());
  Add(a, favorites());
  Add(inner, static_cast<UserGroup*>(a.get()));
  auto groups = std::make_shared<GroupsResultsManager>();
  EXPECT_FALSE(groups->doSectioning());
  EXPECT_EQ(Reload(*groups), (Names{"A", "B"}));
}

// Every set a list is shown, as the titles of its rows.
class ShownSets : public ResultsManagerDelegate {
 public:
  void displayResultsChanged(ResultsManager* manager) override {
    std::vector<std::string> titles;
    for (const result_t* r : manager->getDisplayResults()) titles.push_back(manager->titleForResult(r).value_or("-"));
    sets.push_back(std::move(titles));
  }
  std::vector<std::vector<std::string>> sets;
};

void WaitUntilDone(const ResultsManager& manager) {
  ASSERT_TRUE(testsupport::waitFor([&] { return !manager.active(); }));
  testsupport::runUntilIdle();
}

// Records the slices of matching that run on the main queue.
class SliceRecorder : public FavoritesResultsManager {
 public:
  std::vector<size_t> starts;
  void filterResultsStartingIndex(std::shared_ptr<ResultsSet> set, size_t index) override {
    starts.push_back(index);
    FavoritesResultsManager::filterResultsStartingIndex(std::move(set), index);
  }
};

// Typed words are matched on the manager's queue against the texts copied when the list
// was collected: the main queue matches nothing, shows no rows meanwhile, and only
// installs what the newest words found; words typed again stop the older matching.
TEST_F(UserObjectResultsManagerTest, WordsAreMatchedOnTheQueueAndOnlyTheNewestWordsShow) {
  for (int i = 0; i < 1200; ++i) Add(Pin(i % 2 ? "Odd place" : "Even place", 1000 + i, 1000), favorites());
  RefPtr<UserObject> unnamed = Pin("");
  static_cast<UserPin*>(unnamed.get())->address = "5 Main Street";
  Add(unnamed, favorites());
  auto manager = std::make_shared<SliceRecorder>();
  manager->setCurrentGroup(favorites());
  auto shown = std::make_shared<ShownSets>();
  manager->setDelegate(shown);
  Reload(*manager);
  ASSERT_EQ(manager->getDisplayResultsCount(), 1201u);
  shown->sets.clear();
  {
    testsupport::QueueGate gate(manager->searchQueue());
    manager->performSearch("odd");
    manager->performSearch("even");
    testsupport::runUntilIdle();
    // Held on the queue: the main thread has matched nothing and shows nothing.
    EXPECT_TRUE(manager->starts.empty());
    EXPECT_FALSE(manager->hasDisplayResults());
    EXPECT_TRUE(manager->active());
  }
  WaitUntilDone(*manager);
  EXPECT_TRUE(manager->starts.empty());
  ASSERT_EQ(manager->getDisplayResultsCount(), 600u);
  EXPECT_EQ(Titles(*manager).front(), "Even place");
  for (const std::vector<std::string>& set : shown->sets) {
    for (const std::string& title : set) EXPECT_EQ(title, "Even place");
  }
  // The copied texts are the object's own: an unnamed pin is found by its address.
  EXPECT_EQ(Search(*manager, "main"), Names{"5 Main Street"});
  EXPECT_TRUE(manager->starts.empty());
}

TEST_F(UserObjectResultsManagerTest, CollectedObjectsAndTheListedGroupAreHeld) {
  RefPtr<UserObject> group = Group("Held");
  RefPtr<UserObject> pin = Pin("Kept");
  Add(pin, static_cast<UserGroup*>(group.get()));
  UserObject* raw = pin.get();
  auto manager = std::make_shared<FavoritesResultsManager>();
  manager->setCurrentGroup(static_cast<UserGroup*>(group.get()));
  Reload(*manager);
  // The group's last holder outside the list lets go; the list still reads it.
  UserObject* rawGroup = group.get();
  group = nullptr;
  pin = nullptr;
  EXPECT_EQ(manager->currentGroup(), rawGroup);
  EXPECT_EQ(Reload(*manager), Names{"Kept"});
  EXPECT_EQ(manager->getDisplayResults()[0]->payload.object, raw);
  manager->clearData();
  testsupport::runUntilIdle();
  EXPECT_FALSE(manager->hasCollectionResults());
}

TEST_F(UserObjectResultsManagerTest, MatchPlaceNamesWalksUpTwoParentsUnlessNamesOnly) {
  std::shared_ptr<WorldPDBPlace> world = dataset->world();
  const PDBPlace* copenhagen = &world->nonLeafChildren[0].nonLeafChildren[0].nonLeafChildren[0].leafChildren[0];
  std::string words = ResultsManager::prepareSearchText("europe");
  SearchWordList list(words.c_str());
  EXPECT_TRUE(UserObjectResultsManager::MatchPlaceNames(list, copenhagen->parent, false));
  EXPECT_FALSE(UserObjectResultsManager::MatchPlaceNames(list, copenhagen->parent, true));
  EXPECT_FALSE(UserObjectResultsManager::MatchPlaceNames(list, copenhagen, false));
  EXPECT_FALSE(UserObjectResultsManager::MatchPlaceNames(list, nullptr, false));
}


// A group of count pins named "Odd n" and "Even n", made n seconds apart, in favourites.
UserGroup* ListOfPins(UDBHelper& udb, const char* name, int count) {
  RefPtr<UserObject> group = Group(name);
  EXPECT_TRUE(udb.addObjectToGroup(group.get(), udb.favorites()));
  std::vector<RefPtr<UserObject>> pins;
  for (int i = 0; i < count; ++i) {
    const std::string title = (i % 2 ? "Odd " : "Even ") + std::to_string(i);
    pins.push_back(Pin(title.c_str(), 1000 + uint32_t(i), 1000));
    pins.back()->created = 1000.0 + i;
  }
  EXPECT_TRUE(udb.addObjectsToGroup(pins, static_cast<UserGroup*>(group.get())));
  return static_cast<UserGroup*>(group.get());
}


// Under typed words a list shows rows those words match or none, never the rows of the
// words before, whether its sets are sorted in the turn that made them or on its queue.
TEST_F(UserObjectResultsManagerTest, ASearchNeverShowsRowsItsWordsDoNotMatch) {
  for (int count : {1200, int(UserObjectResultsManager::kQueueSortMinimum) + 1000}) {
    SCOPED_TRACE(count);
    auto manager = std::make_shared<FavoritesResultsManager>();
    manager->setCurrentGroup(ListOfPins(udb(), "List", count));
    auto shown = std::make_shared<ShownSets>();
    manager->setDelegate(shown);
    manager->reloadData();
    WaitUntilDone(*manager);
    ASSERT_EQ(manager->getDisplayResultsCount(), size_t(count));

    shown->sets.clear();
    manager->performSearch("odd");
    // Asked, the list drops the rows it showed in the same turn.
    EXPECT_FALSE(manager->hasDisplayResults());
    EXPECT_TRUE(manager->active());
    manager->performSearch("even");
    WaitUntilDone(*manager);
    EXPECT_EQ(manager->getDisplayResultsCount(), size_t(count / 2));
    for (const std::vector<std::string>& set : shown->sets) {
      for (const std::string& title : set) EXPECT_EQ(title.rfind("Even ", 0), 0u) << title;
    }
    // No words widen the list: what it showed meanwhile still belongs in it.
    manager->performSearch(std::nullopt);
    EXPECT_EQ(manager->getDisplayResultsCount(), size_t(count / 2));
    WaitUntilDone(*manager);
    EXPECT_EQ(manager->getDisplayResultsCount(), size_t(count));
  }
}

// A long list shows the rows of its first slice as soon as they are collected, in its
// order, and the whole list when it is done; with words typed it shows none of them
// until the words are matched.
TEST_F(UserObjectResultsManagerTest, ALongListShowsItsFirstSliceWhileTheRestIsGathered) {
  const int count = int(UserObjectResultsManager::kCollectSliceSize) * 3;
  UserGroup* list = ListOfPins(udb(), "List", count);
  for (bool typed : {false, true}) {
    SCOPED_TRACE(typed);
    auto manager = std::make_shared<FavoritesResultsManager>();
    manager->setCurrentGroup(list);
    manager->setDoSectioning(false);
    auto shown = std::make_shared<ShownSets>();
    manager->setDelegate(shown);
    if (typed) {
      manager->performSearch("odd");
      testsupport::runUntilIdle();
    }
    manager->reloadData();
    // Block by block, until the first rows show or the list is gathered.
    while (manager->collecting() || !manager->hasCollectionResults()) {
      if (manager->hasDisplayResults()) break;
      if (!dispatch::detail::Scheduler::shared().runOneMainBlock()) break;
    }
    if (!typed) {
      ASSERT_TRUE(manager->collecting());
      const std::vector<std::string> titles = Titles(*manager);
      ASSERT_EQ(titles.size(), UserObjectResultsManager::kCollectSliceSize);
      EXPECT_EQ(titles.front(), "Even 0");  // in the list's order, by name
      // Only the members gathered so far: the first slice of candidates.
      for (const std::string& title : titles) {
        EXPECT_LT(std::stoi(title.substr(title.find(' ') + 1)), int(UserObjectResultsManager::kCollectSliceSize));
      }
    } else {
      EXPECT_FALSE(manager->hasDisplayResults());
    }
    WaitUntilDone(*manager);
    EXPECT_EQ(manager->getDisplayResultsCount(), size_t(typed ? count / 2 : count));
    if (!typed) continue;
    for (const std::vector<std::string>& set : shown->sets) {
      for (const std::string& title : set) EXPECT_EQ(title.rfind("Odd ", 0), 0u) << title;
    }
  }
}

// Reloads asked for while a long list is gathered, after its first slice shows, each take
// the whole list once: the slices of a collection that a newer reload replaced add nothing
// to the newer one's results, whenever the newer one began.
TEST_F(UserObjectResultsManagerTest, ReloadsWhileALongListIsGatheredEachTakeItOnce) {
  const int count = int(UserObjectResultsManager::kCollectSliceSize) * 3;
  UserGroup* list = ListOfPins(udb(), "List", count);
  for (int blocksBetween : {0, 1, 2, 3}) {
    SCOPED_TRACE(blocksBetween);
    auto manager = std::make_shared<FavoritesResultsManager>();
    manager->setCurrentGroup(list);
    manager->setDoSectioning(false);
    manager->reloadData();
    while (!manager->hasDisplayResults() && dispatch::detail::Scheduler::shared().runOneMainBlock()) {
    }
    ASSERT_TRUE(manager->collecting());
    manager->reloadData();
    for (int i = 0; i < blocksBetween; ++i) dispatch::detail::Scheduler::shared().runOneMainBlock();
    manager->reloadData();
    WaitUntilDone(*manager);
    EXPECT_EQ(manager->getDisplayResultsCount(), size_t(count));
    EXPECT_EQ(Titles(*manager).size(), size_t(count));
  }
}

// Counts the candidates a collection looks at.
class CandidateCounter : public FavoritesResultsManager {
 public:
  mutable size_t asked = 0;
  bool takesCandidate(const UserObject* object) const override {
    ++asked;
    return FavoritesResultsManager::takesCandidate(object);
  }
};

// A long list is collected a slice a turn and sorted on the manager's queue; a clearing
// asked for meanwhile empties it at once, and the sort still reading the results neither
// shows them nor outlives them.
TEST_F(UserObjectResultsManagerTest, ALongListIsSortedOnTheQueueAndACleaningMeanwhileWins) {
  const int count = int(UserObjectResultsManager::kQueueSortMinimum) + 1000;
  auto manager = std::make_shared<CandidateCounter>();
  manager->setCurrentGroup(ListOfPins(udb(), "List", count));
  {
    testsupport::QueueGate gate(manager->searchQueue());
    manager->reloadData();
    // One main-queue block at a time: none looks at more than a slice of the members.
    size_t most = 0;
    while (dispatch::detail::Scheduler::shared().runOneMainBlock()) {
      most = std::max(most, manager->asked);
      manager->asked = 0;
    }
    EXPECT_EQ(most, UserObjectResultsManager::kCollectSliceSize);
    EXPECT_TRUE(manager->hasCollectionResults());
    // The first slice's rows show while the whole list waits for its sort on the queue.
    EXPECT_EQ(manager->getDisplayResultsCount(), UserObjectResultsManager::kCollectSliceSize);
    EXPECT_TRUE(manager->active());
    manager->clearData();
    testsupport::runUntilIdle();
    EXPECT_FALSE(manager->hasCollectionResults());
  }
  WaitUntilDone(*manager);
  EXPECT_FALSE(manager->hasDisplayResults());

  manager->reloadData();
  WaitUntilDone(*manager);
  std::vector<std::string> titles = Titles(*manager);
  ASSERT_EQ(titles.size(), size_t(count));
  EXPECT_EQ(titles[0], "Even 0");
  EXPECT_EQ(titles[1], "Even 2");
  EXPECT_EQ(titles.back(), "Odd " + std::to_string(count - 1));
}

// A new order of a long list is sorted on the queue; its rows stay as they were until the
// new order is there, and an order chosen while a sort runs follows it.
TEST_F(UserObjectResultsManagerTest, ALongListKeepsItsRowsUntilItsNewOrderIsThere) {
  const int count = int(UserObjectResultsManager::kQueueSortMinimum) + 1000;
  auto manager = std::make_shared<FavoritesResultsManager>();
  manager->setCurrentGroup(ListOfPins(udb(), "List", count));
  manager->setDoSectioning(false);
  manager->reloadData();
  WaitUntilDone(*manager);
  ASSERT_EQ(Titles(*manager).front(), "Even 0");
  {
    testsupport::QueueGate gate(manager->searchQueue());
    manager->setSortOrder(ByDate);
    manager->refreshDisplayResults();
    EXPECT_EQ(Titles(*manager).front(), "Even 0");
    manager->setSortOrder(ByName);
    manager->refreshDisplayResults();
    testsupport::runUntilIdle();
    EXPECT_EQ(Titles(*manager).front(), "Even 0");
    EXPECT_TRUE(manager->active());
  }
  WaitUntilDone(*manager);
  std::vector<std::string> titles = Titles(*manager);
  ASSERT_EQ(titles.size(), size_t(count));
  EXPECT_EQ(titles[1], "Even 2");

  manager->setSortOrder(ByDate);
  manager->refreshDisplayResults();
  WaitUntilDone(*manager);
  titles = Titles(*manager);
  EXPECT_EQ(titles[0], "Odd " + std::to_string(count - 1));
  EXPECT_EQ(titles[1], "Even " + std::to_string(count - 2));
}

}  // namespace
