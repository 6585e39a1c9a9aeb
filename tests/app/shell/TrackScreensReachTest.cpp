// The track screens reached from the launched application: a track opens its screen, a
// recording row stacks the segment screen over it, and the add-waypoint menu offers the
// search and the contacts the shell installs.
#include <gtest/gtest.h>

#include <memory>

#include "app/UDB/UDBHelper.h"
#include "app/objects/screens/TrackDetailViewController.h"
#include "app/objects/screens/TrackSegmentDetailViewController.h"
#include "app/search/screens/ContactsViewController.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/toolkit/ActionTableViewController.h"
#include "platform/ui/NavigationController.h"
#include "tests/app/routing/TrackFixtures.h"
#include "tests/app/shell/LaunchedDelegate.h"

namespace {

using TrackScreensReachTest = VexilAppDelegateTest;

TEST_F(TrackScreensReachTest, ATrackStacksItsSegmentAndOffersTheInstalledPickers) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  RefPtr<UserTrack> track = testsupport::TwoRecordings();
  track->name = "Harbour loop";
  track->InitIdentity(true);
  for (size_t i = 0; i < track->segments().size(); ++i) {
    track->segmentAt(i)->InitIdentity(true);
    track->segmentAt(i)->auxLoaded = true;
  }
  EXPECT_TRUE(UDBHelper::sharedHelper().addObjectToGroup(track.get(), UDBHelper::sharedHelper().favorites()));

  auto screen = std::dynamic_pointer_cast<TrackDetailViewController>(plain->viewControllerForObject(track.get()));
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->object(), track.get());
  EXPECT_EQ(screen->userObjectSelectorDelegate(), plain->objectSelector());

  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  stack->pushViewController(screen, false);
  settleAll();

  // The second recording's row.
  auto model = screen->model();
  ASSERT_TRUE(model);
  const int64_t segments = model->indexOfSectionWithKey(TrackDetailViewController::kSegmentsSection);
  screen->didSelectRowAtIndexPath(screen->tableView().get(), {segments, 1});
  settleAll();
  auto segment = std::dynamic_pointer_cast<TrackSegmentDetailViewController>(stack->topViewController());
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->object(), track->segmentAt(1));
  stack->popViewController(false);
  settleAll();

  // The add row opens the menu with its search; the contacts choice opens the contacts.
  const int64_t waypoints = model->indexOfSectionWithKey(TrackDetailViewController::kWaypointsSection);
  screen->didSelectRowAtIndexPath(screen->tableView().get(), {waypoints, 0});
  settleAll();
  EXPECT_TRUE(std::dynamic_pointer_cast<ActionTableViewController>(stack->topViewController()));
  EXPECT_TRUE(screen->omniController());
  screen->quickTrack(TrackDetailViewController::kQuickTrackContact);
  settleAll();
  EXPECT_TRUE(std::dynamic_pointer_cast<ContactsViewController>(stack->topViewController()));

  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

}  // namespace
