// Navigation on the main map screen: starting it on the active route (refused, with the
// reason, while a part of the route is not fetched), the navigation panel heading the
// panel stack, stopping it, and location switched off by the user or paused by the
// panel's background shut-off.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/mapscreen/MapViewController.h"
#include "app/mapscreen/OverlayStackView.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteNavigator.h"
#include "app/routing/RoutePlayView.h"
#include "app/settings/SettingReaders.h"
#include "base/WorldCoordinates.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/loc/FixReplay.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/app/mapscreen/CoreMapViewControllerFixture.h"
#include "tests/support/MainQueuePump.h"

namespace {

// The names of the views that paint over the band of the window below the status-bar
// backing: shown, not transparent, with a background of some opacity, and not clipped
// away by a view above them. The map view itself does not count.
void CollectPaintedInBand(const ui::View& view, const ui::View& root, ui::Rect clip, const ui::View* map, ui::Rect band,
                          std::vector<std::string>* painted) {
  // Returning here drops the whole subtree: views inside a hidden or fully transparent view do not
  // show either, and the map's own subviews are left out along with it.
  if (view.isHidden() || view.alpha() == 0 || &view == map) return;
  const ui::Rect frame = view.convertRectToView(view.bounds(), &root);
  // The clip is a by-value parameter in the root's coordinates, so narrowing it holds for this
  // view and those below it but not for its siblings.
  if (view.clipsToBounds()) clip = ui::RectIntersection(clip, frame);
  double r = 0, g = 0, b = 0, a = 0;
  const auto color = view.backgroundColor();
  if (color && color->getRedGreenBlueAlpha(&r, &g, &b, &a) && a > 0) {
    // A view that only touches the band, for example one ending exactly where the band starts,
    // leaves an intersection without height and is not counted.
    const ui::Rect shown = ui::RectIntersection(ui::RectIntersection(frame, clip), band);
    if (shown.width() > 0 && shown.height() > 0) painted->push_back(view.className());
  }
  // Subviews are visited even when this view paints nothing or lies outside the band, as an
  // unclipped subview can reach beyond its parent.
  for (const auto& subview : view.subviews()) CollectPaintedInBand(*subview, root, clip, map, band, painted);
}

class NavigationServices : public mapscreentest::MapScreenServices {
 public:
  // Records the object's name and reports success at once, so whatever the screen does in the
  // completion has run by the time the call returns.
  void showObjectCompletion(UserObject* object, std::function<void(bool)> completion) override {
    calls.push_back("showObject " + (object ? object->name : std::string("null")));
    if (completion) completion(true);
  }
};

class NavigationTest : public mapscreentest::MapScreenTest {
 protected:
  // Puts the settings, delegate, location source and application in place before the screen is
  // created, then makes a ready two-stop route the active object. The replayed fix lies at 43.735,
  // 7.42, the route's first stop, so navigation starts on course.
  NavigationTest() {
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
    startSettings();
    InstallSettingReaders();
    installAppDelegate(services);
    loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusAuthorizedAlways);
    std::string error;
    replay = loc::FixReplay::parse("0.5 fix 0.5 43.735 7.42 10\n", &error);
    loc::LocationManager::setSource(replay);
    ui::Application::setSharedApplication(application);
    application->finishLaunching({});
    window = ui::Window::create({{0, 0}, {390, 844}});
    screen = MapViewController::create();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();

    route = new UserRoute;
    route->name = "Harbour walk";
    for (double lon : {7.420, 7.426}) {
      RefPtr<UserPin> pin(CreateUserPin(4, LonLatToWorldCi(lon, 43.735), ""));
      route->AppendDestination(pin.get(), nullptr);
    }
    // Appending the second destination gives the route its first segment, which is filled in by
    // hand here so that nothing has to be fetched.
    UserRouteSegment* segment = route->segmentAt(0);
    segment->points = {LonLatToWorldCi(7.420, 43.735), LonLatToWorldCi(7.423, 43.735), LonLatToWorldCi(7.426, 43.735)};
    segment->instructions = {{0, 1, "Head east", 240, 30}, {1, 3, "Continue", 240, 30}, {2, 2, "Arrive", 0, 0}};
    // Navigation is refused while a segment is still being fetched, so the tests that start it
    // depend on this status.
    segment->status = UserRouteSegment::kReady;
    segment->auxLoaded = true;
    screen->addActiveObject(route.get());
  }
  // Takes things down in the reverse direction: navigation stops while the delegate and location
  // manager are still there, the screen goes next, and only then are the shared objects reset.
  // Tests that have already stopped navigation come through here too, so stopping twice must do no
  // harm.
  ~NavigationTest() override {
    screen->setNavigationActive(false);
    window->setRootViewController(nullptr);
    screen.reset();
    OVLocationManager::resetSharedManager();
    testsupport::runUntilIdle();
    loc::LocationManager::setSource(nullptr);
    loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusNotDetermined);
    ui::Application::setSharedApplication(nullptr);
    installAppDelegate(nullptr);
    ui::DeviceOptions::setCurrent(saved);
  }
  // Matches the whole recorded text, arguments included. The tests here do not clear the calls, so
  // a match says that the call was made, not when or how often.
  bool Called(const std::string& call) const {
    return std::find(services->calls.begin(), services->calls.end(), call) != services->calls.end();
  }

  // Initialised before the constructor's body runs, so it holds the options from before the switch
  // to the phone and the destructor can restore them.
  ui::DeviceOptions saved = ui::DeviceOptions::current();
  std::shared_ptr<NavigationServices> services = std::make_shared<NavigationServices>();
  std::shared_ptr<ui::Application> application = std::make_shared<ui::Application>();
  std::shared_ptr<loc::FixReplay> replay;
  std::shared_ptr<MapViewController> screen;
  RefPtr<UserRoute> route;
};

TEST_F(NavigationTest, StartingShowsThePanelAtTheTopOfTheStackAndStoppingHidesIt) {
  // Taken before the start, so that the panel's row is checked as a difference: the stack must
  // grow by exactly kTallRowHeight and later shrink back.
  const double stackBefore = screen->overlayStackView()->frame().height();
  screen->setNavigationActive(true);
  ASSERT_TRUE(screen->navigator());
  EXPECT_TRUE(screen->navigationActive());
  EXPECT_EQ(screen->navigator()->route(), route.get());
  EXPECT_TRUE(OVLocationManager::sharedManager()->locationEnabled());
  // The count goes to 1 on starting and must be back at 0 after stopping; a hold without its
  // release would show up there.
  EXPECT_EQ(services->idleHolds, 1);
  EXPECT_TRUE(Called("closeMenuAnimatedCompletion YES"));
  EXPECT_TRUE(Called("hideObjectOnMap"));
  EXPECT_TRUE(screen->mapView()->centerLocked());

  const std::shared_ptr<RoutePlayView>& panel = screen->playView();
  EXPECT_TRUE(panel->visible());
  EXPECT_EQ(panel->navigator(), screen->navigator());
  EXPECT_EQ(panel->alpha(), 1);
  EXPECT_EQ(panel->orientation(), 1);
  EXPECT_EQ(panel->frame().origin.y, 0);
  EXPECT_EQ(panel->frame().height(), RoutePlayView::kTallRowHeight);
  EXPECT_EQ(screen->overlayStackView()->frame().height(), stackBefore + RoutePlayView::kTallRowHeight);
  // Asking again changes nothing.
  const auto navigator = screen->navigator();
  screen->setNavigationActive(true);
  EXPECT_EQ(screen->navigator(), navigator);

  screen->setNavigationActive(false);
  EXPECT_FALSE(screen->navigator());
  EXPECT_FALSE(panel->visible());
  EXPECT_EQ(panel->alpha(), 0);
  EXPECT_EQ(services->idleHolds, 0);
  // Starting took the route's object off the map through hideObjectOnMap; stopping asks for the
  // same route to be shown again.
  EXPECT_TRUE(Called("showObject Harbour walk"));
  EXPECT_EQ(screen->overlayStackView()->frame().height(), stackBefore);
}

// Whatever state guiding was in when it stopped, nothing of the panel or of the stack
// behind it keeps painting over the top of the map.
TEST_F(NavigationTest, StoppingLeavesNoBandOverTheTopOfTheMap) {
  const std::shared_ptr<ui::View> root = screen->view();
  const double top = screen->statusBarView()->frame().maxY();
  // Starts at the lower edge of the status-bar backing and is as high as the tall row and the
  // next-turn row together, the space the panel may have covered.
  const ui::Rect band =
      ui::RectMake(0, top, root->bounds().width(), RoutePlayView::kTallRowHeight + RoutePlayView::kNextTurnHeight);
  auto painted = [&] {
    std::vector<std::string> names;
    CollectPaintedInBand(*root, *root, root->bounds(), screen->mapView(), band, &names);
    return names;
  };
  // The band has to be empty beforehand, or the names found after stopping could not be put down
  // to navigation.
  ASSERT_EQ(painted(), std::vector<std::string>{});

  const Vec2Ci away = LonLatToWorldCi(7.423, 43.745);
  struct Case {
    const char* state;
    bool offCourse;
  };
  // Both cases run on the same screen, so the second starts from whatever the first one left
  // behind when it stopped.
  for (const Case& c : {Case{"guiding", false}, Case{"off course", true}}) {
    SCOPED_TRACE(c.state);
    screen->setNavigationActive(true);
    ASSERT_TRUE(screen->navigator());
    // The place is given twice and both must agree: the location takes latitude first,
    // LonLatToWorldCi longitude first. At latitude 43.745 it is 0.01 degrees, about 1.1 km, north
    // of the route.
    if (c.offCourse) screen->navigator()->update(loc::Location({43.745, 7.423}, 0, 5), away.x + 0.5, away.y + 0.5);
    testsupport::runUntilIdle();
    // Shows that the collector does see the running panel; without it the empty result after
    // stopping would prove little.
    EXPECT_NE(painted(), std::vector<std::string>{}) << "the running panel shows in the band";

    screen->setNavigationActive(false);
    testsupport::runUntilIdle();
    EXPECT_EQ(painted(), std::vector<std::string>{});
    EXPECT_EQ(screen->overlayStackView()->frame().height(), 0);
  }
}

TEST_F(NavigationTest, ARouteThatIsNotFetchedIsRefusedWithTheReason) {
  // The screen was given this same route object, so the change made after it became active still
  // counts when navigation is asked for.
  route->segmentAt(0)->status = UserRouteSegment::kFetching;
  screen->setNavigationActive(true);
  EXPECT_FALSE(screen->navigator());
  // Has to be an ASSERT, as back() on an empty list is undefined.
  ASSERT_FALSE(services->alerts.empty());
  EXPECT_EQ(services->alerts.back().message, "Route.NavigationSegmentFetching");
  EXPECT_FALSE(screen->playView()->visible());
}

TEST_F(NavigationTest, LocationSwitchedOffStopsNavigationButTheBackgroundPauseDoesNot) {
  screen->setNavigationActive(true);
  ASSERT_TRUE(screen->navigator());
  // Off course in the background: the panel's shut-off pauses location only.
  const Vec2Ci away = LonLatToWorldCi(7.423, 43.745);
  // Being off course and in the background are both set up before shouldAutoShutoff is asked.
  screen->navigator()->update(loc::Location({43.745, 7.423}, 0, 5), away.x + 0.5, away.y + 0.5);
  ASSERT_TRUE(screen->navigator()->offcourse());
  application->enterBackground();
  testsupport::runUntilIdle();
  ASSERT_TRUE(screen->playView()->shouldAutoShutoff());
  // Fires the timer's handler directly instead of letting the delay pass.
  screen->playView()->autoShutoffTimerFired();
  testsupport::runUntilIdle();
  // Location is off yet the navigator lives on, which sets this pause apart from the user's switch
  // further down. Coming to the foreground then turns location on again with navigation still
  // running.
  EXPECT_FALSE(OVLocationManager::sharedManager()->locationEnabled());
  EXPECT_TRUE(screen->navigator());
  application->enterForeground();
  testsupport::runUntilIdle();
  EXPECT_TRUE(OVLocationManager::sharedManager()->locationEnabled());
  ASSERT_TRUE(screen->navigator());

  // The user switching location off ends navigation.
  OVLocationManager::sharedManager()->setLocationEnabled(false);
  // The navigator is looked at only after the main queue has run, so a stop that is queued rather
  // than immediate passes as well.
  testsupport::runUntilIdle();
  EXPECT_FALSE(screen->navigator());
  EXPECT_FALSE(screen->playView()->visible());
}

}  // namespace
