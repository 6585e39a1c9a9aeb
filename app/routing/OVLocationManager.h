// The one object through which the application uses the device's location service:
// switches location and compass updates on and off, keeps the last accepted fix and a
// smoothed compass heading, decides when a fix is recent, accurate or carries a usable
// course, handles authorisation and errors, runs one-shot tasks that wait for an
// accurate fix, and announces fixes to its delegate (the map screen) and, in this order
// within a batch, through kOVLocationGainedHighAccuracy, kOVLocationChanged and
// kOVLocationUpdates.
//
// All fixes arrive through a DeferredLocationBuffer over the platform manager, which
// batches them while the application is in the background.
//
// Notification objects: the fix (a shared_ptr<const loc::Location>) for the first two,
// the accepted fixes oldest first (a shared_ptr<const std::vector<loc::LocationPtr>>)
// for kOVLocationUpdates.
//
// Thread safety: main thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/routing/DeferredLocationBuffer.h"
#include "base/Geometry.h"
#include "platform/loc/LocationManager.h"
#include "platform/ns/NotificationCenter.h"

namespace ns {
class Timer;
}

inline constexpr const char* kOVLocationGainedHighAccuracy = "kOVLocationGainedHighAccuracy";
inline constexpr const char* kOVLocationChanged = "kOVLocationChanged";
inline constexpr const char* kOVLocationUpdates = "kOVLocationUpdates";

class OVLocationManager;

class OVLocationManagerDelegate {
 public:
  virtual ~OVLocationManagerDelegate() = default;
  virtual void locationManagerLocationEnabled(OVLocationManager& manager, bool enabled) = 0;
  virtual void locationManagerUpdateLocation(OVLocationManager& manager, const loc::LocationPtr& location) = 0;
  virtual void locationManagerUpdateHeading(OVLocationManager& manager, double heading) = 0;
  virtual void locationManagerHasSignal(OVLocationManager& manager, bool hasSignal) = 0;
  virtual void locationManagerDidFailWithError(OVLocationManager& manager, const loc::Error& error) = 0;
  virtual void locationManagerAuthorizationDenied(OVLocationManager& manager) = 0;
  virtual void locationManagerAuthorizationRestricted(OVLocationManager& manager) = 0;
};

class OVLocationManager : public loc::LocationManagerDelegate,
                          public DeferredLocationBufferDelegate,
                          public std::enable_shared_from_this<OVLocationManager> {
 public:
  using Task = std::function<void(const loc::LocationPtr& location, Vec2Cd position)>;

  static std::shared_ptr<OVLocationManager> sharedManager();
  // Test hook: stops and forgets the shared manager; the next sharedManager() makes a new one.
  static void resetSharedManager();
  ~OVLocationManager() override;

  static bool locationAvailable();
  static bool headingAvailable();

  void setLocationEnabled(bool enabled);
  bool locationEnabled() const { return locationEnabled_; }
  void setLocationEnabledMomentary(bool enabled);
  bool locationEnabledMomentary() const { return locationEnabledMomentary_; }
  void setHeadingEnabled(bool enabled);
  bool headingEnabled() const { return headingEnabled_; }

  void startLocationService();
  void stopLocationService();
  void restartLocationService();
  void addTask(Task task);

  const loc::LocationPtr& currentLocation() const { return currentLocation_; }
  const loc::LocationPtr& previousLocation() const { return previousLocation_; }
  Vec2Cd currentLocationVec() const { return currentLocationVec_; }
  double currentHeading() const { return currentHeading_; }
  bool hasSignal() const { return hasSignal_; }
  bool gainedHighAccuracy() const { return gainedHighAccuracy_; }
  double smoothedSpeed() const;
  double smoothedCourse() const;
  std::shared_ptr<OVLocationManagerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<OVLocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }

  bool isLocationRecent(const loc::Location& location) const;
  bool isLocationHighAccuracy(const loc::Location& location) const;
  static bool isLocationValidCourse(const loc::Location& location);

  // The platform manager's callbacks.
  void locationManagerDidUpdateLocations(loc::LocationManager& manager,
                                         const std::vector<loc::LocationPtr>& locations) override;
  void locationManagerDidFinishDeferredUpdatesWithError(loc::LocationManager& manager,
                                                        const std::optional<loc::Error>& error) override;
  void locationManagerDidUpdateHeading(loc::LocationManager& manager, const loc::Heading& heading) override;
  void locationManagerDidChangeAuthorizationStatus(loc::LocationManager& manager,
                                                   loc::AuthorizationStatus status) override;
  void locationManagerDidFailWithError(loc::LocationManager& manager, const loc::Error& error) override;
  void locationManagerDidPauseLocationUpdates(loc::LocationManager& manager) override;
  bool locationManagerShouldDisplayHeadingCalibration(loc::LocationManager& manager) override;
  // The buffer's delivery.
  void deferredLocationBufferDidUpdateLocations(DeferredLocationBuffer& buffer,
                                                const std::vector<loc::LocationPtr>& locations) override;

  // The buffer over the platform manager (for tests of the background behaviour).
  DeferredLocationBuffer& deferredLocationBuffer() { return *deferredLocationBuffer_; }
  const std::shared_ptr<loc::LocationManager>& platformManager() const { return manager_; }

 private:
  struct Private {};

 public:
  explicit OVLocationManager(Private);

 private:
  void attach();
  void switchService(bool on);
  bool serviceRuns() const { return locationEnabled_ || locationEnabledMomentary_; }
  void headingSampleStablized();
  void headingChanged();

  std::shared_ptr<loc::LocationManager> manager_;
  std::unique_ptr<DeferredLocationBuffer> deferredLocationBuffer_;
  std::vector<Task> tasks_;
  std::deque<double> headingHistory_;
  std::shared_ptr<ns::Timer> headingTimer_;
  std::optional<double> enabledDate_;  // wall-clock seconds
  bool gainedHighAccuracy_ = false;
  double lastNotificationTime_ = 0;
  bool locationEnabled_ = false;
  bool headingEnabled_ = false;
  bool hasSignal_ = false;
  bool locationEnabledMomentary_ = false;
  std::shared_ptr<OVLocationManagerDelegate> delegate_;
  loc::LocationPtr currentLocation_;
  loc::LocationPtr previousLocation_;
  double currentHeading_ = -1;
  Vec2Cd currentLocationVec_{0, 0};
  std::vector<ns::NotificationCenter::Token> observers_;
};
