// What the search screen tests share: a sandbox on the bundle (strings, pictures), a
// virtual clock, a recording application delegate that also answers the object and
// screen questions, a user database, the sample places tree, the map at Monaco, and a
// phone with the application's look whose window shows a screen pushed from the menu.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObjectSelector.h"
#include "app/UDB/UserPin.h"
#include "app/search/PDBHelper.h"
#include "app/search/ResultsManager.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/contacts/Contacts.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace searchtest {

// Answers what the screens ask of the application delegate and records it.
class SearchAppServices : public testsupport::RecordingAppServices {
 public:
  void presentLoadingIndicatorImmediate(bool immediate) override {
    // Tests count these entries by their whole text, so the wording is part of what they check.
    calls.push_back(std::string("presentLoadingIndicatorImmediate ") + (immediate ? "YES" : "NO"));
  }
  void dismissLoadingIndicator() override { calls.push_back("dismissLoadingIndicator"); }
  // Returns a new empty controller, so the caller has something to push and the depth of the stack
  // changes. A null object is recorded as "-".
  ViewControllerPtr viewControllerForObject(UserObject* object) override {
    calls.push_back("viewControllerForObject " + (object ? object->name : std::string("-")));
    return ui::ViewController::create();
  }
  ViewControllerPtr viewControllerForResultInfo(const ResultInfoScreen& info) override {
    calls.push_back("viewControllerForResultInfo " + info.className);
    return ui::ViewController::create();
  }
  bool isPointObject(UserObject* object) override { return object && object->kind == UK_PIN; }
  std::shared_ptr<ui::Image> imageForObject(UserObject* object) override {
    if (!object) return nullptr;
    return ui::Image::named(object->kind == UK_GROUP ? "info-add" : "marker-pin-flag");
  }
  // True means that the message was presented and the caller should stop. A test takes the network
  // away by setting network to false.
  bool presentLocalizedDefaultNetworkErrorMessageIfNeeded() override { return !network; }
};

// Stands in for the caller that asked for an object. It keeps a reference to each pick, so a
// picked object outlives the screen that delivered it.
class PickRecorder : public UserObjectSelectorDelegate {
 public:
  bool respondsToDidSelectSingleObject() const override { return true; }
  std::vector<RefPtr<UserObject>> picks;
  void viewControllerDidSelectSingleObject(ui::ViewController*, RefPtr<UserObject> object) override {
    picks.push_back(std::move(object));
  }
};

// Gives the places helper a tree that is already in memory, whatever size the test chose.
class TreeDataset : public PlacesDatasetTree {
 public:
  explicit TreeDataset(std::shared_ptr<WorldPDBPlace> tree) : tree_(std::move(tree)) {}
  std::shared_ptr<WorldPDBPlace> world() override { return tree_; }

 private:
  std::shared_ptr<WorldPDBPlace> tree_;
};

inline std::shared_ptr<WorldPDBPlace> SamplePlaces() {
  // Loaded on first use and then shared by all tests of the process, so a test must not change the
  // tree.
  static std::shared_ptr<WorldPDBPlace> world =
      LoadPlacesDatabaseFile(std::string(ORVANTA_BUNDLE_DIR) + "/sample-data/places/pdb.gz");
  return world;
}

// Longitude comes first, then latitude. The result is in world coordinates with fractions.
inline const Vec2Cd kMonaco = LonLatToWorldCd(7.4246, 43.7384);

class SearchScreenTest : public testing::Test {
 protected:
  SearchScreenTest() {
    app = std::make_shared<SearchAppServices>();
    installAppDelegate(app);
    const std::string root = dir.path().string();
    std::filesystem::create_directories(root + "/Data");
    // Every test gets its own database in its own temporary directory, so objects added by one
    // test are not seen by the next.
    UDBHelper::setSharedHelperForTesting(
        std::make_unique<UDBHelper>(root + "/UDB2", SyncManager::create(root + "/Data")));
    // The source captures this and reads places when it is called. The destructor must therefore
    // remove it before the fixture is gone.
    PDBHelper::sharedHelper()->setPlacesDatasetSource([this] { return places; });
    map->setMapCenter(kMonaco);
    app->map = map.get();
    contacts::Store::setAuthorizationStatus(contacts::AuthorizationStatus::Denied);
    // The keyboard outlives windows; each test starts without one.
    ui::Keyboard::hide();
    window->makeKeyAndVisible();
  }
  ~SearchScreenTest() override {
    // The screens go first, while the database and the delegate they use are still installed. The
    // work they left behind is then run, and only after that are the shared helpers taken away.
    window->setRootViewController(nullptr);
    testsupport::runUntilIdle();
    PDBHelper::sharedHelper()->setPlacesDatasetSource(nullptr);
    UDBHelper::setSharedHelperForTesting(nullptr);
    contacts::Store::setAuthorizationStatus(contacts::AuthorizationStatus::NotDetermined);
    installAppDelegate(nullptr);
  }

  UDBHelper& udb() { return UDBHelper::sharedHelper(); }
  RefPtr<UserObject> AddPin(const std::string& name, UserGroup* group, double lon = 7.42, double lat = 43.73) {
    Vec2Cd at = LonLatToWorldCd(lon, lat);
    // World coordinates are cut to whole numbers here, so a pin can lie up to one unit off the
    // given position.
    RefPtr<UserObject> pin(CreateUserPin(UserPin::kNewPin, {uint32_t(at.x), uint32_t(at.y)}, name));
    EXPECT_TRUE(udb().addObjectToGroup(pin.get(), group));
    return pin;
  }
  RefPtr<UserObject> AddGroup(const std::string& name, UserGroup* group) {
    RefPtr<UserObject> made(new UserGroup());
    // A group made with new gets its identity here, before it is named and stored.
    made->InitIdentity(true);
    made->setName(name.c_str());
    EXPECT_TRUE(udb().addObjectToGroup(made.get(), group));
    return made;
  }
  // The screen pushed from the menu, as the application shows the search screens.
  void Show(std::shared_ptr<ui::ViewController> screen) {
    // The stack is kept in a member because Depth() and the tests read it later. Showing another
    // screen replaces the whole stack.
    navigation = testsupport::ApplicationStack(std::move(screen));
    window->setRootViewController(navigation);
    Settle();
  }
  // How many screens stand above the menu.
  size_t Depth() const { return navigation->viewControllers().size() - 1; }
  // Several passes, because layout can queue work on the main queue and that work can change the
  // layout again.
  static void Settle() {
    for (int i = 0; i < 4; ++i) {
      ui::testing::settle();
      testsupport::runUntilIdle();
    }
  }
  // Waits for work on the sources' own queues too.
  static void SettleBackground(const std::function<bool()>& done) {
    // The interface is settled before every check, so done() sees the state after any work that
    // has just arrived.
    testsupport::waitFor([&] {
      ui::testing::settle();
      return done();
    });
    Settle();
  }
  ui::Point Center(ui::TableView& table, ui::IndexPath path) {
    // The rectangle is in the table's own coordinates. The conversion takes scrolling into
    // account, but a row outside the visible part is not scrolled into view.
    ui::Rect r = table.rectForRowAtIndexPath(path);
    return table.convertPointToView({r.midX(), r.midY()}, nullptr);
  }
  void Tap(ui::TableView& table, ui::IndexPath path) {
    testsupport::TouchDriver(window).tap(Center(table, path));
    Settle();
  }
  void LongPress(ui::TableView& table, ui::IndexPath path) {
    testsupport::TouchDriver(window).longPress(Center(table, path));
    Settle();
  }
  ::testing::AssertionResult MatchesGolden(const std::string& name, double scale) {
    Settle();
    return testsupport::ViewMatchesGolden(*window, scale,
                                          std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + name + ".png");
  }

  // Members are built in this order, before the constructor body, and destroyed in reverse. The
  // sandbox, look and clock therefore exist before the map and the window are made, and outlive
  // them.
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  testsupport::ApplicationLook look;
  testsupport::VirtualClock clock;
  testsupport::TempDir dir;
  std::shared_ptr<SearchAppServices> app;
  std::shared_ptr<TreeDataset> places = std::make_shared<TreeDataset>(SamplePlaces());
  std::shared_ptr<MapView> map = MapView::create({{0, 0}, {390, 844}});
  std::shared_ptr<ui::Window> window = ui::Window::create(testsupport::ScreenFrame());
  // Null until the first Show(), so Depth() may be called only after it.
  std::shared_ptr<ui::NavigationController> navigation;
};

}  // namespace searchtest
