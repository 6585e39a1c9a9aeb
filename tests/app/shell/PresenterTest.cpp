// The screen presenters: the contact table (its rows ask before leaving), the map legend
// from the legend dataset, the guides, the share flows of the current location (a wait
// that ends) and of a picture of the map (overlays hidden for it and back after), and the
// screens made elsewhere going out through the menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/datasets/DataManager.h"
#include "app/datasets/Dataset.h"
#include "app/settings/SettingsManager.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/shell/VexilAppDelegate+Presenters.h"
#include "app/toolkit/ActionTableViewController.h"
#include "app/toolkit/OVTabBarController.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/PngImage.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;
using testsupport::RecordingAppServices;

// Keeps both visibility flags as plain state and logs each setter in order, so a test can check
// the sequence of hiding and restoring as well as the final state.
class FakeMapScreen : public HostedMapScreen {
 public:
  bool overlaysVisible() const override { return overlays; }
  // A call is logged even when the value does not change, so a needless second hide or show fails
  // the tests that compare the whole list.
  void setOverlaysVisible(bool visible) override {
    overlays = visible;
    calls.push_back(std::string("overlays ") + (visible ? "YES" : "NO"));
  }
  bool statusBarVisible() const override { return statusBar; }
  void setStatusBarVisible(bool visible) override {
    statusBar = visible;
    calls.push_back(std::string("statusBar ") + (visible ? "YES" : "NO"));
  }
  // The animated argument is not recorded, so no test here can tell an animated adjustment from an
  // immediate one.
  void adjustOverlayFramesAnimated(bool) override { calls.push_back("adjustOverlayFrames"); }

  bool overlays = true;
  bool statusBar = true;
  Calls calls;
};

// Starts retracted and not searching. Nothing resets it between steps, so a test that repeats a
// step puts the fields back by hand first.
class FakeMenu : public HostedMenu {
 public:
  std::shared_ptr<ui::ViewController> viewController() override { return screen; }
  bool retracted() const override { return isRetracted; }
  void setRetracted(bool value) override { isRetracted = value; }
  void scrollToTopAnimated(bool) override {}
  void activateOmniSearch() override { searching = true; }
  void cancelOmniSearch() override { searching = false; }
  bool searchControllerActive() const override { return searching; }

  std::shared_ptr<ui::ViewController> screen = ui::ViewController::create();
  bool isRetracted = true;
  bool searching = false;
};

// Answers from fields that the test may change between calls. The map screen and the menu are
// handed out as pointers to members, so they are valid only as long as the host itself.
class FakeHost : public PresentersHost {
 public:
  // Dereferences the services, which the fixture fills in its constructor body, after the
  // presenters have been built. Constructing the presenters must therefore not ask for the app.
  AppServices& app() override { return *services; }
  std::shared_ptr<ui::Window> window() const override { return win; }
  HostedMapScreen* mapScreen() override { return &screen; }
  HostedMenu* menu() override { return &menuScreen; }
  std::shared_ptr<ui::View> sidebarView() override { return sidebar; }
  // The action runs inside the call and before the flag is cleared. The sidebar then counts as
  // shown, so a second call runs no action until the test sets sidebarRetracted again.
  void showSidebarWithOffscreenAction(std::function<void()> action) override {
    // As the sidebar does: the action only when it was retracted.
    if (sidebarRetracted && action) action();
    sidebarRetracted = false;
  }
  std::shared_ptr<Dataset> legendDataset() override { return legend; }
  // An empty optional means the guides are not installed, which is a different answer from a list
  // holding titles.
  std::optional<std::vector<std::string>> guideTitles() override { return titles; }
  // Tasks are stored and not run. The test plays a location fix by calling one, and can still call
  // it after its wait has ended to play a fix that comes too late.
  void addLocationTask(std::function<void(Vec2Cd)> task) override { tasks.push_back(std::move(task)); }
  bool locationAuthorizationRefused() override { return refused; }

  std::shared_ptr<RecordingAppServices> services;
  std::shared_ptr<ui::Window> win;
  FakeMapScreen screen;
  FakeMenu menuScreen;
  std::shared_ptr<ui::View> sidebar;
  bool sidebarRetracted = true;
  std::shared_ptr<Dataset> legend;
  std::optional<std::vector<std::string>> titles;
  std::vector<std::function<void(Vec2Cd)>> tasks;
  bool refused = false;
};

// What the share flow was given.
struct Shared {
  std::string objectName;
  Vec2Ci location{0, 0};
  // Stays -1 unless a UserPin was shared, so it cannot be mistaken for the pin type 0 that the
  // location test expects.
  int32_t pinType = -1;
  std::shared_ptr<ui::Image> image;
  // True only when the flow received neither an object nor a picture, which is how the export is
  // recognised.
  bool nothing = false;
};

// A null legend leaves the "info" entry out altogether, while any other value, even a malformed
// one, is stored under info and then legend. That lets one helper build both the usable and the
// unusable datasets.
std::shared_ptr<Dataset> LegendDataset(const ns::Value& legend) {
  ns::Value::Dictionary entry{
      {"name", "osm.legend"}, {"type", "info"}, {"version", int64_t{1}}, {"langs", ns::Value(ns::Value::Array{"en"})}};
  if (!legend.isNull()) entry["info"] = ns::Value(ns::Value::Dictionary{{"legend", legend}});
  std::shared_ptr<Dataset> dataset = Dataset::datasetWithInfo(ns::Value(entry));
  if (dataset) dataset->registeredOnManifest(nullptr);
  return dataset;
}

// A small square picture of one colour, at the legend's scale.
void WriteIcon(const std::string& path, uint8_t red) {
  // 48 pixels a side, which the legend test expects back as an icon 24 points wide.
  testsupport::RgbaImage image(48, 48);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = red;
    image.pixels[i + 3] = 255;
  }
  // The folder of the dataset need not exist yet in the sandbox, and the file cannot be written
  // without it.
  fs::create_directories(fs::path(path).parent_path());
  // A failed assertion leaves only this helper: the calling test is marked as failed but goes on.
  ASSERT_TRUE(testsupport::WritePng(path, image));
}

// Members are built in the order they are declared, and that order matters: the current device is
// saved before the constructor body replaces it, and the presenters come last because they take a
// reference to the host.
class PresenterTest : public testing::Test {
 protected:
  // The settings manager is reset before the defaults are registered, so values left by an earlier
  // test do not carry over. The presenters already exist here and see the services and the window
  // through the host they refer to.
  PresenterTest() {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->registerDefaultSettings();
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
    ui::Application::setSharedApplication(application_);
    host_.services = app_;
    host_.win = window_;
    window_->makeKeyAndVisible();
    presenters_->setScreens(screens());
  }
  ~PresenterTest() override {
    // The presenters go first, while the host, the window and the shared application they may use
    // are still in place. The shared objects are put back only after that.
    presenters_.reset();
    ui::Application::setSharedApplication(nullptr);
    ui::DeviceOptions::setCurrent(savedDevice_);
    SettingsManager::resetSharedManager();
    RecordingAppServices::uninstall();
  }
  PresenterScreens screens() {
    PresenterScreens made;
    // Stands in for the share screen and only notes what it was given. The pin's fields are copied
    // out, so the tests can read them later without holding on to the object.
    made.share = [this](UserObject* object, std::shared_ptr<ui::Image> image) {
      Shared shared;
      if (auto* pin = dynamic_cast<UserPin*>(object)) {
        shared.objectName = pin->name;
        shared.location = pin->location;
        shared.pinType = pin->pinType;
      }
      shared.image = std::move(image);
      shared.nothing = !object && !shared.image;
      shares_.push_back(shared);
    };
    return made;
  }
  // The views settle first, then the main queue is emptied, and then the views settle again
  // because the queued work may have changed them.
  void settle() {
    ui::testing::settle();
    testsupport::runUntilIdle();
    ui::testing::settle();
  }
  // Shows the screen as the phone's menu stack would, on the whole window.
  std::shared_ptr<ui::NavigationController> show(std::shared_ptr<ui::ViewController> screen) {
    auto nav = testsupport::ApplicationStack(std::move(screen));
    window_->setRootViewController(nav);
    settle();
    return nav;
  }
  void tapRow(ActionTableViewController& table, int64_t row) {
    // Takes the centre of the row in section 0 and converts it to window coordinates for the
    // touch. Nothing is scrolled, so the row must already lie within the window.
    const ui::Rect r = table.tableView()->rectForRowAtIndexPath({0, row});
    testsupport::TouchDriver(window_).tap(table.tableView()->convertPointToView({r.midX(), r.midY()}, nullptr));
    settle();
  }
  ::testing::AssertionResult MatchesGolden(const std::string& name) {
    return testsupport::ViewMatchesGolden(*window_, 3, std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + name + ".png");
  }
  // Copies the alert messages in the order they were raised, so a test can compare the whole list
  // and notice an extra alert too.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& alert : app_->alerts) out.push_back(alert.message);
    return out;
  }

  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::VirtualClock clock_{1000};
  ui::DeviceOptions savedDevice_ = ui::DeviceOptions::current();
  testsupport::ApplicationLook look_;
  std::shared_ptr<RecordingAppServices> app_ = RecordingAppServices::install();
  std::shared_ptr<ui::Application> application_ = std::make_shared<ui::Application>();
  std::shared_ptr<ui::Window> window_ = ui::Window::create({{0, 0}, {390, 844}});
  FakeHost host_;
  std::vector<Shared> shares_;
  std::unique_ptr<PresentersComponent> presenters_ = std::make_unique<PresentersComponent>(host_);
};

// The services only record the screen, so the test takes the table from the record and puts it in
// the window itself before tapping.
TEST_F(PresenterTest, ContactRowsAskBeforeLeaving) {
  presenters_->presentContactViewController();
  ASSERT_EQ(app_->screensFromMenu.size(), 1u);
  auto table = std::dynamic_pointer_cast<ActionTableViewController>(app_->screensFromMenu.front());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->title(), LocalizedString("Settings.Contact.Title"));
  show(table);
  EXPECT_TRUE(MatchesGolden("contact_table_phone"));

  // Listed in the expected order of the rows, since the loop below pairs each address with the row
  // of the same index.
  const std::vector<std::string> addresses = {
      PresentersComponent::kFAQAddress,     PresentersComponent::kForumAddress,
      PresentersComponent::kWebsiteAddress, PresentersComponent::kSupportMailAddress,
      PresentersComponent::kStoreAddress,   PresentersComponent::kFacebookAddress,
      PresentersComponent::kTwitterAddress, PresentersComponent::kInstagramAddress};
  ASSERT_EQ(table->tableView()->numberOfRowsInSection(0), static_cast<int64_t>(addresses.size()));
  // Drops the call that presented the table, so the first tap is compared with its own call alone.
  app_->takeCalls();
  for (size_t row = 0; row < addresses.size(); ++row) {
    SCOPED_TRACE(row);
    tapRow(*table, static_cast<int64_t>(row));
    // Through the application's link opener, which asks first; never opened directly.
    EXPECT_EQ(app_->takeCalls(), (Calls{"launchExternalURL " + addresses[row]}));
    EXPECT_TRUE(application_->openedURLs().empty());
  }
  // The photo application's own link when the device can open it.
  application_->setOpenableSchemes({"http", "https", "mailto", "instagram"});
  // Row 7, counted from zero, is the same Instagram row that gave the web address in the loop. The
  // table was not rebuilt after the schemes changed, so the choice has to be made when the row is
  // tapped and not when the table is made.
  tapRow(*table, 7);
  EXPECT_EQ(app_->takeCalls(), (Calls{std::string("launchExternalURL ") + PresentersComponent::kInstagramAppAddress}));
}

TEST_F(PresenterTest, TheLegendComesFromTheLegendDataset) {
  // The "sections" array gives the order and "items" gives the rows of each section. Roads is
  // expected first although Points comes first alphabetically, so sorting the keys of "items"
  // would fail here.
  host_.legend = LegendDataset(*ns::Value::fromJSON(R"({"sections": ["Roads", "Points"],
      "items": {"Roads": ["Motorway", "Footway"], "Points": ["Cafe"]}})"));
  ASSERT_TRUE(host_.legend);
  // A picture is found by the item's name with .png added, and has to be on disk before the table
  // is made. Footway gets none, to cover a row without an icon.
  WriteIcon(host_.legend->localResourcePathWithFilename("Motorway.png"), 200);
  WriteIcon(host_.legend->localResourcePathWithFilename("Cafe.png"), 100);
  presenters_->presentMapLegendViewController();
  ASSERT_EQ(app_->screensFromMenu.size(), 1u);
  auto table = std::dynamic_pointer_cast<ActionTableViewController>(app_->screensFromMenu.front());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->title(), LocalizedString("Settings.MapLegend.Title"));
  ASSERT_EQ(table->sections().size(), 2u);
  struct Row {
    size_t section, row;
    const char* name;
    bool icon;
  };
  for (const Row& r : {Row{0, 0, "Legend.Roads.Motorway", true}, Row{0, 1, "Legend.Roads.Footway", false},
                       Row{1, 0, "Legend.Points.Cafe", true}}) {
    SCOPED_TRACE(r.name);
    auto info = table->sections()[r.section]->items()[r.row];
    // The row's name is the text key built from the section and the item: Roads and Motorway give
    // Legend.Roads.Motorway.
    EXPECT_EQ(info->name(), r.name);
    // Has to stop the test on a mismatch, because the size is read through this pointer just
    // below.
    ASSERT_EQ(info->icon() != nullptr, r.icon);
    // Drawn at twice the size in points.
    if (r.icon) {
      EXPECT_EQ(info->icon()->size().width, 24);
    }
  }
  EXPECT_EQ(table->sections()[0]->title(), std::optional<std::string>("Legend.Roads"));
  EXPECT_TRUE(messages().empty());
}

TEST_F(PresenterTest, ALegendDatasetWithoutALegendSaysSo) {
  // The four cases are no legend at all, sections without items, items without sections, and
  // sections of the wrong type. Each must give the message and push no screen.
  for (const char* legend :
       {"null", R"({"sections": ["Roads"]})", R"({"items": {}})", R"({"sections": 3, "items": {}})"}) {
    SCOPED_TRACE(legend);
    // Emptied on each pass, so that each case has to raise exactly one message of its own.
    app_->alerts.clear();
    host_.legend = LegendDataset(*ns::Value::fromJSON(legend));
    presenters_->presentMapLegendViewController();
    EXPECT_TRUE(app_->screensFromMenu.empty());
    EXPECT_EQ(messages(), (std::vector<std::string>{"Settings.MapLegend.NotSupported"}));
  }
  // No dataset at all ends in the same message as a dataset without a usable legend.
  host_.legend = nullptr;
  app_->alerts.clear();
  presenters_->presentMapLegendViewController();
  EXPECT_EQ(messages(), (std::vector<std::string>{"Settings.MapLegend.NotSupported"}));
}

// The sample data folder's legend: every row has its picture and its English text.
TEST_F(PresenterTest, TheSampleLegendOnAPhone) {
  const fs::path sample = fs::path(ORVANTA_BUNDLE_DIR) / "sample-data" / "data";
  std::ifstream in(sample / "manifest.json");
  ASSERT_TRUE(in) << sample;
  std::stringstream text;
  text << in.rdbuf();
  std::optional<ns::Value> manifest = ns::Value::fromJSON(text.str());
  ASSERT_TRUE(manifest);
  // Points into the parsed manifest, which therefore has to stay alive until the dataset has been
  // made from the entry.
  const ns::Value* entry = nullptr;
  for (const ns::Value& each : *(*manifest)["datasets"].asArray()) {
    // The name is checked for null first, so an entry whose name is missing or is not a string is
    // passed over.
    if (const std::string* name = each["name"].asString(); name && *name == "osm.legend") entry = &each;
  }
  ASSERT_TRUE(entry);
  host_.legend = Dataset::datasetWithInfo(*entry);
  ASSERT_TRUE(host_.legend);
  host_.legend->registeredOnManifest(nullptr);
  // Installed as the launch installs the bundled folder.
  const fs::path installed = fs::path(host_.legend->localResourcePathWithFilename("x")).parent_path();
  fs::create_directories(installed);
  for (const auto& file : fs::directory_iterator(sample / "osm.legend" / "1" / "en"))
    fs::copy_file(file.path(), installed / file.path().filename(), fs::copy_options::overwrite_existing);

  presenters_->presentMapLegendViewController();
  ASSERT_EQ(app_->screensFromMenu.size(), 1u);
  auto table = std::dynamic_pointer_cast<ActionTableViewController>(app_->screensFromMenu.front());
  ASSERT_TRUE(table);
  size_t rows = 0;
  for (const auto& section : table->sections()) {
    EXPECT_TRUE(LocalizedStringOrNil(*section->title())) << *section->title();
    for (const auto& info : section->items()) {
      ++rows;
      EXPECT_TRUE(info->icon()) << info->name();
      EXPECT_TRUE(LocalizedStringOrNil(info->name())) << info->name();
    }
  }
  // Guards the loops above: with an empty table none of their checks would run and the test would
  // pass without having looked at a single row.
  EXPECT_GE(rows, 10u);
  show(table);
  EXPECT_TRUE(MatchesGolden("map_legend_phone"));
}

TEST_F(PresenterTest, SharingTheLocationWaitsForAFixAndNoLonger) {
  // A fix: one pin at the truncated world position, shared once; a request made while
  // waiting is ignored.
  presenters_->presentShareCurrentLocationViewController();
  EXPECT_EQ(app_->takeCalls(), (Calls{"closeMenuAnimatedCompletion YES"}));
  // The waiting state is asked of the class and not of an instance, so a wait left open here could
  // reach into another test. Each case below ends its wait before the next begins.
  EXPECT_TRUE(PresentersComponent::shareLocationWaiting());
  presenters_->presentShareCurrentLocationViewController();
  EXPECT_TRUE(app_->takeCalls().empty());
  // Still one task after two requests, so the second request did not register with the host
  // either.
  ASSERT_EQ(host_.tasks.size(), 1u);
  host_.tasks[0]({1234.9, 4294967295.7});
  EXPECT_FALSE(PresentersComponent::shareLocationWaiting());
  ASSERT_EQ(shares_.size(), 1u);
  EXPECT_EQ(shares_[0].objectName, LocalizedString("ShareLocation.CurrentLocation"));
  EXPECT_EQ(shares_[0].pinType, 0);
  EXPECT_EQ(shares_[0].location.x, 1234);
  // 4294967295.7 truncates to 4294967295, which is beyond the signed 32-bit range, so y is
  // compared by its unsigned bits. Rounding up would wrap to 0, and clamping to the signed range
  // would give 2147483647; both would fail.
  EXPECT_EQ(static_cast<uint32_t>(shares_[0].location.y), 4294967295u);
  // The timer of the ended wait says nothing.
  testsupport::runFor(60);
  // 60 s is well past the 30 s limit, so a timer that was still active would have raised its
  // message by now.
  EXPECT_TRUE(messages().empty());

  // No fix: the wait ends after 30 s with a message, and a late fix shares nothing.
  host_.tasks.clear();
  presenters_->presentShareCurrentLocationViewController();
  // 29.5 s and then another 0.5 s bracket the limit: the wait must still be open just before 30 s
  // and closed once they have passed.
  testsupport::runFor(29.5);
  EXPECT_TRUE(PresentersComponent::shareLocationWaiting());
  EXPECT_TRUE(messages().empty());
  testsupport::runFor(0.5);
  EXPECT_FALSE(PresentersComponent::shareLocationWaiting());
  EXPECT_EQ(messages(), (std::vector<std::string>{"ShareLocation.NoFix"}));
  // The host still holds the task of the expired wait. Calling it must leave the count at the one
  // share made by the first case.
  host_.tasks[0]({1, 1});
  EXPECT_EQ(shares_.size(), 1u);

  // Refused: the wait ends at once, with its message; the feature works again after.
  app_->alerts.clear();
  presenters_->presentShareCurrentLocationViewController();
  presenters_->locationRefused();
  EXPECT_FALSE(PresentersComponent::shareLocationWaiting());
  EXPECT_EQ(messages(), (std::vector<std::string>{"ShareLocation.Refused"}));
  // With no wait open, a second refusal is silent, so the count of messages stays at one.
  presenters_->locationRefused();
  EXPECT_EQ(messages().size(), 1u);
  presenters_->presentShareCurrentLocationViewController();
  // The list also still holds the tasks of the expired and the refused waits, so the newest one is
  // at the back.
  host_.tasks.back()({7, 8});
  EXPECT_EQ(shares_.size(), 2u);

  // Asked while refused: said at once, nothing waits.
  app_->alerts.clear();
  host_.tasks.clear();
  // From here the host reports the refusal before the request is made. It has to be asked before a
  // task is added, as the empty task list below shows.
  host_.refused = true;
  presenters_->presentShareCurrentLocationViewController();
  EXPECT_FALSE(PresentersComponent::shareLocationWaiting());
  EXPECT_TRUE(host_.tasks.empty());
  EXPECT_EQ(messages(), (std::vector<std::string>{"ShareLocation.Refused"}));
}

TEST_F(PresenterTest, TheScreenshotLeavesOutOverlaysSidebarAndStatusBar) {
  // The window: a green map and a red sidebar at the right edge.
  auto root = ui::ViewController::create();
  window_->setRootViewController(root);
  root->view()->setBackgroundColor(ui::Color::colorWithRedGreenBlueAlpha(0, 1, 0, 1));
  // Covers x from 290 to 390, the right edge of the 390 point window, over its full height.
  host_.sidebar = ui::View::create({{290, 0}, {100, 844}});
  host_.sidebar->setBackgroundColor(ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
  root->view()->addSubview(host_.sidebar);
  settle();

  presenters_->presentShareMapScreenshotViewController();
  EXPECT_EQ(app_->calls.front(), "closeMenuAnimatedCompletion YES");
  // Hidden until the picture is taken on the next turn.
  EXPECT_FALSE(host_.screen.overlays);
  EXPECT_FALSE(host_.screen.statusBar);
  EXPECT_TRUE(host_.sidebar->isHidden());
  EXPECT_TRUE(shares_.empty());
  // Runs the queued turn in which the picture is taken and shared and the overlays, status bar and
  // sidebar come back.
  settle();
  ASSERT_EQ(shares_.size(), 1u);
  ASSERT_TRUE(shares_[0].image);
  // The order is exact: both flags change before the frames are adjusted, once on hiding and once
  // on restoring.
  EXPECT_EQ(host_.screen.calls, (Calls{"overlays NO", "statusBar NO", "adjustOverlayFrames", "overlays YES",
                                       "statusBar YES", "adjustOverlayFrames"}));
  EXPECT_TRUE(host_.screen.overlays);
  EXPECT_TRUE(host_.screen.statusBar);
  EXPECT_FALSE(host_.sidebar->isHidden());

  // The picture: the whole window, the map where the sidebar was.
  const ui::Image& image = *shares_[0].image;
  testsupport::RgbaImage rgba(image.pixelWidth(), image.pixelHeight());
  rgba.pixels = image.rgbaPixels();
  EXPECT_EQ(image.size().width, 390);
  EXPECT_EQ(image.size().height, 844);
  // The byte offset of the pixel fourth from the right in the middle row, at four bytes a pixel.
  // For a picture of 390 by 844 pixels this is (422 * 390 + 386) * 4 = 659864. The point lies
  // where the sidebar was, so green there and no red shows that the sidebar was left out.
  const size_t right = (static_cast<size_t>(rgba.height / 2) * rgba.width + rgba.width - 4) * 4;
  EXPECT_EQ(rgba.pixels[right], 0);
  EXPECT_EQ(rgba.pixels[right + 1], 255);
  const std::string written = sandbox_.home() + "/screenshot.png";
  ASSERT_TRUE(testsupport::WritePng(written, rgba));
  EXPECT_GT(fs::file_size(written), 0u);

  // A status bar that was hidden stays hidden.
  host_.screen.calls.clear();
  // Set on the field and not through the setter, so that the preparation does not appear among the
  // recorded calls.
  host_.screen.statusBar = false;
  presenters_->presentShareMapScreenshotViewController();
  settle();
  // There is no status bar entry at all. Showing it unconditionally at the end would bring back a
  // bar that was hidden before the picture.
  EXPECT_EQ(host_.screen.calls, (Calls{"overlays NO", "adjustOverlayFrames", "overlays YES", "adjustOverlayFrames"}));
}

TEST_F(PresenterTest, Guides) {
  std::vector<std::string> opened;
  // Setting the screens replaces the whole set, so the test starts from the fixture's makers and
  // adds to them. Otherwise the share maker would be lost.
  PresenterScreens made = screens();
  made.guideArticle = [] { return ui::ViewController::create(); };
  made.openGuideArticle = [&](ui::ViewController&, const std::string& title) { opened.push_back(title); };
  made.guidesList = [] { return ui::ViewController::create(); };
  // The key is used as the title so that the recents and the favourites, which share this maker,
  // can be told apart below.
  made.userArticles = [](const std::string& key) {
    auto screen = ui::ViewController::create();
    screen->setTitle(key);
    return screen;
  };
  presenters_->setScreens(made);

  // Not installed: said so.
  presenters_->presentGuidesViewController();
  EXPECT_EQ(messages(), (std::vector<std::string>{"Guides.NotInstalled"}));

  // One article: opened directly, after it is shown.
  host_.titles = std::vector<std::string>{"Monaco"};
  presenters_->presentGuidesViewController();
  ASSERT_EQ(app_->screensFromMenu.size(), 1u);
  EXPECT_EQ(opened, (std::vector<std::string>{"Monaco"}));

  // Two or more: the three tabs, reopening on the one used last.
  host_.titles = std::vector<std::string>{"Monaco", "Monte Carlo"};
  presenters_->presentGuidesViewController();
  // The record still holds the single article from the step before, so the tabs are the second
  // screen and are taken from the back.
  ASSERT_EQ(app_->screensFromMenu.size(), 2u);
  auto tabs = std::dynamic_pointer_cast<OVTabBarController>(app_->screensFromMenu.back());
  ASSERT_TRUE(tabs);
  EXPECT_EQ(tabs->restorationIdentifier(), "Guides");
  ASSERT_EQ(tabs->viewControllers().size(), 3u);
  const char* titles[] = {"Guides.AllArticles.Title", "Guides.Recents.Title", "Guides.Favorites.Title"};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(tabs->viewControllers()[i]->tabBarItem()->title(), LocalizedString(titles[i]));
  EXPECT_EQ(tabs->viewControllers()[1]->title(), "Recents");
  EXPECT_EQ(tabs->viewControllers()[2]->title(), "Favorites");

  // The bar in the app's look, pushed from the menu: each tab's picture above its title,
  // the selected one in the tint; on a tablet in the sidebar.
  show(tabs);
  EXPECT_TRUE(MatchesGolden("guides_tabs_phone"));
  // Takes the tabs out of the phone's window before the same controller goes into the tablet's
  // stack.
  window_->setRootViewController(nullptr);
  // The look has to change before the tablet's window is built below, so that the window and its
  // stack are made for that idiom.
  look_.use(ui::UserInterfaceIdiom::Tablet);
  auto tablet = testsupport::ApplicationWindow(testsupport::ApplicationStack(tabs));
  settle();
  EXPECT_TRUE(testsupport::ViewMatchesGolden(*tablet, 2,
                                             std::string(ORVANTA_TEST_DATA_DIR) + "/golden/guides_tabs_tablet.png"));
}

TEST_F(PresenterTest, ScreensMadeElsewhereGoOutThroughTheMenu) {
  std::vector<int64_t> kinds;
  PresenterScreens made = screens();
  made.favorites = [&](int64_t kind) {
    kinds.push_back(kind);
    return ui::ViewController::create();
  };
  made.groups = [] { return ui::ViewController::create(); };
  made.offlineMaps = [] { return ui::ViewController::create(); };
  presenters_->setScreens(made);
  presenters_->presentFavoritesViewControllerForType(3);
  presenters_->presentGroupsViewController();
  presenters_->presentOfflineMapsViewController();
  // The kind must reach the maker unchanged, and the maker must be called only once.
  EXPECT_EQ(kinds, (std::vector<int64_t>{3}));
  EXPECT_EQ(app_->count("presentViewControllerFromMenu ViewController"), 3u);

  // Without their makers: a message naming each screen, nothing pushed.
  presenters_->setScreens(screens());
  // The count below looks at the whole record, so the three screens pushed above have to be
  // removed from it first.
  app_->takeCalls();
  app_->alerts.clear();
  presenters_->presentFavoritesViewControllerForType(-1);
  presenters_->presentGroupsViewController();
  presenters_->presentOfflineMapsViewController();
  EXPECT_EQ(app_->count("presentViewControllerFromMenu ViewController"), 0u);
  ASSERT_EQ(app_->alerts.size(), 3u);
  EXPECT_EQ(app_->alerts[0].message, "Favorites cannot be opened in this version.");
  EXPECT_EQ(app_->alerts[1].message, "Groups cannot be opened in this version.");
  EXPECT_EQ(app_->alerts[2].message, "Maps cannot be opened in this version.");
  // Cleared again, so that the export is compared only with the calls it makes itself.
  app_->takeCalls();

  // Export: the menu closes and all user data goes to the share flow.
  presenters_->presentExportViewController();
  EXPECT_EQ(app_->takeCalls(), (Calls{"closeMenuAnimatedCompletion YES"}));
  ASSERT_EQ(shares_.size(), 1u);
  // All user data is expressed by passing neither an object nor a picture to the share flow.
  EXPECT_TRUE(shares_[0].nothing);

  // The legal notices: a page from the resources.
  presenters_->presentLegalViewController();
  // The fixture supplies no maker for this screen, so the presenters have to build it themselves.
  EXPECT_EQ(app_->takeCalls(), (Calls{"presentViewControllerFromMenu HTMLViewController"}));
}

TEST_F(PresenterTest, OmniSearchAndMenuOnlyFromARetractedSidebar) {
  presenters_->presentOmniSearch();
  // The host starts with a retracted sidebar, so the action ran. The same call marked the sidebar
  // as shown, which sets up the next step.
  EXPECT_TRUE(host_.menuScreen.searching);
  // A shown sidebar (or a phone, which answers the same way) does nothing.
  host_.menuScreen.searching = false;
  presenters_->presentOmniSearch();
  EXPECT_FALSE(host_.menuScreen.searching);

  host_.sidebarRetracted = true;
  presenters_->presentMenu();
  EXPECT_FALSE(host_.menuScreen.isRetracted);
  host_.menuScreen.isRetracted = true;
  presenters_->presentMenu();
  // The first call left the sidebar shown, so the second must not reach the menu, and the value
  // put back by hand stays true.
  EXPECT_TRUE(host_.menuScreen.isRetracted);
}

}  // namespace
