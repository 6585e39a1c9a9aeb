// The import flow reached from the launched application: a file given with --open comes
// in as a file URL after the launch and opens the import screen; the menu's import row
// opens the file chooser over the documents folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/Import/screens/FileSelectionViewController.h"
#include "app/Import/screens/ImportViewController.h"
#include "app/shell/VexilAppDelegate+Import.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "platform/ns/URL.h"
#include "platform/ui/NavigationController.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/TempDir.h"

namespace {

using ImportReachTest = VexilAppDelegateTest;

TEST_F(ImportReachTest, AFileHandedOverAsAFileURLOpensTheImportScreen) {
  testsupport::TempDir dir;
  const std::string csv = dir.file("Stops.csv");
  std::ofstream(csv) << "name,lat,lon\nOne,46.1,7.1\n";
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  EXPECT_TRUE(plain->applicationOpenURLOptions(*application, ns::URL::fileURLWithPath(csv).absoluteString(), {}));
  settleAll();
  auto stack = std::dynamic_pointer_cast<ui::NavigationController>(
      plain->window()->rootViewController()->presentedViewController());
  ASSERT_TRUE(stack);
  auto screen = std::dynamic_pointer_cast<ImportViewController>(stack->topViewController());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->filePaths(), std::vector<std::string>{csv});
  EXPECT_EQ(screen->delegate(), std::shared_ptr<ImportViewControllerDelegate>(plain->importFlow()));
  // A file the flow cannot read is refused, and the platform hears it.
  EXPECT_FALSE(plain->applicationOpenURLOptions(
      *application, ns::URL::fileURLWithPath(dir.file("missing.zip")).absoluteString(), {}));
  sharedAppDelegate().closeModalViewController();
  settleAll();
}

// `orvanta --open PATH`: the path given at start reaches the import screen once the launch
// is through, as a file URL.
TEST_F(ImportReachTest, APathGivenAtStartOpensTheImportScreenAfterTheLaunch) {
  testsupport::TempDir dir;
  const std::string csv = dir.file("Stops.csv");
  std::ofstream(csv) << "name,lat,lon\nOne,46.1,7.1\n";
  makeSandbox();
  VexilAppDelegate::setLaunchURLs({csv});
  launchOn(ui::UserInterfaceIdiom::Phone);
  VexilAppDelegate::setLaunchURLs({});
  std::shared_ptr<ImportViewController> screen;
  auto importShown = [&] {
    settleAll();
    if (auto alert = ui::testing::topmostAlert()) alert->pressActionAtIndex(0);
    auto stack = std::dynamic_pointer_cast<ui::NavigationController>(
        plain->window()->rootViewController()->presentedViewController());
    screen = stack ? std::dynamic_pointer_cast<ImportViewController>(stack->topViewController()) : nullptr;
    return screen != nullptr;
  };
  ASSERT_TRUE(testsupport::waitFor(importShown)) << log;
  EXPECT_EQ(screen->filePaths(), std::vector<std::string>{csv});
  sharedAppDelegate().closeModalViewController();
  settleAll();
}

TEST_F(ImportReachTest, TheMenusImportRowOpensTheFileChooser) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  sharedAppDelegate().presentImportFileSelectionViewController();
  settleAll();
  auto chooser = std::dynamic_pointer_cast<FileSelectionViewController>(stack->topViewController());
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->root(), DataManager::userDocumentsFolder());
  EXPECT_EQ(chooser->delegate(), std::shared_ptr<FileSelectionViewDelegate>(plain->importFlow()));
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

}  // namespace
