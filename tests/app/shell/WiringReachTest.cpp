// What the launched application shows with the shipped bundle where the screens' own tests
// use doubles: objects' icons in the info panel and in Favorites, a guide found by the
// menu's search, a `screen=` link on a phone, a move outside the installed maps, refused
// imports, the activity row and a long press on a recent object.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/mapscreen/InfoView.h"
#include "app/mapscreen/MapViewController.h"
#include "app/datasets/screens/PDBPlaceDetailViewController.h"
#include "app/objects/favorites/FavoritesViewController.h"
#include "app/objects/screens/PinDetailViewController.h"
#include "app/search/screens/OmniSearchController.h"
#include "app/search/screens/RecentsViewController.h"
#include "app/shell/InfoViewPanel.h"
#include "app/shell/MenuViewController.h"
#include "app/toolkit/OVActivityTableViewCell.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/ns/URL.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"
#include "tests/app/Import/ZipFixtures.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TouchDriver.h"

namespace {

// Real-time patience for work off the main thread; a passing test never waits it out.
constexpr double kPatience = 300;

// Every test starts with LaunchPhone, acts through the launched delegate `plain`, then looks at
// the window, the alerts or the info panel. The application does much of its work on queues, so
// the helpers that act on it call settleAll before they return, and a test that acts directly has
// to do the same before it checks anything.
class WiringReachTest : public VexilAppDelegateTest {
 protected:
  // The order matters: the sandbox has to exist before the launch reads or stores anything, and
  // alerts can be dismissed only once the launch has put them up. Tests that count alerts rely on
  // starting with none left over.
  void LaunchPhone() {
    makeSandbox();
    launchOn(ui::UserInterfaceIdiom::Phone);
    dismissLaunchAlerts();
  }

  std::shared_ptr<ui::Window> Window() { return plain->window(); }

  // Needs a launched map screen whose info panel is an InfoViewPanel. The view stays the panel's
  // own, so tests ask for it again after each object instead of keeping the reference.
  InfoView& Info() {
    auto* panel = dynamic_cast<InfoViewPanel*>(plain->mapViewController()->infoPanel());
    EXPECT_TRUE(panel);
    return panel->infoView();
  }

  // What the window shows over the map: the presented navigation stack, if any.
  std::shared_ptr<ui::NavigationController> PresentedStack() {
    // Null both when nothing is presented and when the presented controller is not a navigation
    // stack, which is why the tests also use it to check that the menu has gone.
    return std::dynamic_pointer_cast<ui::NavigationController>(
        Window()->rootViewController()->presentedViewController());
  }

  // Closes the alert with its last button, the one that cancels.
  static bool Cancel(ui::AlertController& alert) {
    // The emptiness check comes first because size() is unsigned: with no actions, size() - 1
    // would wrap to a huge index. With two actions, index 1 is pressed.
    return !alert.actions().empty() && alert.pressActionAtIndex(alert.actions().size() - 1);
  }

  // Cancels every alert up, in turn: what they said.
  std::vector<std::string> AnswerAlerts() {
    std::vector<std::string> messages;
    // Settling after each press lets that alert go and the next one come up. An alert that cannot
    // be cancelled ends the loop, which would otherwise find the same one on top forever; its
    // message is already recorded by then.
    while (std::shared_ptr<ui::AlertController> alert = ui::testing::topmostAlert()) {
      messages.push_back(alert->message());
      if (!Cancel(*alert)) break;
      settleAll();
    }
    return messages;
  }

  // The alert saying the message, unanswered; the ones before it (hints) are cancelled.
  std::shared_ptr<ui::AlertController> AlertSaying(const std::string& message) {
    // The message has to match whole. The alert found stays up, so the caller can press one of its
    // other actions; null means the alerts ran out, or one could not be cancelled, before the
    // message appeared.
    while (std::shared_ptr<ui::AlertController> alert = ui::testing::topmostAlert()) {
      if (alert->message() == message) return alert;
      if (!Cancel(*alert)) break;
      settleAll();
    }
    return nullptr;
  }

  bool Open(const std::string& url) {
    // The result is the delegate's own answer to the link, kept while the queues settle, so on
    // return both the verdict and the resulting screens or alerts can be checked. A taken link
    // need not move the map: places outside the installed maps are taken too, and answered with an
    // alert.
    const bool taken = plain->applicationOpenURLOptions(*application, url, {});
    settleAll();
    return taken;
  }

  // The centre of the view in the window.
  static ui::Point CentreInWindow(ui::View& view) {
    // The midpoint comes from the bounds because the conversion starts in the view's own
    // coordinates; a frame would be in those of its superview. TouchDriver is given the converted
    // point, so a tap lands on the view wherever it is scrolled or nested.
    const ui::Rect b = view.bounds();
    return view.convertPointToView({b.midX(), b.midY()}, nullptr);
  }

  // The path of the row whose result is titled so, in a results screen.
  static std::optional<ui::IndexPath> RowTitled(ResultsViewController& screen, const std::string& title) {
    // A screen without a table yet counts as not having the row, so the polling loops can keep
    // asking while it loads.
    if (!screen.tableView()) return std::nullopt;
    ui::TableView& table = *screen.tableView();
    for (int64_t s = 0; s < table.numberOfSections(); ++s) {
      for (int64_t r = 0; r < table.numberOfRowsInSection(s); ++r) {
        // Rows without a result are passed over. With equal titles the first one wins, counted
        // section by section from the top.
        const result_t* result = screen.resultForIndexPath({s, r});
        if (result && screen.resultsManager()->titleForResult(result) == title) return ui::IndexPath{s, r};
      }
    }
    return std::nullopt;
  }
};

// Takes latitude first, as the coordinates are written in the tests, while the world conversion
// takes longitude first. The Casino pin, given as 43.7394, 7.4286, is converted as (7.4286,
// 43.7394).
RefPtr<UserPin> MonacoPin(const char* name, double lat, double lon, int type = UserPin::kNewPin) {
  return RefPtr<UserPin>(CreateUserPin(type, LonLatToWorldCi(lon, lat), name));
}

// A saved straight-line route and a recorded track in Monaco, and a saved pin.
struct SavedObjects {
  // The references keep the objects alive for the whole test, which later compares the panel's
  // object with these by pointer.
  RefPtr<UserPin> pin;
  RefPtr<UserRoute> route;
  RefPtr<UserTrack> track;
};

// Works on the shared database helper, so it is called after the launch has set up the sandboxed
// application. All three objects go into the favorites group, where the Favorites screen can list
// them together.
SavedObjects SaveObjects() {
  UDBHelper& udb = UDBHelper::sharedHelper();
  SavedObjects saved;
  saved.pin = MonacoPin("Casino", 43.7394, 7.4286);
  EXPECT_TRUE(udb.addObjectToGroup(saved.pin.get(), udb.favorites()));

  saved.route = new UserRoute;
  saved.route->name = "Harbour walk";
  saved.route->options.mode = 3;
  // The two ends are route control points, not saved pins: they belong to the route and are not
  // added to the group, so Favorites is not given them as entries of their own.
  for (const auto& [name, lat, lon] : {std::tuple{"Harbour", 43.7347, 7.4217}, std::tuple{"Palace", 43.7314, 7.4200}}) {
    RefPtr<UserPin> point = MonacoPin(name, lat, lon, UserPin::kRouteControlPoint);
    saved.route->AppendDestination(point.get(), nullptr);
  }
  // The route joins the group after both destinations are in place, so what is saved is complete.
  EXPECT_TRUE(udb.addObjectToGroup(saved.route.get(), udb.favorites()));

  saved.track = new UserTrack;
  saved.track->name = "Morning run";
  // Built from the inside out: points into the segment, the segment into the track, then the track
  // into the group.
  RefPtr<UserTrackSegment> segment(new UserTrackSegment);
  for (const auto& [lat, lon] : {std::pair{43.7380, 7.4240}, std::pair{43.7390, 7.4260}, std::pair{43.7400, 7.4280}})
    segment->AppendPoint(LonLatToWorldCi(lon, lat));
  saved.track->AddSegment(segment.get());
  EXPECT_TRUE(udb.addObjectToGroup(saved.track.get(), udb.favorites()));
  return saved;
}

TEST_F(WiringReachTest, PinsRoutesAndTracksShowTheirIconsInFavoritesAndInTheInfoPanel) {
  LaunchPhone();
  const SavedObjects saved = SaveObjects();
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  ASSERT_EQ(PresentedStack(), stack);
  // The type -1 stands for no single kind of object: a pin, a route and a track are all looked for
  // in the one list it opens.
  sharedAppDelegate().presentFavoritesViewControllerForType(-1);
  settleAll();
  auto favorites = std::dynamic_pointer_cast<FavoritesViewController>(stack->topViewController());
  ASSERT_TRUE(favorites && favorites->isViewLoaded());
  for (const char* title : {"Casino", "Harbour walk", "Morning run"}) {
    SCOPED_TRACE(title);
    std::optional<ui::IndexPath> row;
    // The list fills from work off the main thread, so every try first settles the queues and then
    // looks again. The assertion stops the test before an empty row could be dereferenced.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
          settleAll();
          row = RowTitled(*favorites, title);
          return row.has_value();
        },
        kPatience));
    auto cell = favorites->tableView()->cellForRowAtIndexPath(*row);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->imageView()->image());
  }
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();

  // The casts give the three pointers one common type, without which the braced list could not be
  // deduced.
  for (UserObject* object : {static_cast<UserObject*>(saved.pin.get()), static_cast<UserObject*>(saved.route.get()),
                             static_cast<UserObject*>(saved.track.get())}) {
    SCOPED_TRACE(object->name);
    bool shown = false;
    // The callback writes to a local of this loop pass, so it has to run before the pass ends;
    // settleAll gives it the chance to, and the assertion below shows that it did.
    plain->showObjectCompletion(object, [&](bool done) { shown = done; });
    settleAll();
    ASSERT_TRUE(shown);
    ASSERT_EQ(Info().object().get(), object);
    std::shared_ptr<ui::Image> icon = Info().iconImageView()->image();
    ASSERT_TRUE(icon);
    // An image object can exist and still be empty, so a non-null icon alone would not prove that
    // something is drawn.
    EXPECT_GT(icon->size().width, 0);
    // Hiding the object between passes keeps the next icon check from being met by what the panel
    // still shows of the previous one.
    plain->hideObject();
    settleAll();
  }
}

TEST_F(WiringReachTest, TheMenusSearchFindsAGuideArticleByItsTitle) {
  LaunchPhone();
  // Checked first so that missing guides fail at once, instead of as a search that runs out its
  // patience.
  ASSERT_TRUE(plain->dataManagement()->guidesInstalled());
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  auto menu = std::dynamic_pointer_cast<MenuViewController>(stack->viewControllers().front());
  ASSERT_TRUE(menu);
  std::shared_ptr<ui::SearchBar> bar = menu->searchController()->searchBar();
  // The search begins with a real touch on the bar, before any text is set, so the path from the
  // window's touches to the search controller is tested as well.
  testsupport::TouchDriver(Window()).tap(CentreInWindow(*bar));
  settleAll();
  bar->setText("Bodmin");
  OmniSearchController& omni = *menu->omniController();
  ui::TableView* table = menu->tableView().get();
  // Asks the search controller as the table's data source instead of reading the cells on screen,
  // so rows scrolled out of view count too. Rows under other headings are skipped: a result titled
  // "Bodmin" outside the guides section does not satisfy the test.
  auto guideRows = [&] {
    settleAll();
    for (int64_t s = 0; s < omni.numberOfSectionsInTableView(table); ++s) {
      if (omni.titleForHeaderInSection(table, s) != LocalizedString("Sidebar.Guides")) continue;
      for (int64_t r = 0; r < omni.numberOfRowsInSection(table, s); ++r) {
        if (omni.cellForRowAtIndexPath(table, {s, r})->textLabel()->text() == "Bodmin") return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(testsupport::waitFor(guideRows, kPatience)) << log;
  menu->searchController()->setActive(false);
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

TEST_F(WiringReachTest, AScreenLinkOnAPhoneShowsTheMenuWithTheScreenOnTop) {
  LaunchPhone();
  ASSERT_TRUE(Open("quenmap://x?screen=favs.pins"));
  std::shared_ptr<ui::NavigationController> stack = PresentedStack();
  ASSERT_TRUE(stack);
  // The same stack object the map hosting keeps for the menu, not a second one presented for the
  // link.
  EXPECT_EQ(stack, plain->mapHosting()->menuNavViewController());
  auto favorites = std::dynamic_pointer_cast<FavoritesViewController>(stack->topViewController());
  ASSERT_TRUE(favorites);
  EXPECT_EQ(favorites->filterObjType(), UK_PIN);
  EXPECT_EQ(stack->viewControllers().size(), 2u);  // the menu under it

  // A second link while the menu is up replaces the screen.
  ASSERT_TRUE(Open("quenmap://x?screen=maps.all"));
  stack = PresentedStack();
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->topViewController()->className(), "PDBPlaceDetailViewController");
  // Still two: the menu and the new screen. Had the link pushed its screen on top of the
  // favorites, there would be three.
  EXPECT_EQ(stack->viewControllers().size(), 2u);
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

TEST_F(WiringReachTest, AMoveOutsideTheInstalledMapsSaysWhyOnceAndOffersTheRegions) {
  LaunchPhone();
  MapView* map = plain->mapView();
  const Vec2Cd before = map->mapCenter();
  const std::string outside = LocalizedString("Map.OutsideInstalledMaps");
  // Zurich lies outside the sample data's maps.
  ASSERT_TRUE(Open("quenmap://l/47.37/8.54/12/"));
  // Exact equality is meant: the refused move must leave the centre untouched, not merely close to
  // where it was.
  EXPECT_EQ(map->mapCenter().x, before.x);
  EXPECT_EQ(map->mapCenter().y, before.y);
  // Other alerts, such as hints, may come up too, so the message is counted rather than the list
  // compared. Answering them all also clears the way for the next link's alert.
  EXPECT_EQ(Count(AnswerAlerts(), outside), 1);

  // Asked for again, the same place is said again, once; another place too, with the way
  // to the regions.
  ASSERT_TRUE(Open("quenmap://m/Hut/47.37/8.54/12/"));
  EXPECT_EQ(Count(AnswerAlerts(), outside), 1);
  ASSERT_TRUE(Open("quenmap://l/48.8584/2.2945/15/"));
  // This alert must stay unanswered, since AnswerAlerts would press its last action and the one
  // that leads to the regions is the first.
  std::shared_ptr<ui::AlertController> alert = AlertSaying(outside);
  ASSERT_TRUE(alert);
  ASSERT_EQ(alert->actions().front()->title(), LocalizedString("Map.OutsideInstalledMaps.Browse"));
  ASSERT_TRUE(alert->pressActionAtIndex(0));
  settleAll();
  std::shared_ptr<ui::NavigationController> stack = PresentedStack();
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->topViewController()->className(), "PDBPlaceDetailViewController");
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

TEST_F(WiringReachTest, MovesNoOneAskedForOrInsideTheMapsSayNothing) {
  LaunchPhone();
  const std::string outside = LocalizedString("Map.OutsideInstalledMaps");
  // The map coming back from under the menu goes to where it was left: no place of the
  // installed maps before anything was stored, and no move of the user's.
  ASSERT_TRUE(Open("quenmap://x?screen=favs.pins"));
  ASSERT_TRUE(PresentedStack());
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
  // Shows that the menu has really gone before the alerts are counted; with it still up, the count
  // of zero would say nothing about the map's return.
  EXPECT_FALSE(PresentedStack());
  EXPECT_EQ(Count(AnswerAlerts(), outside), 0);
  // A place in Monaco, which the sample data covers.
  ASSERT_TRUE(Open("quenmap://l/43.7384/7.4246/15/"));
  EXPECT_EQ(Count(AnswerAlerts(), outside), 0);
}

TEST_F(WiringReachTest, RefusedImportsSayTheirRealReason) {
  LaunchPhone();
  testsupport::TempDir dir;
  const std::string zip = dir.file("Outside.zip");
  // Neither name stays inside the folder it is unpacked to: the first climbs out of it with "..",
  // the second is an absolute path.
  testfixtures::WriteZip(zip, {{"../escape.gpx", "<gpx/>"}, {"/tmp/absolute.gpx", "<gpx/>"}});
  struct Case {
    std::string path;
    const char* message;
  };
  // Gone.gpx is never created, so its path is well formed but leads to no file.
  for (const Case& c : {Case{zip, "Import.Error.ZipUnsafe"}, Case{dir.file("Gone.gpx"), "Import.Error.FileMissing"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(Open(ns::URL::fileURLWithPath(c.path).absoluteString()));
    // Compares the whole list, so a second alert or a general message beside the real reason fails
    // as well.
    EXPECT_EQ(AnswerAlerts(), std::vector<std::string>{LocalizedString(c.message)});
  }
  // The place the first entry would reach if resolved against the archive's folder:
  // dir/../escape.gpx is escape.gpx in the folder's parent.
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.gpx"));
}

TEST_F(WiringReachTest, TheSampleActivityWithoutOptionsOffersNoScreenToConfigureThem) {
  LaunchPhone();
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  auto menu = std::dynamic_pointer_cast<MenuViewController>(stack->viewControllers().front());
  ASSERT_TRUE(menu && menu->activityCell());
  std::shared_ptr<ui::Button> name = menu->activityCell()->activityButton();
  EXPECT_EQ(name->attributedTitleForState(ui::ControlStateNormal).string().find(
                LocalizedString("Activities.ConfigureHint")),
            std::string::npos);
  EXPECT_FALSE(name->isUserInteractionEnabled());
  // The button ignores touches, so this tap also covers whatever lies behind it: the row must not
  // open a screen either, and the menu stays on top.
  testsupport::TouchDriver(Window()).tap(CentreInWindow(*name));
  settleAll();
  EXPECT_EQ(stack->topViewController(), std::shared_ptr<ui::ViewController>(menu));
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

TEST_F(WiringReachTest, ALongPressOnARecentObjectShowsItOnTheMapInsteadOfOpeningIt) {
  LaunchPhone();
  RefPtr<UserPin> pin = MonacoPin("Fontvieille", 43.7290, 7.4160);
  // Stored before the screen opens, in the recents group that the screen lists.
  EXPECT_TRUE(UDBHelper::sharedHelper().addObjectToGroup(pin.get(), UDBHelper::sharedHelper().recents()));
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  sharedAppDelegate().presentSearchViewControllerRecents();
  settleAll();
  auto recents = std::dynamic_pointer_cast<RecentsViewController>(stack->topViewController());
  ASSERT_TRUE(recents);
  std::optional<ui::IndexPath> row;
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        settleAll();
        row = RowTitled(*recents, "Fontvieille");
        return row.has_value();
      },
      kPatience));
  auto cell = recents->tableView()->cellForRowAtIndexPath(*row);
  ASSERT_TRUE(cell);
  testsupport::TouchDriver(Window()).longPress(CentreInWindow(*cell));
  settleAll();
  EXPECT_EQ(plain->activeObject(), pin.get());
  EXPECT_FALSE(PresentedStack());  // the menu made way for the map
  // The local pointer keeps the stack alive after the menu has closed, so a detail screen pushed
  // during the press would still be found in it.
  for (const auto& screen : stack->viewControllers())
    EXPECT_FALSE(std::dynamic_pointer_cast<PinDetailViewController>(screen));
}

}  // namespace
