// A group nested in a group, reached in the launched application: the outer group's screen
// lists it, and its row opens the nested group's own screen on the menu's stack.
#include <gtest/gtest.h>

#include <memory>

#include "app/UDB/UserPin.h"
#include "app/objects/favorites/GroupDetailViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/app/shell/LaunchedDelegate.h"

namespace {

using SubGroupReachTest = VexilAppDelegateTest;

// The returned group is in no store yet; the caller saves it or adds it to a parent group.
RefPtr<UserGroup> NewGroup(const char* name) {
  RefPtr<UserGroup> group(new UserGroup());
  group->InitIdentity(true);
  group->setName(name);
  return group;
}

TEST_F(SubGroupReachTest, ASubGroupRowOpensTheSubGroupsOwnScreen) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);

  UDBHelper& udb = UDBHelper::sharedHelper();
  RefPtr<UserGroup> harbour = NewGroup("Harbour");
  // The outer group has no parent here, so it is saved by itself; the nested group and the pin go
  // in through the group that holds them.
  EXPECT_TRUE(udb.saveObject(harbour.get()));
  RefPtr<UserGroup> cafes = NewGroup("cafes");
  EXPECT_TRUE(udb.addObjectToGroup(cafes.get(), harbour.get()));
  RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, {1, 1}, "Cafe de Paris");
  EXPECT_TRUE(udb.addObjectToGroup(pin.get(), cafes.get()));

  auto outer = std::dynamic_pointer_cast<GroupDetailViewController>(plain->viewControllerForObject(harbour.get()));
  ASSERT_TRUE(outer);
  stack->pushViewController(outer, false);
  settleAll();
  // The section is looked up by key, and a negative index would mean the screen has no items
  // section, so it is checked before it goes into an index path.
  const int64_t members = outer->model()->indexOfSectionWithKey(GroupDetailViewController::kItemsSection);
  ASSERT_GE(members, 0);
  // Only direct members count: the pin sits one level down in "cafes", so row 0 can only be the
  // nested group.
  ASSERT_EQ(outer->tableView()->numberOfRowsInSection(members), 1);
  outer->didSelectRowAtIndexPath(outer->tableView().get(), {members, 0});
  settleAll();

  auto inner = std::dynamic_pointer_cast<GroupDetailViewController>(stack->topViewController());
  ASSERT_TRUE(inner);
  // Had the row opened nothing, the outer screen would still be on top and pass the cast above;
  // the group tells the two apart.
  EXPECT_EQ(inner->group(), cafes.get());
  EXPECT_EQ(inner->userObjectSelectorDelegate(), plain->objectSelector());
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

}  // namespace
