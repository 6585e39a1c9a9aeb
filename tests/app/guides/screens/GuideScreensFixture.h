// What the guide screen tests share: a guides dataset installed in a temporary sandbox
// from the articles a test gives (or the bundle's sample guide), an application delegate
// that hands it out and records messages, and a phone window whose navigation stack shows
// the screen under test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/guides/GuidesDataset.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TemporarySandbox.h"
#include "tools/guide_store_writer/GuideStoreWriter.h"

namespace guidetest {

class GuideServices : public testsupport::RecordingAppServices {
 public:
  std::shared_ptr<Dataset> guidesDataset() override { return guides; }
  void presentLocalizedErrorMessage(const std::string& message) override { errors.push_back(message); }
  void closeModalViewController() override { ++closes; }
  std::optional<std::string> wikiTextForListing(UserObject*) override { return wikiText; }
  // Guide results open a viewer on their article, as the application delegate does.
  ViewControllerPtr viewControllerForResultInfo(const ResultInfoScreen& info) override;
  // A full-screen root becomes the window's root, as the application delegate does; its
  // dismissal puts a stand-in map screen there.
  void presentRootViewController(ViewControllerPtr screen) override;
  void dismissRootViewControllerWithCompletion(Completion completion) override;
  std::weak_ptr<ui::Window> window;

  std::shared_ptr<GuidesDataset> guides;
  std::vector<std::string> errors;
  int closes = 0;
  std::optional<std::string> wikiText;
};

class GuideScreensTest : public testing::Test {
 protected:
  GuideScreensTest();
  ~GuideScreensTest() override;

  // Installs a dataset of these articles (language "en" unless given).
  void Install(const std::vector<guidestore::Article>& articles, const std::string& language = "en");
  // Installs the bundle's sample guide.
  void InstallSample();
  // The screen pushed from the menu, as the application shows the guides.
  void Show(std::shared_ptr<ui::ViewController> screen);
  // The tablet, whose sidebar shows the screens.
  void UseTablet();
  static void Settle();
  // Pumps until done holds (the conversions run on their own queue).
  static bool SettleUntil(const std::function<bool()>& done);
  ::testing::AssertionResult MatchesGolden(const std::string& name, double scale);

  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  testsupport::ApplicationLook look;
  std::shared_ptr<GuideServices> app = std::make_shared<GuideServices>();
  std::shared_ptr<ui::Window> window = ui::Window::create(testsupport::ScreenFrame());
  std::shared_ptr<ui::NavigationController> navigation;
};

}  // namespace guidetest
