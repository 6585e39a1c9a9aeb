/*
 * Builds and takes down the surroundings of a guide screen test: the global data manager, the
 * application delegate, the dataset files and the window. A test first calls Install or
 * InstallSample, which leave the dataset in the delegate, then Show, which puts the screen in a
 * new navigation stack and gives the delegate the window. Settle and SettleUntil run the interface
 * and the main queue by hand, so results are read only after them. The destructor undoes the setup
 * in an order that lets queued work finish while the delegate is still there.
 */
#include "tests/app/guides/screens/GuideScreensFixture.h"

#include <filesystem>

#include "app/datasets/DataManager.h"
#include "app/guides/screens/GuideViewController.h"
#include "app/search/ResultsManager.h"
#include "app/settings/SettingsManager.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"

namespace guidetest {

// The load is started before the viewer is returned, so the caller gets a screen already on its
// way to the article. Any other class name gives null.
GuideServices::ViewControllerPtr GuideServices::viewControllerForResultInfo(const ResultInfoScreen& info) {
  if (info.className != "GuideViewController") return nullptr;
  auto viewer = GuideViewController::create();
  viewer->loadGuide(info.guideName);
  return viewer;
}

void GuideServices::presentRootViewController(ViewControllerPtr screen) {
  // The window is held weakly and set by Show; until then only the recording below happens. The
  // screen is copied here because the next line moves it away.
  if (auto shown = window.lock()) shown->setRootViewController(screen);
  RecordingAppServices::presentRootViewController(std::move(screen));
}

void GuideServices::dismissRootViewControllerWithCompletion(Completion completion) {
  if (auto shown = window.lock()) shown->setRootViewController(ui::ViewController::create());
  RecordingAppServices::dismissRootViewControllerWithCompletion(std::move(completion));
}

GuideScreensTest::GuideScreensTest() {
  DataManager::resetForTesting();
  DataManager::initializeDataManager();
  DataManager::setDefaultLanguage("en");
  // Install relies on this: it makes the dataset from a plain dictionary and casts the result to
  // GuidesDataset.
  GuidesDataset::registerFactory();
  installAppDelegate(app);
  SettingsManager::sharedManager()->setGuidesTextSize(18);
  window->makeKeyAndVisible();
}

GuideScreensTest::~GuideScreensTest() {
  // The screens go first, then the main queue is pumped until a pass runs nothing, and only then
  // is the delegate removed. Blocks still queued by a screen thus find the delegate and its
  // dataset in place.
  window->setRootViewController(nullptr);
  navigation.reset();
  testsupport::waitFor([] { return testsupport::runUntilIdle() == 0; }, 2);
  installAppDelegate(nullptr);
  app->guides.reset();
  DataManager::resetForTesting();
}

void GuideScreensTest::Install(const std::vector<guidestore::Article>& articles, const std::string& language) {
  ns::Value::Dictionary entry{{"name", "g"},
                              {"type", "gdb"},
                              {"version", 1},
                              {"kind", "required"},
                              {"langs", ns::Value(ns::Value::Array{"en", "de"})},
                              {"segments", ns::Value(ns::Value::Dictionary{})}};
  auto dataset = std::dynamic_pointer_cast<GuidesDataset>(Dataset::datasetWithInfo(ns::Value(entry)));
  // A failing ASSERT returns from this function only: the test goes on, with app->guides as it was
  // before, since that is assigned last.
  ASSERT_TRUE(dataset);
  dataset->registeredOnManifest(nullptr);
  ASSERT_TRUE(dataset->setLanguage(language));
  std::vector<std::string> fragments;
  dataset->baseFileFragments(fragments);
  ASSERT_TRUE(dataset->baseFilesInstalled());
  const std::string folder =
      std::filesystem::path(Dataset::localPathWithFragment(dataset->pathFragmentWithExtension("gdb"))).parent_path();
  ASSERT_TRUE(guidestore::WriteGuides(folder, "g", articles));
  // The files were written after the dataset was set up, so whatever it had cached is dropped
  // before a screen reads it.
  dataset->flushCache();
  app->guides = dataset;
}

void GuideScreensTest::InstallSample() {
  // The placeholder article sets up the dataset and its folder; the sample's files then go to the
  // paths this dataset asks for. Overwriting is needed because copy_file otherwise fails on a file
  // that exists.
  Install({{"placeholder", "x", false}});
  const std::string sample = ORVANTA_BUNDLE_DIR "/sample-data/guides/sample_guides.";
  for (const char* extension : {"tdb.gz", "gdb"}) {
    std::filesystem::copy_file(sample + extension,
                               Dataset::localPathWithFragment(app->guides->pathFragmentWithExtension(extension)),
                               std::filesystem::copy_options::overwrite_existing);
  }
  app->guides->flushCache();
}

void GuideScreensTest::Show(std::shared_ptr<ui::ViewController> screen) {
  navigation = testsupport::ApplicationStack(std::move(screen));
  window->setRootViewController(navigation);
  // The delegate's root presentation methods work on this window, so it is handed over again each
  // time, also after UseTablet has replaced it.
  app->window = window;
  Settle();
}

void GuideScreensTest::UseTablet() {
  look.use(ui::UserInterfaceIdiom::Tablet);
  // The window is made after the idiom changes so that its frame is the tablet's. The delegate
  // learns of it at the next Show.
  window = ui::Window::create(testsupport::ScreenFrame());
  window->makeKeyAndVisible();
}

void GuideScreensTest::Settle() {
  // Interface work can queue blocks and blocks can change the interface, so the two take turns.
  // The fixed number of rounds keeps work that renews itself from looping for ever.
  for (int i = 0; i < 4; ++i) {
    ui::testing::settle();
    testsupport::runUntilIdle();
  }
}

bool GuideScreensTest::SettleUntil(const std::function<bool()>& done) {
  const bool held = testsupport::waitFor([&] {
    ui::testing::settle();
    testsupport::runUntilIdle();
    return done();
  });
  // Work set off by the last round is finished too, but the result stays the one found while
  // waiting: false if the condition never held in time.
  Settle();
  return held;
}

::testing::AssertionResult GuideScreensTest::MatchesGolden(const std::string& name, double scale) {
  Settle();
  return testsupport::ViewMatchesGolden(*window, scale,
                                        std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + name + ".png");
}

}  // namespace guidetest
