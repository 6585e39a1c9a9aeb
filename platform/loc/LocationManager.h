// The device's location service: authorisation, location and heading updates with an
// accuracy and a distance filter, deferred (batched) delivery, and the delegate
// callbacks, always delivered on the main queue.
//
// Where fixes come from is a LocationSource installed for the process
// (LocationManager::setSource): a replay of a fix file on the run loop's clock
// (FixReplay.h), or gpsd (GpsdSource.h) for a person running the application. Without
// a source, or with one that has no receiver, updates start and the manager reports
// error kErrorLocationUnknown, as a device without a fix does.
//
// Authorisation is a property of the device: LocationManager::setAuthorizationStatus
// sets it (tests, the launcher); requestAlwaysAuthorization on an undetermined status
// grants "always" (the device's answer) and reports the change.
//
// Thread safety: managers are made and used on the main thread; a source may hand in
// fixes from any thread (deliver* post them to the main queue).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/loc/Location.h"

namespace loc {

using LocationPtr = std::shared_ptr<const Location>;

enum AuthorizationStatus : int32_t {
  AuthorizationStatusNotDetermined = 0,
  AuthorizationStatusRestricted = 1,
  AuthorizationStatusDenied = 2,
  AuthorizationStatusAuthorizedAlways = 3,
  AuthorizationStatusAuthorizedWhenInUse = 4,
};

inline constexpr const char* kErrorDomain = "kCLErrorDomain";
enum ErrorCode : int64_t {
  kErrorLocationUnknown = 0,
  kErrorDenied = 1,
  kErrorNetwork = 2,
  kErrorHeadingFailure = 3,
  kErrorDeferredFailed = 11,
  kErrorDeferredCanceled = 15,
};

struct Error {
  std::string domain = kErrorDomain;
  int64_t code = 0;
  std::string description;
};

struct Heading {
  double magneticHeading = -1;  // degrees
  double trueHeading = -1;      // degrees; negative when unknown
  double headingAccuracy = -1;  // degrees; negative: invalid reading
};

// The largest distance the platform knows, for "until travelled: any distance".
inline constexpr double kLocationDistanceMax = 1.7976931348623157e308;

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  virtual void locationManagerDidUpdateLocations(LocationManager&, const std::vector<LocationPtr>&) {}
  virtual void locationManagerDidFinishDeferredUpdatesWithError(LocationManager&, const std::optional<Error>&) {}
  virtual void locationManagerDidUpdateHeading(LocationManager&, const Heading&) {}
  virtual void locationManagerDidChangeAuthorizationStatus(LocationManager&, AuthorizationStatus) {}
  virtual void locationManagerDidFailWithError(LocationManager&, const Error&) {}
  virtual void locationManagerDidPauseLocationUpdates(LocationManager&) {}
  virtual void locationManagerDidResumeLocationUpdates(LocationManager&) {}
  virtual bool locationManagerShouldDisplayHeadingCalibration(LocationManager&) { return false; }
};

// What stands for the device's receiver. start() begins handing fixes to the manager
// through its deliver* members; stop() ends that. One source serves one manager at a
// time.
class LocationSource {
 public:
  virtual ~LocationSource() = default;
  virtual void start(const std::shared_ptr<LocationManager>& manager) = 0;
  virtual void stop() = 0;
  // Whether the receiver batches fixes while the application is in the background.
  virtual bool deferredUpdatesAvailable() const { return false; }
  virtual bool headingAvailable() const { return false; }
  virtual void startHeading() {}
  virtual void stopHeading() {}
  // A deferral asked for by the manager; a source that batches ends it through
  // finishDeferredUpdates.
  virtual void allowDeferredUpdates(double /*distance*/, double /*timeout*/) {}
  virtual void disallowDeferredUpdates() {}
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
 public:
  static std::shared_ptr<LocationManager> create();
  ~LocationManager();

  // The device.
  static bool locationServicesEnabled();
  static void setLocationServicesEnabled(bool enabled);
  static AuthorizationStatus authorizationStatus();
  // Sets the status; every manager whose updates run hears the change.
  static void setAuthorizationStatus(AuthorizationStatus status);
  static void setSource(std::shared_ptr<LocationSource> source);
  static std::shared_ptr<LocationSource> source();
  static bool headingAvailable();
  static bool deferredLocationUpdatesAvailable();

  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
  void requestAlwaysAuthorization();
  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool updatingLocation() const { return updating_; }
  void startUpdatingHeading();
  void stopUpdatingHeading();
  void allowDeferredLocationUpdatesUntilTraveledTimeout(double distance, double timeout);
  void disallowDeferredLocationUpdates();
  void dismissHeadingCalibrationDisplay() {}

  // Metres; fixes whose accuracy is worse are still delivered (the receiver decides).
  double desiredAccuracy() const { return desiredAccuracy_; }
  void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
  // Metres a fix must lie from the last delivered one to be delivered; 0 for all.
  double distanceFilter() const { return distanceFilter_; }
  void setDistanceFilter(double metres) { distanceFilter_ = metres; }
  bool pausesLocationUpdatesAutomatically() const { return pauses_; }
  void setPausesLocationUpdatesAutomatically(bool pauses) { pauses_ = pauses; }
  bool allowsBackgroundLocationUpdates() const { return background_; }
  void setAllowsBackgroundLocationUpdates(bool allows) { background_ = allows; }
  int32_t activityType() const { return activityType_; }
  void setActivityType(int32_t type) { activityType_ = type; }

  // For sources: each posts to the main queue and reaches the delegate only while the
  // matching updates run.
  void deliverLocations(std::vector<LocationPtr> locations);
  void deliverHeading(Heading heading);
  void deliverError(Error error);
  void finishDeferredUpdates(std::optional<Error> error);
  void deliverPause();
  void deliverResume();

 private:
  struct Private {};

 public:
  explicit LocationManager(Private) {}

 private:
  std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }
  void authorizationChanged(AuthorizationStatus status);

  std::weak_ptr<LocationManagerDelegate> delegate_;
  bool updating_ = false;
  bool heading_ = false;
  double desiredAccuracy_ = -1;
  double distanceFilter_ = 0;
  bool pauses_ = true;
  bool background_ = false;
  int32_t activityType_ = 1;
  LocationPtr lastDelivered_;
};

}  // namespace loc
