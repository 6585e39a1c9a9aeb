/*
 * Connects callers to whichever asset source is installed and decides on which thread, and how
 * often, result handlers run. Fetches go directly to the source, while changes are queued one
 * behind another on a serial queue. An image request gets an identifier in its manager's set of
 * open requests, and that membership alone decides whether a later delivery reaches the handler.
 * Final delivery and cancelling both remove the identifier, after which anything the source still
 * sends is dropped.
 */
#include "platform/photos/PhotoLibrary.h"

#include <atomic>
#include <mutex>
#include <set>

#include "platform/dispatch/Queue.h"

namespace photos {

namespace {
std::shared_ptr<AssetSource>& Source() {
  static std::shared_ptr<AssetSource> source;
  return source;
}

std::atomic<AuthorizationStatus>& LibraryStatus() {
  static std::atomic<AuthorizationStatus> status{AuthorizationStatus::NotDetermined};
  return status;
}
std::atomic<AuthorizationStatus>& CameraStatus() {
  static std::atomic<AuthorizationStatus> status{AuthorizationStatus::NotDetermined};
  return status;
}

}  // namespace

AuthorizationStatus authorizationStatus() { return LibraryStatus(); }
void setAuthorizationStatus(AuthorizationStatus status) { LibraryStatus() = status; }
AuthorizationStatus cameraAuthorizationStatus() { return CameraStatus(); }
void setCameraAuthorizationStatus(AuthorizationStatus status) { CameraStatus() = status; }

void setAssetSource(std::shared_ptr<AssetSource> source) { Source() = std::move(source); }
std::shared_ptr<AssetSource> assetSource() { return Source(); }

std::vector<std::shared_ptr<Asset>> fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& identifiers) {
  auto source = assetSource();
  return source ? source->fetchAssetsWithLocalIdentifiers(identifiers) : std::vector<std::shared_ptr<Asset>>{};
}

std::vector<AssetCollection> fetchAlbumsWithTitle(const std::string& title) {
  auto source = assetSource();
  return source ? source->fetchAlbumsWithTitle(title) : std::vector<AssetCollection>{};
}

void performChanges(AlbumChangeRequest change, std::function<void(const AlbumChangeResult&)> completion) {
  static const std::shared_ptr<dispatch::Queue> queue = dispatch::createSerialQueue("photos.changes");
  // The source is captured now, so a change already queued still goes to it after another one is
  // installed.
  dispatch::async(queue, [source = assetSource(), change = std::move(change), completion = std::move(completion)] {
    AlbumChangeResult result = source ? source->performAlbumChange(change)
                                      : AlbumChangeResult{false, "The photo library is not available.", {}};
    if (completion) completion(result);
  });
}

// The requests still open; a source may deliver from any thread, so it is locked.
struct ImageManager::Requests {
  std::mutex mutex;
  std::set<ImageRequestID> open;
  ImageRequestID next = 1;
  // Takes the mutex itself and so must not be called with it held: std::mutex is not recursive.
  bool isOpen(ImageRequestID id) {
    std::lock_guard<std::mutex> lock(mutex);
    return open.count(id) != 0;
  }
};

std::shared_ptr<ImageManager> ImageManager::defaultManager() {
  // Uses new because the constructor is protected and out of make_shared's reach.
  static std::shared_ptr<ImageManager> manager(new ImageManager());
  return manager;
}

ImageRequestID ImageManager::requestImageForAsset(const std::shared_ptr<Asset>& asset, ui::Size targetSize,
                                                  ImageContentMode contentMode, const ImageRequestOptions& options,
                                                  ImageResultHandler resultHandler) {
  if (!requests_) requests_ = std::make_shared<Requests>();
  ImageRequestID id;
  {
    std::lock_guard<std::mutex> lock(requests_->mutex);
    id = requests_->next++;
    requests_->open.insert(id);
  }
  if (options.synchronous) {
    auto source = assetSource();
    bool delivered = false;
    // Captures locals by reference, which holds only because the source must deliver before
    // requestImage returns. Degraded pictures and repeats are dropped, so the handler runs once.
    auto deliverHere = [&](std::shared_ptr<ui::Image> image, const ImageResultInfo& info) {
      if (delivered || info.degraded) return;
      delivered = true;
      if (resultHandler) resultHandler(std::move(image), info);
    };
    if (asset && source) source->requestImage(*asset, targetSize, contentMode, options, deliverHere);
    // Covers a missing asset or source, and a source that gave nothing or only degraded pictures.
    if (!delivered) deliverHere(nullptr, ImageResultInfo{false, "No picture."});
    std::lock_guard<std::mutex> lock(requests_->mutex);
    requests_->open.erase(id);
    return id;
  }
  // Shared so that every delivery calls the same function object, keeping any state it holds.
  auto handler = std::make_shared<ImageResultHandler>(std::move(resultHandler));
  std::weak_ptr<Requests> weakRequests = requests_;
  auto deliver = [weakRequests, id, handler](std::shared_ptr<ui::Image> image, const ImageResultInfo& info) {
    // Goes through the main queue even when the source delivers from inside requestImage, so
    // handlers run in one place whatever thread the source uses.
    dispatch::async(dispatch::mainQueue(), [weakRequests, id, handler, image, info] {
      auto requests = weakRequests.lock();
      // Tested when the block runs, not when it was queued, so cancelling on the main queue also
      // stops a result already waiting there.
      if (!requests || !requests->isOpen(id)) return;
      // The final picture closes the request.
      if (!info.degraded) {
        // The lock ends with this block, before the handler runs; a handler that cancels or starts
        // a request on this manager locks the same mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(requests->mutex);
        requests->open.erase(id);
      }
      if (*handler) (*handler)(image, info);
    });
  };
  auto source = assetSource();
  if (!asset || !source) {
    // Failures take the same route as pictures, so they too arrive on the main queue, respect
    // cancelling and close the request.
    deliver(nullptr, ImageResultInfo{false, !asset ? "No asset." : "The photo library is not available."});
  } else {
    source->requestImage(*asset, targetSize, contentMode, options, deliver);
  }
  return id;
}

void ImageManager::cancelImageRequest(ImageRequestID request) {
  if (!requests_) return;
  std::lock_guard<std::mutex> lock(requests_->mutex);
  // An unknown or finished identifier is simply not in the set, so cancelling late or twice does
  // nothing. The source is not told and may go on working.
  requests_->open.erase(request);
}

std::shared_ptr<CachingImageManager> CachingImageManager::create() {
  return std::shared_ptr<CachingImageManager>(new CachingImageManager());
}

}  // namespace photos
