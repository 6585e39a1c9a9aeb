/*
 * Turns the identifiers an object stores into assets and thumbnails, shows them in one table row,
 * and handles taps, adding and removing. reloadImagesAssets is the hub: adding or removing a photo
 * first changes the object's list, then hands the object to UDBHelper and reloads, so the row is
 * not patched by hand. The load runs on a background queue and installs its two parallel lists on
 * the main queue, where the table is then reloaded and asks for the row. Album changes run beside
 * this, and a new picture waits for its save to yield an identifier. Callbacks that may outlive
 * the screen hold it weakly.
 */
#include "app/objects/screens/PhotoDetailViewController.h"

#include <algorithm>
#include <utility>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObject.h"
#include "app/base/Localization.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/QVImageViewer.h"
#include "app/toolkit/UIButton+OVStyle.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// The two reuse identifiers keep the strip cell and the text cell, which are of different classes,
// from being handed out for each other.
constexpr const char* kImagesCell = "__ImagesCell";
constexpr const char* kNoImagesCell = "__NoImagesCell";

// Any other status passes, one not yet decided by the user included, so callers treat only a
// definite refusal as a stop.
bool Refused(photos::AuthorizationStatus status) {
  return status == photos::AuthorizationStatus::Restricted || status == photos::AuthorizationStatus::Denied;
}

// Neighbours share their inset, as the step of 92 is one inset less than the slot of 98. Slot 0
// spans x 6 to 92 and slot 1 spans 98 to 184, which leaves a gap of 6 between the buttons.
ui::Rect SlotFrame(size_t slot) {
  using C = PhotoDetailViewController;
  return ui::RectMake(double(slot) * C::kThumbStep + C::kThumbInset, C::kThumbInset, C::kThumbSide, C::kThumbSide);
}

// Hands the strip's scrolling to the screen that owns it.
class StripDelegate : public ui::ScrollViewDelegate {
 public:
  // Holds a plain reference because the screen owns this object through stripDelegate_; an owning
  // pointer back would keep both alive forever.
  explicit StripDelegate(PhotoDetailViewController& screen) : screen_(screen) {}
  void scrollViewDidScroll(ui::ScrollView* scrollView) override { screen_.scrollViewDidScroll(scrollView); }

 private:
  PhotoDetailViewController& screen_;
};

}  // namespace

// ---- The photos

std::vector<std::string> PhotoDetailViewController::imagesIdentifierArray() const {
  // Returns a copy, which the background load can take with it while the object's own list goes on
  // changing. Without an object the list is empty, which clears the row.
  UserObject* shown = object();
  return shown ? shown->images : std::vector<std::string>{};
}

void PhotoDetailViewController::reloadImagesAssets() {
  std::vector<std::string> identifiers = imagesIdentifierArray();
  // A load still running no longer counts.
  const uint64_t generation = ++loadGeneration_;
  // The generation was raised before this test, so emptying the row also cancels a load still
  // under way. The row empties without a message when access is refused, and the table is reloaded
  // only if something was shown.
  if (identifiers.empty() || !photoLibraryAccessAllowedNoErrorPrompt()) {
    assetsLoading_ = false;
    if (imageAssets_.empty() && imageThumbnails_.empty()) return;
    imageAssets_.clear();
    imageThumbnails_.clear();
    reloadData();
    return;
  }
  // The old photos stay in the row during the load, but taps and long presses on them do nothing
  // until this flag falls again.
  assetsLoading_ = true;
  // Thumbnails are requested in pixels, not points: a side of 86 points at a screen scale of 3
  // gives 258. The value is read here so that the background block need not touch the screen
  // object.
  const double side = kThumbSide * ui::Screen::mainScreen()->scale();
  auto weak = std::weak_ptr<ui::ViewController>(shared_from_this());
  dispatch::async(dispatch::globalQueue(), [weak, identifiers = std::move(identifiers), side, generation] {
    std::vector<std::shared_ptr<photos::Asset>> assets = photos::fetchAssetsWithLocalIdentifiers(identifiers);
    std::shared_ptr<photos::CachingImageManager> manager = photos::CachingImageManager::create();
    photos::ImageRequestOptions options;
    // A synchronous request calls its handler before it returns. The loop depends on this: the
    // handler writes to a local by reference, and the push right after it must already see the
    // image.
    options.synchronous = true;
    options.deliveryMode = photos::ImageRequestOptionsDeliveryMode::HighQualityFormat;
    // A photo whose thumbnail cannot be made keeps its slot, empty, so both lists stay in step.
    std::vector<std::shared_ptr<ui::Image>> thumbnails;
    for (const std::shared_ptr<photos::Asset>& asset : assets) {
      std::shared_ptr<ui::Image> thumbnail;
      manager->requestImageForAsset(asset, {side, side}, photos::ImageContentMode::AspectFill, options,
                                    [&thumbnail](std::shared_ptr<ui::Image> image, const photos::ImageResultInfo&) {
                                      thumbnail = std::move(image);
                                    });
      thumbnails.push_back(std::move(thumbnail));
    }
    dispatch::async(dispatch::mainQueue(),
                    [weak, assets = std::move(assets), thumbnails = std::move(thumbnails), generation]() mutable {
                      auto alive = std::static_pointer_cast<PhotoDetailViewController>(weak.lock());
                      // Two quick reloads get generations 1 and 2. Whichever finishes first, the
                      // results of 1 are dropped and assetsLoading_ stays true until those of 2
                      // arrive.
                      if (!alive || alive->loadGeneration_ != generation) return;
                      alive->imageAssets_ = std::move(assets);
                      alive->imageThumbnails_ = std::move(thumbnails);
                      alive->assetsLoading_ = false;
                      alive->reloadData();
                    });
  });
}

// ---- The row

std::shared_ptr<ui::TableViewCell> PhotoDetailViewController::imagesCellForTableView(ui::TableView* tableView) {
  const bool addable = showsImagesAddable();
  // Also the state during the first load, as the assets arrive later. The text and the picture are
  // set on each pass because a reused cell may come from a time when addable was different.
  if (!hasImageAssets()) {
    auto cell =
        std::dynamic_pointer_cast<ImageTableViewCell>(tableView->dequeueReusableCellWithIdentifier(kNoImagesCell));
    if (!cell) cell = ImageTableViewCell::create(ui::TableViewCellStyle::Subtitle, kNoImagesCell);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->detailTextLabel()->setText("");
    cell->textLabel()->setText(LocalizedString(addable ? "DetailView.AddImage" : "DetailView.NoImages"));
    cell->imageView()->setImage(addable ? ui::Image::named("info-add") : nullptr);
    return cell;
  }

  auto cell = std::dynamic_pointer_cast<OVTableViewCell>(tableView->dequeueReusableCellWithIdentifier(kImagesCell));
  // Settings that don't change, and the strip itself, are made once per cell; the buttons are
  // rebuilt on each pass below.
  if (!cell) {
    cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, kImagesCell);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    auto strip = ui::ScrollView::create(cell->contentView()->bounds());
    strip->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    strip->setTag(kStripTag);
    // One delegate serves the strips of all cells this screen makes, and the screen keeps it
    // alive.
    if (!stripDelegate_) stripDelegate_ = std::make_shared<StripDelegate>(*this);
    strip->setScrollDelegate(stripDelegate_);
    cell->contentView()->addSubview(strip);
  }
  // The cast relies on the creation branch above, which gives this tag to a scroll view and to
  // nothing else in the cell.
  auto strip = std::static_pointer_cast<ui::ScrollView>(cell->contentView()->viewWithTag(kStripTag));
  // Works on a copy of the list, since removing a view changes the strip's own subviews.
  const std::vector<std::shared_ptr<ui::View>> old = strip->subviews();
  for (const std::shared_ptr<ui::View>& view : old) view->removeFromSuperview();

  // The handlers live in buttons that the screen's own table holds, so a strong capture would tie
  // the screen to itself.
  auto weak = std::weak_ptr<ui::ViewController>(shared_from_this());
  auto me = [weak] { return std::static_pointer_cast<PhotoDetailViewController>(weak.lock()); };
  // Counts positions in the strip, while index below counts photos. With the add button in slot 0,
  // photo 0 sits in slot 1.
  size_t slot = 0;
  if (addable) {
    std::shared_ptr<ui::Button> add = ovThumbnailButtonWithImage(ui::Image::named("info-add"));
    add->setFrame(SlotFrame(slot++));
    add->addTarget(this, ui::ControlEventTouchUpInside, [me](ui::Control&) {
      if (auto alive = me()) alive->photoButtonClicked();
    });
    strip->addSubview(add);
  }
  for (size_t index = 0; index < imageAssets_.size(); ++index) {
    std::shared_ptr<ui::Button> thumb = ovThumbnailButtonWithImage(nullptr);
    thumb->setContentMode(ui::ViewContentMode::ScaleAspectFill);
    thumb->setClipsToBounds(true);
    thumb->setFrame(SlotFrame(slot++));
    thumb->addTarget(this, ui::ControlEventTouchUpInside, [me](ui::Control& control) {
      if (auto alive = me()) alive->thumbClicked(static_cast<ui::Button&>(control));
    });
    // Removing is offered only where adding is, so a strip that cannot be changed has no long
    // press.
    if (addable) {
      thumb->addGestureRecognizer(ui::LongPressGestureRecognizer::create(this, [me](ui::GestureRecognizer& gesture) {
        if (auto alive = me()) alive->thumbLongPress(static_cast<ui::LongPressGestureRecognizer&>(gesture));
      }));
    }
    // The tag is the index into imageAssets_, not the slot; thumbClicked and thumbLongPress read
    // it back.
    thumb->setTag(int64_t(index));
    // The button would show its image at the image's own size: the thumbnail fills the
    // button instead, cropped to its square.
    auto picture = ui::ImageView::create(index < imageThumbnails_.size() ? imageThumbnails_[index] : nullptr);
    picture->setFrame(thumb->bounds());
    picture->setContentMode(ui::ViewContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    // Touches must pass through the picture to the button beneath, which has the tap and long
    // press handlers.
    picture->setUserInteractionEnabled(false);
    picture->setTag(kThumbPictureTag);
    thumb->addSubview(picture);
    strip->addSubview(thumb);
  }
  // By now slot is the number of slots used. The add button and two photos make 3, so the width is
  // 3 * 92 + 6 = 282; the last button ends at 276 and keeps its inset on the right.
  strip->setContentSize({stripWidthForSlots(slot), kThumbSlot});
  return cell;
}

void PhotoDetailViewController::scrollViewDidScroll(ui::ScrollView* scrollView) {
  // The strip scrolls sideways only.
  if (!scrollView || scrollView->tag() != kStripTag || scrollView->contentOffset().y == 0) return;
  scrollView->setContentOffset({scrollView->contentOffset().x, 0});
}

// ---- Viewing and removing

void PhotoDetailViewController::thumbClicked(ui::Button& button) {
  // Access is asked first, so a refusal is reported even during a load, while a tap on photos
  // about to be replaced is dropped silently.
  if (!photoLibraryAccessAllowed() || assetsLoading_) return;
  std::shared_ptr<QVImageViewer> viewer = QVImageViewer::create();
  viewer->setImageAssets(imageAssets_);
  // The viewer gets the whole asset list, so the button's tag serves as its start index unchanged;
  // a negative tag falls back to the first photo.
  viewer->setInitialIndex(uint64_t(std::max<int64_t>(0, button.tag())));
  presentViewController(viewer, true);
}

void PhotoDetailViewController::thumbLongPress(ui::LongPressGestureRecognizer& recognizer) {
  // A long press recognizer reports several states for one press; acting on the first alone opens
  // a single sheet.
  if (assetsLoading_ || recognizer.state() != ui::GestureRecognizerState::Began) return;
  std::shared_ptr<ui::View> view = recognizer.view();
  // The sign is tested before the cast, as a negative tag would turn into a huge size_t.
  if (!view || view->tag() < 0 || size_t(view->tag()) >= imageAssets_.size()) return;
  // The photo pressed, not its position: the list may be loaded anew before the answer.
  const std::string identifier = imageAssets_[size_t(view->tag())]->localIdentifier();
  auto sheet = ui::AlertController::create("", "", ui::AlertControllerStyle::ActionSheet);
  auto weak = std::weak_ptr<ui::ViewController>(shared_from_this());
  sheet->addAction(ui::AlertAction::create(LocalizedString("PhotoMenu.RemoveImage"), ui::AlertActionStyle::Destructive,
                                           [weak, identifier](ui::AlertAction&) {
                                             auto alive =
                                                 std::static_pointer_cast<PhotoDetailViewController>(weak.lock());
                                             if (alive) alive->removeImage(identifier);
                                           }));
  sheet->addAction(ui::AlertAction::create(LocalizedString("Cancel"), ui::AlertActionStyle::Cancel));
  sharedAppDelegate().presentModalViewControllerAnimatedCompletion(sheet, true, nullptr);
}

void PhotoDetailViewController::removeImage(const std::string& identifier) {
  UserObject* shown = object();
  if (!shown) return;
  // Erases the first match only. The identifier may be missing, because a subclass can show photos
  // from elsewhere or the list changed while the sheet was open; then nothing is updated or
  // reloaded.
  auto found = std::find(shown->images.begin(), shown->images.end(), identifier);
  if (found == shown->images.end()) return;
  shown->images.erase(found);
  UDBHelper::sharedHelper().updateObject(shown);
  reloadImagesAssets();
}

// ---- Adding

void PhotoDetailViewController::photoButtonClicked() {
  // Without a camera there is just one source, so the sheet is skipped.
  if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera)) {
    photoPicker();
    return;
  }
  auto sheet = ui::AlertController::create("", "", ui::AlertControllerStyle::ActionSheet);
  auto weak = std::weak_ptr<ui::ViewController>(shared_from_this());
  // Builds the handler for either choice from a member function, and calls it only if the screen
  // still exists when the user answers.
  auto run = [weak](void (PhotoDetailViewController::*method)()) {
    return [weak, method](ui::AlertAction&) {
      if (auto alive = std::static_pointer_cast<PhotoDetailViewController>(weak.lock())) (alive.get()->*method)();
    };
  };
  sheet->addAction(ui::AlertAction::create(LocalizedString("PhotoMenu.TakePhoto"), ui::AlertActionStyle::Default,
                                           run(&PhotoDetailViewController::takePhoto)));
  sheet->addAction(ui::AlertAction::create(LocalizedString("PhotoMenu.PhotoLibrary"), ui::AlertActionStyle::Default,
                                           run(&PhotoDetailViewController::photoPicker)));
  sheet->addAction(ui::AlertAction::create(LocalizedString("Cancel"), ui::AlertActionStyle::Cancel));
  sharedAppDelegate().presentModalViewControllerAnimatedCompletion(sheet, true, nullptr);
}

void PhotoDetailViewController::takePhoto() {
  // A new picture has to be stored in the library, so both permissions are needed. The && stops at
  // a refused camera, so at most one message appears.
  if (cameraAccessAllowed() && photoLibraryAccessAllowed()) presentPicker(ui::ImagePickerSourceType::Camera);
}

void PhotoDetailViewController::photoPicker() {
  if (photoLibraryAccessAllowed()) presentPicker(ui::ImagePickerSourceType::PhotoLibrary);
}

void PhotoDetailViewController::presentPicker(ui::ImagePickerSourceType source) {
  std::shared_ptr<ui::ImagePickerController> picker = ui::ImagePickerController::create();
  picker->setSourceType(source);
  // shared_from_this yields a view controller pointer, and the delegate interface is a separate
  // base of this class, so the way across needs a dynamic cast.
  picker->setDelegate(std::dynamic_pointer_cast<ui::ImagePickerControllerDelegate>(shared_from_this()));
  presentViewController(picker, true);
}

void PhotoDetailViewController::dismissImagePicker(ui::ImagePickerController* picker) {
  if (picker) picker->dismissViewController(true);
}

void PhotoDetailViewController::imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController* picker,
                                                                                   const ui::ImagePickerInfo& info) {
  dismissImagePicker(picker);
  // A picked photo already has an identifier, so it joins the object at once and a failed album
  // change does not undo that. With neither asset nor image, the picker just closes.
  if (info.asset) {
    addImageIdentifier(info.asset->localIdentifier());
    saveAssetToCollectionNamed(info.asset, kAlbumTitle);
  } else if (info.originalImage) {
    // A new picture counts only once the library holds it.
    auto weak = std::weak_ptr<ui::ViewController>(shared_from_this());
    saveImageToCollectionNamed(info.originalImage, kAlbumTitle, [weak](const std::string& identifier) {
      auto alive = std::static_pointer_cast<PhotoDetailViewController>(weak.lock());
      if (alive && !identifier.empty()) alive->addImageIdentifier(identifier);
    });
  }
}

void PhotoDetailViewController::imagePickerControllerDidCancel(ui::ImagePickerController* picker) {
  dismissImagePicker(picker);
}

// Common end of both ways to add a photo: the identifier must already be known to the library, or
// the reload finds nothing to show for it.
void PhotoDetailViewController::addImageIdentifier(const std::string& identifier) {
  UserObject* shown = object();
  if (!shown) return;
  shown->AddImage(identifier);
  UDBHelper::sharedHelper().updateObject(shown);
  reloadImagesAssets();
}

// ---- The album

namespace {

// Takes the first album with this title. If there is none, the identifier keeps its default and
// the title alone describes the album.
photos::AlbumChangeRequest AlbumChange(const std::string& title) {
  photos::AlbumChangeRequest change;
  std::vector<photos::AssetCollection> albums = photos::fetchAlbumsWithTitle(title);
  if (!albums.empty()) change.albumIdentifier = albums.front().localIdentifier;
  change.albumTitle = title;
  return change;
}

}  // namespace

void PhotoDetailViewController::saveImageToCollectionNamed(
    std::shared_ptr<ui::Image> image, const std::string& title,
    std::function<void(const std::string& identifier)> completion) {
  photos::AlbumChangeRequest change = AlbumChange(title);
  change.newImage = std::move(image);
  photos::performChanges(
      std::move(change), [completion = std::move(completion)](const photos::AlbumChangeResult& result) {
        if (!result.success) ns::log("error creating or adding to album: %@", result.error);
        // Copied out here because result is only a reference lent to this handler, while the
        // completion runs later on the main queue. It runs after a failure too, with an empty
        // identifier, which the caller must check.
        const std::string identifier = result.success ? result.createdAssetIdentifier : std::string();
        dispatch::async(dispatch::mainQueue(), [completion, identifier] {
          if (completion) completion(identifier);
        });
      });
}

void PhotoDetailViewController::saveAssetToCollectionNamed(const std::shared_ptr<photos::Asset>& asset,
                                                           const std::string& title) {
  // Needs no completion, unlike the saving of a new image: the asset is already in the library and
  // nobody waits for an identifier.
  if (!asset) return;
  photos::AlbumChangeRequest change = AlbumChange(title);
  change.assetsToAdd.push_back(asset->localIdentifier());
  photos::performChanges(std::move(change), [](const photos::AlbumChangeResult& result) {
    if (!result.success) ns::log("error creating or adding to album: %@", result.error);
  });
}

// ---- Permissions

bool PhotoDetailViewController::cameraAccessAllowed() {
  // True means not refused, which is weaker than granted: an undecided status passes without a
  // message.
  if (!Refused(photos::cameraAuthorizationStatus())) return true;
  sharedAppDelegate().presentLocalizedErrorMessage("PhotoMenu.CameraDeniedByUser");
  return false;
}

bool PhotoDetailViewController::photoLibraryAccessAllowed() {
  if (!Refused(photos::authorizationStatus())) return true;
  sharedAppDelegate().presentLocalizedErrorMessage("PhotoMenu.PhotoLibraryDeniedByUser");
  return false;
}

// For loads, which start without a tap by the user: reloadImagesAssets asks here and empties the
// row instead of raising an error message.
bool PhotoDetailViewController::photoLibraryAccessAllowedNoErrorPrompt() {
  return !Refused(photos::authorizationStatus());
}
