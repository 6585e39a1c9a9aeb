// Sits between the platform's location manager and the location service wrapper: drops
// fixes stamped in the future and, while the application is in the background, asks
// the platform to defer updates, collects what arrives meanwhile and hands it on as one
// batch sorted by time when the platform ends the deferral. Buffered fixes are never
// lost: whatever way a deferral ends, the buffer is delivered first.
//
// States: 0 idle (batches pass straight through), 1 deferring, 2 stop requested.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/loc/LocationManager.h"

class DeferredLocationBuffer;

class DeferredLocationBufferDelegate {
 public:
  virtual ~DeferredLocationBufferDelegate() = default;
  // Oldest first; possibly empty.
  virtual void deferredLocationBufferDidUpdateLocations(DeferredLocationBuffer& buffer,
                                                        const std::vector<loc::LocationPtr>& locations) = 0;
};

class DeferredLocationBuffer {
 public:
  enum : int32_t { kIdle = 0, kDeferring = 1, kStopRequested = 2 };

  explicit DeferredLocationBuffer(std::shared_ptr<loc::LocationManager> manager);

  void locationManagerDidUpdateLocations(loc::LocationManager& manager, const std::vector<loc::LocationPtr>& locations);
  void locationManagerDidFinishDeferredUpdatesWithError(loc::LocationManager& manager,
                                                        const std::optional<loc::Error>& error);
  void allowDeferredLocationUpdates();
  void disallowDeferredLocationUpdates();

  std::weak_ptr<DeferredLocationBufferDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<DeferredLocationBufferDelegate> delegate) { delegate_ = std::move(delegate); }
  int32_t deferState() const { return deferState_; }
  size_t bufferedCount() const { return deferredLocations_.size(); }

 private:
  void requestDeferral();
  void deliver(const std::vector<loc::LocationPtr>& locations);

  std::shared_ptr<loc::LocationManager> manager_;
  int32_t deferState_ = kIdle;
  std::vector<loc::LocationPtr> deferredLocations_;
  std::weak_ptr<DeferredLocationBufferDelegate> delegate_;
};
