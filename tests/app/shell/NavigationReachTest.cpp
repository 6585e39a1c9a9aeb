// Navigation reached from the launched application: the info panel's button on a
// fetched route starts it and shows the navigation panel at the top of the map; the
// panel's close button ends it and brings the route back to the info panel. The route
// segment screen is the detail screen of segments.
#include <gtest/gtest.h>

#include <memory>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/mapscreen/InfoView.h"
#include "app/mapscreen/MapViewController.h"
#include "app/mapscreen/OverlayStackView.h"
#include "app/objects/screens/RouteSegmentDetailViewController.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteNavigator.h"
#include "app/routing/RoutePlayView.h"
#include "base/WorldCoordinates.h"
#include "platform/loc/LocationManager.h"
#include "platform/ui/Label.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/TouchDriver.h"

namespace {

using NavigationReachTest = VexilAppDelegateTest;

// Along the harbour of Monaco: two destinations, one fetched segment with a turn.
RefPtr<UserRoute> HarbourRoute() {
  RefPtr<UserRoute> route(new UserRoute);
  route->name = "Harbour walk";
  for (double lon : {7.4200, 7.4260}) {
    RefPtr<UserPin> pin(CreateUserPin(4, LonLatToWorldCi(lon, 43.7350), ""));
    route->AppendDestination(pin.get(), nullptr);
  }
  UserRouteSegment* segment = route->segmentAt(0);
  segment->points = {LonLatToWorldCi(7.4200, 43.7350), LonLatToWorldCi(7.4230, 43.7350),
                     LonLatToWorldCi(7.4260, 43.7350)};
  segment->instructions = {{0, 1, "Head east on Quai Albert 1er", 240, 30},
                           {1, 3, "Continue onto Boulevard Albert 1er", 240, 30},
                           {2, 2, "Arrive at your destination", 0, 0}};
  segment->status = UserRouteSegment::kReady;
  segment->auxLoaded = true;
  return route;
}

void Tap(const std::shared_ptr<ui::Window>& window, ui::View& view) {
  const ui::Rect frame = view.convertRectToView(view.bounds(), nullptr);
  testsupport::TouchDriver(window).tap({frame.midX(), frame.midY()});
}

TEST_F(NavigationReachTest, TheInfoPanelStartsNavigationAndThePanelClosesIt) {
  loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusAuthorizedAlways);
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  RefPtr<UserRoute> route = HarbourRoute();
  sharedAppDelegate().showObjectCompletion(route.get(), nullptr);
  settleAll();

  std::shared_ptr<MapViewController> map = plain->mapViewController();
  ASSERT_TRUE(map->infoPanel());
  auto info = std::dynamic_pointer_cast<InfoView>(map->infoPanel()->panelView());
  ASSERT_TRUE(info);
  ASSERT_EQ(info->object().get(), route.get());
  EXPECT_FALSE(map->playView()->visible());

  Tap(plain->window(), *info->actionButton());
  settleAll();
  ASSERT_TRUE(map->navigator());
  EXPECT_EQ(map->navigator()->route(), route.get());
  EXPECT_TRUE(OVLocationManager::sharedManager()->locationEnabled());
  EXPECT_FALSE(map->isActiveObject(route.get()));
  std::shared_ptr<RoutePlayView> panel = map->playView();
  EXPECT_TRUE(panel->visible());
  EXPECT_EQ(panel->navigator(), map->navigator());
  EXPECT_EQ(panel->alpha(), 1);
  // A phone in portrait: the two-row layout heads the panel stack.
  EXPECT_EQ(panel->orientation(), 1);
  EXPECT_EQ(panel->superview().get(), map->overlayStackView().get());
  EXPECT_EQ(panel->frame().origin.y, 0);
  EXPECT_EQ(panel->frame().height(), RoutePlayView::kTallRowHeight);
  // No fix yet: the panel waits for the position.
  EXPECT_EQ(panel->descriptionLabel()->text(), "Waiting for your position…");

  // Off course in the background: the shut-off pauses location, navigation stays on
  // and location comes back with the application.
  const Vec2Ci away = LonLatToWorldCi(7.4230, 43.7400);
  map->navigator()->update(loc::Location({43.74, 7.423}, 0, 5), away.x + 0.5, away.y + 0.5);
  ASSERT_TRUE(map->navigator()->offcourse());
  application->enterBackground();
  settleAll();
  ASSERT_TRUE(panel->shouldAutoShutoff());
  panel->autoShutoffTimerFired();
  settleAll();
  EXPECT_FALSE(OVLocationManager::sharedManager()->locationEnabled());
  EXPECT_TRUE(map->navigator());
  EXPECT_TRUE(panel->visible());
  application->enterForeground();
  settleAll();
  EXPECT_TRUE(OVLocationManager::sharedManager()->locationEnabled());
  EXPECT_TRUE(map->navigator());

  Tap(plain->window(), *panel->closeButton());
  settleAll();
  EXPECT_FALSE(map->navigator());
  EXPECT_FALSE(panel->visible());
  EXPECT_EQ(panel->frame().height(), 0);
  EXPECT_TRUE(map->isActiveObject(route.get()));
  loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusNotDetermined);
}

TEST_F(NavigationReachTest, ARouteSegmentOpensTheSegmentScreen) {
  makeSandbox();
  launch();
  runChain();
  RefPtr<UserRoute> route = HarbourRoute();
  auto screen = std::dynamic_pointer_cast<RouteSegmentDetailViewController>(
      delegate->viewControllerForObject(route->segmentAt(0)));
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->segment(), route->segmentAt(0));
  EXPECT_EQ(screen->userObjectSelectorDelegate(), delegate->objectSelector());
}

}  // namespace
