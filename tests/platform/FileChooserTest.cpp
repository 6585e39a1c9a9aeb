// The document picker and the image picker as a person meets them: they start from the
// user's own folders (never the application's sandbox), folder lists that a tap opens,
// the files each offers, a tap that chooses one, a folder with nothing to choose that
// says which it is and what to put there, and Cancel, Escape or the picker going any
// other way, which its delegate hears as a cancel; afterwards the screen below answers
// touches again. HOME and XDG_CONFIG_HOME name temporary folders: no case looks at the
// real user's folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Activity.h"
#include "platform/photos/FolderAssetSource.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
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

// HOME and XDG_CONFIG_HOME set for the life of the object, as they were afterwards.
class UserEnvironment {
 public:
  UserEnvironment(const std::string& home, const std::string& config) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  ~UserEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct FileChooserTest : ::testing::Test {
  // The user's home and configuration, apart from the application's sandbox.
  testsupport::TempDir user;
  const std::string home = user.file("alice");
  const std::string config = user.file("config");
  UserEnvironment environment{home, config};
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

  // Folders are read off the main thread: settled once no work is left there either,
  // seen twice in a row so that work one block hands to the next counts.
  void settle() {
    int quiet = 0;
    testsupport::waitFor([&quiet] {
      const bool idle = testsupport::runUntilIdle() == 0 && dispatch::backgroundBlocks() == 0;
      quiet = idle ? quiet + 1 : 0;
      return quiet >= 2;
    });
    testing::settle();
  }

  // A file of the user's home.
  void file(const std::string& relative) { testsupport::WriteFile(home + "/" + relative, "x\n"); }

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

// The texts of the first list's rows, top to bottom, below the bar.
std::vector<std::string> PlaceRows(const std::shared_ptr<FileChooserController>& picker) {
  std::vector<std::string> texts;
  auto* table = dynamic_cast<TableView*>(picker->folderStack()->viewControllers().front()->view().get());
  auto cells = table->visibleCells();
  std::sort(cells.begin(), cells.end(),
            [](const auto& a, const auto& b) { return a->frame().minY() < b->frame().minY(); });
  for (const auto& cell : cells) texts.push_back(cell->textLabel()->text());
  return texts;
}

TEST_F(FileChooserTest, TheDocumentPickerStartsFromTheUsersFoldersAndChoosesAFileOfTheTypesAskedFor) {
  for (const char* name : {"Documents/Walk.gpx", "Documents/bundle.ZIP", "Documents/stops.csv", "Documents/notes.txt",
                           "Documents/.hidden.gpx", "Downloads/Later.gpx", ".config/private.gpx"})
    file(name);
  // The application's own files are not the user's.
  testsupport::WriteFile(sandbox.home() + "/Documents/Sandboxed.gpx", "x\n");
  auto picker = presentDocuments();
  // The user's folders, the home and the computer's top folder; Cancel on the left.
  EXPECT_EQ(PlaceRows(picker), (Log{"Documents", "Downloads", "Pictures", "Home", "Computer"}));
  EXPECT_TRUE(Shows(rows(), "Choose a File"));
  ASSERT_TRUE(picker->folderStack());
  const auto& first = *picker->folderStack()->topViewController()->navigationItem();
  ASSERT_TRUE(first.leftBarButtonItem());
  EXPECT_EQ(first.leftBarButtonItem()->systemItem(), BarButtonSystemItem::Cancel);
  EXPECT_TRUE(first.rightBarButtonItems().empty());

  // The home holds the user's folders, not its hidden ones; back goes up to the places.
  tapText("Home");
  const std::vector<std::string> inHome = rows();
  EXPECT_TRUE(Shows(inHome, "Documents"));
  EXPECT_TRUE(Shows(inHome, "Downloads"));
  EXPECT_FALSE(Shows(inHome, ".config"));
  // Further down the back button has the left, and Cancel the right.
  const auto& further = *picker->folderStack()->topViewController()->navigationItem();
  EXPECT_TRUE(further.leftBarButtonItems().empty());
  ASSERT_TRUE(further.rightBarButtonItem());
  EXPECT_EQ(further.rightBarButtonItem()->systemItem(), BarButtonSystemItem::Cancel);
  picker->folderStack()->popViewController(true);
  settle();

  tapText("Documents");
  const std::vector<std::string> documents = rows();
  for (const char* name : {"Walk.gpx", "bundle.ZIP", "stops.csv"}) EXPECT_TRUE(Shows(documents, name)) << name;
  EXPECT_FALSE(Shows(documents, "notes.txt"));
  EXPECT_FALSE(Shows(documents, ".hidden.gpx"));
  EXPECT_FALSE(Shows(documents, "Sandboxed.gpx"));
  // Folders first, then files, by name whatever their case.
  EXPECT_LT(std::find(documents.begin(), documents.end(), "bundle.ZIP"),
            std::find(documents.begin(), documents.end(), "stops.csv"));

  tapText("Walk.gpx");
  EXPECT_EQ(answers->log, Log{"picked Walk.gpx"});
  expectRootAnswers();
}

// The folders user-dirs.dirs names, read as data: "$HOME" expanded and nothing else, a
// folder set to the home left out, the folders' own names on their rows.
TEST_F(FileChooserTest, ThePlacesAreTheFoldersTheUsersDirsFileNames) {
  const std::string elsewhere = user.file("shared/Docs");
  testsupport::WriteFile(config + "/user-dirs.dirs",
                         "# written by xdg-user-dirs-update\n"
                         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                         "XDG_DOWNLOAD_DIR=\"$HOME/T\u00e9l\u00e9chargements\"\n"
                         "XDG_DOCUMENTS_DIR=\"" +
                             elsewhere +
                             "/\"\n"
                             "XDG_PICTURES_DIR=\"$HOME/\"\n");
  testsupport::WriteFile(elsewhere + "/Shared.gpx", "x\n");
  auto picker = presentDocuments();
  EXPECT_EQ(PlaceRows(picker), (Log{"Docs", "T\u00e9l\u00e9chargements", "Home", "Computer"}));
  tapText("Docs");
  EXPECT_TRUE(Shows(rows(), "Shared.gpx"));
}

// A folder with nothing to choose says which folder it is and what to put there; one that
// is missing says so too, and one that cannot be read says why. The text takes the lines
// it needs.
TEST_F(FileChooserTest, AFolderWithNothingToChooseSaysWhichItIsAndWhatToPutThere) {
  file("Documents/notes.txt");
  file("Pictures");  // a file where the folder should be
  auto picker = presentDocuments();
  auto message = [&picker] {
    auto* table = dynamic_cast<TableView*>(picker->folderStack()->topViewController()->view().get());
    auto cells = table->visibleCells();
    EXPECT_EQ(cells.size(), 1u);
    if (cells.empty()) return std::string();
    // Wrapped on several lines, all of it inside the row.
    EXPECT_GT(cells.front()->frame().height(), 44);
    EXPECT_EQ(cells.front()->textLabel()->numberOfLines(), 0);
    return cells.front()->textLabel()->text();
  };
  auto back = [&] {
    picker->folderStack()->popViewController(true);
    settle();
  };
  tapText("Documents");
  EXPECT_EQ(message(), "Nothing to choose in Documents (" + home +
                           "/Documents): put .zip, .csv or .gpx files there to choose them here.");
  back();
  tapText("Downloads");
  EXPECT_EQ(message(), "There is no folder Downloads (" + home +
                           "/Downloads): make it and put .zip, .csv or .gpx files in it to choose them here.");
  back();
  tapText("Pictures");
  EXPECT_EQ(message(), "The folder Pictures (" + home +
                           "/Pictures) cannot be read (Not a directory): let this user read it, or choose another "
                           "folder.");
  back();
  // A picker of any file says files.
  picker->cancel();
  settle();
  picker = DocumentPickerViewController::create({"public.data"}, DocumentPickerMode::Import);
  root->presentViewController(picker, true);
  settle();
  tapText("Downloads");
  EXPECT_EQ(message(),
            "There is no folder Downloads (" + home + "/Downloads): make it and put files in it to choose them here.");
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
  // On the first list Open has the right and Cancel the left; further down Cancel stands
  // beside Open, as the back button has the left.
  EXPECT_EQ(picker->folderStack()->topViewController()->navigationItem()->rightBarButtonItems().size(), 1u);
  EXPECT_EQ(picker->folderStack()->topViewController()->navigationItem()->leftBarButtonItems().size(), 1u);

  tapText("Downloads");
  EXPECT_EQ(picker->folderStack()->topViewController()->navigationItem()->rightBarButtonItems().size(), 2u);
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

// A library that takes no picture.
class ClosedLibrary : public photos::FolderAssetSource {
 public:
  using FolderAssetSource::FolderAssetSource;
  photos::AlbumChangeResult performAlbumChange(const photos::AlbumChangeRequest&) override {
    return {false, "closed", {}};
  }
};

void WritePicture(const std::string& path, uint8_t blue) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(Image::imageWithRGBA(1, 1, std::vector<uint8_t>{0, 0, blue, 255}.data())->writePNG(path));
}

TEST_F(FileChooserTest, TheImagePickerStartsAtTheUsersPicturesAndListsTheLibraryWithItsAlbumsAsFolders) {
  const std::string library = sandbox.home() + "/Pictures";
  photos::setAssetSource(std::make_shared<photos::FolderAssetSource>(library));
  WritePicture(library + "/a.png", 255);
  WritePicture(library + "/Trips/blue.png", 255);
  testsupport::WriteFile(library + "/Trips/list.txt", "x\n");
  testsupport::WriteFile(library + "/broken.jpg", "not a picture\n");

  auto images = ImagePickerController::create();
  images->setDelegate(answers);
  root->presentViewController(images, true);
  settle();
  EXPECT_TRUE(Shows(rows(), "Photos"));
  EXPECT_EQ(PlaceRows(images), (Log{"Pictures", "Photo Library", "Documents", "Downloads", "Home", "Computer"}));
  ASSERT_TRUE(images->folderStack()->topViewController()->navigationItem()->leftBarButtonItem());
  // The user's Pictures is not there: it says where pictures go.
  tapText("Pictures");
  EXPECT_TRUE(Shows(rows(), "There is no folder Pictures (" + home +
                                "/Pictures): make it and put PNG or JPEG pictures in it to choose them here."));
  images->folderStack()->popViewController(true);
  settle();

  tapText("Photo Library");
  EXPECT_TRUE(Shows(rows(), "Trips"));
  EXPECT_TRUE(Shows(rows(), "a.png"));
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

// A picture of the user's Pictures goes into the library as it is, and is handed over as
// the library's asset: it stays when the user's file goes. The same picture chosen again
// is the same asset; another of the same name gets a name of its own.
TEST_F(FileChooserTest, APictureFromOutsideTheLibraryIsCopiedIntoItAndHandedOverAsItsAsset) {
  // A new home: the library's folder is not there yet, nor its row.
  const std::string library = sandbox.home() + "/Pictures";
  photos::setAssetSource(std::make_shared<photos::FolderAssetSource>(library));
  WritePicture(home + "/Pictures/beach.png", 200);
  auto choose = [&](const std::string& folder, const std::string& name) {
    auto images = ImagePickerController::create();
    images->setDelegate(answers);
    root->presentViewController(images, true);
    settle();
    EXPECT_FALSE(Shows(PlaceRows(images), "Photo Library") && !fs::exists(library));
    // Counted before the tap: the answer may come while the tap settles.
    const size_t before = answers->log.size();
    tapText(folder);
    tapText(name);
    ASSERT_TRUE(testsupport::waitFor([&] {
      testsupport::runUntilIdle();
      return answers->log.size() > before;
    }));
    settle();
  };
  choose("Pictures", "beach.png");
  EXPECT_EQ(answers->log, Log{"image beach.png with picture"});
  const std::string bytes = testsupport::ReadFile(home + "/Pictures/beach.png");
  EXPECT_EQ(testsupport::ReadFile(library + "/beach.png"), bytes);
  fs::remove(home + "/Pictures/beach.png");
  EXPECT_EQ(photos::fetchAssetsWithLocalIdentifiers({"beach.png"}).size(), 1u);

  WritePicture(home + "/Pictures/beach.png", 200);
  choose("Pictures", "beach.png");
  WritePicture(home + "/Downloads/beach.png", 90);
  choose("Downloads", "beach.png");
  EXPECT_EQ(answers->log,
            (Log{"image beach.png with picture", "image beach.png with picture", "image beach-2.png with picture"}));
  expectRootAnswers();

  // A library that takes nothing: the picture alone is handed over, as a new camera
  // picture is, for the application to store.
  photos::setAssetSource(std::make_shared<ClosedLibrary>(library));
  choose("Downloads", "beach.png");
  EXPECT_EQ(answers->log.back(), "image none with picture");
}

}  // namespace
}  // namespace ui
