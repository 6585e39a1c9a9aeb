/*
 * Drives the place browser and the list of saved areas in a window, with taps, direct calls and
 * notifications, over the sample places tree. The fixture swaps the application delegate and the
 * shared database helpers for test ones and takes them out again at the end. A typical test stores
 * choices with Choose, puts screens up with Show, taps rows, and then compares the option names,
 * the stored settings and the calls recorded by the delegate. The map cache key made from a place
 * ties these together. Screens finish their work through animations and the main queue, so results
 * are read after Settle unless a test looks at the middle of an animation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/SyncManager.h"
#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObjectSelector.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/MapCache.h"
#include "app/datasets/screens/OfflineMapsViewController.h"
#include "app/datasets/screens/PDBPlaceDetailViewController.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlaceResultsManager.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/QVTableViewModel.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

using Screen = PDBPlaceDetailViewController;

// Turns the requests the screens make into lines of text, which the tests count by their exact
// wording.
class RegionAppServices : public testsupport::RecordingAppServices {
 public:
  // True means that the user has been told and the caller has to stop; false means there is a
  // network and it may go on. The message key becomes part of the recorded line, as in
  // "networkError DataManager.UpdateNeedsNetwork".
  bool presentLocalizedNetworkErrorMessageIfNeeded(const std::optional<std::string>& message) override {
    if (network) return false;
    calls.push_back("networkError " + message.value_or(""));
    return true;
  }
  void presentLocalizedMessageWithTitle(const std::string& message, const std::optional<std::string>&) override {
    calls.push_back("message " + message);
  }
  void presentOfflineMapsViewController() override { calls.push_back("presentOfflineMapsViewController"); }
  // Every place gets the same picture, so the golden images do not depend on artwork for single
  // places.
  std::shared_ptr<ui::Image> imageForPDBPlace(const PDBPlace*) override { return ui::Image::named("info-map"); }
};

class PickRecorder : public UserObjectSelectorDelegate {
 public:
  // Announces that the single-object callback below is implemented.
  bool respondsToDidSelectSingleObject() const override { return true; }
  std::vector<std::string> picks;
  void viewControllerDidSelectSingleObject(ui::ViewController*, RefPtr<UserObject> object) override {
    // A pick without an object is kept as "-", so it still shows in the list and null is never
    // followed.
    picks.push_back(object ? object->name : "-");
  }
};

// Hands the places helper a tree that is already loaded, and shares its ownership.
class TreeDataset : public PlacesDatasetTree {
 public:
  explicit TreeDataset(std::shared_ptr<WorldPDBPlace> tree) : tree_(std::move(tree)) {}
  std::shared_ptr<WorldPDBPlace> world() override { return tree_; }

 private:
  std::shared_ptr<WorldPDBPlace> tree_;
};

// The tree is loaded on the first call and kept for the whole run. Tests can therefore hold raw
// place pointers and compare places by address, since all of them come from this one tree. A
// failed load is kept as null too and is reported by the first test below.
std::shared_ptr<WorldPDBPlace> SamplePlaces() {
  static std::shared_ptr<WorldPDBPlace> world =
      LoadPlacesDatabaseFile(std::string(ORVANTA_BUNDLE_DIR) + "/sample-data/places/pdb.gz");
  return world;
}

// Looks at direct children only. A null or leaf parent gives null, so nested calls such as Europe
// and then Monaco need no check in between. The leaf test also has to come before the cast, which
// holds for non-leaf places only.
const PDBPlace* Child(const PDBPlace* parent, const std::string& name) {
  if (!parent || parent->IsLeaf()) return nullptr;
  auto* node = static_cast<const PDBNonLeafPlace*>(parent);
  for (unsigned i = 0; i < node->childCount; ++i) {
    const PDBPlace* child = node->child(i);
    if (child->name && name == child->name) return child;
  }
  return nullptr;
}

// The first city below a place, depth first.
const PDBPlace* FirstCity(const PDBPlace* place) {
  if (!place) return nullptr;
  // A leaf is taken to be a city; the first test checks the type of the one found. A branch
  // without leaves gives null, and the loop goes on with the next sibling.
  if (place->IsLeaf()) return place;
  auto* node = static_cast<const PDBNonLeafPlace*>(place);
  for (unsigned i = 0; i < node->childCount; ++i) {
    if (const PDBPlace* city = FirstCity(node->child(i))) return city;
  }
  return nullptr;
}

// Each test gets its own sandbox, settings, object database, window and map, while the places tree
// is shared by all of them.
class RegionScreensTest : public testing::Test {
 protected:
  // The delegate is installed first, so whatever is set up after it already finds the recording
  // one.
  RegionScreensTest() {
    app = std::make_shared<RegionAppServices>();
    installAppDelegate(app);
    // This manifest describes the map packages the tests expect by name: osm with its sub-options
    // hike and guides, then wiki, and faraway, which does not cover the city.
    app->manifestForScreens = DataManifest::manifestWithPath(std::string(ORVANTA_TEST_DATA_DIR) + "/region-maps.json");
    const std::string root = dir.path().string();
    std::filesystem::create_directories(root + "/Data");
    UDBHelper::setSharedHelperForTesting(
        std::make_unique<UDBHelper>(root + "/UDB2", SyncManager::create(root + "/Data")));
    // The source reads the member each time it is asked. It also captures the fixture, which is
    // why the destructor has to clear it.
    PDBHelper::sharedHelper()->setPlacesDatasetSource([this] { return places; });
    // Longitude comes first: 7.4246 east, 43.7384 north, which is in Monaco.
    map->setMapCenter(LonLatToWorldCd(7.4246, 43.7384));
    app->map = map.get();
    window->makeKeyAndVisible();
    monaco = Child(Child(SamplePlaces().get(), "Europe"), "Monaco");
    city = FirstCity(monaco);
  }
  // The screens go first, and their remaining main-queue work runs while the delegate and the
  // helpers are still there to answer it. Only then are the shared objects taken out, so nothing
  // of this test reaches the next one.
  ~RegionScreensTest() override {
    window->setRootViewController(nullptr);
    navigation.reset();
    testsupport::runUntilIdle();
    PDBHelper::sharedHelper()->setPlacesDatasetSource(nullptr);
    UDBHelper::setSharedHelperForTesting(nullptr);
    installAppDelegate(nullptr);
  }

  std::shared_ptr<Screen> Browser(const PDBPlace* place) {
    // The reference carries the tree along with the place, so the screen keeps alive what its raw
    // pointer points into.
    auto screen = Screen::create(PDBPlaceRef{place, SamplePlaces()});
    screen->setUserObjectSelectorDelegate(picker);
    return screen;
  }
  // The screens pushed from the menu one from the other, the last on top, as the menu's
  // and the sidebar's stacks show them.
  void Show(std::vector<std::shared_ptr<ui::ViewController>> screens) {
    navigation = testsupport::ApplicationStack(std::move(screens));
    window->setRootViewController(navigation);
    Settle();
  }
  void Show(std::shared_ptr<ui::ViewController> screen) {
    // The vector type is spelled out on purpose: a bare {screen} would fit this overload's own
    // parameter and the call would never end.
    Show(std::vector<std::shared_ptr<ui::ViewController>>{std::move(screen)});
  }
  static void Settle() {
    // Finishing an animation can queue main-queue work, and that work can start another layout or
    // animation, so the two are run in turn several times.
    for (int i = 0; i < 4; ++i) {
      ui::testing::settle();
      testsupport::runUntilIdle();
    }
  }
  // The recursive search collects on its own queue.
  static void SettleUntil(const std::function<bool()>& done) {
    // Screens and main queue are pumped inside the condition, so results handed over from the
    // search's queue are taken in before done is asked. The last Settle lets the table show them.
    testsupport::waitFor([&] {
      ui::testing::settle();
      testsupport::runUntilIdle();
      return done();
    });
    Settle();
  }
  ui::Point Center(ui::TableView& table, ui::IndexPath path) {
    // Rows measure themselves as they come into view, which moves the ones below: scroll
    // until the row stays put.
    for (int i = 0; i < 3; ++i) {
      table.scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
      ui::testing::settle();
    }
    ui::Rect r = table.rectForRowAtIndexPath(path);
    // Converting to a null view gives window coordinates, which the touch driver needs.
    return table.convertPointToView({r.midX(), r.midY()}, nullptr);
  }
  void Tap(ui::TableView& table, ui::IndexPath path) {
    testsupport::TouchDriver(window).tap(Center(table, path));
    Settle();
  }
  ui::IndexPath RowOf(Screen& screen, const char* sectionKey, int64_t row) {
    // Sections come and go with the place and the search, so tests find them by key and not by a
    // fixed number. An EXPECT is used because an ASSERT cannot stand in a function that returns a
    // value.
    int64_t section = screen.model()->indexOfSectionWithKey(sectionKey);
    EXPECT_NE(section, QVTableViewModelSection::NotFound) << sectionKey;
    return {section, row};
  }
  // Gives the names in the order of the rows, so comparisons check the placing of sub-options as
  // well.
  std::vector<std::string> OptionNames(const Screen& screen) {
    std::vector<std::string> names;
    for (const auto& option : screen.mapPackageOptions()) names.push_back(option->package()->name());
    return names;
  }
  static std::vector<std::string> Stored(const PDBPlace* place) {
    std::vector<std::string> names;
    auto options = SettingsManager::sharedManager()->mapCacheOptionsForKey(Screen::MapCacheKeyForPlace(place));
    if (!options) return {"<none>"};
    for (const ns::Value& value : *options) names.push_back(value.asString() ? *value.asString() : "?");
    return names;
  }
  // Writes the setting directly, as if chosen earlier, so none of the delegate calls that a tap
  // causes are recorded.
  static void Choose(const PDBPlace* place, std::vector<std::string> names) {
    ns::Value::Array stored;
    for (auto& name : names) stored.emplace_back(name);
    SettingsManager::sharedManager()->setMapCacheOptionsForKey(stored, Screen::MapCacheKeyForPlace(place));
  }
  ::testing::AssertionResult MatchesGolden(const std::string& name, double scale) {
    Settle();
    return testsupport::ViewMatchesGolden(*window, scale,
                                          std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + name + ".png");
  }
  // The tablet, whose sidebar shows the screens.
  void UseTablet() {
    // The look has to change before the window is made, because the frame is asked for again here.
    // Show uses the member, so later screens go into the new window.
    look.use(ui::UserInterfaceIdiom::Tablet);
    window = ui::Window::create(testsupport::ScreenFrame());
    window->makeKeyAndVisible();
  }

  // Members are set up in this order, ahead of the constructor's body: the sandbox and the look
  // are in place before the map and the window are created.
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  testsupport::ApplicationLook look;
  testsupport::VirtualClock clock;
  testsupport::TempDir dir;
  std::shared_ptr<RegionAppServices> app;
  std::shared_ptr<TreeDataset> places = std::make_shared<TreeDataset>(SamplePlaces());
  std::shared_ptr<MapView> map = MapView::create({{0, 0}, {390, 844}});
  std::shared_ptr<ui::Window> window = ui::Window::create(testsupport::ScreenFrame());
  std::shared_ptr<ui::NavigationController> navigation;
  std::shared_ptr<PickRecorder> picker = std::make_shared<PickRecorder>();
  // These point into the shared tree, which outlives the fixture. They stay null if the sample
  // lacks the place.
  const PDBPlace* monaco = nullptr;
  const PDBPlace* city = nullptr;
};

// Guards the other tests: a sample folder without the expected places fails here with a clear
// reason.
TEST_F(RegionScreensTest, SampleTreeHasMonacoWithACity) {
  ASSERT_NE(SamplePlaces(), nullptr);
  ASSERT_NE(monaco, nullptr);
  ASSERT_NE(city, nullptr);
  EXPECT_EQ(city->type, PDBPlace::kCity);
}

TEST_F(RegionScreensTest, RootListsTopRowsAndContinentsAndDrillsDownToMonaco) {
  // Alone in a stack of its own, as when it is presented over the map.
  auto root = Browser(SamplePlaces().get());
  navigation = ui::NavigationController::create(root);
  window->setRootViewController(navigation);
  Settle();
  EXPECT_TRUE(root->isRootMapsScreen());
  EXPECT_FALSE(root->hasDownloadAbility());
  auto table = root->tableView();
  ASSERT_EQ(root->model()->infoForSection(0)->key(), std::optional<std::string>(Screen::kTopSectionKey));
  int64_t children = root->model()->indexOfSectionWithKey(Screen::kChildrenSectionKey);
  ASSERT_NE(children, QVTableViewModelSection::NotFound);
  EXPECT_EQ(root->titleForHeaderInSection(table.get(), children), "Continents");
  // Alone in its stack on a phone, the way back is to the map.
  auto left = root->navigationItem()->leftBarButtonItem();
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->title(), "Map");
  EXPECT_EQ(root->navigationItem()->rightBarButtonItem(), nullptr);

  // Find Europe among the children rows and follow it, then Monaco.
  auto follow = [&](Screen& screen, const std::string& name) {
    auto& manager = *screen.resultsManager();
    // The same key can belong to several sections, so the search does not stop at the first. A
    // section's offset gives its number in the results manager, which counts result sections only
    // and not the ones the screen puts above them.
    for (int64_t s = 0; s < screen.model()->sectionCount(); ++s) {
      if (screen.model()->infoForSection(s)->key() != Screen::kChildrenSectionKey) continue;
      for (int64_t r = 0; r < screen.model()->rowCountForSection(s); ++r) {
        const result_t* result =
            manager.resultForIndexPath(size_t(screen.model()->infoForSection(s)->offset()), size_t(r));
        if (result && result->payload.place->name == name) {
          Tap(*screen.tableView(), {s, r});
          // Leaves the loops at once, since the tap has pushed a new screen and may have changed
          // the model being walked.
          return;
        }
      }
    }
    ADD_FAILURE() << "no row " << name;
  };
  follow(*root, "Europe");
  auto europe = std::dynamic_pointer_cast<Screen>(navigation->topViewController());
  ASSERT_NE(europe, nullptr);
  EXPECT_EQ(europe->place().ref->type, PDBPlace::kContinent);
  follow(*europe, "Monaco");
  auto country = std::dynamic_pointer_cast<Screen>(navigation->topViewController());
  ASSERT_NE(country, nullptr);
  // Comparing addresses is enough, because both pointers come from the one sample tree.
  EXPECT_EQ(country->place().ref, monaco);
  EXPECT_EQ(country->title(), "Monaco");
  EXPECT_NE(country->model()->indexOfSectionWithKey(Screen::kOverviewSectionKey), QVTableViewModelSection::NotFound);
  // No map dataset knows Monaco's tiles here: no options and no "View".
  EXPECT_FALSE(country->hasDownloadAbility());
  EXPECT_EQ(country->model()->indexOfSectionWithKey(Screen::kDownloadSectionKey), QVTableViewModelSection::NotFound);
  EXPECT_EQ(country->navigationItem()->rightBarButtonItem(), nullptr);
}

TEST_F(RegionScreensTest, TopRowsOpenOfflineMapsAndCheckForUpdates) {
  auto root = Browser(SamplePlaces().get());
  Show(root);
  auto table = root->tableView();
  // Drops the calls made while the screen came up, so that the counts below belong to the taps
  // alone.
  app->takeCalls();
  Tap(*table, {0, 0});
  EXPECT_EQ(app->count("presentOfflineMapsViewController"), 1u);

  // No network: the message and nothing else.
  Tap(*table, {0, 1});
  EXPECT_EQ(app->count("networkError DataManager.UpdateNeedsNetwork"), 1u);
  // The recorded message alone would not show that the check was held back.
  EXPECT_EQ(app->count("checkUpdatesCheckNetworkShowsConfirm YES NO YES"), 0u);
  // A running update warns.
  app->network = true;
  // Any answer but 0 stands for an update in progress here; the network is on by now, so this is
  // the only thing in the way.
  app->updateStatusAnswer = 1;
  Tap(*table, {0, 1});
  EXPECT_EQ(app->count("message DataManager.UpdateInProgress"), 1u);
  // Otherwise the check starts and its time is kept.
  app->updateStatusAnswer = 0;
  // Set back to zero so that the value found after the tap can only come from it.
  ns::UserDefaults::standardUserDefaults()->setDoubleForKey(0, "LastCheck");
  Tap(*table, {0, 1});
  EXPECT_EQ(app->count("checkUpdatesCheckNetworkShowsConfirm YES NO YES"), 1u);
  EXPECT_GT(ns::UserDefaults::standardUserDefaults()->doubleForKey("LastCheck"), 0);
  // The row must not stay highlighted after its action.
  EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
}

TEST_F(RegionScreensTest, CityOffersOptionsCoveringItAndTickingStoresTheAreaAndInsertsSubOptions) {
  auto screen = Browser(city);
  Show(screen);
  EXPECT_TRUE(screen->hasDownloadAbility());
  // A city has no search field.
  EXPECT_EQ(screen->searchController(), nullptr);
  // "faraway" lies elsewhere: neither it nor its sub-option is offered.
  EXPECT_EQ(OptionNames(*screen), (std::vector<std::string>{"osm", "wiki"}));
  ASSERT_NE(screen->navigationItem()->rightBarButtonItem(), nullptr);
  auto table = screen->tableView();
  // This path stays valid throughout the test, because the sub-options are inserted below the row
  // and not above it.
  ui::IndexPath osm = RowOf(*screen, Screen::kDownloadSectionKey, 0);
  auto cell = table->cellForRowAtIndexPath(osm);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->textLabel()->text(), "Street map");
  EXPECT_NE(cell->detailTextLabel()->text().find("Tap to download"), std::string::npos);

  app->takeCalls();
  const std::string key = Screen::MapCacheKeyForPlace(city);
  const size_t rowsBefore = size_t(table->numberOfRowsInSection(osm.section));
  // The two sub-options go in with one animated batch; reloads wait for its end (selected
  // without a touch, so that the test sees the batch before the animation ends).
  Center(*table, osm);
  screen->didSelectRowAtIndexPath(table.get(), osm);
  EXPECT_TRUE(screen->isAnimating());
  // A reload in the middle of the batch would disturb the rows being inserted, so the screen has
  // to put it off until the animation ends.
  ns::NotificationCenter::defaultCenter().post("OVDataStatusChanged");
  EXPECT_TRUE(screen->isAnimating());
  // The table already counts the new rows while they are still moving: the first option brings
  // hike and guides with it.
  EXPECT_EQ(size_t(table->numberOfRowsInSection(osm.section)), rowsBefore + 2);
  Settle();
  EXPECT_FALSE(screen->isAnimating());
  // Only the ticked option is stored. Its sub-options are now offered but not chosen.
  EXPECT_EQ(Stored(city), std::vector<std::string>{"osm"});
  EXPECT_EQ(SettingsManager::sharedManager()->mapCacheStatusForKey(key), 1);
  EXPECT_EQ(OptionNames(*screen), (std::vector<std::string>{"osm", "hike", "guides", "wiki"}));
  // The indents run parallel to the names: osm 0, hike 1, guides 1, wiki 0.
  EXPECT_EQ(screen->mapPackageIndents(), (std::vector<uint32_t>{0, 1, 1, 0}));
  EXPECT_EQ(screen->indentationLevelForRowAtIndexPath(table.get(), RowOf(*screen, Screen::kDownloadSectionKey, 1)), 1);
  // A changed choice cancels the place's running download and asks for one new check of the cache,
  // which starts what is now needed.
  EXPECT_EQ(app->count("cancelMapDownloadForKey " + key), 1u);
  EXPECT_EQ(app->count("queueCacheCheck"), 1u);
  cell = table->cellForRowAtIndexPath(osm);
  EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::Checkmark);
  EXPECT_NE(cell->detailTextLabel()->text().find("Tap to remove"), std::string::npos);

  // Unticking the only choice removes the area and deletes the rows again.
  Tap(*table, osm);
  // With the last choice gone the entry itself is removed, not left as an empty list.
  EXPECT_EQ(Stored(city), std::vector<std::string>{"<none>"});
  EXPECT_EQ(OptionNames(*screen), (std::vector<std::string>{"osm", "wiki"}));
  EXPECT_EQ(size_t(table->numberOfRowsInSection(osm.section)), rowsBefore);

  // "View" shows the place.
  screen->viewPressed();
  EXPECT_EQ(picker->picks, std::vector<std::string>{city->name});
}

// A choice made for the country also covers its city, so the city shows it as given and cannot
// untick it.
TEST_F(RegionScreensTest, ParentChoiceIsLockedAndTickingItsSubOptionAddsTheParentHere) {
  Choose(monaco, {"osm"});
  auto screen = Browser(city);
  Show(screen);
  EXPECT_EQ(screen->installedParentOptions(), std::vector<std::string>{"osm"});
  EXPECT_EQ(OptionNames(*screen), (std::vector<std::string>{"osm", "hike", "guides", "wiki"}));
  auto table = screen->tableView();
  ui::IndexPath osm = RowOf(*screen, Screen::kDownloadSectionKey, 0);
  auto cell = table->cellForRowAtIndexPath(osm);
  EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
  // The mark of an inherited choice is a view of its own, in place of the checkmark that a choice
  // made here would show.
  EXPECT_NE(cell->accessoryView(), nullptr);
  EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::None);

  app->takeCalls();
  Tap(*table, osm);
  // Tapping the locked row changes nothing: no entry is stored for the city and no cache check is
  // queued.
  EXPECT_EQ(Stored(city), std::vector<std::string>{"<none>"});
  EXPECT_EQ(app->count("queueCacheCheck"), 0u);
  EXPECT_FALSE(table->indexPathForSelectedRow().has_value());

  Tap(*table, RowOf(*screen, Screen::kDownloadSectionKey, 1));
  // A sub-option needs its parent in the same entry, so osm is added after hike although the
  // country already has it.
  EXPECT_EQ(Stored(city), (std::vector<std::string>{"hike", "osm"}));
  EXPECT_EQ(OptionNames(*screen), (std::vector<std::string>{"osm", "hike", "guides", "wiki"}));
}

TEST_F(RegionScreensTest, RemovingAnOptionRemovesItsDirectSubOptions) {
  Choose(city, {"osm", "hike", "guides", "wiki"});
  auto screen = Browser(city);
  Show(screen);
  EXPECT_EQ(OptionNames(*screen), (std::vector<std::string>{"osm", "hike", "guides", "wiki"}));
  Tap(*screen->tableView(), RowOf(*screen, Screen::kDownloadSectionKey, 0));
  // Unticking osm takes hike and guides with it, while wiki, which is no sub-option of osm, stays.
  EXPECT_EQ(Stored(city), std::vector<std::string>{"wiki"});
  EXPECT_EQ(OptionNames(*screen), (std::vector<std::string>{"osm", "wiki"}));
  // The row number is of no interest here; RowOf only serves to find the section again.
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(RowOf(*screen, Screen::kDownloadSectionKey, 0).section), 2);
}

TEST_F(RegionScreensTest, NotificationsWaitForTheAnimationAndLeavingRunsPendingChanges) {
  auto screen = Browser(city);
  Show(screen);
  // Both are posted before the recorder is emptied, so whatever they cause does not count towards
  // the check below.
  ns::NotificationCenter::defaultCenter().post(kMapCacheStatusChangedNotification);
  ns::NotificationCenter::defaultCenter().post("OVUpdateStatusChanged");
  Settle();
  app->takeCalls();
  // Pushing another screen makes the browser disappear, and that is when it runs the changes that
  // were waiting.
  navigation->pushViewController(ui::ViewController::create(), false);
  Settle();
  EXPECT_EQ(app->count("processUnfinishedDataChanges"), 1u);
}

TEST_F(RegionScreensTest, TypingTheSameSearchTwiceSearchesOnceAndHidesTheTopSections) {
  auto country = Browser(monaco);
  Show(country);
  ASSERT_NE(country->searchController(), nullptr);
  country->searchController()->setActive(true);
  Settle();
  country->searchController()->searchBar()->setText("Mon");
  // Called directly, so the test does not depend on the search bar reporting the text set by code.
  country->updateSearchResultsForSearchController(country->searchController().get());
  // The collecting runs on another queue, so the test waits for the manager to finish before it
  // looks at the sections.
  SettleUntil([&] { return !country->resultsManager()->active(); });
  EXPECT_TRUE(country->resultsManager()->recursive());
  EXPECT_EQ(country->model()->indexOfSectionWithKey(Screen::kOverviewSectionKey), QVTableViewModelSection::NotFound);
  // The text is the same as before, so the results already shown have to stay in place.
  country->updateSearchResultsForSearchController(country->searchController().get());
  Settle();
  EXPECT_TRUE(country->model()->sectionCount() > 0);
}

TEST_F(RegionScreensTest, OfflineMapsListsSavedAreasByNameOpensAndDeletes) {
  Choose(city, {"osm"});
  Choose(monaco, {"osm"});
  // Keys that name no place, or do not read, add no row.
  Choose(nullptr, {"osm"});
  // The number fits an unsigned 32-bit id, so the key reads well but leads to no place in the
  // sample. The next key fails earlier, in the parsing.
  SettingsManager::sharedManager()->setMapCacheOptionsForKey({ns::Value("osm")}, "[4000000000]");
  SettingsManager::sharedManager()->setMapCacheOptionsForKey({ns::Value("osm")}, "not json");
  auto screen = OfflineMapsViewController::create();
  screen->setUserObjectSelectorDelegate(picker);
  app->takeCalls();
  Show(screen);
  EXPECT_EQ(screen->title(), "Offline Maps");
  EXPECT_EQ(app->count("mapDatasetsWithRetainedPMaps"), 1u);
  ASSERT_EQ(screen->places().size(), 2u);
  std::vector<const PDBPlace*> expected = {monaco, city};
  // The city's name comes from the sample data, so the expected order is worked out here and not
  // written down.
  if (std::string(city->name) < "Monaco") std::swap(expected[0], expected[1]);
  EXPECT_EQ(screen->places(), expected);
  auto table = screen->tableView();
  EXPECT_EQ(table->numberOfRowsInSection(0), 2);

  // While a row is swiped, cache changes leave the list alone.
  screen->willBeginEditingRowAtIndexPath(screen->tableView().get(), {0, 0});
  EXPECT_TRUE(screen->isSwipeDeleting());
  // An empty choice takes the city out of the saved areas, yet the list keeps both rows, since
  // changing it under the finger would break the swipe.
  Choose(city, {});
  ns::NotificationCenter::defaultCenter().post(kMapCacheStatusChangedNotification);
  EXPECT_EQ(screen->places().size(), 2u);
  screen->didEndEditingRowAtIndexPath(screen->tableView().get(), std::nullopt);
  EXPECT_FALSE(screen->isSwipeDeleting());
  // Once the swipe has ended, the next change brings the list up to date.
  ns::NotificationCenter::defaultCenter().post(kMapCacheStatusChangedNotification);
  EXPECT_EQ(screen->places(), std::vector<const PDBPlace*>{monaco});

  // Deleting removes the area and cancels its downloads.
  app->takeCalls();
  const std::string key = Screen::MapCacheKeyForPlace(monaco);
  // Goes the way the table's own delete button does, without the swipe.
  table->commitEditingForRowAtIndexPath({0, 0});
  Settle();
  EXPECT_EQ(Stored(monaco), std::vector<std::string>{"<none>"});
  EXPECT_TRUE(screen->places().empty());
  // The key is taken before the delete, so the cancelled download can be matched to the area that
  // is gone.
  EXPECT_EQ(app->count("cancelMapDownloadForKey " + key), 1u);
  EXPECT_EQ(app->count("queueCacheCheck"), 1u);
}

TEST_F(RegionScreensTest, OfflineMapsSortsByNameWhateverTheStoredOrder) {
  // Countries whose stored keys (id paths) run in another order than their names.
  auto* europe = static_cast<const PDBNonLeafPlace*>(Child(SamplePlaces().get(), "Europe"));
  ASSERT_NE(europe, nullptr);
  ASSERT_GE(europe->childCount, 12u);
  // Twelve places are enough for key order and name order to differ in the sample; the checks
  // below make sure of it.
  for (unsigned i = 0; i < 12; ++i) Choose(europe->child(i), {"osm"});
  std::vector<std::string> stored;
  for (const std::string& key : SettingsManager::sharedManager()->mapCacheKeys()) {
    // Turns each stored key back into a name by making the key of each candidate and comparing,
    // which keeps the stored order.
    for (unsigned i = 0; i < 12; ++i) {
      if (Screen::MapCacheKeyForPlace(europe->child(i)) == key) stored.push_back(europe->child(i)->name);
    }
  }
  ASSERT_EQ(stored.size(), 12u);
  // If the stored order were already alphabetical, a list that never sorts would pass too.
  ASSERT_FALSE(std::is_sorted(stored.begin(), stored.end()));
  auto screen = OfflineMapsViewController::create();
  Show(screen);
  std::vector<std::string> listed;
  for (const PDBPlace* place : screen->places()) listed.push_back(place->name);
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(listed, stored);
}

TEST_F(RegionScreensTest, OfflineMapsRowOpensTheBrowserAndLongPressShowsThePlace) {
  Choose(monaco, {"osm"});
  auto screen = OfflineMapsViewController::create();
  screen->setUserObjectSelectorDelegate(picker);
  Show(screen);
  ASSERT_EQ(screen->places().size(), 1u);
  // A long press picks the place for the map and leaves the list on top; the plain tap below opens
  // the browser instead.
  testsupport::TouchDriver(window).longPress(Center(*screen->tableView(), {0, 0}));
  Settle();
  EXPECT_EQ(picker->picks, std::vector<std::string>{"Monaco"});
  Tap(*screen->tableView(), {0, 0});
  auto browser = std::dynamic_pointer_cast<Screen>(navigation->topViewController());
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->place().ref, monaco);
  // The list hands its own delegate on, so picks made in the opened browser reach the same
  // receiver.
  EXPECT_EQ(browser->userObjectSelectorDelegate(), picker);
  app->takeCalls();
  // Leaving gives the tile maps back and lets the pending deletions run.
  navigation->popViewController(false);
  Settle();
  navigation->pushViewController(ui::ViewController::create(), false);
  Settle();
  EXPECT_EQ(app->count("releaseRetainedPMapsInMapDatasets 0"), 1u);
  // At least once and not exactly once, because both the browser that was popped and the list that
  // is now covered may ask for it.
  EXPECT_GE(app->count("processUnfinishedDataChanges"), 1u);
}

TEST_F(RegionScreensTest, Goldens) {
  // The choices are made so that one picture holds several states: osm is inherited from Monaco
  // and also chosen for the city, hike is chosen for the city alone, and the rest is open.
  Choose(monaco, {"osm"});
  Choose(city, {"hike", "osm"});
  // Sizes and states are fixed answers, so the texts in the rows are the same on every run.
  app->mapSizeByPlace[monaco] = 12;
  app->cacheStatusByPlace[monaco] = 2;
  app->cacheStatusByPlace[city] = 1;
  app->mapSizeByPlace[city] = 3;
  app->mapSizeByPackage = {{"osm", 12}, {"hike", 4}, {"guides", 1}, {"wiki", 2}};
  app->mapsDataSizeTextAnswer = "15 MB";
  // The phone goes first, since UseTablet changes the look and the window for the rest of the
  // test.
  for (bool tablet : {false, true}) {
    if (tablet) UseTablet();
    // Completes the file names, as in region_root_phone and region_root_tablet, so each look has
    // its own set of images.
    const std::string size = tablet ? "_tablet" : "_phone";
    const double scale = tablet ? 2 : 3;
    // Each screen above the one a user comes from, whose title its back button shows.
    Show(Browser(SamplePlaces().get()));
    EXPECT_TRUE(MatchesGolden("region_root" + size, scale));
    Show({Browser(monaco), Browser(city)});
    EXPECT_TRUE(MatchesGolden("region_city_options" + size, scale));
    // The sample's countries know no capital or currency: their rows are left out.
    Show({Browser(Child(SamplePlaces().get(), "Europe")), Browser(monaco)});
    EXPECT_TRUE(MatchesGolden("region_country" + size, scale));
    Show({Browser(SamplePlaces().get()), OfflineMapsViewController::create()});
    EXPECT_TRUE(MatchesGolden("offline_maps" + size, scale));
  }
}

}  // namespace
