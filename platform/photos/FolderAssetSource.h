// A photo library kept in a folder: every PNG and JPEG file under it is an asset named by
// its path relative to the folder ("beach.jpg", "Trips/harbour.png"), and each subfolder
// directly under it is an album titled by its name. A picture added to an album is put
// into the album's folder (linked where the file system allows, else copied), and a new
// picture is written there as PNG, or copied there as it is from a picture file; a copy
// of a file the folder holds already, under the same name, is that picture again.
//
// Thread safety: safe from any thread; the folder is the only state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/photos/PhotoLibrary.h"

namespace photos {

class FolderAssetSource : public AssetSource {
 public:
  explicit FolderAssetSource(std::string root) : root_(std::move(root)) {}
  // The library of the application's home: <home>/Pictures.
  static std::shared_ptr<FolderAssetSource> inHomePictures();

  const std::string& root() const { return root_; }

  std::vector<std::shared_ptr<Asset>> fetchAssetsWithLocalIdentifiers(
      const std::vector<std::string>& identifiers) override;
  // Delivers once, synchronously: the picture scaled to fit or fill the target size
  // (never enlarged), or no image with the reason.
  void requestImage(const Asset& asset, ui::Size targetSize, ImageContentMode mode, const ImageRequestOptions& options,
                    ImageResultHandler deliver) override;
  std::vector<AssetCollection> fetchAlbumsWithTitle(const std::string& title) override;
  AlbumChangeResult performAlbumChange(const AlbumChangeRequest& change) override;

  // The picture of a file of the folder, PNG or JPEG; null when unreadable.
  static std::shared_ptr<ui::Image> readPicture(const std::string& path);
  // Whether the library takes the file for a picture: a PNG or JPEG name, in any case.
  static bool isPicture(const std::string& path);

 private:
  // The file of an identifier; empty when the identifier leaves the folder.
  std::string pathOf(const std::string& identifier) const;

  std::string root_;
};

}  // namespace photos
