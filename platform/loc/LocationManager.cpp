/*
 * Keeps the device state that the managers share behind one mutex, and carries what a source
 * delivers to the manager's delegate. Start and stop calls go to the source set at that moment;
 * deliveries come back through OnMain, so the delegate hears them on the main queue whatever
 * thread they came from. Fixes and headings are checked there against the manager's state, so
 * those queued before a stop are dropped. Sources are copied out under the lock and called after
 * it is released, as they may call back into this class.
 */
#include "platform/loc/LocationManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/dispatch/Queue.h"

namespace loc {

namespace {

struct Device {
  std::mutex mutex;
  bool servicesEnabled = true;
  AuthorizationStatus status = AuthorizationStatusNotDetermined;
  std::shared_ptr<LocationSource> source;
  std::vector<std::weak_ptr<LocationManager>> managers;
};

Device& TheDevice() {
  // Never deleted, so the mutex still exists when a manager held by a static object is destroyed
  // at exit and asks for the source.
  static Device* device = new Device;
  return *device;
}

// Metres between two fixes on a sphere of the Earth's mean radius; enough for a filter.
double Distance(const Location& a, const Location& b) {
  constexpr double kRadius = 6371008.8;
  constexpr double kRad = M_PI / 180;
  double lat1 = a.coordinate().latitude * kRad, lat2 = b.coordinate().latitude * kRad;
  double dLat = lat2 - lat1, dLon = (b.coordinate().longitude - a.coordinate().longitude) * kRad;
  // The haversine formula: for two fixes one degree of latitude apart on the same meridian, h is
  // the squared sine of half a degree and the result about 111195 metres.
  double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
             std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  // Rounding can lift the root just above 1, where asin gives no number and the filter's
  // comparison would let the fix pass.
  return 2 * kRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

template <class F>
void OnMain(const std::shared_ptr<LocationManager>& manager, F f) {
  // Held weakly, so a queued delivery keeps no manager alive and is dropped once the manager is
  // gone.
  std::weak_ptr<LocationManager> weak = manager;
  dispatch::async(dispatch::mainQueue(), [weak, f = std::move(f)]() mutable {
    if (std::shared_ptr<LocationManager> m = weak.lock()) f(*m);
  });
}

}  // namespace

std::shared_ptr<LocationManager> LocationManager::create() {
  auto manager = std::make_shared<LocationManager>(Private{});
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  std::erase_if(device.managers, [](const auto& weak) { return weak.expired(); });
  device.managers.push_back(manager);
  return manager;
}

LocationManager::~LocationManager() {
  if (updating_)
    if (std::shared_ptr<LocationSource> s = source()) s->stop();
}

bool LocationManager::locationServicesEnabled() {
  std::lock_guard lock(TheDevice().mutex);
  return TheDevice().servicesEnabled;
}

void LocationManager::setLocationServicesEnabled(bool enabled) {
  std::lock_guard lock(TheDevice().mutex);
  TheDevice().servicesEnabled = enabled;
}

AuthorizationStatus LocationManager::authorizationStatus() {
  std::lock_guard lock(TheDevice().mutex);
  return TheDevice().status;
}

void LocationManager::setAuthorizationStatus(AuthorizationStatus status) {
  // Declared outside the locked block so that these references are released after the mutex. Were
  // one of them the last, the manager's destructor would call source(), which locks the same mutex
  // again.
  std::vector<std::shared_ptr<LocationManager>> managers;
  {
    Device& device = TheDevice();
    std::lock_guard lock(device.mutex);
    if (device.status == status) return;
    device.status = status;
    for (const auto& weak : device.managers)
      if (auto m = weak.lock()) managers.push_back(m);
  }
  for (const auto& m : managers) OnMain(m, [status](LocationManager& mm) { mm.authorizationChanged(status); });
}

void LocationManager::setSource(std::shared_ptr<LocationSource> source) {
  std::lock_guard lock(TheDevice().mutex);
  TheDevice().source = std::move(source);
}

std::shared_ptr<LocationSource> LocationManager::source() {
  std::lock_guard lock(TheDevice().mutex);
  return TheDevice().source;
}

bool LocationManager::headingAvailable() {
  std::shared_ptr<LocationSource> s = source();
  return s && s->headingAvailable();
}

bool LocationManager::deferredLocationUpdatesAvailable() {
  std::shared_ptr<LocationSource> s = source();
  return s && s->deferredUpdatesAvailable();
}

void LocationManager::authorizationChanged(AuthorizationStatus status) {
  if (auto d = delegate()) d->locationManagerDidChangeAuthorizationStatus(*this, status);
}

void LocationManager::requestAlwaysAuthorization() {
  // Grants at once, without asking anyone; a status already decided, such as a denial, stays.
  if (authorizationStatus() == AuthorizationStatusNotDetermined)
    setAuthorizationStatus(AuthorizationStatusAuthorizedAlways);
}

void LocationManager::startUpdatingLocation() {
  if (updating_) return;
  AuthorizationStatus status = authorizationStatus();
  if (status == AuthorizationStatusDenied || status == AuthorizationStatusRestricted || !locationServicesEnabled()) {
    deliverError({kErrorDomain, kErrorDenied, "Location access is denied."});
    return;
  }
  updating_ = true;
  // Without a last fix to measure from, the first fix after a start passes the distance filter.
  lastDelivered_.reset();
  if (std::shared_ptr<LocationSource> s = source()) {
    s->start(shared_from_this());
  } else {
    // updating_ stays set, so a source set later is started only after a stop and another start.
    deliverError({kErrorDomain, kErrorLocationUnknown, "No location source."});
  }
}

void LocationManager::stopUpdatingLocation() {
  if (!updating_) return;
  updating_ = false;
  if (std::shared_ptr<LocationSource> s = source()) s->stop();
}

void LocationManager::startUpdatingHeading() {
  if (heading_) return;
  heading_ = true;
  if (std::shared_ptr<LocationSource> s = source()) s->startHeading();
}

void LocationManager::stopUpdatingHeading() {
  if (!heading_) return;
  heading_ = false;
  if (std::shared_ptr<LocationSource> s = source()) s->stopHeading();
}

void LocationManager::allowDeferredLocationUpdatesUntilTraveledTimeout(double distance, double timeout) {
  if (std::shared_ptr<LocationSource> s = source()) s->allowDeferredUpdates(distance, timeout);
}

void LocationManager::disallowDeferredLocationUpdates() {
  if (std::shared_ptr<LocationSource> s = source()) s->disallowDeferredUpdates();
}

void LocationManager::deliverLocations(std::vector<LocationPtr> locations) {
  OnMain(shared_from_this(), [locations = std::move(locations)](LocationManager& m) {
    if (!m.updating_) return;
    std::vector<LocationPtr> passed;
    for (const LocationPtr& fix : locations) {
      if (!fix) continue;
      // Measured from the last fix passed on, not the last received, so small steps add up: with a
      // filter of 10 metres and fixes at 0, 6 and 12, the second is dropped and the third passes.
      if (m.distanceFilter_ > 0 && m.lastDelivered_ && Distance(*m.lastDelivered_, *fix) < m.distanceFilter_) continue;
      m.lastDelivered_ = fix;
      passed.push_back(fix);
    }
    if (passed.empty()) return;
    if (auto d = m.delegate()) d->locationManagerDidUpdateLocations(m, passed);
  });
}

void LocationManager::deliverHeading(Heading heading) {
  OnMain(shared_from_this(), [heading](LocationManager& m) {
    if (!m.heading_) return;
    if (auto d = m.delegate()) d->locationManagerDidUpdateHeading(m, heading);
  });
}

void LocationManager::deliverError(Error error) {
  OnMain(shared_from_this(), [error = std::move(error)](LocationManager& m) {
    // Not checked against updating_, because a denied start reports its error while that is still
    // false.
    if (auto d = m.delegate()) d->locationManagerDidFailWithError(m, error);
  });
}

void LocationManager::finishDeferredUpdates(std::optional<Error> error) {
  OnMain(shared_from_this(), [error = std::move(error)](LocationManager& m) {
    if (auto d = m.delegate()) d->locationManagerDidFinishDeferredUpdatesWithError(m, error);
  });
}

void LocationManager::deliverPause() {
  OnMain(shared_from_this(), [](LocationManager& m) {
    // Only tells the delegate: updating_ stays set, so fixes delivered during a pause still reach
    // it.
    if (auto d = m.delegate()) d->locationManagerDidPauseLocationUpdates(m);
  });
}

void LocationManager::deliverResume() {
  OnMain(shared_from_this(), [](LocationManager& m) {
    if (auto d = m.delegate()) d->locationManagerDidResumeLocationUpdates(m);
  });
}

}  // namespace loc
