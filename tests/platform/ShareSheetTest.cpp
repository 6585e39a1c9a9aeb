// The share sheet as a person meets it: the rows it offers for what is shared, a tap on a
// row, on Cancel or beside the panels, and what each activity leaves behind; afterwards
// the screen it was shared from answers touches again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/photos/FolderAssetSource.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/Window.h"
#include "tests/platform/UiTestSupport.h"
#include "tests/support/DeviceScreen.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

// The application's own activity: it notes whether the sheet had gone when it ran.
class NoteActivity : public Activity {
 public:
  // Returned as the type in the completion handler, so the log of a finished tap reads
  // "org.example.note done".
  std::string activityType() const override { return "org.example.note"; }
  std::string activityTitle() const override { return "Keep as Note"; }
  std::shared_ptr<Image> activityImage() const override {
    return ImageRenderer({29, 29}).image([](GraphicsContext& g) {
      g.setFillColor(*Color::colorWithRedGreenBlueAlpha(0.9, 0.6, 0, 1));
      g.fillRect({{4, 4}, {21, 21}});
    });
  }
  // Looks only at the first item, and an empty list is refused before items[0] is read. A picture
  // or a file carries no text, which is why this row is missing for them.
  bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) const override {
    return !items.empty() && items[0].text.has_value();
  }
  // Reads the text without asking whether it is there, so it relies on canPerformWithActivityItems
  // having accepted the same items first.
  void prepareWithActivityItems(const std::vector<ActivityItem>& items) override { text = *items[0].text; }
  // The presenter is dereferenced here, so a test that taps this row has to set it first. The flag
  // is taken before activityDidFinish reports the end.
  void performActivity() override {
    sheetGoneWhenPerformed = !presenter->presentedViewController();
    activityDidFinish(true);
  }
  std::string text;
  // Starts false, so an activity that never ran fails the check just as one that ran under the
  // sheet would.
  bool sheetGoneWhenPerformed = false;
  // Not owned; the one test that sets it points it at the fixture's root, which outlives the test
  // body.
  ViewController* presenter = nullptr;
};

// Puts a plain white screen up, presents sheets from it and records how they end in log. The order
// of the members matters: the clock and the screen are in place before the window is created, and
// touch is built from window, so it has to come after it.
struct ShareSheetTest : ::testing::Test {
  testsupport::VirtualClock clock;
  testsupport::DeviceScreen screen{390, 844, 2};
  std::shared_ptr<Window> window = Window::create();
  testsupport::TouchDriver touch{window};
  std::shared_ptr<ViewController> root = ViewController::create();
  std::vector<std::string> log;
  int rootTaps = 0;

  ShareSheetTest() {
    window->setRootViewController(root);
    root->view()->setBackgroundColor(Color::whiteColor());
    // Counts a tap once, when the recognizer reaches Ended; other states reported to the same
    // handler add nothing.
    root->view()->addGestureRecognizer(TapGestureRecognizer::create(nullptr, [this](GestureRecognizer& r) {
      if (r.state() == GestureRecognizerState::Ended) ++rootTaps;
    }));
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();
  }

  // Exclusions and handler are set before the sheet is presented. The queue is then run and the
  // views settled, so that on return the rows can be looked up and tapped where they finally
  // stand.
  std::shared_ptr<ActivityViewController> present(std::vector<ActivityItem> items,
                                                  std::vector<std::shared_ptr<Activity>> own = {},
                                                  std::vector<std::string> excluded = {}) {
    auto sheet = ActivityViewController::create(std::move(items), std::move(own));
    sheet->setExcludedActivityTypes(std::move(excluded));
    // Writes one line for each completion: an empty type reads "cancelled", and an error follows a
    // colon. A cancelled sheet gives "cancelled not done"; a failed save gives the type, " not
    // done: " and the message.
    sheet->setCompletionWithItemsHandler([this](const std::string& type, bool done, const std::string& error) {
      log.push_back((type.empty() ? "cancelled" : type) + (done ? " done" : " not done") +
                    (error.empty() ? "" : ": " + error));
    });
    root->presentViewController(sheet, true);
    testsupport::runUntilIdle();
    testing::settle();
    return sheet;
  }

  // Keeps the order of the sheet, so comparing the result checks the order of the rows as well as
  // their presence.
  static std::vector<std::string> Titles(const ActivityViewController& sheet) {
    std::vector<std::string> titles;
    for (const OfferedActivity& offered : sheet.offeredActivities()) titles.push_back(offered.title);
    return titles;
  }

  // Where the front-most label reading `text` sits in the window.
  Point labelShowing(const std::string& text) {
    // A negative x means that no label matched; callers test for x >= 0.
    Point found{-1, -1};
    // Walks the tree depth first and does not stop at a match: a later sibling overwrites an
    // earlier one, so the label drawn on top wins. It is a std::function because the lambda calls
    // itself.
    std::function<void(View&)> visit = [&](View& view) {
      if (auto* label = dynamic_cast<Label*>(&view); label && label->text() == text)
        found = label->convertPointToView({label->bounds().midX(), label->bounds().midY()}, nullptr);
      for (const auto& sub : view.subviews()) visit(*sub);
    };
    visit(*window);
    return found;
  }

  void tapText(const std::string& text) {
    const Point at = labelShowing(text);
    // A failed ASSERT leaves only this helper, so no touch is sent to (-1, -1), but the calling
    // test goes on.
    ASSERT_GE(at.x, 0) << "no label reads " << text;
    touch.tap(at);
    testsupport::runUntilIdle();
  }

  // The screen shared from takes a tap again: no view of the sheet is left over it.
  void expectRootAnswers() {
    // Compares with the count before the tap rather than with a fixed number, because one test may
    // call this several times.
    const int before = rootTaps;
    touch.tap({195, 400});
    testsupport::runUntilIdle();
    EXPECT_EQ(rootTaps, before + 1) << "a view left over the screen swallows touches";
  }
};

// Text, File and Picture each fill a single field of the item, so a case shows which activities
// that one kind of content brings.
ActivityItem Text(std::string text) {
  ActivityItem item;
  item.text = std::move(text);
  return item;
}

ActivityItem File(const std::string& path) {
  ActivityItem item;
  item.url = ns::URL::fileURLWithPath(path);
  return item;
}

ActivityItem Picture() {
  ActivityItem item;
  item.image = ImageRenderer({4, 4}, 1).image([](GraphicsContext& g) {
    g.setFillColor(*Color::colorWithRedGreenBlueAlpha(0, 0.5, 1, 1));
    g.fillRect({{0, 0}, {4, 4}});
  });
  return item;
}

TEST_F(ShareSheetTest, TheRowsAreTheActivitiesThatTakeTheItems) {
  struct Case {
    const char* name;
    std::vector<ActivityItem> items;
    std::vector<std::string> excluded;
    std::vector<std::string> titles;
  };
  // Text brings Mail, Copy and the application's own activity, in that order; excluding Mail
  // removes just that row. A picture brings Save Image alone, since NoteActivity wants text. The
  // last two cases offer no row at all, yet the sheet still comes up with Cancel.
  const Case cases[] = {
      {"a link", {Text("https://example.org/m/")}, {}, {"Mail", "Copy", "Keep as Note"}},
      {"a link without mail", {Text("https://example.org/m/")}, {ActivityTypeMail}, {"Copy", "Keep as Note"}},
      {"a picture", {Picture()}, {}, {"Save Image"}},
      {"a picture not to be saved", {Picture()}, {ActivityTypeSaveToCameraRoll}, {}},
      {"a file", {File("/tmp/trip.gpx")}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sheet = present(c.items, {std::make_shared<NoteActivity>()}, c.excluded);
    EXPECT_EQ(Titles(*sheet), c.titles);
    // Each row shows its title and its picture; Cancel is always there.
    for (const std::string& title : c.titles) EXPECT_GE(labelShowing(title).x, 0) << title;
    for (const OfferedActivity& offered : sheet->offeredActivities()) EXPECT_TRUE(offered.image) << offered.title;
    EXPECT_GE(labelShowing("Cancel").x, 0);
    // Print is in none of the lists, so asking for it by type is refused and the sheet stays up
    // for the tap on Cancel that follows.
    EXPECT_FALSE(sheet->performActivity(ActivityTypePrint));
    tapText("Cancel");
    EXPECT_FALSE(root->presentedViewController());
  }
  // One line for each of the five cases; a sixth would mean that the refused Print had been
  // reported too.
  EXPECT_EQ(log, std::vector<std::string>(5, "cancelled not done"));
  expectRootAnswers();
}

TEST_F(ShareSheetTest, CopyPutsTheTextOnThePasteboardAndTheScreenAnswersAfterwards) {
  // The general pasteboard is shared, so it is overwritten first; a link left there earlier cannot
  // pass for the one copied here.
  Pasteboard::generalPasteboard()->setString("");
  auto sheet = present({Text("https://example.org/m/Harbour/")});
  tapText("Copy");
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_EQ(Pasteboard::generalPasteboard()->string(), "https://example.org/m/Harbour/");
  EXPECT_EQ(log, std::vector<std::string>{std::string(ActivityTypeCopyToPasteboard) + " done"});
  expectRootAnswers();
}

TEST_F(ShareSheetTest, MailHandsTheDeviceALinkWithTheSubjectAndTheText) {
  // The shared application records the URLs it is asked to open. It is taken away again at the end
  // so that later tests do not find it.
  auto application = std::make_shared<Application>();
  Application::setSharedApplication(application);
  auto sheet = present({Text("Here & there:\nhttps://example.org/m/")});
  // Set after the sheet is up and before the tap: the subject still reaches the link, so the link
  // has to be built when the row is chosen.
  sheet->setValueForKey("A place", "subject");
  tapText("Mail");
  // The "&" of the text becomes %26, so it cannot be taken for the bare "&" that separates subject
  // from body; the line break becomes %0A and a space %20, not "+".
  EXPECT_EQ(application->openedURLs(),
            std::vector<std::string>{"mailto:?subject=A%20place&body=Here%20%26%20there%3A%0Ahttps%3A%2F%2Fexample.org%2Fm%2F"});
  EXPECT_EQ(log, std::vector<std::string>{std::string(ActivityTypeMail) + " done"});
  Application::setSharedApplication(nullptr);
}

TEST_F(ShareSheetTest, SaveImageAddsThePictureToTheLibraryOrSaysWhyNot) {
  testsupport::TempDir library;
  photos::setAssetSource(std::make_shared<photos::FolderAssetSource>(library.path().string()));
  present({Picture()});
  tapText("Save Image");
  // Saving may end well after the tap, so the test waits for the handler. The ASSERT also keeps
  // log.back() from being called on an empty log.
  ASSERT_TRUE(testsupport::waitFor([this] { return !log.empty(); }, 60));
  EXPECT_EQ(log.back(), std::string(ActivityTypeSaveToCameraRoll) + " done");
  // The first picture added to the empty folder is named with the number 1.
  EXPECT_TRUE(fs::is_regular_file(library.path() / "IMG_1.png"));
  EXPECT_FALSE(root->presentedViewController());

  // Without a library the device says so on screen.
  photos::setAssetSource(nullptr);
  present({Picture()});
  tapText("Save Image");
  // The log still holds the line of the first save, so the second result is there once the size is
  // 2.
  ASSERT_TRUE(testsupport::waitFor([this] { return log.size() == 2; }, 60));
  testsupport::runUntilIdle();
  EXPECT_EQ(log.back(), std::string(ActivityTypeSaveToCameraRoll) + " not done: The photo library is not available.");
  std::shared_ptr<AlertController> alert = testing::topmostAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "The photo library is not available.");
  // The alert lies over the screen, so it has to be closed before the root can answer the next
  // tap.
  ASSERT_TRUE(alert->pressActionWithTitle("OK"));
  testsupport::runUntilIdle();
  expectRootAnswers();
}

TEST_F(ShareSheetTest, TheApplicationsActivityRunsOnceTheSheetHasGone) {
  auto note = std::make_shared<NoteActivity>();
  note->presenter = root.get();
  present({Text("Harbour")}, {note});
  tapText("Keep as Note");
  // The text was stored by prepareWithActivityItems, so this shows that the activity was handed
  // the items and not merely run.
  EXPECT_EQ(note->text, "Harbour");
  EXPECT_TRUE(note->sheetGoneWhenPerformed);
  EXPECT_EQ(log, std::vector<std::string>{"org.example.note done"});
}

TEST_F(ShareSheetTest, ATapBesideThePanelsOrAnyOtherWayOutCancelsOnce) {
  present({Text("Harbour")});
  // High up on the 844-point screen, clear of the panels.
  touch.tap({195, 100});
  testsupport::runUntilIdle();
  EXPECT_FALSE(root->presentedViewController());
  expectRootAnswers();

  // Dismissed by the screen below (the back gesture of the scripts does this).
  present({Text("Harbour")});
  root->dismissViewController(true);
  testsupport::runUntilIdle();
  // Two sheets, two lines: dismissal from below is reported like a cancel, and neither way out is
  // reported twice.
  EXPECT_EQ(log, std::vector<std::string>(2, "cancelled not done"));
  expectRootAnswers();
}

TEST_F(ShareSheetTest, GoldenOnPhone) {
  // The application's activity is included so that the picture also pins a row with a title and
  // image of its own.
  present({Text("https://example.org/m/Harbour/")}, {std::make_shared<NoteActivity>()});
  EXPECT_TRUE(testsupport::ViewMatchesGolden(*window, 2, testing::GoldenPath("share-sheet-phone")));
}

}  // namespace
}  // namespace ui
