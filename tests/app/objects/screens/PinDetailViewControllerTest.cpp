// The pin screen and the photo row: the rows and buttons by pin type, the icon chooser
// with its tabs, prompts and recent icons, the colour grid, and photos picked from or
// taken into a photo library kept in the home's Pictures folder.
#include "app/objects/screens/PinDetailViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserPin.h"
#include "app/mapscreen/Sprites.h"
#include "app/toolkit/UIColor+Color4f.h"
#include "base/WorldCoordinates.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/Log.h"
#include "platform/ns/Sandbox.h"
#include "platform/photos/FolderAssetSource.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "tests/app/objects/screens/DetailScreenStage.h"
#include "tests/support/GoldenImage.h"

namespace {

namespace fs = std::filesystem;
using Keys = std::vector<std::string>;

// A picture of one colour with a white band across its middle, so a picture cropped to
// fill a square shows which part was kept.
std::shared_ptr<ui::Image> Picture(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  // Four bytes a pixel. Widening the first factor makes the whole product size_t, so it cannot
  // overflow int.
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const size_t y = i / 4 / size_t(width);
    // Both bounds are exclusive. At a height of 300 they are 120 and 180, so rows 121 to 179 are
    // white; at 480 they are 192 and 288, so rows 193 to 287 are.
    const bool band = y > size_t(height) * 2 / 5 && y < size_t(height) * 3 / 5;
    rgba[i] = band ? 255 : r;
    rgba[i + 1] = band ? 255 : g;
    rgba[i + 2] = band ? 255 : b;
    rgba[i + 3] = 255;
  }
  return ui::Image::imageWithRGBA(width, height, rgba.data());
}

// Without a band, for the camera photo, where it matters that a picture arrives and not how it is
// cropped.
std::shared_ptr<ui::Image> Square(int side, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba(size_t(side) * side * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
    rgba[i + 3] = 255;
  }
  return ui::Image::imageWithRGBA(side, side, rgba.data());
}

// A library whose changes all fail.
class ReadOnlyLibrary : public photos::FolderAssetSource {
 public:
  using FolderAssetSource::FolderAssetSource;
  photos::AlbumChangeResult performAlbumChange(const photos::AlbumChangeRequest&) override {
    // Reading still works through the base class. The text turns up again in the log line that the
    // camera test waits for.
    return {false, "read-only", {}};
  }
};

// Shows photos of a saved pin without letting the user add any.
class ViewOnlyPhotos : public PhotoDetailViewController {
 public:
  static std::shared_ptr<ViewOnlyPhotos> create() { return make<ViewOnlyPhotos>(); }
  UserObject* object() const override { return object_; }
  // Showing photos is switched on for whatever object is set, while adding them is left as the
  // base class has it.
  bool showsImages() const override { return true; }

 protected:
  ViewOnlyPhotos() = default;
  // The constructor is protected, and make, which create goes through, needs access to it.
  friend class ui::ViewController;
  void setObjectInternal(UserObject* object) override { object_ = object; }

 private:
  // Not owned: the test's own reference keeps the pin alive.
  UserObject* object_ = nullptr;
};

class PinDetailViewControllerTest : public testsupport::DetailScreenStage {
 protected:
  void SetUp() override {
    DetailScreenStage::SetUp();
    // The map screen's pictures, as the application draws the chooser's markers.
    PinDetailViewController::setIconImageMaker(&MapSprites::imageForPinIconAndColor);
    DetailViewController::setObjectScreenMakerForKind(UK_PIN, &PinDetailViewController::screenForPin);
    // The home folder is the one the base stage has set up, so this has to follow its SetUp.
    pictures_ = fs::path(ns::Sandbox::home()) / "Pictures";
    fs::create_directories(pictures_ / "Trips");
    // One square, one wide and one tall picture, so that fitting them into square thumbnails is
    // tried in both directions. The last lies in a subfolder, which becomes part of its
    // identifier, "Trips/blue.png".
    ASSERT_TRUE(Picture(300, 300, 200, 40, 40)->writePNG((pictures_ / "red.png").string()));
    ASSERT_TRUE(Picture(480, 300, 40, 160, 60)->writePNG((pictures_ / "green.png").string()));
    ASSERT_TRUE(Picture(300, 480, 40, 60, 200)->writePNG((pictures_ / "Trips" / "blue.png").string()));
    // Created after the files are written, so the library finds all three from the start.
    library_ = std::make_shared<photos::FolderAssetSource>(pictures_.string());
    photos::setAssetSource(library_);
  }
  void TearDown() override {
    DetailScreenStage::TearDown();
    // The photo source, both permissions, the camera flag and the icon maker are global. Tests
    // change several of them, and without this reset a denied permission or a present camera would
    // carry over into the next test.
    photos::setAssetSource(nullptr);
    photos::setAuthorizationStatus(photos::AuthorizationStatus::NotDetermined);
    photos::setCameraAuthorizationStatus(photos::AuthorizationStatus::NotDetermined);
    ui::ImagePickerController::setCameraAvailable(false);
    PinDetailViewController::setIconImageMaker(nullptr);
    DetailViewController::setScreenMakerForKind(UK_PIN, nullptr);
  }

  RefPtr<UserPin> MakePin(int32_t type, bool saved, const char* name = "Harbour") {
    // Longitude comes first, then latitude. The saved flag matters to the screen: an unsaved new
    // pin has no notes, images or icon section.
    RefPtr<UserPin> pin(CreateUserPin(type, LonLatToWorldCi(4.8952, 52.3702), name));
    if (saved) Save(pin.get());
    return pin;
  }
  // An unchecked cast, valid after ShowPin but not while a ViewOnlyPhotos screen is up.
  PinDetailViewController& Pin() { return static_cast<PinDetailViewController&>(*screen_); }
  void ShowPin(UserPin* pin) { Show(PinDetailViewController::create(), pin); }
  void WaitForPhotos(size_t count) {
    auto* photos = static_cast<PhotoDetailViewController*>(screen_.get());
    // Waits for the end of loading as well as the count, because a count alone could match
    // halfway. The count is of photos found in the library, which may be fewer than the pin lists.
    // A timeout leaves this helper but not the calling test, which runs on with the failure
    // recorded.
    ASSERT_TRUE(testsupport::waitFor([&] { return !photos->assetsLoading() && photos->imageAssets().size() == count; }))
        << photos->imageAssets().size();
    Settle();
  }
  std::shared_ptr<ui::ScrollView> Strip() {
    auto cell = Cell(DetailViewController::kImagesSection);
    // Null when the row is missing or holds no strip, as when it just offers to add a photo.
    return cell ? std::dynamic_pointer_cast<ui::ScrollView>(
                      cell->contentView()->viewWithTag(PhotoDetailViewController::kStripTag))
                : nullptr;
  }
  std::shared_ptr<ui::ViewController> Presented() {
    // A picker can be presented by the screen or by the navigation controller around it, so both
    // are asked.
    if (auto shown = screen_->presentedViewController()) return shown;
    return navigation_->presentedViewController();
  }
  void SwitchTab(int64_t segment) {
    Pin().iconTabs()->setSelectedSegmentIndex(segment);
    // Setting the index does not report a change, so the event a tap would cause is sent by hand.
    // Segment 0 holds the markers, 1 the texts and 2 the emoji.
    Pin().iconTabs()->sendActionsForControlEvents(ui::ControlEventValueChanged);
    Settle();
  }
  void PickSlot(uint64_t slot) {
    Pin().iconPicker()->setSelectedIndex(slot);
    // Calls the picker's callback directly, after the index is set, because the image passed along
    // is read from the selection. The add slot opens a prompt; a filled slot changes the pin's
    // icon.
    Pin().imagePickerPickedImage(*Pin().iconPicker(), Pin().iconPicker()->selectedImage());
    Settle();
  }
  std::shared_ptr<ui::AlertController> LastAlert() {
    // Gives the newest presentation, or null when there is none or it is not an alert. An earlier
    // alert stays in the list, so a test that expects a new one has to make sure that one was
    // added.
    return delegate_->presented.empty() ? nullptr
                                        : std::dynamic_pointer_cast<ui::AlertController>(delegate_->presented.back());
  }
  // Creates a text icon through the prompt of the text tab.
  void CreateTextIcon(const std::string& text) {
    SwitchTab(1);
    PickSlot(PinDetailViewController::kAddSlot);
    auto alert = LastAlert();
    ASSERT_TRUE(alert);
    alert->textFields()[0]->insertText(text);
    EXPECT_TRUE(alert->pressActionWithTitle("Create"));
    Settle();
  }
  ui::ImagePickerInfo LibraryPick(const std::string& identifier) {
    ui::ImagePickerInfo info;
    auto assets = library_->fetchAssetsWithLocalIdentifiers({identifier});
    // An identifier the library does not know leaves the asset empty.
    if (!assets.empty()) info.asset = assets[0];
    return info;
  }

  fs::path pictures_;
  // Kept apart from the installed source, so a test can swap that one and still create picks or
  // look up albums here.
  std::shared_ptr<photos::FolderAssetSource> library_;
};

TEST_F(PinDetailViewControllerTest, RowsAndButtonsFollowThePinType) {
  struct Case {
    int32_t type;
    bool saved;
    Keys sections;
    Keys buttons;
  };
  const Keys pointButtons{"Share", "Track", "Route"};
  // Takes the list by value, so pointButtons stays as it is for the next case.
  auto with = [](Keys keys, std::initializer_list<const char*> more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  const Case cases[] = {
      {UserPin::kNewPin,
       true,
       {"_buttons-section", "_overview-section", "_notes-section", "_images-section", "_icon-section"},
       with(pointButtons, {"Saved", "View"})},
      {UserPin::kNewPin, false, {"_buttons-section", "_overview-section"}, with(pointButtons, {"Save", "View"})},
      {UserPin::kRouteControlPoint, false, {"_buttons-section", "_overview-section"}, {"Delete", "View"}},
      {UserPin::kTrackWaypoint,
       true,
       {"_buttons-section", "_overview-section", "_notes-section", "_images-section", "_icon-section"},
       {"Delete", "View"}},
      {UserPin::kCurrentLocation, false, {"_buttons-section", "_overview-section"}, {"Delete", "View"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << (c.saved ? " saved" : ""));
    RefPtr<UserPin> pin = MakePin(c.type, c.saved);
    ShowPin(pin.get());
    EXPECT_EQ(SectionKeys(), c.sections);
    EXPECT_EQ(ButtonTitles(), c.buttons);
    // A waypoint of a track has no groups and no map switch of its own.
    auto overview = screen_->model()->infoForSection(1)->itemKeys().value_or(Keys{});
    const bool standalone = c.type == UserPin::kNewPin && c.saved;
    EXPECT_EQ(std::count(overview.begin(), overview.end(), "_overview-groups"), standalone ? 1 : 0);
    EXPECT_EQ(std::count(overview.begin(), overview.end(), "_overview-hidden"), standalone ? 1 : 0);
    // The pin's reference ends with this pass of the loop, so the screen has to let go of it
    // first.
    screen_->setObject(nullptr);
  }
  // Track markers have no screen at all.
  RefPtr<UserPin> marker = MakePin(UserPin::kTrackMarker, true);
  EXPECT_FALSE(DetailViewController::screenForObject(marker.get(), nullptr));
  EXPECT_TRUE(DetailViewController::screenForObject(MakePin(UserPin::kNewPin, false).get(), nullptr));
}

TEST_F(PinDetailViewControllerTest, TheTextPromptCreatesTheIconAndTheRecentListKeepsNine) {
  RefPtr<UserPin> pin = MakePin(UserPin::kNewPin, true);
  ShowPin(pin.get());
  EXPECT_EQ(Pin().iconType(), PinDetailViewController::kIconStandard);
  CreateTextIcon("AB");
  EXPECT_EQ(pin->icon, "text-AB");
  EXPECT_EQ(SettingsManager::sharedManager()->recentPinIconText(), Keys{"text-AB"});
  // Choosing an icon asks the map to redraw once, since the pin's marker there has changed.
  EXPECT_EQ(delegate_->count("mapViewSetNeedsDisplay"), 1u);
  // The new icon is the newest, in the first slot, and selected.
  EXPECT_EQ(Pin().iconPicker()->selectedIndex(), 0u);
  // The picker has ten slots even with a single recent icon; a slot not yet in use holds a null
  // image.
  ASSERT_EQ(Pin().iconPicker()->images().size(), 10u);
  EXPECT_TRUE(Pin().iconPicker()->images()[0]);
  EXPECT_FALSE(Pin().iconPicker()->images()[1]);

  // Invalid texts keep Create off; should it run all the same, the pin keeps its icon.
  SwitchTab(1);
  PickSlot(PinDetailViewController::kAddSlot);
  auto alert = LastAlert();
  ASSERT_TRUE(alert);
  auto create = alert->actions()[0];
  EXPECT_FALSE(create->isEnabled());
  alert->textFields()[0]->insertText("ABCD");
  // Create is off for the empty field and off again for four letters, one more than the limit.
  // Pressing a disabled action reports false and leaves the prompt open, so Cancel can still close
  // it.
  EXPECT_FALSE(create->isEnabled());
  EXPECT_FALSE(alert->pressActionWithTitle("Create"));
  EXPECT_TRUE(alert->pressActionWithTitle("Cancel"));
  Settle();
  EXPECT_EQ(pin->icon, "text-AB");

  // Eight more texts bring the list to nine, which just fits, so AB is still there. The settings
  // keep the oldest first, the reverse of the picker.
  for (const char* text : {"C", "D", "E", "F", "G", "H", "I", "J"}) CreateTextIcon(text);
  EXPECT_EQ(SettingsManager::sharedManager()->recentPinIconText().size(), 9u);
  EXPECT_EQ(SettingsManager::sharedManager()->recentPinIconText().front(), "text-AB");
  // The tenth text pushes out the oldest: AB goes, and C to K remain.
  CreateTextIcon("K");
  const Keys recent = SettingsManager::sharedManager()->recentPinIconText();
  ASSERT_EQ(recent.size(), 9u);
  EXPECT_EQ(recent.front(), "text-C");
  EXPECT_EQ(recent.back(), "text-K");
  // Picking an older recent icon takes it from the list, most recent first.
  PickSlot(2);
  EXPECT_EQ(pin->icon, "text-I");
}

TEST_F(PinDetailViewControllerTest, PromptTextsAreCheckedByLengthAndEmoji) {
  struct Case {
    const char* text;
    bool text_ok;
    bool emoji_ok;
  };
  // Length is counted in characters, not bytes: the three umlauts take six bytes in UTF-8 and
  // still pass as text. A digit and the hash sign are text and not emoji, although Unicode lists
  // them among the characters that emoji sequences can start with. No sample passes both checks.
  for (const Case& c :
       {Case{"", false, false}, Case{"A", true, false}, Case{"ABC", true, false}, Case{"ABCD", false, false},
        Case{"\xC3\x84\xC3\x96\xC3\x9C", true, false}, Case{"\xF0\x9F\x8D\x95", false, true},
        Case{"A\xF0\x9F\x8D\x95", false, false}, Case{"\xF0\x9F\x8D\x95\xF0\x9F\x8D\x95", false, false},
        // A flag, a family joined by zero-width joiners, a red heart: one emoji each.
        Case{"\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1", false, true},
        Case{"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", false, true},
        Case{"\xE2\x9D\xA4\xEF\xB8\x8F", false, true}, Case{"1", true, false}, Case{"#", true, false}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PinDetailViewController::isValidIconText(c.text), c.text_ok);
    EXPECT_EQ(PinDetailViewController::isValidIconEmoji(c.text), c.emoji_ok);
  }
}

TEST_F(PinDetailViewControllerTest, TheIconTabFollowsTheIconAndEmojiHasNoColourRow) {
  // Stored before the screen is shown, oldest first, so the slots will read Q, AB, XY.
  SettingsManager::sharedManager()->setRecentPinIconText({"text-XY", "text-AB", "text-Q"});
  RefPtr<UserPin> pin = MakePin(UserPin::kNewPin, true);
  pin->icon = "text-AB";
  ShowPin(pin.get());
  EXPECT_EQ(Pin().iconType(), PinDetailViewController::kIconText);
  // Asking for the row makes the screen build its cell, and with it the tab control read next.
  Cell(PinDetailViewController::kIconTabs);
  EXPECT_EQ(Pin().iconTabs()->selectedSegmentIndex(), 1);
  // Most recent first: Q, AB, XY.
  EXPECT_EQ(Pin().iconPicker()->selectedIndex(), 1u);
  auto rows = [&] {
    // Looked up anew on each call, because a tab switch changes the rows of this section.
    return screen_->model()->infoForSection(screen_->model()->indexOfSectionWithKey("_icon-section"))->itemKeys();
  };
  EXPECT_EQ(rows(), (Keys{"_icon-tabs", "_icon-symbol", "_icon-color"}));
  SwitchTab(2);
  EXPECT_EQ(rows(), (Keys{"_icon-tabs", "_icon-symbol"}));
  EXPECT_EQ(pin->icon, "text-AB");  // switching tabs picks nothing
  SwitchTab(0);
  EXPECT_EQ(rows(), (Keys{"_icon-tabs", "_icon-symbol", "_icon-color"}));
  // An empty icon name selects the default marker of the type.
  EXPECT_EQ(Pin().iconPicker()->selectedIndex(), ImagePicker::kNone);
  // The icon is still text-AB, which matches no marker, so nothing was selected on this tab.
  // Picking a slot replaces the text icon with a marker.
  PickSlot(2);
  EXPECT_EQ(pin->icon, "marker-pin-flag");
  EXPECT_EQ(Pin().iconPicker()->selectedIndex(), 2u);
}

TEST_F(PinDetailViewControllerTest, AColourChangeStoresItsHexText) {
  RefPtr<UserPin> pin = MakePin(UserPin::kNewPin, true);
  ShowPin(pin.get());
  // The colour grid comes with its cell, so the cell is requested before the grid is read.
  Cell(PinDetailViewController::kIconColor);
  auto grid = Pin().colorPicker();
  ASSERT_TRUE(grid);
  // An empty colour counts as grey.
  ASSERT_TRUE(grid->selectedColor());
  EXPECT_EQ(Color4f(*grid->selectedColor()->color()).ToHexString(), "#666666");
  grid->setSelectedIndex(3);
  // As with the tabs, the new index takes effect on the pin through the event, not through the
  // setter.
  grid->sendActionsForControlEvents(ui::ControlEventValueChanged);
  Settle();
  // Derived from the palette itself, so reordering the swatches does not break the test.
  const std::string expected = Color4f(*SwatchColorPicker::defaultColors()[3]->color()).ToHexString();
  EXPECT_EQ(pin->color, expected);
  // A hash sign and two hex digits each for red, green and blue make seven characters, with no
  // room for alpha.
  EXPECT_EQ(pin->color.size(), 7u);
  EXPECT_EQ(pin->color[0], '#');
  EXPECT_EQ(delegate_->count("mapViewSetNeedsDisplay"), 1u);
}

TEST_F(PinDetailViewControllerTest, PickingALibraryPhotoRecordsItAndFilesItInTheAlbumOnce) {
  RefPtr<UserPin> pin = MakePin(UserPin::kNewPin, true);
  ShowPin(pin.get());
  EXPECT_EQ(Cell(DetailViewController::kImagesSection)->textLabel()->text(), "Add Photo");
  for (const char* identifier : {"red.png", "Trips/blue.png"}) {
    // Without a camera the row opens the library at once.
    screen_->didSelectRowAtIndexPath(screen_->tableView().get(), *PathOf(DetailViewController::kImagesSection));
    auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(Presented());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), ui::ImagePickerSourceType::PhotoLibrary);
    picker->finishPicking(LibraryPick(identifier));
    // The filed copy keeps the bare file name, so blue.png lands in the album without its Trips
    // folder, while the pin goes on recording the identifier that was picked.
    const fs::path filed = pictures_ / "Orvanta" / fs::path(identifier).filename();
    // Filing finishes some time after the picker returns, so the file itself is what the test
    // waits for.
    ASSERT_TRUE(testsupport::waitFor([&] { return fs::exists(filed); })) << filed;
    Settle();
    EXPECT_FALSE(Presented());
  }
  EXPECT_EQ(pin->images, (Keys{"red.png", "Trips/blue.png"}));
  // The first pick creates the album, and the second has to find and reuse it.
  EXPECT_EQ(library_->fetchAlbumsWithTitle("Orvanta").size(), 1u);
  WaitForPhotos(2);
  // The add slot and two photos.
  EXPECT_DOUBLE_EQ(Strip()->contentSize().width, 3 * 92 + 6);
}

TEST_F(PinDetailViewControllerTest, ANewCameraPhotoCountsOnlyOnceTheLibraryHoldsIt) {
  // With a camera present the row no longer opens the library directly but asks in an action sheet
  // first.
  ui::ImagePickerController::setCameraAvailable(true);
  RefPtr<UserPin> pin = MakePin(UserPin::kNewPin, true);
  ShowPin(pin.get());
  // A failed assertion in here ends the lambda alone; the test goes on to its wait, which then
  // times out.
  auto take = [&] {
    screen_->didSelectRowAtIndexPath(screen_->tableView().get(), *PathOf(DetailViewController::kImagesSection));
    auto sheet = LastAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), ui::AlertControllerStyle::ActionSheet);
    ASSERT_EQ(sheet->actions().size(), 3u);
    EXPECT_TRUE(sheet->pressActionWithTitle("Take Photo"));
    Settle();
    auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(Presented());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), ui::ImagePickerSourceType::Camera);
    ui::ImagePickerInfo info;
    // A new photo comes as an image without an asset, so it has no identifier until the library
    // has stored it.
    info.originalImage = Square(30, 250, 200, 0);
    picker->finishPicking(info);
  };
  take();
  ASSERT_TRUE(testsupport::waitFor([&] { return !pin->images.empty(); }));
  // The identifier is the path the folder library gave the file inside the album.
  EXPECT_EQ(pin->images, Keys{"Orvanta/IMG_1.png"});
  EXPECT_TRUE(fs::exists(pictures_ / "Orvanta" / "IMG_1.png"));

  // A library that refuses the change: the failure is logged and nothing is recorded.
  photos::setAssetSource(std::make_shared<ReadOnlyLibrary>(pictures_.string()));
  // Capturing starts before the second photo is taken, so the failure line cannot slip past.
  ns::LogCapture log;
  take();
  // A refused change leaves no trace on the pin, so the log line is the sign that the attempt is
  // over. Checking the pin before it would prove nothing.
  ASSERT_TRUE(testsupport::waitFor([&] {
    for (const auto& line : log.lines())
      if (line.find("error creating or adding to album: read-only") != std::string::npos) return true;
    return false;
  }));
  Settle();
  EXPECT_EQ(pin->images, Keys{"Orvanta/IMG_1.png"});

  // Without camera permission nothing is taken.
  photos::setCameraAuthorizationStatus(photos::AuthorizationStatus::Denied);
  // The earlier sheets are still in the list; the count proves that the alert pressed below is a
  // new one.
  const size_t before = delegate_->presented.size();
  screen_->didSelectRowAtIndexPath(screen_->tableView().get(), *PathOf(DetailViewController::kImagesSection));
  ASSERT_EQ(delegate_->presented.size(), before + 1);
  EXPECT_TRUE(LastAlert()->pressActionWithTitle("Take Photo"));
  Settle();
  EXPECT_FALSE(std::dynamic_pointer_cast<ui::ImagePickerController>(Presented()));
  EXPECT_EQ(delegate_->errors, Keys{"PhotoMenu.CameraDeniedByUser"});
}

TEST_F(PinDetailViewControllerTest, TheStripHasASlotPerPhotoAndTheAddSlotWhenAddable) {
  RefPtr<UserPin> pin = MakePin(UserPin::kNewPin, true);
  pin->images = {"red.png", "gone.png", "green.png", "Trips/blue.png"};
  ShowPin(pin.get());
  // The photo no longer in the library shows nothing and stays on the pin.
  WaitForPhotos(3);
  EXPECT_EQ(pin->images.size(), 4u);
  auto strip = Strip();
  ASSERT_TRUE(strip);
  // The add slot and three photos make four slots of 92, an 86 point picture and a gap of 6, plus
  // one more gap: 4 × 92 + 6 = 374.
  EXPECT_DOUBLE_EQ(strip->contentSize().width, 374);
  ASSERT_EQ(strip->subviews().size(), 4u);
  // Slot 0 is the add slot, so the first photo starts at 6 + 92 = 98.
  EXPECT_EQ(strip->subviews()[1]->frame(), ui::RectMake(98, 6, 86, 86));
  EXPECT_EQ(strip->subviews()[1]->gestureRecognizers().size(), 1u);
  // Starts at 1 to skip the add slot. All three pictures fill the same square, though one file is
  // wide and one is tall.
  for (size_t slot = 1; slot < 4; ++slot) {
    auto picture = std::dynamic_pointer_cast<ui::ImageView>(
        strip->subviews()[slot]->viewWithTag(PhotoDetailViewController::kThumbPictureTag));
    ASSERT_TRUE(picture && picture->image());
    EXPECT_EQ(picture->frame(), ui::RectMake(0, 0, 86, 86));
  }

  // Removing takes the photo off the pin only.
  auto& photos = static_cast<PhotoDetailViewController&>(*screen_);
  photos.removeImage("green.png");
  EXPECT_EQ(pin->images, (Keys{"red.png", "gone.png", "Trips/blue.png"}));
  EXPECT_TRUE(fs::exists(pictures_ / "green.png"));
  // The missing photo still counts among the pin's three entries, so two are left to load.
  WaitForPhotos(2);
  // Removing a photo the pin no longer has changes nothing.
  photos.removeImage("green.png");
  EXPECT_EQ(pin->images.size(), 3u);
  screen_->setObject(nullptr);

  // Where photos cannot be added there is no add slot and no long press.
  Show(ViewOnlyPhotos::create(), pin.get());
  // The list is replaced behind the screen's back, so the screen has to be told to load its photos
  // again.
  pin->images = {"red.png", "green.png", "Trips/blue.png"};
  static_cast<PhotoDetailViewController&>(*screen_).reloadImagesAssets();
  WaitForPhotos(3);
  strip = Strip();
  ASSERT_TRUE(strip);
  // Three slots without an add slot: 3 × 92 + 6 = 282.
  EXPECT_DOUBLE_EQ(strip->contentSize().width, 282);
  for (const auto& thumb : strip->subviews()) EXPECT_TRUE(thumb->gestureRecognizers().empty());
}

TEST_F(PinDetailViewControllerTest, WithoutLibraryAccessNoPhotosLoadAndTheRowOffersToAdd) {
  // Set before the screen is shown, because showing it starts the loading of photos.
  photos::setAuthorizationStatus(photos::AuthorizationStatus::Denied);
  RefPtr<UserPin> pin = MakePin(UserPin::kNewPin, true);
  pin->images = {"red.png"};
  ShowPin(pin.get());
  Settle();
  EXPECT_FALSE(static_cast<PhotoDetailViewController&>(*screen_).hasImageAssets());
  EXPECT_EQ(Cell(DetailViewController::kImagesSection)->textLabel()->text(), "Add Photo");
  screen_->didSelectRowAtIndexPath(screen_->tableView().get(), *PathOf(DetailViewController::kImagesSection));
  // With access denied the tap reports an error to the delegate instead of opening a picker that
  // could show nothing.
  EXPECT_FALSE(Presented());
  EXPECT_EQ(delegate_->errors, Keys{"PhotoMenu.PhotoLibraryDeniedByUser"});
  screen_->setObject(nullptr);
  // A screen that cannot add photos shows no row for them then.
  Show(ViewOnlyPhotos::create(), pin.get());
  const Keys sections = SectionKeys();
  EXPECT_EQ(std::count(sections.begin(), sections.end(), "_images-section"), 0);
}

TEST_F(PinDetailViewControllerTest, PicturesOfTheIconChooserOnEachTabAndOfThePhotoStrip) {
  // The recent icons have to be in the settings before the screen builds its tabs.
  SettingsManager::sharedManager()->setRecentPinIconText({"text-AB", "text-Q"});
  SettingsManager::sharedManager()->setRecentPinIconEmoji({"emoji-\xF0\x9F\x8D\x95"});
  RefPtr<UserPin> pin = MakePin(UserPin::kNewPin, true, "Harbour");
  pin->color = "#1f7a3a";
  pin->icon = "marker-pin-star";
  pin->images = {"red.png", "green.png", "Trips/blue.png"};
  ShowPin(pin.get());
  // Waits for the thumbnails, since a picture taken earlier could show empty slots.
  WaitForPhotos(3);
  // The icon section at the bottom of the screen.
  auto show = [&] {
    Settle();
    // The emoji tab has one row fewer, so the section's rectangle is worked out again after each
    // switch. The scroll is not animated, so the picture cannot catch it halfway.
    screen_->tableView()->scrollRectToVisible(
        screen_->tableView()->rectForSection(screen_->model()->indexOfSectionWithKey("_icon-section")), false);
    Settle();
  };
  for (int64_t tab : {0, 1, 2}) {
    SwitchTab(tab);
    show();
    EXPECT_TRUE(testsupport::ViewMatchesGolden(
        *window_, 3,
        std::string(ORVANTA_TEST_DATA_DIR) + "/golden/pin_icons_tab" + std::to_string(tab) + "_phone.png"));
  }
  // The phone pictures above hold the photo strip too.
  screen_->setObject(nullptr);

  // The look changes before the next screen is created, so the tablet picture comes from a screen
  // built for it and not from a converted phone screen.
  look_.use(ui::UserInterfaceIdiom::Tablet);
  ShowPin(pin.get());
  WaitForPhotos(3);
  EXPECT_TRUE(testsupport::ViewMatchesGolden(*window_, 2,
                                             std::string(ORVANTA_TEST_DATA_DIR) + "/golden/pin_photos_tablet.png"));
  screen_->setObject(nullptr);
}

}  // namespace
