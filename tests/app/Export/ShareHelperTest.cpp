// The share flow: the links of places, the format sheets, the exported file's sheet and
// its save activity, through a delegate that presents on a window and records messages.
#include "app/Export/OVShareHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Export/SaveDocumentActivity.h"
#include "app/Export/UserObjectLocationActivityItemProvider.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPin.h"
#include "app/datasets/DataManager.h"
#include "app/settings/AppServices.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/Window.h"
#include "tests/app/Export/PathFixtures.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

namespace fs = std::filesystem;

using testfixtures::World;

// Presents on a plain root screen in a window, without animation, and records messages
// and the loading box.
class PresentingDelegate : public AppServices {
 public:
  std::shared_ptr<ui::Window> window = ui::Window::create({{0, 0}, {390, 844}});
  std::shared_ptr<ui::ViewController> root = ui::ViewController::create();
  std::vector<std::string> calls;

  PresentingDelegate() {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }
  // The caller's animation flag is dropped and false passed in its place, while `done` goes on to
  // the root unchanged, so a test can look up the presented controller as soon as the call
  // returns.
  void presentModalViewControllerAnimatedCompletion(ViewControllerPtr controller, bool, Completion done) override {
    root->presentViewController(controller, false, done);
  }
  void presentLocalizedMessage(const std::string& message) override { calls.push_back("message " + message); }
  void presentLocalizedErrorMessage(const std::string& message) override { calls.push_back("error " + message); }
  void presentLoadingIndicatorImmediate(bool) override { calls.push_back("loading"); }
  void dismissLoadingIndicator() override { calls.push_back("loaded"); }

  template <class T>
  std::shared_ptr<T> presented() const {
    // Null both when nothing is presented and when the presented controller has another type, so a
    // null result does not tell the two apart.
    return std::dynamic_pointer_cast<T>(root->presentedViewController());
  }
};

class ShareHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The helper gets a path under dir_, and gtest builds a new fixture for each test, so
    // favourites added by one test do not reach the next.
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(dir_.file("udb"), nullptr));
    delegate_ = std::make_shared<PresentingDelegate>();
    installAppDelegate(delegate_);
  }
  void TearDown() override {
    // gtest runs this before the members are destroyed, so the app-wide delegate and helper are
    // unset while the folder under them still exists.
    installAppDelegate(nullptr);
    UDBHelper::setSharedHelperForTesting(nullptr);
  }

  static RefPtr<UserPin> Pin(const char* name, double lat, double lon) {
    // Latitude comes first in this call but World takes longitude first, so the two are swapped
    // here: 48.85837, 2.29448 becomes World(2.29448, 48.85837).
    return RefPtr<UserPin>(CreateUserPin(UserPin::kNewPin, World(lon, lat), name));
  }
  // The titles of the presented format sheet's actions.
  std::vector<std::string> SheetTitles() const {
    std::vector<std::string> titles;
    if (auto sheet = delegate_->presented<ui::AlertController>()) {
      for (const auto& action : sheet->actions()) titles.push_back(action->title());
    }
    return titles;
  }
  // Shares a group through the format sheet's first choice, the archive.
  std::shared_ptr<ui::ActivityViewController> ShareGroupAsArchive(int* finished) {
    // Favourites take the group first, then the group takes its two pins. Null comes back when no
    // format sheet is up or it has no archive choice, and also when no activity sheet has followed
    // the export, so callers assert on the result.
    RefPtr<UserGroup> group = new UserGroup();
    group->name = "Trip";
    group->InitIdentity(true);
    UDBHelper& helper = UDBHelper::sharedHelper();
    EXPECT_TRUE(helper.addObjectToGroup(group.get(), helper.favorites()));
    EXPECT_TRUE(helper.addObjectToGroup(Pin("Louvre", 48.86061, 2.33764).get(), group.get()));
    EXPECT_TRUE(helper.addObjectToGroup(Pin("Orsay", 48.85999, 2.32656).get(), group.get()));
    OVShareHelper::createWithObject(group.get())->presentWithCompletion([finished] { ++*finished; });
    auto sheet = delegate_->presented<ui::AlertController>();
    if (!sheet || !sheet->pressActionWithTitle("Orvanta archive")) return nullptr;
    testsupport::runUntilIdle();
    return delegate_->presented<ui::ActivityViewController>();
  }

  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::TempDir dir_;
  std::shared_ptr<PresentingDelegate> delegate_;
};

TEST_F(ShareHelperTest, PlaceLinks) {
  struct Case {
    const char* what;
    RefPtr<UserObject> object;
    const char* path;
  };
  // With all fields set the link reads name, latitude, longitude, 16, notes, then the query. The
  // space in the name turns into a hyphen, and the # of "#ff0000" becomes %23, since a bare #
  // would start the fragment and cut the icon off.
  auto eiffel = Pin("Eiffel Tower", 48.85837, 2.29448);
  eiffel->notes = "Paris";
  eiffel->color = "#ff0000";
  eiffel->icon = "star";
  // Icon names of text icons hold user text: it may not end the value or add parameters.
  auto textIcon = Pin("Eiffel Tower", 48.85837, 2.29448);
  // The & becomes %26, as a bare one would end the icon at "text-A" and start a parameter named B.
  // With no notes their segment stays empty, hence "16//?", and the unset colour is still written
  // as "color=".
  textIcon->icon = "text-A&B";
  auto emoji = Pin("Caf\xC3\xA9", 48.85837, 2.29448);
  // Escaping works on UTF-8 bytes: the four-byte character gives %F0%9F%8D%B7, then the space, #
  // and ? give %20%23%3F. The accented letter of the name gives %C3%A9 in the same way.
  emoji->icon = "text-\xF0\x9F\x8D\xB7 #?";
  auto twoLines = Pin("Line one\nLine two", 48.85837, 2.29448);
  // The name is cut at its first line break, giving Line-one, while the notes keep both lines with
  // the break as %0A. With neither colour nor icon set, the link has no query at all.
  twoLines->notes = "First\nSecond";
  RefPtr<UserListing> listing = new UserListing();
  listing->name = "Tour Eiffel";
  // The colour is set so that the missing query means something: a listing's link leaves its
  // colour out, where a pin's would carry it.
  listing->color = "#00ff00";
  listing->location = World(2.29448, 48.85837);
  for (const Case& c : {
           Case{"pin", eiffel, "m/Eiffel-Tower/48.85837/2.29448/16/Paris/?color=%23ff0000&icon=star"},
           Case{"text icon", textIcon, "m/Eiffel-Tower/48.85837/2.29448/16//?color=&icon=text-A%26B"},
           Case{"emoji icon", emoji, "m/Caf%C3%A9/48.85837/2.29448/16//?color=&icon=text-%F0%9F%8D%B7%20%23%3F"},
           Case{"two lines", twoLines, "m/Line-one/48.85837/2.29448/16/First%0ASecond/"},
           Case{"listing with a colour", listing, nullptr},
       }) {
    UserObjectLocationActivityItemProvider provider(c.object.get());
    if (c.path) {
      EXPECT_EQ(provider.linkPath(), c.path) << c.what;
    } else {
      EXPECT_EQ(provider.linkPath().find('?'), std::string::npos) << c.what << ": " << provider.linkPath();
      // rfind with position 0 can match only at the start, so this is a prefix test; what follows
      // the last slash is left open.
      EXPECT_EQ(provider.linkPath().rfind("m/Tour-Eiffel/48.85837/2.29448/16/", 0), 0u) << provider.linkPath();
    }
  }
  UserObjectLocationActivityItemProvider provider(twoLines.get());
  EXPECT_EQ(provider.name(), "Line one");
  EXPECT_EQ(provider.webLink(), std::string(kShareWebBaseURL) + provider.linkPath());
  EXPECT_EQ(provider.appLink(), "quenmap://" + provider.linkPath());
}

TEST_F(ShareHelperTest, MailGetsTheBodyAndSubjectOtherActivitiesTheWebLink) {
  auto pin = Pin("Eiffel Tower", 48.85837, 2.29448);
  UserObjectLocationActivityItemProvider provider(pin.get());
  EXPECT_EQ(provider.placeholderItem().text, "");
  EXPECT_EQ(provider.itemForActivityType(ui::ActivityTypeMessage).text, provider.webLink());
  EXPECT_EQ(provider.subjectForActivityType(ui::ActivityTypeMessage), std::nullopt);
  EXPECT_EQ(provider.subjectForActivityType(ui::ActivityTypeMail), "A place from Orvanta");
  const std::string body = *provider.itemForActivityType(ui::ActivityTypeMail).text;
  EXPECT_EQ(body, "Here is Eiffel Tower:\n\n" + provider.webLink() + "\n\nOpen it in Orvanta: " + provider.appLink() +
                      "\n\nGet Orvanta: " + kShareStorePageURL);
}

TEST_F(ShareHelperTest, APlaceIsSharedAsOneLinkItem) {
  auto pin = Pin("Eiffel Tower", 48.85837, 2.29448);
  int finished = 0;
  OVShareHelper::createWithObject(pin.get())->presentWithCompletion([&] { ++finished; });
  auto sheet = delegate_->presented<ui::ActivityViewController>();
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->activityItems().size(), 1u);
  // A second provider on the same pin supplies the expected texts, as the sheet's own list shows
  // only the empty placeholder until a type is asked for.
  const UserObjectLocationActivityItemProvider provider(pin.get());
  EXPECT_EQ(sheet->activityItems()[0].text, "");
  EXPECT_EQ(sheet->itemsForActivityType(ui::ActivityTypeCopyToPasteboard).at(0).text, provider.webLink());
  EXPECT_EQ(sheet->itemsForActivityType(ui::ActivityTypeMail).at(0).text,
            provider.textForActivityType(ui::ActivityTypeMail));
  EXPECT_EQ(sheet->subjectForActivityType(ui::ActivityTypeMail), "A place from Orvanta");
  EXPECT_TRUE(sheet->applicationActivities().empty());
  EXPECT_EQ(sheet->excludedActivityTypes(), OVShareHelper::excludedLinkActivityTypes());
  // A refused activity must leave the sheet open and the completion unrun: the count is still 0
  // here and reaches 1 only after the copy and a drained queue.
  EXPECT_FALSE(sheet->performActivity(ui::ActivityTypeAirDrop));
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(sheet->performActivity(ui::ActivityTypeCopyToPasteboard));
  testsupport::runUntilIdle();
  EXPECT_EQ(finished, 1);
}

TEST_F(ShareHelperTest, AnImageIsSharedAsItself) {
  const uint8_t pixel[4] = {255, 0, 0, 255};
  auto image = ui::Image::imageWithRGBA(1, 1, pixel);
  int finished = 0;
  OVShareHelper::createWithImage(image)->presentWithCompletion([&] { ++finished; });
  auto sheet = delegate_->presented<ui::ActivityViewController>();
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->activityItems().size(), 1u);
  EXPECT_EQ(sheet->activityItems()[0].image, image);
  EXPECT_TRUE(sheet->applicationActivities().empty());
  EXPECT_EQ(sheet->excludedActivityTypes(), OVShareHelper::excludedImageActivityTypes());
  sheet->cancel();
  testsupport::runUntilIdle();
  EXPECT_EQ(finished, 1);
}

TEST_F(ShareHelperTest, FormatChoicesOfAllDataAndOfGroupsAndTracks) {
  OVShareHelper::create()->presentWithCompletion(nullptr);
  EXPECT_EQ(SheetTitles(), (std::vector<std::string>{"Orvanta archive", "GPX", "CSV (pins)", "Cancel"}));
  EXPECT_EQ(delegate_->presented<ui::AlertController>()->title(), "Export as");
  // The first sheet has to go before the track is shared, or SheetTitles could read the titles of
  // the old one.
  delegate_->root->dismissViewController(false);

  auto track = testfixtures::MakeTrack("Walk", 5, 1);
  OVShareHelper::createWithObject(track.get())->presentWithCompletion(nullptr);
  // A track holds no pins, so the CSV choice is left out of its sheet.
  EXPECT_EQ(SheetTitles(), (std::vector<std::string>{"Orvanta archive", "GPX", "Cancel"}));
}

TEST_F(ShareHelperTest, CancellingTheFormatChoiceFinishesOnceAndExportsNothing) {
  int finished = 0;
  OVShareHelper::create()->presentWithCompletion([&] { ++finished; });
  ASSERT_TRUE(delegate_->presented<ui::AlertController>()->pressActionWithTitle("Cancel"));
  testsupport::runUntilIdle();
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(delegate_->calls.empty());
  // A folder that does not exist passes as well as an empty one; the exists test comes first
  // because is_empty throws on a missing path.
  EXPECT_FALSE(fs::exists(DataManager::tempFolder()) && !fs::is_empty(DataManager::tempFolder()));
}

TEST_F(ShareHelperTest, SeveralObjectsGoOutAsOneArchiveFile) {
  int finished = 0;
  auto sheet = ShareGroupAsArchive(&finished);
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->activityItems().size(), 1u);
  const auto& url = sheet->activityItems()[0].url;
  ASSERT_TRUE(url && url->isFileURL());
  EXPECT_EQ(fs::path(url->path()).extension(), ".orvanta_archive");
  EXPECT_TRUE(fs::exists(url->path()));
  EXPECT_EQ(sheet->excludedActivityTypes(), OVShareHelper::excludedFileActivityTypes());
  EXPECT_EQ(sheet->subjectForActivityType(ui::ActivityTypeMail), "My places from Orvanta");
  ASSERT_EQ(sheet->applicationActivities().size(), 1u);
  EXPECT_EQ(sheet->applicationActivities()[0]->activityType(), SaveDocumentActivity::kActivityType);
  EXPECT_EQ(finished, 0);
}

TEST_F(ShareHelperTest, AllDataExportsWhileTheLoadingBoxShows) {
  int finished = 0;
  OVShareHelper::create()->presentWithCompletion([&] { ++finished; });
  ASSERT_TRUE(delegate_->presented<ui::AlertController>()->pressActionWithTitle("GPX"));
  testsupport::runUntilIdle();
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"loading", "loaded"}));
  auto sheet = delegate_->presented<ui::ActivityViewController>();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(fs::path(sheet->activityItems().at(0).url->path()).extension(), ".gpx");
}

TEST_F(ShareHelperTest, AFailedExportSaysSoAndFinishes) {
  int finished = 0;
  auto pin = Pin("Eiffel Tower", 48.85837, 2.29448);
  // Calling the export step directly skips the format sheet. Format 99 makes the export fail, and
  // the checks follow without draining the queue, so the error and the completion must both come
  // before the call returns.
  OVShareHelper::createWithObject(pin.get())->exportObjectFormatCompletion(pin.get(), 99, [&] { ++finished; });
  EXPECT_EQ(delegate_->calls, std::vector<std::string>{"error Export.Failed"});
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(delegate_->root->presentedViewController());
}

TEST_F(ShareHelperTest, SavingMovesTheFileIntoDocumentsAndASecondSaveOfTheNameFails) {
  const fs::path exported = fs::path(dir_.path()) / "[2026-01-01 10h00m00s]Trip.gpx";
  for (int round = 0; round < 2; ++round) {
    // The file is written anew in each round because the first save moves it away; without this
    // the second round would fail for lack of a source, not because the name is taken.
    std::ofstream(exported) << "<gpx/>";
    int finished = 0;
    OVShareHelper::create()->shareExportedFileCompletion(exported.string(), [&] { ++finished; });
    auto sheet = delegate_->presented<ui::ActivityViewController>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->performActivity(SaveDocumentActivity::kActivityType));
    testsupport::runUntilIdle();
    EXPECT_EQ(finished, 1);
    const fs::path saved = fs::path(DataManager::userDocumentsFolder()) / exported.filename();
    EXPECT_TRUE(fs::exists(saved));
    // The delegate's list grows over both rounds, so only its last entry is compared with what
    // this round should report.
    EXPECT_EQ(delegate_->calls.back(), round == 0
                                           ? "message Saved as " + exported.filename().string() + " in Documents."
                                           : "error Export.Failed");
  }
}

TEST_F(ShareHelperTest, TheSaveActivityTakesTheFirstFileURL) {
  ui::ActivityItem text, file, other;
  text.text = "x";
  file.url = ns::URL::fileURLWithPath("/tmp/a.gpx");
  other.url = ns::URL::fileURLWithPath("/tmp/b.gpx");
  SaveDocumentActivity activity;
  // The choice rests on the items' URLs: the text item has none and is passed over, and of the two
  // files a.gpx comes first. The test creates neither file.
  EXPECT_FALSE(activity.canPerformWithActivityItems({text}));
  EXPECT_TRUE(activity.canPerformWithActivityItems({text, file, other}));
  activity.prepareWithActivityItems({text, file, other});
  EXPECT_EQ(activity.filePath(), "/tmp/a.gpx");
  EXPECT_EQ(activity.activityTitle(), "Save to Documents");
  // The identifier is spelled out here, where the other tests use the constant, so a change of its
  // value is caught.
  EXPECT_EQ(activity.activityType(), "com.quenvale.export-save-document");
}

}  // namespace
