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
};

// Installs the library's source; null empties the library.
void setAssetSource(std::shared_ptr<AssetSource> source);
std::shared_ptr<AssetSource> assetSource();

std::vector<std::shared_ptr<Asset>> fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& identifiers);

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
