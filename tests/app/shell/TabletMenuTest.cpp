// The tablet's sidebar as the launched application shows it: the menu at its root has its
// rows from the first launch on, and a tapped row opens its screen in the sidebar as the
// phone's row does in the menu's stack.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/MenuViewController.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TouchDriver.h"

namespace {

class TabletMenuTest : public VexilAppDelegateTest {
 protected:
  // Launches on a 1024 x 768 tablet, the launch's questions answered.
  void launchTablet() { launchForPictures(ui::UserInterfaceIdiom::Tablet); }

  ui::NavigationController& sidebar() { return current()->mapHosting()->sidebar()->navigation(); }

  std::shared_ptr<MenuViewController> menu() {
    return std::dynamic_pointer_cast<MenuViewController>(sidebar().viewControllers().front());
  }

  // Brings the row into view and taps its middle, as a finger would.
  void tapRow(int64_t section, int64_t row) {
    ui::TableView& table = *menu()->tableView();
    const ui::Rect r = table.rectForRowAtIndexPath({section, row});
    table.scrollRectToVisible(r, false);
    settleAll();
    testsupport::TouchDriver(current()->window()).tap(table.convertPointToView({r.midX(), r.midY()}, nullptr));
    settleAll();
  }
};

TEST_F(TabletMenuTest, TheSidebarListsTheMenuRowsFromTheFirstLaunch) {
  launchTablet();
  ASSERT_TRUE(current()->mapHosting()->sidebar());
  std::shared_ptr<MenuViewController> root = menu();
  ASSERT_TRUE(root);
  ui::TableView& table = *root->tableView();
  ASSERT_EQ(table.numberOfSections(), 4);
  EXPECT_EQ(table.numberOfRowsInSection(1), 8);
  EXPECT_TRUE(table.tableHeaderView());
  EXPECT_TRUE(testsupport::ViewMatchesGolden(*sidebar().view(), 2,
                                             std::string(ORVANTA_TEST_DATA_DIR) + "/golden/menu_sidebar_launched.png"));
}

TEST_F(TabletMenuTest, ATappedRowOpensItsScreenInTheSidebar) {
  launchTablet();
  ASSERT_TRUE(menu());
  struct Case {
    int64_t section, row;
    std::string screen;
  };
  for (const Case& c : std::vector<Case>{
           {1, 3, "GroupsViewController"},
           {1, 7, "SettingsViewController"},
           {3, 3, "AboutViewController"},
       }) {
    SCOPED_TRACE(c.screen);
    tapRow(c.section, c.row);
    answerAlerts();
    ASSERT_EQ(sidebar().viewControllers().size(), 2u);
    EXPECT_EQ(sidebar().topViewController()->className(), c.screen);
    sidebar().popToRootViewController(false);
    settleAll();
  }
}

// Regression: back on the menu, whose bar the sidebar hides, the search field rose into
// the status bar. It stands below it, and the list still starts with it.
TEST_F(TabletMenuTest, BackOnTheMenuItsSearchFieldStaysBelowTheStatusBar) {
  launchTablet();
  ASSERT_TRUE(menu());
  tapRow(1, 7);
  answerAlerts();
  ASSERT_EQ(sidebar().viewControllers().size(), 2u);
  ASSERT_FALSE(sidebar().isNavigationBarHidden());
  sidebar().popViewController(false);
  settleAll();
  ASSERT_TRUE(sidebar().isNavigationBarHidden());
  std::shared_ptr<ui::View> field = menu()->tableView()->tableHeaderView();
  ASSERT_TRUE(field);
  const ui::Rect frame = field->convertRectToView(field->bounds(), nullptr);
  EXPECT_GE(frame.minY(), current()->window()->statusBarHeight());
  EXPECT_LE(frame.minY(), current()->window()->statusBarHeight() + 1);
}

}  // namespace
