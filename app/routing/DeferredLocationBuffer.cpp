/*
 * Filters incoming fixes and either passes them on at once or holds them until the platform
 * reports the end of a deferral. The state decides which: only idle passes fixes through, and the
 * finish callback empties the buffer before it picks the next state.
 */
#include "app/routing/DeferredLocationBuffer.h"

#include <algorithm>

#include "base/Logging.h"
#include "platform/ns/Clock.h"

DeferredLocationBuffer::DeferredLocationBuffer(std::shared_ptr<loc::LocationManager> manager)
    : manager_(std::move(manager)) {}

// The delegate is held weakly; once it is gone, the locations handed in here go nowhere.
void DeferredLocationBuffer::deliver(const std::vector<loc::LocationPtr>& locations) {
  if (std::shared_ptr<DeferredLocationBufferDelegate> d = delegate_.lock())
    d->deferredLocationBufferDidUpdateLocations(*this, locations);
}

void DeferredLocationBuffer::locationManagerDidUpdateLocations(loc::LocationManager& /*manager*/,
                                                               const std::vector<loc::LocationPtr>& locations) {
  // One reading of the clock serves the whole batch; a fix stamped exactly now is kept.
  const double now = ns::wallClockNow();
  std::vector<loc::LocationPtr> kept;
  for (const loc::LocationPtr& fix : locations)
    if (fix && fix->timestamp() <= now) kept.push_back(fix);
  size_t dropped = locations.size() - kept.size();
  if (dropped) LOG(WARNING) << "[LM]: Filtered out " << dropped << " location(s) from the future.";
  if (deferState_ == kIdle) {
    deliver(kept);
  } else {
    // Fixes are still buffered after a stop request, until the finish callback arrives.
    deferredLocations_.insert(deferredLocations_.end(), kept.begin(), kept.end());
  }
}

void DeferredLocationBuffer::locationManagerDidFinishDeferredUpdatesWithError(loc::LocationManager& /*manager*/,
                                                                              const std::optional<loc::Error>& error) {
  bool cancelled = error && error->domain == loc::kErrorDomain && error->code == loc::kErrorDeferredCanceled;
  if (error && !cancelled) LOG(ERROR) << "[LM]: didFinishDeferredUpdatesWithError:" << error->description;
  if (!deferredLocations_.empty()) {
    // The batch is moved out first, so calls the delegate makes back into this object don't touch
    // the vector being delivered.
    std::vector<loc::LocationPtr> batch = std::move(deferredLocations_);
    deferredLocations_.clear();
    // Fixes with equal timestamps stay in order of arrival.
    std::stable_sort(batch.begin(), batch.end(), [](const loc::LocationPtr& a, const loc::LocationPtr& b) {
      return a->timestamp() < b->timestamp();
    });
    deliver(batch);
  }
  // The state is read after delivery, so a stop requested by the delegate meanwhile counts. A
  // clean end while still deferring starts the next deferral.
  if (!error) {
    if (deferState_ == kStopRequested)
      deferState_ = kIdle;
    else if (deferState_ == kDeferring)
      requestDeferral();
  } else if (!(cancelled && deferState_ == kDeferring)) {
    // A cancellation while deferring doesn't get here: after disallow and a quick allow, the old
    // deferral's cancellation must not end the new one.
    deferState_ = kIdle;
  }
}

void DeferredLocationBuffer::requestDeferral() {
  LOG(INFO) << "[LM]: Allowing deferred location updates.";
  deferState_ = kDeferring;
  manager_->allowDeferredLocationUpdatesUntilTraveledTimeout(loc::kLocationDistanceMax, 600);
}

void DeferredLocationBuffer::allowDeferredLocationUpdates() {
  if (deferState_ == kDeferring || !loc::LocationManager::deferredLocationUpdatesAvailable()) return;
  requestDeferral();
}

void DeferredLocationBuffer::disallowDeferredLocationUpdates() {
  if (deferState_ != kDeferring) return;
  LOG(INFO) << "[LM]: Disallowing deferred location updates";
  deferState_ = kStopRequested;
  manager_->disallowDeferredLocationUpdates();
}
