// The object actions, the selection and the routes from objects reached through the
// launched application's delegate, as the screens reach them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "platform/ui/AlertController.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/app/shell/ObjectsOnMapFixture.h"

namespace {

// Checks that calls on the launched application's delegate reach the real actions, with real
// alerts in place of the recording services.
class ObjectActsReachTest : public VexilAppDelegateTest {
 protected:
  // The alert on top once everything has settled; null when none is up.
  static std::shared_ptr<ui::AlertController> SettledAlert() {
    // Alerts come and go over several turns, so the top one is read only after everything has
    // settled.
    settleAll();
    return ui::testing::topmostAlert();
  }
};

// One pin goes through all the steps in turn, and each step needs the one before it: the pin is
// selected, saved, routed from and deleted, then used in a new route.
TEST_F(ObjectActsReachTest, TheLaunchedDelegateSelectsSavesDeletesAndBuildsRoutes) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  // Alerts left from the launch would otherwise be taken for those the steps below expect on top.
  dismissLaunchAlerts();
  AppServices& app = sharedAppDelegate();
  UDBHelper& udb = UDBHelper::sharedHelper();

  RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {2'000'000'000u, 1'500'000'000u}, "Reached"));
  // Left unset until the answer comes, so a callback that never ran differs from one that said
  // false.
  std::optional<bool> selected;
  app.selectObjectDismissModalCompletion(pin.get(), true, [&](bool answer) { selected = answer; });
  settleAll();
  EXPECT_EQ(selected, true);
  EXPECT_EQ(app.activeObject(), pin.get());
  // The pin lies outside the installed maps: selecting it, the map stays and says so.
  std::shared_ptr<ui::AlertController> outside = SettledAlert();
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->title(), "No Map Here");
  ASSERT_TRUE(outside->pressActionWithTitle("OK"));

  app.savePinWithCustomizationPrompt(pin.get());
  std::shared_ptr<ui::AlertController> alert = SettledAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Save Pin");
  ASSERT_TRUE(alert->pressActionWithTitle("Save"));
  // Also shows that the prompt has closed, so the next alert found is a new one.
  EXPECT_FALSE(SettledAlert());
  EXPECT_TRUE(udb.isFavObject(pin.get()));

  app.showNavToObjectAlertFromViewController(pin.get(), nullptr);
  alert = SettledAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(objectstest::ActionTitles(*alert),
            (std::vector<std::string>{"Route to Here", "Route from Here", "Cancel"}));
  ASSERT_TRUE(alert->pressActionWithTitle("Route from Here"));
  EXPECT_FALSE(SettledAlert());
  // The pin was the active object before, so the cast checks the kind: it gives null if the route
  // did not take its place.
  auto* route = dynamic_cast<UserRoute*>(app.activeObject());
  ASSERT_TRUE(route);
  ASSERT_EQ(route->controlPoints().size(), 1u);
  EXPECT_EQ(route->controlPoints()[0]->name, "Reached");

  // Neither a view controller nor a completion is passed, and the question and the deletion work
  // without them.
  app.confirmDeleteObjectFromViewControllerCompletion(pin.get(), nullptr, nullptr);
  alert = SettledAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Delete Reached?");
  ASSERT_TRUE(alert->pressActionWithTitle("Delete"));
  EXPECT_FALSE(SettledAlert());
  EXPECT_FALSE(udb.isFavObject(pin.get()));

  RefPtr<UserRoute> started(app.startRoute());
  ASSERT_TRUE(started);
  // Deleted from the favorites, the pin is still held by the test and can serve as a destination.
  app.addObjectToRoute(pin.get(), started.get());
  EXPECT_EQ(started->controlPoints().size(), 1u);
}

}  // namespace
