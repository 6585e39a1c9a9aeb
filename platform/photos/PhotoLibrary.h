// The photo library: the user's pictures as assets named by local identifiers, and an
// image manager that hands out an asset's picture at a requested size. Where the
// pictures come from is an AssetSource that the host installs (the device's library, a
// folder, a test's fake); without one the library is empty and every request ends with
// no image.
//
// Requests are asynchronous: the result handler runs on the main queue, once or more
// (a quick lower-quality picture, marked degraded, may come before the final one). A
// cancelled request delivers nothing more.
//
// Thread safety: the source may be installed and requests made from the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {
class Image;
}

namespace photos {

class Asset {
 public:
  Asset(std::string localIdentifier, int pixelWidth, int pixelHeight)
      : localIdentifier_(std::move(localIdentifier)), pixelWidth_(pixelWidth), pixelHeight_(pixelHeight) {}
  const std::string& localIdentifier() const { return localIdentifier_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }

 private:
  std::string localIdentifier_;
  int pixelWidth_;
  int pixelHeight_;
};

enum class ImageContentMode { AspectFit = 0, AspectFill = 1 };
enum class ImageRequestOptionsDeliveryMode { Opportunistic = 0, HighQualityFormat = 1, FastFormat = 2 };

struct ImageRequestOptions {
  // Pictures kept only in the cloud may be downloaded.
  bool networkAccessAllowed = false;
  ImageRequestOptionsDeliveryMode deliveryMode = ImageRequestOptionsDeliveryMode::Opportunistic;
  // The handler runs once, on the calling thread, before the request returns (for a
  // background queue that waits for the picture); the source must deliver by then.
  bool synchronous = false;
};

// "As large as the asset is".
inline constexpr ui::Size ImageManagerMaximumSize{-1, -1};

struct ImageResultInfo {
  // A lower-quality picture; a better one follows.
  bool degraded = false;
  // Why there is no picture; empty on success.
  std::string error;
};

using ImageResultHandler = std::function<void(std::shared_ptr<ui::Image> image, const ImageResultInfo& info)>;
using ImageRequestID = int32_t;

// Whether the user lets the application use the photo library, or the camera: a property
// of the device that its options (and tests) set; not determined until then.
enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
AuthorizationStatus authorizationStatus();
void setAuthorizationStatus(AuthorizationStatus status);
AuthorizationStatus cameraAuthorizationStatus();
void setCameraAuthorizationStatus(AuthorizationStatus status);

// An album of the library.
struct AssetCollection {
  std::string localIdentifier;
  std::string title;
};

// One change of the library, applied whole or not at all: the album it edits (or, with
// no identifier, a new album of the title), a new asset made from an image and the assets
// added to the album, the new one included. With neither identifier nor title the new
// asset is only added to the library.
struct AlbumChangeRequest {
  std::string albumIdentifier;
  std::string albumTitle;
  std::shared_ptr<ui::Image> newImage;
  // Or a new asset made from the picture in this file (outside the library), which the
  // library keeps a copy of as it is; the file itself may go afterwards.
  std::string newImageFile;
  std::vector<std::string> assetsToAdd;
};

struct AlbumChangeResult {
  bool success = false;
  std::string error;
  // The local identifier of the asset made from newImage or newImageFile; empty without one.
  std::string createdAssetIdentifier;
};

// What backs the library. deliver may be called several times, from any thread, and
// after the request was cancelled; the image manager sorts that out.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The assets that exist, in the order of the identifiers.
  virtual std::vector<std::shared_ptr<Asset>> fetchAssetsWithLocalIdentifiers(
      const std::vector<std::string>& identifiers) = 0;
  virtual void requestImage(const Asset& asset, ui::Size targetSize, ImageContentMode mode,
                            const ImageRequestOptions& options, ImageResultHandler deliver) = 0;
  // Albums titled exactly so; a source without albums has none and takes no changes.
  virtual std::vector<AssetCollection> fetchAlbumsWithTitle(const std::string& /*title*/) { return {}; }
  virtual AlbumChangeResult performAlbumChange(const AlbumChangeRequest& /*change*/) {
    return {false, "The photo library cannot be changed.", {}};
  }
};

// Installs the library's source; null empties the library.
void setAssetSource(std::shared_ptr<AssetSource> source);
std::shared_ptr<AssetSource> assetSource();

std::vector<std::shared_ptr<Asset>> fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& identifiers);
std::vector<AssetCollection> fetchAlbumsWithTitle(const std::string& title);
// Applies the change on the library's own serial queue and calls completion there, as the
// device's library does: a caller that touches the screen hops to the main queue itself.
void performChanges(AlbumChangeRequest change, std::function<void(const AlbumChangeResult&)> completion);

class ImageManager {
 public:
  virtual ~ImageManager() = default;
  static std::shared_ptr<ImageManager> defaultManager();

  // The handler runs on the main queue for each picture the source delivers.
  ImageRequestID requestImageForAsset(const std::shared_ptr<Asset>& asset, ui::Size targetSize,
                                      ImageContentMode contentMode, const ImageRequestOptions& options,
                                      ImageResultHandler resultHandler);
  void cancelImageRequest(ImageRequestID request);

 protected:
  ImageManager() = default;

 private:
  struct Requests;
  std::shared_ptr<Requests> requests_;
};

// An image manager that may keep pictures ready ahead of need; ours keeps none.
class CachingImageManager : public ImageManager {
 public:
  static std::shared_ptr<CachingImageManager> create();

 protected:
  CachingImageManager() = default;
};

}  // namespace photos
