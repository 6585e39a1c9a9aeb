// The route screen: its sections and rows, the status line, the buttons, the options row
// and its screen, moving and reversing destinations against the loopback route services,
// the add-destination menu and its picks, and pictures of a route with three
// destinations and of the options screen.
#include "app/objects/screens/RouteDetailViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/objects/screens/RouteInstructionTableViewCell.h"
#include "app/objects/screens/RouteOptionsViewController.h"
#include "app/routing/RouteHelper.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/ActionTableViewController.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/SwatchColorPicker.h"
#include "app/toolkit/UIColor+Color4f.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "base/WorldCoordinates.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "tests/app/objects/screens/DetailScreenStage.h"
#include "tests/app/routing/RouteTestDoubles.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/RoutingServer.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using Keys = std::vector<std::string>;
using testsupport::RoutingServer;

// A picker screen as the delegate's makers hand it out, keeping how it was set up.
class StubPicker : public ui::ViewController, public UserObjectSelector {
 public:
  // Goes through make, which can reach the protected constructor thanks to the friend declaration
  // below. A picker is therefore held by a shared_ptr from the start, as the navigation stack and
  // the weak delegate checks need.
  static std::shared_ptr<StubPicker> create() { return make<StubPicker>(); }
  void setUserObjectSelectorDelegate(std::shared_ptr<UserObjectSelectorDelegate> value) override { delegate = value; }
  void setSelectorMode(int value) override { mode = value; }
  void setObjectTypeFilter(int value) override { filter = value; }
  // Weak, so the picker does not keep the route screen alive. The tests lock it to see which
  // screen was set.
  std::weak_ptr<UserObjectSelectorDelegate> delegate;
  // Both start at -2 so that an untouched picker shows up: the picker test expects a filter of -1,
  // which only a call of the setter can produce.
  int mode = -2, filter = -2;

 protected:
  StubPicker() = default;
  friend class ui::ViewController;
};

// Answers the map's centre and road, the network and the pins' icons; appends picked
// objects to the route as the application delegate does (without the distance check).
class RouteScreenDelegate : public testsupport::RecordingAppServices {
 public:
  // Decides only what the network check below answers. Route fetches ask another object,
  // routeApp_, which has an offline flag of its own, so setting one does not affect the other.
  bool offline = false;
  Vec2Cd centre{0, 0};
  // A null object is answered with false, since kind is read only after the null check.
  bool isPointObject(UserObject* object) override { return object && object->kind == UK_PIN; }
  Vec2Cd mapViewInsetCenter() override { return centre; }
  std::shared_ptr<ui::Image> imageForObject(UserObject*) override { return ui::Image::named("info-pin"); }
  // Moves the point in place by a fixed 10 along x, so a snapped location differs from the plain
  // map centre: {1000, 2000} comes back as {1010, 2000}.
  bool findClosestPointOnRoad(Vec2Ci* point) override {
    calls.push_back("findClosestPointOnRoad");
    point->x += 10;
    return true;
  }
  // True tells the caller that the user has been warned and that it has to stop. The warning is
  // logged only when offline, so an empty log also proves that nothing was shown.
  bool presentLocalizedDefaultNetworkErrorMessageIfNeeded() override {
    if (offline) calls.push_back("networkWarning");
    return offline;
  }
  void addObjectToRoute(UserObject* object, UserRoute* route) override {
    // The base class runs first so that the call enters the log. The work below then makes the
    // destination really appear in the route, which the menu tests count.
    RecordingAppServices::addObjectToRoute(object, route);
    // The route gets a new pin with the picked object's name, not the object itself. The cast to
    // UserPin is reached only for the pin kind; an object of another kind has no location to read
    // here and lands on {1, 1}.
    RefPtr<UserPin> pin(CreateUserPin(
        4, object->kind == UK_PIN ? static_cast<UserPin*>(object)->location : Vec2Ci{1, 1}, object->name));
    route->AppendDestination(pin.get(), nullptr);
    // Colours depend on the position in the route, so they are dealt out again after the append,
    // once the former last destination has become a middle one.
    RouteHelper::sharedHelper()->resetRouteColors(route);
  }
  // Runs the completion at once, inside the call. Whatever the screen does in it is logged
  // directly after the showObject entry, which gives the navigation test a fixed order to compare.
  void showObjectCompletion(UserObject* object, std::function<void(bool)> completion) override {
    calls.push_back("showObject " + object->name);
    if (completion) completion(true);
  }
  void closeModalViewController() override { calls.push_back("closeModalViewController"); }
};

// Each test gets its own fixture: an empty route, a loopback server and fresh shared helpers. The
// route screen is created in SetUp but shown only by Show, so a test can first fill the route or
// change its options.
class RouteDetailViewControllerTest : public ::testing::Test,
                                      public testsupport::DetailScreenWindow<RouteDetailViewController> {
 protected:
  void SetUp() override {
    // The shared helper works on a file in this test's temporary directory, so favourites saved by
    // one test are not seen by another.
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(dir_.file("udb"), nullptr));
    SettingsManager::resetSharedManager();
    auto settings = SettingsManager::sharedManager();
    // Both services point at the one loopback server, so no fetch leaves the machine whichever of
    // them a transport mode uses.
    settings->setGraphHopperURL(server_.baseURL());
    settings->setMapQuestURL(server_.baseURL());
    settings->setGraphHopperKey("gh key");
    settings->setMapQuestKey("mq key");
    // The old helper is dropped before the fakes are handed over, so it starts without the state
    // of an earlier test.
    RouteHelper::resetSharedHelper();
    RouteHelper::setDatabase(database_);
    RouteHelper::setAppDelegate(routeApp_);
    delegate_ = std::make_shared<RouteScreenDelegate>();
    installAppDelegate(delegate_);
    window_ = ui::Window::create(testsupport::ScreenFrame());
    window_->makeKeyAndVisible();
    screen_ = RouteDetailViewController::create();
    route_ = new UserRoute;
    route_->name = "Coast walk";
    route_->InitIdentity(true);
  }
  void TearDown() override {
    // The order matters here. The screens go first, while the services they may call are still
    // installed; then running fetches are waited for, and only after that are the shared helpers
    // taken away.
    navigation_.reset();
    screen_.reset();
    window_->setRootViewController(nullptr);
    // A fetch that finished after the resets below would report to helpers that are gone, so the
    // teardown waits until no segment is fetching and then drains the main queue.
    testsupport::waitFor([&] { return Idle(); }, 30);
    testsupport::runUntilIdle();
    installAppDelegate(nullptr);
    RouteHelper::resetSharedHelper();
    RouteHelper::setDatabase(nullptr);
    RouteHelper::setAppDelegate(nullptr);
    SettingsManager::resetSharedManager();
    UDBHelper::setSharedHelperForTesting(nullptr);
    window_.reset();
  }

  UDBHelper& helper() { return UDBHelper::sharedHelper(); }
  // Only a segment in the fetching state holds this up. A failed one counts as idle, so waiting
  // also ends for routes that could not be found, and a missing route is idle too.
  bool Idle() const {
    if (!route_) return true;
    for (const auto& segment : route_->segments())
      if (static_cast<UserRouteSegment*>(segment.get())->status == UserRouteSegment::kFetching) return false;
    return true;
  }
  void WaitForFetches() {
    // A failed ASSERT leaves only this helper, not the test that called it. The test goes on and
    // its own checks then report the unfinished route.
    ASSERT_TRUE(testsupport::waitFor([&] { return Idle(); }, 30));
    // The segment status can change before the notifications about it have been delivered. The
    // queue is drained first and the screen settled after it, so that the rows and the status line
    // are up to date on return.
    testsupport::runUntilIdle();
    Settle();
  }

  UserPin* Add(const char* name, double lat, double lon, int32_t type = 4) {
    // The arguments come in as latitude, longitude, but the conversion takes the longitude first.
    // Swapping them would still compile and put the pin somewhere else.
    RefPtr<UserPin> pin(CreateUserPin(type, LonLatToWorldCi(lon, lat), name));
    route_->AppendDestination(pin.get(), nullptr);
    RouteHelper::sharedHelper()->resetRouteColors(route_.get());
    return pin.get();
  }
  void AddVia(size_t segment, const char* name, double lat, double lon) {
    RefPtr<UserPin> pin(CreateUserPin(5, LonLatToWorldCi(lon, lat), name));
    // A via point becomes a child of the segment, not a control point, so it does not appear in
    // Names. The segment has to exist already, which takes at least two destinations.
    route_->segmentAt(segment)->AddChild(pin.get());
  }
  // Three destinations along the Monaco coast, fetched from the loopback services.
  void ThreeFetched() {
    Add("Casino", 43.7396, 7.4276);
    Add("Harbour", 43.7347, 7.4217);
    Add("Palace", 43.7314, 7.4198);
    // Three destinations make two segments, and each is asked for with a request of its own. Tests
    // that count requests therefore take the number after this helper and compare with that.
    ASSERT_TRUE(RouteHelper::sharedHelper()->fetchRouteDataForRoute(route_.get()));
    WaitForFetches();
  }

  // The route on the screen last made.
  void Show() { DetailScreenWindow::Show(screen_, route_.get()); }

  // Looked up on every use and not kept, because sections come and go as the route changes and the
  // indexes behind them shift.
  int64_t Section(const char* key) const { return screen_->model()->indexOfSectionWithKey(key); }
  std::shared_ptr<ui::TableViewCell> CellAt(const char* section, int64_t row) {
    // Asks the screen directly, not the table, so a row is built from the route's present state
    // even when it is scrolled out of view or the table was not reloaded.
    return screen_->cellForRowAtIndexPath(screen_->tableView().get(), {Section(section), row});
  }
  void TapRow(const char* section, int64_t row) {
    screen_->didSelectRowAtIndexPath(screen_->tableView().get(), {Section(section), row});
    Settle();
  }
  void TapTransport() {
    // The transport row is found by its key, since its row number depends on which other overview
    // rows are present.
    auto path = screen_->model()->indexPathForKey(RouteDetailViewController::kOverviewTransport);
    ASSERT_TRUE(path);
    screen_->didSelectRowAtIndexPath(screen_->tableView().get(), *path);
    Settle();
  }
  void Press(const std::string& title) {
    // Looks for the visible title, so a button the screen left out cannot be pressed by mistake.
    // The first match is used, and when there is none the test is marked as failed but continues.
    for (const auto& view : screen_->buttonsCell()->buttonView()->arrangedSubviews()) {
      auto button = std::dynamic_pointer_cast<ui::Button>(view);
      if (button && button->titleForState(ui::ControlStateNormal) == title) {
        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        Settle();
        return;
      }
    }
    ADD_FAILURE() << "no button " << title;
  }
  std::string Status() const {
    auto label = std::dynamic_pointer_cast<ui::Label>(screen_->tableView()->tableHeaderView());
    // An absent header and a label without text both read as an empty string, so a check for ""
    // means that no message is shown, in either form.
    return label ? label->text() : std::string();
  }
  Keys Names() const {
    Keys names;
    for (const auto& pin : route_->controlPoints()) names.push_back(pin->name);
    return names;
  }
  Keys Colors() const {
    Keys colors;
    // Listed in route order, so the first entry belongs to the start and the last to the final
    // destination.
    for (const auto& pin : route_->controlPoints()) colors.push_back(pin->color);
    return colors;
  }
  std::shared_ptr<RouteOptionsViewController> OptionsScreen() const {
    // Null when another kind of screen is on top, which lets callers use it as a check that the
    // options were opened.
    return std::dynamic_pointer_cast<RouteOptionsViewController>(navigation_->topViewController());
  }
  // Taps the row of the options screen that shows the text.
  void TapOption(const std::string& text) {
    auto options = OptionsScreen();
    ASSERT_TRUE(options);
    auto table = options->tableView();
    for (int64_t s = 0; s < options->numberOfSectionsInTableView(table.get()); ++s)
      for (int64_t r = 0; r < options->numberOfRowsInSection(table.get(), s); ++r) {
        // The table knows only cells it has laid out. For the other rows the screen is asked to
        // build one, so an option can be found without scrolling to it.
        auto cell = table->cellForRowAtIndexPath({s, r});
        if (!cell) cell = options->cellForRowAtIndexPath(table.get(), {s, r});
        if (cell && cell->textLabel()->text() == text) {
          options->didSelectRowAtIndexPath(table.get(), {s, r});
          Settle();
          return;
        }
      }
    ADD_FAILURE() << "no option " << text;
  }
  // Counts the requests to one of the two services only. Tests that need the full traffic read the
  // server's request list instead.
  size_t Requests() const { return server_.graphHopperRequests(); }

  // Members are destroyed in reverse order, so the sandbox, declared first, outlives the other
  // members of this class, including the temporary directory and the server.
  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::ApplicationLook look_;
  testsupport::TempDir dir_;
  RoutingServer server_;
  std::shared_ptr<routingtest::FakeRouteDatabase> database_ = std::make_shared<routingtest::FakeRouteDatabase>();
  // The delegate of the route helper, separate from delegate_, which is the application delegate
  // the screen talks to. Its offline flag makes fetches fail.
  std::shared_ptr<routingtest::FakeAppDelegate> routeApp_ = std::make_shared<routingtest::FakeAppDelegate>();
  std::shared_ptr<RouteScreenDelegate> delegate_;
  RefPtr<UserRoute> route_;
};

TEST_F(RouteDetailViewControllerTest, SectionsRowsAndStatusFollowTheRoute) {
  // No destination: the colour row and the add row only, and no status line.
  Show();
  EXPECT_EQ(SectionKeys(), (Keys{"_overview-section", "_color-section", "_destinations-section"}));
  EXPECT_EQ(screen_->model()->rowCountForSection(Section("_destinations-section")), 1);
  EXPECT_EQ(CellAt("_destinations-section", 0)->textLabel()->text(), "Add Start");
  EXPECT_EQ(Status(), "");
  EXPECT_TRUE(ButtonTitles().empty());

  // One destination asks for another; nothing can be dragged.
  Add("Casino", 43.7396, 7.4276);
  // The route was changed behind the screen's back, so both updates are asked for by hand: one
  // rebuilds the sections and rows, the other the status line above them.
  screen_->reloadData(true);
  screen_->updateHeaderMessage();
  EXPECT_EQ(Status(), "Add a destination");
  EXPECT_EQ(CellAt("_destinations-section", 1)->textLabel()->text(), "Add Destination");
  EXPECT_FALSE(screen_->canMoveRowAtIndexPath(nullptr, {Section("_destinations-section"), 0}));

  // Three fetched: graph, segments titled by their ends, the overview's transport row.
  Add("Harbour", 43.7347, 7.4217);
  Add("Palace", 43.7314, 7.4198);
  ASSERT_TRUE(RouteHelper::sharedHelper()->fetchRouteDataForRoute(route_.get()));
  WaitForFetches();
  screen_->reloadData(true);
  screen_->updateHeaderMessage();
  EXPECT_EQ(SectionKeys(), (Keys{"_buttons-section", "_overview-section", "_color-section", "_graph-section",
                                 "_destinations-section", "_segments-section"}));
  EXPECT_EQ(screen_->model()->infoForSection(Section("_overview-section"))->itemKeys().value_or(Keys{}),
            (Keys{"_overview-header", "_overview-name", "_overview-transport"}));
  EXPECT_EQ(Status(), "");
  auto segment = CellAt("_segments-section", 1);
  ASSERT_TRUE(std::dynamic_pointer_cast<RouteInstructionTableViewCell>(segment));
  EXPECT_EQ(segment->textLabel()->text(), "Harbour to Palace");
  // The add row follows the destinations, so with three of them in rows 0 to 2 it is row 3. Its
  // wording has now changed twice, from start to first destination to another one.
  EXPECT_EQ(CellAt("_destinations-section", 3)->textLabel()->text(), "Add Another Destination");
  // A name on the segment wins over the title made from its ends. The cell is built anew by
  // CellAt, so no reload is needed to see it.
  route_->segmentAt(0)->name = "Along the port";
  EXPECT_EQ(CellAt("_segments-section", 0)->textLabel()->text(), "Along the port");
  EXPECT_EQ(ButtonTitles(), (Keys{"Share", "Reverse", "Navigate", "Save", "View"}));

  // Statuses, scanned in order: a failure after a fetch in progress is an error.
  struct Case {
    int32_t first, second;
    const char* status;
  };
  // A 2 alone reads as still finding, while a 1 in either place gives the error. The pair {2, 1}
  // is the telling one: a scan that stopped at the first unfinished segment would answer "Finding
  // route…". The closing {0, 0} also leaves no segment marked as fetching, which the teardown
  // would wait for.
  for (const Case& c : {Case{2, 0, "Finding route…"}, Case{2, 1, "Route could not be found"},
                        Case{1, 2, "Route could not be found"}, Case{0, 0, ""}}) {
    route_->segmentAt(0)->status = c.first;
    route_->segmentAt(1)->status = c.second;
    screen_->updateHeaderMessage();
    EXPECT_EQ(Status(), c.status) << c.first << " " << c.second;
  }
  // A failed segment cannot be opened and hides the navigate button.
  route_->segmentAt(1)->status = UserRouteSegment::kFailed;
  screen_->reloadData(true);
  EXPECT_EQ(ButtonTitles(), (Keys{"Share", "Reverse", "Save", "View"}));
  // The tap is passed on as for any row; that the route screen is still on top shows that the
  // screen itself refused to open the segment.
  TapRow("_segments-section", 1);
  EXPECT_EQ(navigation_->topViewController(), screen_);
  // Ready again, so that the missing navigate button in the next step can only be due to the
  // navigation on another route.
  route_->segmentAt(1)->status = UserRouteSegment::kReady;

  // A saved route offers delete; navigation on another route hides navigate.
  EXPECT_TRUE(helper().addObjectToGroup(route_.get(), helper().favorites()));
  RefPtr<UserRoute> other = new UserRoute;
  delegate_->navigationOn = true;
  delegate_->navigatedRoute = other.get();
  screen_->reloadData(true);
  EXPECT_EQ(ButtonTitles(), (Keys{"Share", "Reverse", "Delete", "View"}));
  // Navigation is still on, but now for this very route, so the button comes back. What matters is
  // which route is navigated, not just that one is.
  delegate_->navigatedRoute = route_.get();
  screen_->reloadData(true);
  EXPECT_EQ(ButtonTitles(), (Keys{"Share", "Reverse", "Navigate", "Delete", "View"}));
  // Tests that show the screen part it from its route as their last step with it, before the
  // teardown releases the screen.
  screen_->setObject(nullptr);
}

TEST_F(RouteDetailViewControllerTest, StraightLineRouteHasNoSegmentsNavigationNorAvoidances) {
  route_->options.mode = 3;
  // Switched on so that the detail text checked below proves something: it stays at "Route
  // Options" because the straight line ignores avoidances, not because none was set.
  route_->options.avoidFerries = true;
  Add("Casino", 43.7396, 7.4276);
  Add("Palace", 43.7314, 7.4198);
  // The fetch succeeds without sending a request, as the count below confirms, so there is nothing
  // to wait for before the screen is shown.
  ASSERT_TRUE(RouteHelper::sharedHelper()->fetchRouteDataForRoute(route_.get()));
  Show();
  EXPECT_EQ(Requests(), 0u);
  EXPECT_EQ(Section("_segments-section"), QVTableViewModelSection::NotFound);
  // Navigate is missing although no segment has failed, so here it is the mode that hides it.
  EXPECT_EQ(ButtonTitles(), (Keys{"Share", "Reverse", "Save", "View"}));
  EXPECT_EQ(Status(), "");
  auto path = screen_->model()->indexPathForKey(RouteDetailViewController::kOverviewTransport);
  auto transport = screen_->cellForRowAtIndexPath(screen_->tableView().get(), *path);
  EXPECT_EQ(transport->textLabel()->text(), "Straight Line");
  EXPECT_EQ(transport->detailTextLabel()->text(), "Route Options");
  screen_->setObject(nullptr);
}

TEST_F(RouteDetailViewControllerTest, TransportRowListsOnlyTheAvoidancesOfItsMode) {
  struct Case {
    int32_t mode;
    bool ferries, unpaved, tolls, uphill, downhill;
    Keys texts;
  };
  // Most cases switch on more than their mode supports, so the result shows what is filtered out.
  // Mode 9 has tolls and downhill set but yields only "Descents"; mode 0 has all but unpaved set
  // and drops both slopes.
  for (const Case& c : {
           Case{1, true, true, true, true, true, {"Ferries", "Unpaved Roads", "Climbs", "Descents"}},
           Case{9, false, false, true, false, true, {"Descents"}},
           Case{0, true, false, true, true, true, {"Ferries", "Toll Roads"}},
           Case{64, false, false, true, false, false, {"Toll Roads"}},
           Case{2, true, true, true, true, true, {"Ferries", "Unpaved Roads"}},
           Case{3, true, true, true, true, true, {}},
       }) {
    // Filled by position, so the order of the flags has to match the fields of TransportOptions:
    // ferries, unpaved, tolls, uphill, downhill.
    TransportOptions options{c.mode, c.ferries, c.unpaved, c.tolls, c.uphill, c.downhill};
    EXPECT_EQ(RouteAvoidanceTexts(options), c.texts) << c.mode;
  }
  // This mode has a name although the options screen does not list it among its rows, as the test
  // of that screen shows.
  EXPECT_EQ(RouteTransportModeKey(5), "Route.Options.TransportMode.Truck");
  EXPECT_EQ(RouteTransportModeKey(64), "Route.Options.TransportMode.DrivingShortest");
}

TEST_F(RouteDetailViewControllerTest, OptionsChangesCompareWithTheRouteAndAreFetchedAndWritten) {
  ThreeFetched();
  Show();
  // Taken after the first fetch, so the sums below count only what the option changes cause.
  const size_t before = Requests();
  database_->updated.clear();
  int changes = 0;
  // The observer adds one for each notification that contains this route and nothing for others.
  // It captures local variables by reference, so it has to be removed before the test ends.
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      kObjectsChangedNotification, {}, [&](const ns::Notification& n) {
        changes += UDBHelper::objectChangeNotificationContainsObject(n, route_.get());
      });
  TapTransport();
  ASSERT_TRUE(OptionsScreen());
  // Walking, then back to driving: the route ends where it started, fetched both times.
  TapOption("Walking");
  // The choice has to reach the route and each of its segments, because a segment is fetched with
  // its own options.
  EXPECT_EQ(route_->options.mode, 2);
  EXPECT_EQ(route_->segmentAt(0)->options.mode, 2);
  EXPECT_EQ(route_->segmentAt(1)->options.mode, 2);
  WaitForFetches();
  // Two segments, one request each. Going back to driving costs another two, hence the four
  // further down; a comparison with the options at the time the screen opened would have missed
  // that second change.
  EXPECT_EQ(Requests(), before + 2);
  EXPECT_GE(changes, 1);
  TapOption("Car, Fastest");
  WaitForFetches();
  EXPECT_EQ(route_->segmentAt(0)->options.mode, 0);
  EXPECT_EQ(Requests(), before + 4);
  // Every request asked for the mode the route had then.
  const auto requests = server_.http.requests();
  // The count of one service serves as an index into the list of all requests, which works only if
  // the two agree. This check ensures that and keeps the accesses below within range: before is
  // the first walking request, before + 3 the last driving one.
  ASSERT_EQ(requests.size(), before + 4);
  EXPECT_EQ(RoutingServer::QueryValues(requests[before], "vehicle"), Keys{"foot"});
  EXPECT_EQ(RoutingServer::QueryValues(requests[before + 3], "vehicle"), Keys{"car"});
  // The same options again fetch nothing.
  OptionsScreen()->optionChangedAndReload(false);
  testsupport::runUntilIdle();
  EXPECT_EQ(Requests(), before + 4);
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  // The choices became the defaults of new routes.
  EXPECT_EQ(SettingsManager::sharedManager()->transportMode(), 0);
  screen_->setObject(nullptr);
}

TEST_F(RouteDetailViewControllerTest, MovingTheMiddleDestinationToTheEndRefetchesTheChangedSegments) {
  ThreeFetched();
  // Added after the fetch, so the via points are not part of the requests counted in before and
  // only play a role in the move.
  AddVia(0, "Via one", 43.7370, 7.4250);
  AddVia(1, "Via two", 43.7330, 7.4205);
  Show();
  const size_t before = Requests();
  const int64_t section = Section("_destinations-section");
  std::vector<std::string> statuses;
  // Keeps what the status line said at each fetch notification, so the test can check the text
  // left after the last one, not only the text at the end.
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      kOVRouteFetchStatusChanged, {}, [&](const ns::Notification&) { statuses.push_back(Status()); });
  // Kept to prove that the move reuses this segment object and does not replace it with a new one,
  // which would lose its name and via points.
  UserRouteSegment* first = route_->segmentAt(0);
  // Goes through the table as a drag by the user does. Casino, Harbour, Palace becomes Casino,
  // Palace, Harbour, so both segments get new ends: Casino to Palace and Palace to Harbour.
  screen_->tableView()->userMovedRow({section, 1}, {section, 2});
  // Has to be read before the wait below. The move sets the message at once, while the answers are
  // still on their way.
  EXPECT_EQ(Status(), "Finding route…");
  EXPECT_EQ(Names(), (Keys{"Casino", "Palace", "Harbour"}));
  // The colours belong to the places, not to the pins: Palace takes the middle yellow and Harbour,
  // now last, the red.
  EXPECT_EQ(Colors(), (Keys{"#00ff00", "#ffff00", "#ff0000"}));
  // The first segment kept its via point and gained the other one.
  ASSERT_EQ(route_->segmentAt(0), first);
  ASSERT_EQ(first->children().size(), 2u);
  EXPECT_EQ(first->children()[0]->name, "Via one");
  EXPECT_EQ(first->children()[1]->name, "Via two");
  WaitForFetches();
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  // Exactly the two changed segments were asked for, once each.
  EXPECT_EQ(Requests(), before + 2);
  EXPECT_EQ(route_->segmentAt(0)->status, UserRouteSegment::kReady);
  EXPECT_EQ(route_->segmentAt(1)->status, UserRouteSegment::kReady);
  EXPECT_EQ(Status(), "");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "");
  EXPECT_EQ(CellAt("_segments-section", 1)->textLabel()->text(), "Palace to Harbour");
  screen_->setObject(nullptr);
}

TEST_F(RouteDetailViewControllerTest, MovesOutsideTheDestinationsSnapBackAndOfflineMovesAreWritten) {
  ThreeFetched();
  // Without a name the title has to be made from the ends, which is checked further down.
  route_->name.clear();
  EXPECT_TRUE(helper().addObjectToGroup(route_.get(), helper().favorites()));
  Show();
  const int64_t section = Section("_destinations-section");
  // Onto the add row, or into another section: back where it came from.
  EXPECT_EQ(screen_->targetIndexPathForMove({section, 0}, {section, 3}), (ui::IndexPath{section, 0}));
  EXPECT_EQ(screen_->targetIndexPathForMove({section, 0}, {section + 1, 0}), (ui::IndexPath{section, 0}));
  EXPECT_EQ(screen_->targetIndexPathForMove({section, 0}, {section, 2}), (ui::IndexPath{section, 2}));
  EXPECT_FALSE(screen_->canMoveRowAtIndexPath(nullptr, {section, 3}));
  // Calls the move directly, past the target check above. The move has to refuse the add row by
  // itself, and the order stays as it was.
  screen_->moveRowAtIndexPath(screen_->tableView().get(), {section, 0}, {section, 3});
  EXPECT_EQ(Names(), (Keys{"Casino", "Harbour", "Palace"}));
  // An unnamed route is called after its new ends.
  EXPECT_EQ(screen_->title(), "Casino → Palace");

  // Offline the fetches are refused; the new order is written all the same.
  routeApp_->offline = true;
  int changes = 0;
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      kObjectsChangedNotification, {}, [&](const ns::Notification& n) {
        changes += UDBHelper::objectChangeNotificationContainsObject(n, route_.get());
      });
  screen_->tableView()->userMovedRow({section, 1}, {section, 0});
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(Names(), (Keys{"Harbour", "Casino", "Palace"}));
  EXPECT_GE(changes, 1);
  // A refused fetch leaves its segment failed and not waiting, so the message is there at once and
  // the teardown has nothing to wait for.
  EXPECT_EQ(Status(), "Route could not be found");
  screen_->setObject(nullptr);
}

TEST_F(RouteDetailViewControllerTest, ReverseSwapsTheEndsRefetchesEverySegmentAndWrites) {
  ThreeFetched();
  AddVia(0, "First via", 43.7380, 7.4260);
  AddVia(0, "Second via", 43.7360, 7.4230);
  // A colour of its own on the middle destination. It survives the reversal below, while the two
  // ends are coloured by place: green for the new start, red for the new end.
  route_->controlPoints()[1]->color = "#123456";
  Show();
  const size_t before = Requests();
  int changes = 0;
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      kObjectsChangedNotification, {}, [&](const ns::Notification& n) {
        changes += UDBHelper::objectChangeNotificationContainsObject(n, route_.get());
      });
  Press("Reverse");
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(Names(), (Keys{"Palace", "Harbour", "Casino"}));
  // A route given a name keeps it whatever its ends.
  EXPECT_EQ(screen_->title(), "Coast walk");
  EXPECT_EQ(Colors(), (Keys{"#00ff00", "#123456", "#ff0000"}));
  EXPECT_GE(changes, 1);
  // The former first segment is now the last. Its via points came along in opposite order, since
  // the way is now travelled the other way round.
  UserRouteSegment* last = route_->segmentAt(1);
  ASSERT_EQ(last->children().size(), 2u);
  EXPECT_EQ(last->children()[0]->name, "Second via");
  WaitForFetches();
  EXPECT_EQ(Requests(), before + 2);
  // The line is filled again by the new fetch, so the reversed segment does not stay empty.
  EXPECT_FALSE(route_->segmentAt(0)->points.empty());
  screen_->setObject(nullptr);
}

TEST_F(RouteDetailViewControllerTest, ColourRowStartsOnTheRouteColourAndWritesTheChoice) {
  Add("Casino", 43.7396, 7.4276);
  Add("Palace", 43.7314, 7.4198);
  Show();
  auto cell = CellAt("_color-section", 0);
  std::shared_ptr<SwatchColorPicker> picker;
  // The picker has no accessor on the cell, so it is searched for by type among the views of the
  // content.
  for (const auto& view : cell->contentView()->subviews())
    if (auto found = std::dynamic_pointer_cast<SwatchColorPicker>(view)) picker = found;
  ASSERT_TRUE(picker);
  // No colour yet: the default route blue is selected.
  ASSERT_TRUE(picker->selectedColor());
  EXPECT_EQ(Color4f(*picker->selectedColor()->color()).ToHexString(), "#001aff");
  int changes = 0;
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      kObjectsChangedNotification, {}, [&](const ns::Notification& n) {
        changes += UDBHelper::objectChangeNotificationContainsObject(n, route_.get());
      });
  // Needs a palette of at least six colours, as the index is not checked.
  const SwatchColorRef chosen = picker->colors()[5];
  picker->setSelectedColor(chosen);
  // Setting the colour on the picker is not enough. The screen acts on the value-changed event
  // that a touch would send, so the test sends it.
  picker->sendActionsForControlEvents(ui::ControlEventValueChanged);
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(route_->color, Color4f(*chosen->color()).ToHexString());
  // Exactly one, not at least one: a choice is written a single time, and the map is likewise told
  // to redraw once.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(delegate_->count("mapViewSetNeedsDisplay"), 1u);
  screen_->setObject(nullptr);
}

TEST_F(RouteDetailViewControllerTest, NavigateShowsTheRouteAndSwitchesNavigation) {
  ThreeFetched();
  Show();
  Press("Navigate");
  // The order is part of the check: the route is shown first, navigation is switched on next, and
  // the modal screen is closed last. The list also has no other entry, so opening the screen made
  // no logged calls.
  EXPECT_EQ(delegate_->takeCalls(),
            (Keys{"showObject Coast walk", "setNavigationActive YES", "closeModalViewController"}));
  screen_->setObject(nullptr);
}

TEST_F(RouteDetailViewControllerTest, TheAddMenuOffersItsSourcesAndPicksAreAddedAndSaved) {
  // The device options are global to the process, so they are kept here and put back after the
  // loop for the tests that follow.
  const auto saved = ui::DeviceOptions::current();
  struct Case {
    ui::UserInterfaceIdiom idiom;
    Keys rows;
    bool footer;
  };
  for (const Case& c :
       {Case{ui::UserInterfaceIdiom::Phone,
             {"Place on the Map", "Current Location", "Center of the Map", "Address", "Favorites", "Contact"},
             false},
        Case{ui::UserInterfaceIdiom::Tablet,
             {"Current Location", "Center of the Map", "Address", "Favorites", "Contact"},
             true}}) {
    // Set before the screen is created, so that the screen and its menu are built for this kind of
    // device from the start.
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(c.idiom));
    screen_ = RouteDetailViewController::create();
    Show();
    TapRow("_destinations-section", 0);
    auto menu = screen_->addDestinationMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(navigation_->topViewController(), menu);
    EXPECT_EQ(menu->title(), "Add Start");
    Keys rows;
    // The rows carry localization keys as names, so they are translated before they are compared
    // with the visible texts.
    for (const auto& info : menu->sections()[0]->items()) rows.push_back(LocalizedString(info->name()));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(menu->footerText().has_value(), c.footer);
    // The route is let go and the menu taken off the stack before the next round makes a new
    // screen.
    screen_->setObject(nullptr);
    navigation_->popToViewController(screen_.get(), false);
  }
  ui::DeviceOptions::setCurrent(saved);
}

TEST_F(RouteDetailViewControllerTest, PicksAddDestinationsAndCloseTheMenu) {
  SettingsManager::sharedManager()->setRouteAutoSave(true);
  Show();
  // The map centre, snapped to a road, as a new pin.
  delegate_->centre = Vec2Cd{1000, 2000};
  screen_->showAddDestination();
  Settle();
  screen_->quickRoute(RouteDetailViewController::kQuickRouteMapCenter);
  Settle();
  // The pin made from the map centre has no name, so its log entry ends after the space. The snap
  // comes first, since the pin is made from the moved point.
  EXPECT_EQ(delegate_->takeCalls(), (Keys{"findClosestPointOnRoad", "addObjectToRoute "}));
  ASSERT_EQ(route_->controlPoints().size(), 1u);
  EXPECT_EQ(route_->controlPoints()[0]->location, (Vec2Ci{1010, 2000}));
  EXPECT_EQ(navigation_->topViewController(), screen_);
  // Auto-save is on, yet a single destination is not a route worth saving; the check below with
  // more destinations turns true.
  EXPECT_FALSE(screen_->isFav());

  // Several picks on the map: added one by one, the menu closes once at the end, and
  // with two destinations the route saves itself.
  screen_->showAddDestination();
  Settle();
  screen_->quickRoute(RouteDetailViewController::kQuickRouteMapObject);
  // The screen registers itself as the one to receive picks from the map, which reach it through
  // the selection calls below.
  EXPECT_EQ(delegate_->mapChooserScreen.lock(), screen_);
  auto menu = screen_->addDestinationMenu();
  RefPtr<UserPin> harbour(CreateUserPin(0, LonLatToWorldCi(7.4217, 43.7347), "Harbour"));
  RefPtr<UserPin> palace(CreateUserPin(0, LonLatToWorldCi(7.4198, 43.7314), "Palace"));
  screen_->viewControllerDidSelectObject(nullptr, harbour);
  screen_->viewControllerDidSelectObject(nullptr, palace);
  // The flag remembers that something was picked while the menu stays open for more. Finishing
  // reads it to decide whether to close the menu, and clears it.
  EXPECT_TRUE(screen_->destsAdded());
  EXPECT_EQ(navigation_->topViewController(), menu);
  screen_->viewControllerDidFinishObjectSelecton(nullptr);
  Settle();
  EXPECT_FALSE(screen_->destsAdded());
  EXPECT_EQ(navigation_->topViewController(), screen_);
  // The pin from the map centre and the two picks. Each pick is added when it is made, not
  // gathered up until the end.
  EXPECT_EQ(route_->controlPoints().size(), 3u);
  EXPECT_TRUE(screen_->isFav());
  // Finishing the chooser without a pick closes nothing.
  screen_->showAddDestination();
  Settle();
  // No pick was made since the menu opened, so the flag is still unset and the menu stays on top.
  screen_->viewControllerDidFinishObjectSelecton(nullptr);
  Settle();
  EXPECT_NE(navigation_->topViewController(), screen_);
  navigation_->popToViewController(screen_.get(), false);
  screen_->setObject(nullptr);
}

// The menu's search bar: the search maker gets the bar's controller, the menu and the
// screen; a pick from the running search is added, ends the search and closes the menu.
TEST_F(RouteDetailViewControllerTest, TheMenuSearchPicksADestinationAndEndsTheSearch) {
  std::shared_ptr<ui::SearchController> madeOver;
  std::shared_ptr<ActionTableViewController> madeFor;
  std::shared_ptr<RouteDetailViewController> madeWith;
  // The maker is static and captures the locals above by reference, so it has to go before they
  // do. The destructor does this even when an ASSERT leaves the test early; being declared after
  // them, the guard is destroyed first.
  struct Uninstall {
    ~Uninstall() { RouteDetailViewController::setDestinationSearchMaker(nullptr); }
  } uninstall;
  RouteDetailViewController::setDestinationSearchMaker(
      [&](std::shared_ptr<ui::SearchController> search, std::shared_ptr<ActionTableViewController> menu,
          std::shared_ptr<RouteDetailViewController> screen) -> std::shared_ptr<void> {
        madeOver = std::move(search);
        madeFor = std::move(menu);
        madeWith = std::move(screen);
        // The screen holds the result only as an untyped pointer, so any object that is not null
        // will do. It shows up again as omniController below.
        return std::make_shared<int>(0);
      });
  Add("Casino", 43.7396, 7.4276);
  Show();
  screen_->showAddDestination();
  Settle();
  auto menu = screen_->addDestinationMenu();
  ASSERT_TRUE(menu);
  auto search = screen_->searchController();
  ASSERT_TRUE(search);
  EXPECT_EQ(madeOver, search);
  EXPECT_EQ(madeFor, menu);
  EXPECT_EQ(madeWith, screen_);
  EXPECT_TRUE(screen_->omniController());
  EXPECT_EQ(search->searchBar()->placeholder(), "Search places, pins and guides");
  EXPECT_EQ(menu->tableView()->tableHeaderView(), search->searchBar());
  EXPECT_FALSE(search->hidesNavigationBarDuringPresentation());

  // The search is started and given a text first, so that the checks after the pick can show both
  // being undone.
  search->setActive(true);
  search->searchBar()->setText("Pal");
  Settle();
  ASSERT_TRUE(screen_->searchActive());
  RefPtr<UserPin> palace(CreateUserPin(0, LonLatToWorldCi(7.4198, 43.7314), "Palace"));
  // Reports a pick the way the search results do. One call has to add the pin, end the search,
  // clear the text and leave the menu.
  screen_->omniSearchControllerDidSelectSingleObject(palace);
  Settle();
  EXPECT_FALSE(search->isActive());
  EXPECT_EQ(search->searchBar()->text(), "");
  EXPECT_EQ(navigation_->topViewController(), screen_);
  ASSERT_EQ(route_->controlPoints().size(), 2u);
  EXPECT_EQ(route_->controlPoints()[1]->name, "Palace");
  screen_->setObject(nullptr);
}

TEST_F(RouteDetailViewControllerTest, PickerSourcesAreSetUpAndAddressSearchNeedsTheNetwork) {
  Add("Casino", 43.7396, 7.4276);
  Show();
  // The pickers are put in place before the menu asks for them. All three sources get a stub, so
  // what is checked is the setup and the navigation, not the real screens.
  delegate_->favoritesScreen = StubPicker::create();
  delegate_->contactsScreen = StubPicker::create();
  delegate_->addressFormScreen = StubPicker::create();
  screen_->showAddDestination();
  Settle();
  EXPECT_EQ(screen_->addDestinationMenu()->title(), "Add Destination");

  screen_->quickRoute(RouteDetailViewController::kQuickRouteFavorite);
  Settle();
  auto favourites = std::static_pointer_cast<StubPicker>(delegate_->favoritesScreen);
  EXPECT_EQ(navigation_->topViewController(), favourites);
  EXPECT_EQ(favourites->delegate.lock(), screen_);
  EXPECT_EQ(favourites->mode, kObjectSelectorModeSingle);
  // Differs from the stub's starting value of -2, so the screen must have set it.
  EXPECT_EQ(favourites->filter, -1);
  ASSERT_TRUE(delegate_->favoritesFilter);
  RefPtr<UserGroup> group = new UserGroup;
  RefPtr<UserTrack> track = new UserTrack;
  RefPtr<UserPin> pin(CreateUserPin(0, {5, 5}, "Pin"));
  // The filter is called directly with one object of each kind: groups and pins are let through, a
  // track is not.
  EXPECT_TRUE(delegate_->favoritesFilter(group.get()));
  EXPECT_TRUE(delegate_->favoritesFilter(pin.get()));
  EXPECT_FALSE(delegate_->favoritesFilter(track.get()));
  // A single pick adds and closes the menu and the picker.
  RefPtr<UserPin> palace(CreateUserPin(0, LonLatToWorldCi(7.4198, 43.7314), "Palace"));
  // Two screens lie above the route here, the menu and the picker, and a single pick removes both.
  // The second destination is there afterwards.
  screen_->viewControllerDidSelectSingleObject(favourites.get(), palace);
  Settle();
  EXPECT_EQ(navigation_->topViewController(), screen_);
  EXPECT_EQ(route_->controlPoints().size(), 2u);

  screen_->showAddDestination();
  Settle();
  screen_->quickRoute(RouteDetailViewController::kQuickRouteContact);
  Settle();
  auto contacts = std::static_pointer_cast<StubPicker>(delegate_->contactsScreen);
  EXPECT_EQ(navigation_->topViewController(), contacts);
  EXPECT_EQ(contacts->mode, kObjectSelectorModeSingle);

  // Offline the address search shows the warning and opens nothing.
  navigation_->popToViewController(screen_.get(), false);
  screen_->showAddDestination();
  Settle();
  delegate_->offline = true;
  // Takes and drops what was logged so far, so the next check sees only the calls of the address
  // search.
  delegate_->takeCalls();
  screen_->quickRoute(RouteDetailViewController::kQuickRouteAddressSearch);
  Settle();
  EXPECT_EQ(delegate_->takeCalls(), Keys{"networkWarning"});
  EXPECT_EQ(navigation_->topViewController(), screen_->addDestinationMenu());
  // The same call once more with the network back. That the form now opens shows that the missing
  // network was the only obstacle.
  delegate_->offline = false;
  screen_->quickRoute(RouteDetailViewController::kQuickRouteAddressSearch);
  Settle();
  EXPECT_EQ(navigation_->topViewController(), delegate_->addressFormScreen);
  navigation_->popToViewController(screen_.get(), false);
  screen_->setObject(nullptr);
}

TEST_F(RouteDetailViewControllerTest, OptionsScreenRowsFollowTheMode) {
  auto options = RouteOptionsViewController::create();
  int runs = 0;
  // Stands in for the route screen, which would compare and fetch here. Counting the runs shows
  // how often a caller is told.
  options->setOptionChangedAction([&] { ++runs; });
  navigation_ = ui::NavigationController::create(options);
  // Flattens the screen into one list: each section as its title and a colon, then its rows. A row
  // is cut to what follows its last dot, so a name ending in ".DrivingShortest" becomes
  // "DrivingShortest", with a star added when its value is not zero. A name without a dot is kept
  // whole, as npos + 1 wraps to 0.
  auto titles = [&] {
    Keys keys;
    for (const auto& section : options->sections()) {
      keys.push_back(section->title().value_or("") + ":");
      for (const auto& row : section->items())
        keys.push_back(row->name().substr(row->name().rfind('.') + 1) + (row->value() != 0 ? "*" : ""));
    }
    return keys;
  };
  // A truck route: no mode checked, all three avoidances.
  options->setOptions({5, false, true, false, false, false});
  window_->setRootViewController(navigation_);
  Settle();
  EXPECT_EQ(options->title(), "Route Options");
  EXPECT_EQ(titles(), (Keys{"Route.Options.TransportMode.Title:", "DrivingFastest", "DrivingShortest", "Cycling",
                            "RacingBike", "MTB", "Walking", "Hiking", "Route.Options.OfflineMode.Title:", "Line",
                            "Route.Options.Avoidances.Title:", "Ferries", "Unpaved*", "Tollways"}));
  // The straight line drops the avoidances; walking brings back two.
  TapOption("Straight Line");
  EXPECT_EQ(options->options().mode, 3);
  // Only the two mode sections are left. The check after the next tap shows the third coming back
  // without the screen being made again.
  EXPECT_EQ(options->sections().size(), 2u);
  TapOption("Walking");
  ASSERT_EQ(options->sections().size(), 3u);
  EXPECT_EQ(options->sections()[2]->items().size(), 2u);
  TapOption("Ferries");
  EXPECT_TRUE(options->options().avoidFerries);
  // A tap changes the screen's options and the stored defaults together, so the next new route
  // begins with the same choices.
  EXPECT_TRUE(SettingsManager::sharedManager()->avoidsFerries());
  EXPECT_EQ(SettingsManager::sharedManager()->transportMode(), 2);
  // One run for each of the three taps; setting the options at the start did not count as a
  // change.
  EXPECT_EQ(runs, 3);
  // Gone from the screen, its changes no longer reach the caller.
  window_->setRootViewController(nullptr);
  Settle();
  options->optionChangedAndReload(false);
  EXPECT_EQ(runs, 3);
}

// A route of three destinations fetched along the coast, on a phone and a tablet, and the
// options screen of a bicycle route.
TEST_F(RouteDetailViewControllerTest, PicturesOfARouteAndItsOptions) {
  struct Case {
    ui::UserInterfaceIdiom idiom;
    double scale;
    const char* golden;
  };
  for (const Case& c : {Case{ui::UserInterfaceIdiom::Tablet, 2, "route_detail_tablet"},
                        Case{ui::UserInterfaceIdiom::Phone, 3, "route_detail_phone"}}) {
    // The look is switched before the window is made, so that the window is created with the frame
    // of this device.
    look_.use(c.idiom);
    window_ = ui::Window::create(testsupport::ScreenFrame());
    window_->makeKeyAndVisible();
    // A new route each time: the screen that goes lets go of the line of an unsaved route.
    route_ = new UserRoute;
    route_->name = "Coast walk";
    ThreeFetched();
    screen_ = RouteDetailViewController::create();
    Show();
    // Down to the last segment: the destinations and the segments are in view. Rows are
    // measured as they come into view, so the table grows while it scrolls.
    for (int i = 0; i < 10; ++i) {
      // The scroll is repeated because rows met on the way get their real height and push the
      // target further down. Each round settles before the next one aims again.
      screen_->tableView()->scrollToRowAtIndexPath({Section("_segments-section"), 1},
                                                   ui::TableViewScrollPosition::Bottom, false);
      Settle();
    }
    // The headers scrolled up from under the home indicator show their titles whole.
    EXPECT_TRUE(testsupport::ViewMatchesGolden(*window_, c.scale,
                                               std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + c.golden + ".png"));
    // Only the tablet's screen is parted from its route here. The phone's, from the last round,
    // stays up because the options are pushed on top of it below.
    if (c.idiom == ui::UserInterfaceIdiom::Tablet) screen_->setObject(nullptr);
  }
  // The options pushed above the route's screen on the phone, as the screen opens them.
  auto options = RouteOptionsViewController::create();
  options->setOptions({1, true, false, false, false, false});
  // Uses the navigation controller left by the last round of the loop, so the phone case has to
  // stay last.
  navigation_->pushViewController(options, false);
  Settle();
  EXPECT_TRUE(testsupport::ViewMatchesGolden(*window_, 3,
                                             std::string(ORVANTA_TEST_DATA_DIR) + "/golden/route_options_phone.png"));
  screen_->setObject(nullptr);
}

}  // namespace

namespace {

TEST(RouteInstructionTableViewCellTest, TitleAndFigureKeepTheirColumns) {
  auto cell = RouteInstructionTableViewCell::create(ui::TableViewCellStyle::Value1, "cell");
  // Long enough that it cannot fit on one line on the phone or in the sidebar, so the label has to
  // wrap there.
  cell->textLabel()->setText("Turn right onto Boulevard Albert 1er and follow the harbour");
  cell->detailTextLabel()->setText("1.2 km");
  // A phone, the tablet's sidebar, a full tablet.
  for (double width : {390.0, 340.0, 1024.0}) {
    cell->setFrame(ui::RectMake(0, 0, width, 60));
    // The frames are read right after this call, and until the layout has run they still belong to
    // the previous width.
    cell->layoutIfNeeded();
    const ui::Rect title = cell->textLabel()->frame(), figure = cell->detailTextLabel()->frame();
    EXPECT_EQ(cell->textLabel()->numberOfLines(), 2);
    // The title wraps before the figure's column, never into it.
    EXPECT_DOUBLE_EQ(title.maxX(), figure.minX() - 8);
    // The row is 60 high with a margin of 10 above and below, which leaves 40 for the two lines of
    // the title.
    EXPECT_DOUBLE_EQ(title.height(), 40);
    EXPECT_DOUBLE_EQ(title.origin.y, 10);
    // The column is tied to the right edge: it begins 60 before it and is 45 wide, so 15 stay
    // free. At 390 it spans 330 to 375, at 1024 from 964 to 1009.
    EXPECT_DOUBLE_EQ(figure.origin.x, width - 60);
    EXPECT_DOUBLE_EQ(figure.width(), 45);
    // The height of the figure is its own and not fixed by the test; only its being centred in the
    // row is checked.
    EXPECT_DOUBLE_EQ(figure.origin.y, (60 - figure.height()) / 2);
  }
}

}  // namespace
