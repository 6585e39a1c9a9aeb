// The document picker and the image picker as a person meets them: folder lists that a
// tap opens, the files each offers, a tap that chooses one, and Cancel, Escape or the
// picker going any other way, which its delegate hears as a cancel; afterwards the
// screen below answers touches again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/photos/FolderAssetSource.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/platform/UiTestSupport.h"
#include "tests/support/DeviceScreen.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace ui {
namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

struct Answers : DocumentPickerDelegate, ImagePickerControllerDelegate {
  Log log;
  void documentPickerDidPickDocumentsAtURLs(DocumentPickerViewController*, const std::vector<ns::URL>& urls) override {
    for (const ns::URL& url : urls) log.push_back("picked " + fs::path(url.path()).filename().string());
  }
  void documentPickerWasCancelled(DocumentPickerViewController*) override { log.push_back("documents cancelled"); }
  void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController* picker,
                                                          const ImagePickerInfo& info) override {
    log.push_back("image " + (info.asset ? info.asset->localIdentifier() : std::string("none")) +
                  (info.originalImage ? " with picture" : ""));
    picker->dismissViewController(true);
  }
  void imagePickerControllerDidCancel(ImagePickerController* picker) override {
    log.push_back("image cancelled");
    picker->dismissViewController(true);
  }
};

struct FileChooserTest : ::testing::Test {
  testsupport::TemporarySandbox sandbox;
  testsupport::VirtualClock clock;
  testsupport::DeviceScreen screen{390, 844, 2};
  std::shared_ptr<Window> window = Window::create();
  testsupport::TouchDriver touch{window};
  std::shared_ptr<ViewController> root = ViewController::create();
  std::shared_ptr<Answers> answers = std::make_shared<Answers>();
  int rootTaps = 0;

  FileChooserTest() {
    window->setRootViewController(root);
    root->view()->addGestureRecognizer(TapGestureRecognizer::create(nullptr, [this](GestureRecognizer& r) {
      if (r.state() == GestureRecognizerState::Ended) ++rootTaps;
    }));
    window->makeKeyAndVisible();
    settle();
  }
  ~FileChooserTest() override { photos::setAssetSource(nullptr); }

  void settle() {
    testsupport::runUntilIdle();
    testing::settle();
  }

  void file(const std::string& relative) { testsupport::WriteFile(sandbox.home() + "/" + relative, "x\n"); }

  std::shared_ptr<DocumentPickerViewController> presentDocuments() {
    auto picker = DocumentPickerViewController::create(
        {"com.pkware.zip-archive", "public.comma-separated-values-text", "com.quenvale.gpx"},
        DocumentPickerMode::Import);
    picker->setDelegate(answers);
    root->presentViewController(picker, true);
    settle();
    return picker;
  }

  // The texts of the labels in sight, top to bottom.
  std::vector<std::string> rows() {
    std::vector<std::pair<double, std::string>> found;
    std::function<void(View&)> visit = [&](View& view) {
      if (view.isHidden()) return;
      if (auto* label = dynamic_cast<Label*>(&view); label && !label->text().empty())
        found.push_back({label->convertPointToView({0, 0}, nullptr).y, label->text()});
      for (const auto& sub : view.subviews()) visit(*sub);
    };
    if (auto shown = root->presentedViewController()) visit(*shown->view());
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> texts;
    for (const auto& [y, text] : found) texts.push_back(text);
    return texts;
  }

  void tapText(const std::string& text) {
    Point at{-1, -1};
    std::function<void(View&)> visit = [&](View& view) {
      if (auto* label = dynamic_cast<Label*>(&view); label && label->text() == text && !view.isHidden())
        at = label->convertPointToView({label->bounds().midX(), label->bounds().midY()}, nullptr);
      for (const auto& sub : view.subviews()) visit(*sub);
    };
    visit(*window);
    ASSERT_GE(at.x, 0) << "no label reads " << text;
    touch.tap(at);
    settle();
  }

  void expectRootAnswers() {
    EXPECT_FALSE(root->presentedViewController());
    const int before = rootTaps;
    touch.tap({195, 400});
    settle();
    EXPECT_EQ(rootTaps, before + 1) << "a view left over the screen swallows touches";
  }
};

bool Shows(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(FileChooserTest, TheDocumentPickerOpensFoldersAndChoosesAFileOfTheTypesAskedFor) {
  for (const char* name : {"Documents/Walk.gpx", "Documents/bundle.ZIP", "Documents/stops.csv", "Documents/notes.txt",
                           "Documents/.hidden.gpx", "Downloads/Later.gpx", "Library/private.gpx"})
    file(name);
  auto picker = presentDocuments();
  // The home's own folders, without the application's; Cancel in the bar.
  const std::vector<std::string> top = rows();
  EXPECT_TRUE(Shows(top, "Choose a File"));
  EXPECT_TRUE(Shows(top, "Documents"));
  EXPECT_TRUE(Shows(top, "Downloads"));
  EXPECT_FALSE(Shows(top, "Library"));
  EXPECT_FALSE(Shows(top, "tmp"));
  ASSERT_TRUE(picker->folderStack());
  EXPECT_TRUE(picker->folderStack()->topViewController()->navigationItem()->rightBarButtonItem());

  tapText("Documents");
  const std::vector<std::string> documents = rows();
  for (const char* name : {"Walk.gpx", "bundle.ZIP", "stops.csv"}) EXPECT_TRUE(Shows(documents, name)) << name;
  EXPECT_FALSE(Shows(documents, "notes.txt"));
  EXPECT_FALSE(Shows(documents, ".hidden.gpx"));
  // Folders first, then files, by name whatever their case.
  EXPECT_LT(std::find(documents.begin(), documents.end(), "bundle.ZIP"),
            std::find(documents.begin(), documents.end(), "stops.csv"));

  tapText("Walk.gpx");
  EXPECT_EQ(answers->log, Log{"picked Walk.gpx"});
  expectRootAnswers();
}

// With multiple selection a tap checks a file (and a second tap unchecks it) rather than
// choosing it; the checks last across folders, and Open, enabled once a file is checked,
// picks them all at once in the order they were checked.
TEST_F(FileChooserTest, WithMultipleSelectionTapsCheckFilesAndOpenPicksTheCheckedOnes) {
  for (const char* name : {"Documents/Walk.gpx", "Documents/stops.csv", "Downloads/Later.gpx"}) file(name);
  auto picker = DocumentPickerViewController::create({"public.data"}, DocumentPickerMode::Import);
  picker->setAllowsMultipleSelection(true);
  picker->setDelegate(answers);
  root->presentViewController(picker, true);
  settle();
  auto open = [&picker] {
    const auto& items = picker->folderStack()->topViewController()->navigationItem()->rightBarButtonItems();
    auto found = std::find_if(items.begin(), items.end(), [](const auto& item) { return item->title() == "Open"; });
    return found == items.end() ? nullptr : *found;
  };
  auto checked = [&picker](const std::string& name) {
    auto* table = dynamic_cast<TableView*>(picker->folderStack()->topViewController()->view().get());
    for (const auto& cell : table->visibleCells())
      if (cell->textLabel()->text() == name) return cell->accessoryType() == TableViewCellAccessoryType::Checkmark;
    ADD_FAILURE() << name << " is not listed";
    return false;
  };
  auto back = [&] {
    picker->folderStack()->popViewController(true);
    settle();
  };
  ASSERT_TRUE(open());
  EXPECT_FALSE(open()->isEnabled());
  EXPECT_EQ(picker->folderStack()->topViewController()->navigationItem()->rightBarButtonItems().size(), 2u);

  tapText("Downloads");
  tapText("Later.gpx");
  EXPECT_TRUE(checked("Later.gpx"));
  EXPECT_TRUE(open()->isEnabled());
  back();
  tapText("Documents");
  tapText("stops.csv");
  tapText("Walk.gpx");
  tapText("stops.csv");
  EXPECT_TRUE(checked("Walk.gpx"));
  EXPECT_FALSE(checked("stops.csv"));
  EXPECT_TRUE(answers->log.empty()) << "a tap picked a file";
  // Back in a folder, its checks are as they were.
  back();
  tapText("Downloads");
  EXPECT_TRUE(checked("Later.gpx"));

  tapText("Open");
  EXPECT_EQ(answers->log, (Log{"picked Later.gpx", "picked Walk.gpx"}));
  expectRootAnswers();

  // Unchecking the last check disables Open again; Escape still cancels.
  picker = DocumentPickerViewController::create({"public.data"}, DocumentPickerMode::Import);
  picker->setAllowsMultipleSelection(true);
  picker->setDelegate(answers);
  root->presentViewController(picker, true);
  settle();
  tapText("Documents");
  tapText("Walk.gpx");
  tapText("Walk.gpx");
  EXPECT_FALSE(open()->isEnabled());
  window->sendEvent({Event::Type::Presses, Event::Phase::Began, {{"Escape"}}});
  settle();
  EXPECT_EQ(answers->log, (Log{"picked Later.gpx", "picked Walk.gpx", "documents cancelled"}));
  expectRootAnswers();
}

TEST_F(FileChooserTest, CancelEscapeAndAnyOtherWayOutAreHeardAsCancels) {
  // Cancel on a folder further down.
  presentDocuments();
  tapText("Documents");
  tapText("Cancel");
  // Escape.
  presentDocuments();
  window->sendEvent({Event::Type::Presses, Event::Phase::Began, {{"Escape"}}});
  window->sendEvent({Event::Type::Presses, Event::Phase::Ended, {{"Escape"}}});
  settle();
  // Closed by the application, as the back gesture does.
  auto picker = presentDocuments();
  picker->dismissViewController(true);
  settle();
  EXPECT_EQ(answers->log, (Log{"documents cancelled", "documents cancelled", "documents cancelled"}));
  expectRootAnswers();

  // The image picker's delegate hears the same, and dismisses it.
  auto images = ImagePickerController::create();
  images->setDelegate(answers);
  root->presentViewController(images, true);
  settle();
  window->sendEvent({Event::Type::Presses, Event::Phase::Began, {{"Escape"}}});
  settle();
  root->presentViewController(images, true);
  settle();
  images->dismissViewController(true);
  settle();
  EXPECT_EQ(answers->log, (Log{"documents cancelled", "documents cancelled", "documents cancelled", "image cancelled",
                               "image cancelled"}));
  expectRootAnswers();
}

TEST_F(FileChooserTest, TheImagePickerListsTheLibrarysPicturesWithItsAlbumsAsFolders) {
  const std::string library = sandbox.home() + "/Pictures";
  photos::setAssetSource(std::make_shared<photos::FolderAssetSource>(library));
  fs::create_directories(library);
  ASSERT_TRUE(Image::imageWithRGBA(1, 1, std::vector<uint8_t>{0, 0, 255, 255}.data())->writePNG(library + "/a.png"));
  fs::create_directories(library + "/Trips");
  fs::copy_file(library + "/a.png", library + "/Trips/blue.png");
  testsupport::WriteFile(library + "/Trips/list.txt", "x\n");
  testsupport::WriteFile(library + "/broken.jpg", "not a picture\n");

  auto images = ImagePickerController::create();
  images->setDelegate(answers);
  root->presentViewController(images, true);
  settle();
  const std::vector<std::string> top = rows();
  EXPECT_TRUE(Shows(top, "Photos"));
  EXPECT_TRUE(Shows(top, "Trips"));
  EXPECT_TRUE(Shows(top, "a.png"));

  // A file that is no picture is said so, and the picker stays for another choice.
  tapText("broken.jpg");
  ASSERT_TRUE(testsupport::waitFor([] {
    testsupport::runUntilIdle();
    return testing::topmostAlert() != nullptr;
  }));
  EXPECT_EQ(testing::topmostAlert()->message(), "This picture cannot be read.");
  ASSERT_TRUE(testing::topmostAlert()->pressActionWithTitle("OK"));
  settle();
  EXPECT_TRUE(answers->log.empty());

  tapText("Trips");
  EXPECT_FALSE(Shows(rows(), "list.txt"));
  tapText("blue.png");
  ASSERT_TRUE(testsupport::waitFor([this] {
    testsupport::runUntilIdle();
    return !answers->log.empty();
  }));
  settle();
  EXPECT_EQ(answers->log, Log{"image Trips/blue.png with picture"});
  expectRootAnswers();
}

}  // namespace
}  // namespace ui
