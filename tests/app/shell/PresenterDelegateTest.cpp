// The presenters on the launched delegate: reached through AppServices, shown on the
// phone's menu stack over the map screen, the legend read from the bundled sample data,
// and a contact row's link asked about before the application leaves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/base/Localization.h"
#include "app/datasets/DataManager.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/shell/VexilAppDelegate.h"
#include "app/shell/settings/SettingsManager.h"
#include "app/toolkit/ActionTableViewController.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/loc/LocationManager.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"

namespace {

class StandInMenu : public HostedMenu {
 public:
  std::shared_ptr<ui::ViewController> viewController() override { return screen; }
  bool retracted() const override { return false; }
  void setRetracted(bool) override {}
  void scrollToTopAnimated(bool) override {}
  void activateOmniSearch() override {}
  void cancelOmniSearch() override {}
  bool searchControllerActive() const override { return false; }

  std::shared_ptr<ui::ViewController> screen = ui::ViewController::create();
};

class PresenterDelegateTest : public testing::Test {
 protected:
  ~PresenterDelegateTest() override {
    if (application_) application_->setDelegate(nullptr);
    installAppDelegate(nullptr);
    ui::Application::setSharedApplication(nullptr);
    delegate_.reset();
    application_.reset();
    SettingsManager::resetSharedManager();
    ns::UserDefaults::resetStandardUserDefaults();
    DataManager::resetForTesting();
    UDBHelper::setSharedHelperForTesting(nullptr);
    SyncManager::setSharedManagerForTesting(nullptr);
    loc::LocationManager::setSource(nullptr);
    ui::DeviceOptions::setCurrent(savedDevice_);
  }
  void settle() {
    ui::testing::settle();
    testsupport::runUntilIdle();
    ui::testing::settle();
  }
  // The launch on a fresh home, and what it showed answered.
  void launch() {
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
    application_ = std::make_shared<ui::Application>();
    delegate_ = std::make_shared<VexilAppDelegate>();
    application_->setDelegate(delegate_);
    ui::Application::setSharedApplication(application_);
    application_->finishLaunching({});
    ASSERT_TRUE(testsupport::waitFor([this] { return delegate_->appInitFinished(); }, 300));
    settle();
    for (int i = 0; i < 5; ++i) {
      auto alert = ui::testing::topmostAlert();
      if (!alert) break;
      alert->pressActionAtIndex(0);
      settle();
    }
  }
  std::shared_ptr<ActionTableViewController> topTable(ui::NavigationController& stack) {
    return std::dynamic_pointer_cast<ActionTableViewController>(stack.topViewController());
  }

  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  ui::DeviceOptions savedDevice_ = ui::DeviceOptions::current();
  std::shared_ptr<ui::Application> application_;
  std::shared_ptr<VexilAppDelegate> delegate_;
};

TEST_F(PresenterDelegateTest, TheMenuStackShowsTheSampleLegendAndContactLinksAsk) {
  launch();
  auto menu = std::make_shared<StandInMenu>();
  delegate_->mapHosting()->setMenu(menu);
  const auto& stack = delegate_->mapHosting()->menuNavViewController();
  ASSERT_TRUE(stack);

  sharedAppDelegate().toggleMenu();
  settle();
  ASSERT_EQ(delegate_->window()->rootViewController()->presentedViewController(), stack);

  // The active activity's legend, from the bundled sample data the launch installed.
  sharedAppDelegate().presentMapLegendViewController();
  settle();
  auto legend = topTable(*stack);
  ASSERT_TRUE(legend);
  EXPECT_EQ(legend->title(), LocalizedString("Settings.MapLegend.Title"));
  EXPECT_EQ(legend->sections().size(), 3u);
  ASSERT_FALSE(legend->sections()[0]->items().empty());
  EXPECT_TRUE(legend->sections()[0]->items()[0]->icon());

  // A contact row asks before the application leaves; nothing is opened until then.
  sharedAppDelegate().presentContactViewController();
  settle();
  auto contact = topTable(*stack);
  ASSERT_TRUE(contact);
  ASSERT_NE(contact, legend);
  const ui::Rect row = contact->tableView()->rectForRowAtIndexPath({0, 2});
  testsupport::TouchDriver(delegate_->window())
      .tap(contact->tableView()->convertPointToView({row.midX(), row.midY()}, nullptr));
  settle();
  auto question = ui::testing::topmostAlert();
  ASSERT_TRUE(question);
  EXPECT_TRUE(application_->openedURLs().empty());
  // Declined: still nothing opened.
  ASSERT_EQ(question->actions().back()->style(), ui::AlertActionStyle::Cancel);
  question->pressActionAtIndex(question->actions().size() - 1);
  settle();
  EXPECT_TRUE(application_->openedURLs().empty());

  // Closing the menu pops the contact table; the legend below it stays.
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settle();
  EXPECT_EQ(delegate_->window()->rootViewController()->presentedViewController() == stack, false);
  EXPECT_EQ(stack->topViewController(), legend);
}

}  // namespace
