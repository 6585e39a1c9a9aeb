// A detail screen with the photo row: the photos of the object as a strip of thumbnails
// (loaded in the background), with the slot that adds one when photos are addable. A tap
// opens the photo viewer, a long press offers to remove the photo from the object, and
// adding takes a new picture with the camera, where there is one, or picks one from the
// photo library. Every added photo is also put into the library's album "Orvanta".
//
// The object keeps only the library's local identifiers of its photos; a photo gone from
// the library simply no longer shows. Subclasses decide with showsImages and
// showsImagesAddable whether the row shows, and may answer other identifiers
// (imagesIdentifierArray) than the object's own list, which adding and removing change.
//
// Thread safety: main thread only; the thumbnails are made on a background queue and
// installed on the main queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/objects/screens/DetailViewController.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/ScrollView.h"

namespace ui {
class Button;
}

class PhotoDetailViewController : public DetailViewController, public ui::ImagePickerControllerDelegate {
 public:
  static constexpr const char* kAlbumTitle = "Orvanta";
  static constexpr int64_t kStripTag = 98238932;
  // The picture inside a thumbnail button.
  static constexpr int64_t kThumbPictureTag = 98238933;
  // A slot of the strip: a square of this side, a button inset by kThumbInset, one slot
  // every kThumbStep points.
  static constexpr double kThumbSlot = 98;
  static constexpr double kThumbInset = 6;
  static constexpr double kThumbStep = 92;
  static constexpr double kThumbSide = kThumbSlot - 2 * kThumbInset;

  // The width of the strip's content for so many slots.
  static double stripWidthForSlots(size_t slots) { return double(slots) * kThumbStep + kThumbInset; }

  // ---- The photos.
  // What the row shows: the object's photo list unless a subclass shows others.
  virtual std::vector<std::string> imagesIdentifierArray() const;
  void reloadImagesAssets() override;
  bool hasImageAssets() const override { return !imageAssets_.empty(); }
  const std::vector<std::shared_ptr<photos::Asset>>& imageAssets() const { return imageAssets_; }
  const std::vector<std::shared_ptr<ui::Image>>& imageThumbnails() const { return imageThumbnails_; }
  bool assetsLoading() const { return assetsLoading_; }

  // ---- The row and its actions.
  std::shared_ptr<ui::TableViewCell> imagesCellForTableView(ui::TableView* tableView) override;
  void thumbClicked(ui::Button& button);
  void thumbLongPress(ui::LongPressGestureRecognizer& recognizer);
  // Takes the photo out of the object's list; the library keeps it.
  void removeImage(const std::string& identifier);
  void photoButtonClicked();
  void takePhoto();
  void photoPicker();
  void dismissImagePicker(ui::ImagePickerController* picker);
  void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController* picker,
                                                          const ui::ImagePickerInfo& info) override;
  void imagePickerControllerDidCancel(ui::ImagePickerController* picker) override;

  // ---- The album. The completion runs on the main queue with the new photo's local
  // identifier, empty after a failure.
  static void saveImageToCollectionNamed(std::shared_ptr<ui::Image> image, const std::string& title,
                                         std::function<void(const std::string& identifier)> completion);
  static void saveAssetToCollectionNamed(const std::shared_ptr<photos::Asset>& asset, const std::string& title);

  // ---- Permissions; the first two tell the user when access is refused.
  static bool cameraAccessAllowed();
  static bool photoLibraryAccessAllowed();
  static bool photoLibraryAccessAllowedNoErrorPrompt();

  // The strip's scrolling (heard through stripDelegate_: the screen's table already makes
  // it a scroll view delegate); the strip scrolls sideways only.
  void scrollViewDidScroll(ui::ScrollView* scrollView) override;

 protected:
  PhotoDetailViewController() = default;
  friend class ui::ViewController;
  void showPhotoMenu() override { photoButtonClicked(); }

 private:
  void presentPicker(ui::ImagePickerSourceType source);
  void addImageIdentifier(const std::string& identifier);

  std::vector<std::shared_ptr<photos::Asset>> imageAssets_;
  std::vector<std::shared_ptr<ui::Image>> imageThumbnails_;
  bool assetsLoading_ = false;
  // Only the newest load installs its results.
  uint64_t loadGeneration_ = 0;
  std::shared_ptr<ui::ScrollViewDelegate> stripDelegate_;
};
