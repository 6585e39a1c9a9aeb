// The import flow from handed-over files and the file chooser to the user database: zip
// files walked as one screen and collected into one group, the single track, the chooser's
// list kept current, refused zips, the alerts of the end, and the screens' pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Import/ZipImport.h"
#include "app/Import/screens/FileSelectionViewController.h"
#include "app/Import/screens/ImportViewController.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/datasets/DataManager.h"
#include "app/search/MQGeocoder.h"
#include "app/settings/SettingsManager.h"
#include "app/shell/VexilAppDelegate+Import.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/URL.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/app/Import/ZipFixtures.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/HttpServer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"

namespace {

using testfixtures::WriteZip;

std::string Track(const std::string& name, int points) {
  std::string body = "<trk><name>" + name + "</name><trkseg>";
  for (int i = 0; i < points; ++i)
    body += "<trkpt lat=\"46." + std::to_string(i) + "\" lon=\"7." + std::to_string(i) + "\"/>";
  return body + "</trkseg></trk>";
}

std::string Gpx(const std::string& body) {
  return "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\" "
         "xmlns=\"http://www.topografix.com/GPX/1/1\">" +
         body + "</gpx>";
}

const char kPinsCsv[] = "name,lat,lon\nOne,46.1,7.1\nTwo,46.2,7.2\nThree,46.3,7.3\n";

// The delegate the flow talks to: modal screens are presented over the window's root as
// the application presents them, messages are kept.
class FlowServices : public testsupport::RecordingAppServices {
 public:
  std::shared_ptr<ui::Window> window;
  std::vector<std::string> errors;
  std::vector<int> selected;
  int loading = 0;

  void presentModalViewControllerAnimatedCompletion(ViewControllerPtr screen, bool, Completion completion) override {
    calls.push_back("presentModalViewController");
    window->rootViewController()->topmostPresentedViewController()->presentViewController(screen, false,
                                                                                          std::move(completion));
  }
  void closeModalViewController() override {
    calls.push_back("closeModalViewController");
    if (auto root = window->rootViewController(); root && root->presentedViewController())
      root->dismissViewController(false);
  }
  void presentLoadingIndicatorImmediate(bool) override {
    ++loading;
    calls.push_back("loading box");
  }
  void dismissLoadingIndicator() override {
    --loading;
    calls.push_back("loading box gone");
  }
  void presentLocalizedErrorMessage(const std::string& message) override { errors.push_back(message); }
  void selectObjectDismissModalCompletion(UserObject* object, bool, std::function<void(bool)> completion) override {
    selected.push_back(object ? object->kind : -1);
    if (completion) completion(true);
  }
};

// The button showing the text inside a view, or null.
std::shared_ptr<ui::View> ViewShowing(const ui::View& view, const std::string& text) {
  for (const auto& subview : view.subviews()) {
    if (auto button = std::dynamic_pointer_cast<ui::Button>(subview); button && button->currentTitle() == text)
      return button;
    if (auto found = ViewShowing(*subview, text)) return found;
  }
  return nullptr;
}

class ImportFlowTest : public testing::Test {
 protected:
  ImportFlowTest() {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->registerDefaultSettings();
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(dir_.file("udb"), nullptr));
    services_ = std::make_shared<FlowServices>();
    installAppDelegate(services_);
    services_->window = ui::Window::create(testsupport::ScreenFrame());
    // The map screen's place: what the import screens are presented over.
    services_->window->setRootViewController(ui::ViewController::create());
    services_->window->makeKeyAndVisible();
    flow_ = ImportFlow::create();
  }
  ~ImportFlowTest() override {
    // An import still running would report to the next test's delegate.
    testsupport::waitFor([this] {
      testsupport::runUntilIdle();
      return services_->loading <= 0;
    });
    services_->window->setRootViewController(nullptr);
    settle();
    flow_.reset();
    services_->window.reset();
    installAppDelegate(nullptr);
    UDBHelper::setSharedHelperForTesting(nullptr);
    SettingsManager::resetSharedManager();
  }

  static void settle() {
    ui::testing::settle();
    testsupport::runUntilIdle();
    ui::testing::settle();
  }
  // Waits for the import worker of the screen to hand its result back, and for the
  // commit of the import button, which shows its progress on the screen, to end.
  void settleImport(const std::shared_ptr<ImportViewController>& screen) {
    // The screen starts its first file once it is shown.
    ASSERT_TRUE(screen->view());
    settle();
    ASSERT_TRUE(testsupport::waitFor([&] {
      testsupport::runUntilIdle();
      return services_->loading == 0 && !screen->committing() &&
             (screen->didFinish() || (screen->group() && screen->tableView()->numberOfSections() > 0));
    }));
    settle();
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Hands a file over and waits for the import screen's first alert; null when no screen
  // or no alert came.
  std::shared_ptr<ImportViewController> importUntilAlert(const std::string& name, const std::string& text) {
    if (!flow_->presentImportViewController(write(name, text))) return nullptr;
    settle();
    auto screen = importScreen();
    const bool alerted = testsupport::waitFor([&] {
      testsupport::runUntilIdle();
      return !services_->alerts.empty();
    });
    return alerted ? screen : nullptr;
  }
  // The stack shown on top: the one presented last, else the window's root.
  std::shared_ptr<ui::NavigationController> topStack() {
    auto root = services_->window->rootViewController();
    return std::dynamic_pointer_cast<ui::NavigationController>(root ? root->topmostPresentedViewController() : nullptr);
  }
  // The import screen on top of that stack.
  std::shared_ptr<ImportViewController> importScreen() {
    auto stack = topStack();
    return stack ? std::dynamic_pointer_cast<ImportViewController>(stack->topViewController()) : nullptr;
  }
  UserGroup* favorites() { return UDBHelper::sharedHelper().favorites(); }
  // Favorites' direct member of that name, or null.
  UserObject* inFavorites(const std::string& name) {
    for (const auto& member : favorites()->children())
      if (member->name == name) return member.get();
    return nullptr;
  }
  size_t alertsWith(const std::string& message) const {
    size_t n = 0;
    for (const auto& alert : services_->alerts) n += alert.message == message;
    return n;
  }

  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::ApplicationLook look_;
  testsupport::TempDir dir_;
  std::shared_ptr<FlowServices> services_;
  std::shared_ptr<ImportFlow> flow_;
};

TEST_F(ImportFlowTest, AZipOfTwoGpxFilesIsWalkedOnOneScreenAndCollectedInOneGroup) {
  const std::string zip = dir_.file("Holiday.zip");
  WriteZip(
      zip,
      {{"a.gpx", Gpx(Track("North", 5) + Track("South", 4))}, {"notes.txt", "x"}, {"b.gpx", Gpx(Track("East", 3))}});
  ASSERT_TRUE(flow_->presentImportViewController(zip));
  settle();
  auto screen = importScreen();
  ASSERT_TRUE(screen);
  settleImport(screen);
  EXPECT_EQ(screen->title(), "Import 1 / 2");
  EXPECT_TRUE(screen->singleTrack());
  screen->finishImport();
  settleImport(screen);
  EXPECT_EQ(screen->title(), "Import 2 / 2");
  EXPECT_EQ(screen->currentFileIndex(), 1);
  screen->finishImport();
  settleImport(screen);
  EXPECT_TRUE(screen->didFinish());

  // The two single tracks sit in Favorites and, with them, in the group named after the zip.
  UserObject* group = inFavorites("Holiday");
  ASSERT_TRUE(group);
  ASSERT_EQ(group->kind, UK_GROUP);
  const auto& members = static_cast<UserGroup*>(group)->children();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0]->kind, UK_TRACK);
  EXPECT_EQ(static_cast<UserTrack*>(members[0].get())->segments().size(), 2u);
  EXPECT_EQ(members[1]->name, "East");
  EXPECT_TRUE(inFavorites("East"));
  // One offer to view, for the zip's group, and nothing else.
  EXPECT_EQ(alertsWith("Import.SuccessAndOpen"), 1u);
  EXPECT_EQ(alertsWith("Import.Success"), 0u);
  EXPECT_FALSE(flow_->zipGroup());
}

TEST_F(ImportFlowTest, AZipWithOneCsvGivesOneAlertAndItsPinsOnlyInTheImportGroupInsideTheZipGroup) {
  const std::string zip = dir_.file("Stops.zip");
  WriteZip(zip, {{"pins.csv", kPinsCsv}});
  ASSERT_TRUE(flow_->presentImportViewController(zip));
  settle();
  auto screen = importScreen();
  ASSERT_TRUE(screen);
  settleImport(screen);
  ASSERT_EQ(screen->counts().numPins, 3u);
  screen->finishImport();
  settleImport(screen);
  ASSERT_TRUE(screen->didFinish());

  EXPECT_EQ(services_->alerts.size(), 1u);
  EXPECT_EQ(alertsWith("Import.SuccessAndOpen"), 1u);
  EXPECT_EQ(alertsWith("Import.Success"), 0u);
  ASSERT_EQ(favorites()->children().size(), 1u);
  UserObject* zipGroup = inFavorites("Stops");
  ASSERT_TRUE(zipGroup);
  const auto& inZip = static_cast<UserGroup*>(zipGroup)->children();
  ASSERT_EQ(inZip.size(), 1u);
  ASSERT_EQ(inZip[0]->kind, UK_GROUP);
  EXPECT_EQ(inZip[0]->name, "pins");
  EXPECT_EQ(static_cast<UserGroup*>(inZip[0].get())->children().size(), 3u);

  // What was stored comes back the same from the database.
  UDBHelper::setSharedHelperForTesting(nullptr);
  UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(dir_.file("udb"), nullptr));
  ASSERT_EQ(favorites()->children().size(), 1u);
  auto* reloaded = static_cast<UserGroup*>(favorites()->children()[0].get());
  ASSERT_EQ(reloaded->children().size(), 1u);
  EXPECT_EQ(static_cast<UserGroup*>(reloaded->children()[0].get())->children().size(), 3u);
}

TEST_F(ImportFlowTest, ASingleCsvLandsInANewGroupAndItsPinsInFavoritesWithAnOfferToView) {
  const std::string csv = write("Walk.csv", kPinsCsv);
  ASSERT_TRUE(flow_->presentImportViewController(csv));
  settle();
  auto screen = importScreen();
  ASSERT_TRUE(screen);
  settleImport(screen);
  screen->finishImport();
  settleImport(screen);
  UserObject* group = inFavorites("Walk");
  ASSERT_TRUE(group);
  EXPECT_EQ(static_cast<UserGroup*>(group)->children().size(), 3u);
  EXPECT_TRUE(inFavorites("One"));
  ASSERT_EQ(alertsWith("Import.SuccessAndOpen"), 1u);
  ASSERT_TRUE(services_->answerAlert(1));
  ASSERT_EQ(services_->selected.size(), 1u);
  EXPECT_EQ(services_->selected[0], UK_GROUP);
}

// Files handed over one after another (two given at start) are imported one screen at a
// time, each after the offer to view what the one before brought: a screen over the first
// would close it, and the zip's group would take in the first file's objects. A file that
// cannot be imported is refused at once.
TEST_F(ImportFlowTest, AFileHandedOverWhileAnImportIsUpWaitsForItsOwnScreen) {
  const std::string gpx = write("Quay.gpx", Gpx(Track("Quay", 3)));
  const std::string zip = dir_.file("Harbour.zip");
  WriteZip(zip, {{"steps.gpx", Gpx(Track("Steps", 4))}});
  ASSERT_TRUE(flow_->presentImportViewController(gpx));
  ASSERT_TRUE(flow_->presentImportViewController(zip));
  EXPECT_FALSE(flow_->presentImportViewController(dir_.file("missing.gpx")));
  // The screen's one file imported to its end.
  auto importWhole = [this](const std::shared_ptr<ImportViewController>& screen) {
    settleImport(screen);
    screen->finishImport();
    settleImport(screen);
    return screen->didFinish();
  };
  settle();
  auto first = importScreen();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->filePaths(), std::vector<std::string>{gpx});
  EXPECT_FALSE(flow_->zipGroup());
  ASSERT_TRUE(importWhole(first));
  // The next screen comes once the offer to view the first file's track is answered.
  EXPECT_FALSE(importScreen());
  ASSERT_EQ(alertsWith("Import.SuccessAndOpen"), 1u);
  ASSERT_TRUE(services_->answerAlert(0));
  settle();

  auto second = importScreen();
  ASSERT_TRUE(second);
  ASSERT_NE(second, first);
  ASSERT_TRUE(flow_->zipGroup());
  ASSERT_TRUE(importWhole(second));
  EXPECT_FALSE(importScreen());

  // The first file's track stands alone in Favorites; the zip's group holds only its own.
  EXPECT_TRUE(inFavorites("Quay"));
  UserObject* harbour = inFavorites("Harbour");
  ASSERT_TRUE(harbour);
  const auto& inZip = static_cast<UserGroup*>(harbour)->children();
  ASSERT_EQ(inZip.size(), 1u);
  EXPECT_EQ(inZip[0]->name, "Steps");
  EXPECT_EQ(alertsWith("Import.SuccessAndOpen"), 2u);
}

TEST_F(ImportFlowTest, ThreeCsvPinsJoinedIntoALineRouteGiveOneStraightRouteOfControlPoints) {
  ASSERT_TRUE(flow_->presentImportViewController(write("Line.csv", kPinsCsv)));
  settle();
  auto screen = importScreen();
  ASSERT_TRUE(screen);
  settleImport(screen);
  EXPECT_TRUE(screen->canLineRoute());
  EXPECT_TRUE(screen->showsIconChooser());
  EXPECT_FALSE(screen->showsRouteColorChooser());
  screen->lineRouteSwitchToggled(true);
  EXPECT_EQ(screen->infoStrings().front(), "1 route with 3 destinations");
  EXPECT_FALSE(screen->showsIconChooser());
  EXPECT_TRUE(screen->showsRouteColorChooser());
  screen->finishImport();
  settleImport(screen);
  auto* group = static_cast<UserGroup*>(inFavorites("Line"));
  ASSERT_TRUE(group);
  ASSERT_EQ(group->children().size(), 1u);
  ASSERT_EQ(group->children()[0]->kind, UK_ROUTE);
  const auto* route = static_cast<const UserRoute*>(group->children()[0].get());
  EXPECT_EQ(route->options.mode, 3);
  ASSERT_EQ(route->controlPoints().size(), 3u);
  for (const auto& pin : route->controlPoints()) EXPECT_EQ(pin->pinType, UserPin::kRouteControlPoint);
}

TEST_F(ImportFlowTest, DecliningToLookUpAddressesLeavesNoDataAndTheErrorMessage) {
  auto screen = importUntilAlert("Addresses.csv", "name,address\nHome,Main Street 1\n");
  ASSERT_TRUE(screen);
  EXPECT_EQ(services_->alerts[0].message, "Import.NeedsGeocodePrompt");
  EXPECT_EQ(services_->alerts[0].buttons, (std::vector<std::string>{"Cancel", "Import.Geocode"}));
  ASSERT_TRUE(services_->answerAlert(0));
  settleImport(screen);
  EXPECT_EQ(services_->errors, std::vector<std::string>{"Import.Error"});
  EXPECT_TRUE(screen->didFinish());
  EXPECT_TRUE(favorites()->children().empty());
}

// A geocoding service on the loopback: each address of a batch answered with its
// position from the table, or with no candidate when the table has none.
class LoopbackGeocoder {
 public:
  explicit LoopbackGeocoder(std::map<std::string, std::pair<double, double>> places) : places_(std::move(places)) {
    server_.route("GET", "/geocoding/v1/batch", [this](const testsupport::HttpRequest& request) {
      std::string body = "{\"results\":[";
      bool first = true;
      for (const std::string& location : locations(request)) {
        std::string candidates;
        if (auto found = places_.find(location); found != places_.end())
          candidates = "{\"latLng\":{\"lat\":" + std::to_string(found->second.second) +
                       ",\"lng\":" + std::to_string(found->second.first) + "}}";
        body += std::string(first ? "" : ",") + "{\"providedLocation\":{\"location\":\"" + location +
                "\"},\"locations\":[" + candidates + "]}";
        first = false;
      }
      return testsupport::HttpResponse::json(200, body + "]}");
    });
    SettingsManager::sharedManager()->setMapQuestKey("loopback");
    MQGeocoder::setServiceBaseURL(server_.url(""));
  }
  size_t requests() const { return server_.requests().size(); }

 private:
  static std::vector<std::string> locations(const testsupport::HttpRequest& request) {
    std::vector<std::string> found;
    size_t at = 0;
    while (at <= request.query.size()) {
      size_t end = request.query.find('&', at);
      if (end == std::string::npos) end = request.query.size();
      const std::string pair = request.query.substr(at, end - at);
      if (pair.rfind("location=", 0) == 0) found.push_back(ns::percentDecode(pair.substr(9)));
      at = end + 1;
    }
    return found;
  }

  std::map<std::string, std::pair<double, double>> places_;  // address -> longitude, latitude
  testsupport::HttpServer server_;
};

TEST_F(ImportFlowTest, AcceptingTheLookUpPlacesAddressOnlyRowsAndTheLineRouteJoinsThem) {
  const std::map<std::string, std::pair<double, double>> places = {
      {"Main Street 1", {7.4246, 43.7384}}, {"Harbour Road 2", {7.4200, 43.7350}}, {"Hill Lane 3", {7.4300, 43.7400}}};
  LoopbackGeocoder geocoder(places);
  auto screen = importUntilAlert(
      "Addresses.csv", "name,address\nHome,Main Street 1\nPort,Harbour Road 2\nLost,Nowhere 0\nHill,Hill Lane 3\n");
  ASSERT_TRUE(screen);
  EXPECT_EQ(services_->alerts[0].message, "Import.NeedsGeocodePrompt");
  ASSERT_TRUE(services_->answerAlert(1));
  settleImport(screen);
  EXPECT_EQ(geocoder.requests(), 1u);
  EXPECT_TRUE(services_->errors.empty());

  // The found addresses take their positions, in file order; the one without an answer
  // is dropped.
  ASSERT_TRUE(screen->group());
  const auto& members = screen->group()->children();
  ASSERT_EQ(members.size(), 3u);
  const std::vector<std::string> order = {"Main Street 1", "Harbour Road 2", "Hill Lane 3"};
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(order[i]);
    ASSERT_EQ(members[i]->kind, UK_PIN);
    const auto* pin = static_cast<const UserPin*>(members[i].get());
    EXPECT_EQ(pin->address, order[i]);
    EXPECT_FALSE(pin->needsGeocode);
    const Vec2Cd expected = LonLatToWorldCd(places.at(order[i]).first, places.at(order[i]).second);
    EXPECT_NEAR(pin->location.x, expected.x, 2);
    EXPECT_NEAR(pin->location.y, expected.y, 2);
  }
  EXPECT_EQ(screen->counts().numPins, 3u);

  // Joined into a line route, they become its control points in the group stored in
  // Favorites.
  screen->lineRouteSwitchToggled(true);
  screen->finishImport();
  settleImport(screen);
  auto* group = static_cast<UserGroup*>(inFavorites("Addresses"));
  ASSERT_TRUE(group);
  ASSERT_EQ(group->children().size(), 1u);
  ASSERT_EQ(group->children()[0]->kind, UK_ROUTE);
  const auto* route = static_cast<const UserRoute*>(group->children()[0].get());
  ASSERT_EQ(route->controlPoints().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& pin = route->controlPoints()[i];
    EXPECT_EQ(pin->pinType, UserPin::kRouteControlPoint);
    EXPECT_EQ(pin->address, order[i]);
    EXPECT_NEAR(pin->location.x, LonLatToWorldCd(places.at(order[i]).first, places.at(order[i]).second).x, 2);
  }
}

// Handed over or picked in the chooser, an unusable zip is refused with one error message
// that says why: nothing importable in it, an entry that would leave its folder, one
// that unpacks to far more than it packs, or a file that is not there; nothing it
// unpacked stays behind.
TEST_F(ImportFlowTest, UnusableZipsAreRefusedWithTheirReasonWhenHandedOverAndInTheChooser) {
  const std::string textOnly = dir_.file("text.zip");
  WriteZip(textOnly, {{"readme.txt", "x"}});
  const std::string escaping = dir_.file("escape.zip");
  WriteZip(escaping, {{"../x.gpx", Gpx(Track("Out", 3))}, {"ok.gpx", Gpx(Track("In", 3))}});
  const std::string inflated = dir_.file("inflated.zip");
  WriteZip(inflated, {{"ok.gpx", Gpx(Track("In", 3))}, {"big.gpx", std::string(8 << 20, ' ')}});
  for (const auto& [zip, reason] :
       {std::pair{textOnly, "Import.Error.ZipNothingImportable"}, std::pair{escaping, "Import.Error.ZipUnsafe"},
        std::pair{inflated, "Import.Error.ZipTooCompressed"},
        std::pair{dir_.file("missing.zip"), "Import.Error.FileMissing"}}) {
    SCOPED_TRACE(zip);
    services_->errors.clear();
    EXPECT_FALSE(flow_->presentImportViewController(zip));
    EXPECT_EQ(services_->count("presentModalViewController"), 0u);
    EXPECT_FALSE(flow_->zipGroup());
    EXPECT_EQ(services_->errors, std::vector<std::string>{reason});
    EXPECT_FALSE(std::filesystem::exists(ZipImportFolder()));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(DataManager::tempFolder()) / "x.gpx"));
  services_->errors.clear();

  auto chooser = FileSelectionViewController::create();
  auto stack = ui::NavigationController::create(chooser);
  services_->window->setRootViewController(stack);
  settle();
  flow_->fileSelectionViewControllerDidSelectFilesWithPathsIsCloud(*chooser, {textOnly}, false);
  flow_->fileSelectionViewControllerDidSelectFilesWithPathsIsCloud(*chooser, {textOnly, dir_.file("a.txt")}, true);
  EXPECT_EQ(services_->errors, (std::vector<std::string>{"Import.Error.ZipNothingImportable", "Import.Error"}));
  EXPECT_EQ(stack->viewControllers().size(), 1u);
}

TEST_F(ImportFlowTest, TheChooserListsImportableFilesAndFollowsTheFolder) {
  const std::string documents = DataManager::userDocumentsFolder();
  std::filesystem::create_directories(documents + "/sub");
  std::ofstream(documents + "/Route.gpx") << Gpx(Track("R", 3));
  std::ofstream(documents + "/Bundle.zip") << "PK";
  std::ofstream(documents + "/notes.txt") << "x";
  std::ofstream(documents + "/.hidden.gpx") << "x";
  std::ofstream(documents + "/sub/Deep.csv") << kPinsCsv;

  flow_->presentImportFileSelectionViewController();
  auto chooser = std::dynamic_pointer_cast<FileSelectionViewController>(services_->presentedFromMenu);
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->root(), documents);
  auto stack = ui::NavigationController::create(chooser);
  services_->window->setRootViewController(stack);
  settle();
  auto names = [&] {
    std::vector<std::string> list;
    for (const std::string& path : chooser->files().value_or(std::vector<std::string>{}))
      list.push_back(std::filesystem::path(path).filename().string());
    std::sort(list.begin(), list.end());
    return list;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Bundle.zip", "Deep.csv", "Route.gpx"}));
  EXPECT_EQ(chooser->title(), "Import File");

  // A file put into the folder shows without a reload.
  std::ofstream(documents + "/Later.gpx") << Gpx(Track("L", 3));
  EXPECT_TRUE(testsupport::waitFor([&] {
    testsupport::runUntilIdle();
    return names().size() == 4;
  }));

  // Deleting a row removes its file; the placeholder row of an empty list cannot be deleted.
  auto& table = *chooser->tableView();
  const auto before = chooser->files()->size();
  const std::string first = chooser->files()->front();
  ASSERT_TRUE(chooser->canEditRowAtIndexPath(&table, ui::IndexPath::forRow(0, 1)));
  chooser->commitEditingStyle(&table, ui::TableViewCellEditingStyle::Delete, ui::IndexPath::forRow(0, 1));
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_EQ(chooser->files()->size(), before - 1);

  // Choosing a file row opens its import screen on the chooser's stack.
  flow_->fileSelectionViewControllerDidSelectFilesWithPathsIsCloud(*chooser, {documents + "/Route.gpx"}, false);
  settle();
  ASSERT_EQ(stack->viewControllers().size(), 2u);
  auto screen = std::dynamic_pointer_cast<ImportViewController>(stack->topViewController());
  ASSERT_TRUE(screen);
  settleImport(screen);
  EXPECT_EQ(screen->counts().numTracks, 1u);
}

TEST_F(ImportFlowTest, TheFileListAndTheImportScreenLookRight) {
  const std::string documents = DataManager::userDocumentsFolder();
  std::filesystem::create_directories(documents);
  std::ofstream(documents + "/Alps Crossing.gpx") << Gpx(Track("R", 3));
  std::ofstream(documents + "/Stops.csv") << kPinsCsv;
  flow_->presentImportFileSelectionViewController();
  auto chooser = std::dynamic_pointer_cast<FileSelectionViewController>(services_->presentedFromMenu);
  ASSERT_TRUE(chooser);
  // Pushed from the menu, as the presenter shows it.
  services_->window->setRootViewController(testsupport::ApplicationStack(chooser));
  settle();
  EXPECT_TRUE(testsupport::ViewMatchesGolden(*services_->window, 3,
                                             std::string(ORVANTA_TEST_DATA_DIR) + "/golden/import_files_phone.png"));

  struct Case {
    std::string file;
    std::string text;
    std::string golden;
  };
  for (const Case& c : {Case{"Alps Crossing.gpx", Gpx(Track("North", 5) + Track("South", 4)), "import_gpx_phone.png"},
                        Case{"Stops.csv", kPinsCsv, "import_csv_phone.png"}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(flow_->presentImportViewController(write(c.file, c.text)));
    settle();
    auto screen = importScreen();
    ASSERT_TRUE(screen);
    settleImport(screen);
    topStack()->navigationBar()->setTranslucent(false);
    settle();
    EXPECT_TRUE(testsupport::ViewMatchesGolden(*services_->window, 3,
                                               std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + c.golden));
    // Cancelled with the bar's button before the next file comes.
    std::shared_ptr<ui::View> cancel = ViewShowing(*topStack()->navigationBar(), "Cancel");
    ASSERT_TRUE(cancel);
    const ui::Rect r = cancel->bounds();
    testsupport::TouchDriver(services_->window).tap(cancel->convertPointToView({r.midX(), r.midY()}, nullptr));
    settle();
    EXPECT_EQ(services_->count("closeModalViewController"), 1u);
    EXPECT_FALSE(importScreen());
    services_->takeCalls();
  }
}

}  // namespace
