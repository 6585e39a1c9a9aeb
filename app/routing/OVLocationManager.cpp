/*
 * Runs the app's one shared source of position and compass heading. Platform fixes pass through
 * the deferred buffer and return in batches, which update the current and previous fix, run
 * waiting one-shot tasks, and then reach the delegate and the notification centre. Two switches
 * keep the service on, a lasting one and a momentary one that tasks turn on; stopping the service
 * wipes the fix state, so accuracy must be gained anew. Compass readings take their own path: a
 * short history is averaged, and a timer drains it once readings cease.
 */
#include "app/routing/OVLocationManager.h"

#include <cmath>
#include <mutex>

#include "app/settings/SettingsManager.h"
#include "base/Logging.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Application.h"

namespace {

constexpr double kRecentSeconds = 2;
constexpr double kHighAccuracyMetres = 200;
constexpr double kMinCourseSpeed = 0.8333333333333334;  // 3 km/h in m/s
// With fixes 0.5 s apart, every second one is announced as a change.
constexpr double kChangeSpacing = 0.9;                  // seconds of fix time
constexpr size_t kHeadingReadings = 3;
constexpr int32_t kActivityOtherNavigation = 4;

std::mutex gMutex;
std::shared_ptr<OVLocationManager> gShared;

// fmod keeps the sign of its input, so a negative angle needs a full turn added: -90 becomes 270.
double Normalized(double degrees) {
  double d = std::fmod(degrees, 360);
  return d < 0 ? d + 360 : d;
}

}  // namespace

std::shared_ptr<OVLocationManager> OVLocationManager::sharedManager() {
  std::lock_guard lock(gMutex);
  if (!gShared) {
    gShared = std::make_shared<OVLocationManager>(Private{});
    // Done after construction because weak_from_this() is still empty inside the constructor. The
    // mutex is held and not recursive, so nothing called from attach() may call sharedManager().
    gShared->attach();
  }
  return gShared;
}

// The pointer is taken out under the lock but the services are stopped after it is released, so
// neither those calls nor a final destruction run while the mutex is held.
void OVLocationManager::resetSharedManager() {
  std::shared_ptr<OVLocationManager> old;
  {
    std::lock_guard lock(gMutex);
    old = std::move(gShared);
  }
  if (old) {
    old->manager_->stopUpdatingLocation();
    old->manager_->stopUpdatingHeading();
  }
}

OVLocationManager::OVLocationManager(Private) : manager_(loc::LocationManager::create()) {
  manager_->setPausesLocationUpdatesAutomatically(false);
  manager_->setAllowsBackgroundLocationUpdates(true);
  manager_->setActivityType(kActivityOtherNavigation);
  deferredLocationBuffer_ = std::make_unique<DeferredLocationBuffer>(manager_);
}

void OVLocationManager::attach() {
  manager_->setDelegate(weak_from_this());
  deferredLocationBuffer_->setDelegate(weak_from_this());
  // The observer blocks hold the manager weakly; a strong pointer would keep it alive through its
  // own observers, and the destructor that removes them would not run.
  std::weak_ptr<OVLocationManager> weak = weak_from_this();
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  observers_.push_back(
      center.addObserver(ui::ApplicationDidEnterBackgroundNotification, nullptr, [weak](const ns::Notification&) {
        auto self = weak.lock();
        // A momentary request alone does not turn deferring on.
        if (self && self->locationEnabled_) self->deferredLocationBuffer_->allowDeferredLocationUpdates();
      }));
  observers_.push_back(
      center.addObserver(ui::ApplicationWillEnterForegroundNotification, nullptr, [weak](const ns::Notification&) {
        auto self = weak.lock();
        if (self && self->locationEnabled_) self->deferredLocationBuffer_->disallowDeferredLocationUpdates();
      }));
}

OVLocationManager::~OVLocationManager() {
  for (ns::NotificationCenter::Token token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
  if (headingTimer_) headingTimer_->invalidate();
}

bool OVLocationManager::locationAvailable() { return loc::LocationManager::locationServicesEnabled(); }
bool OVLocationManager::headingAvailable() { return loc::LocationManager::headingAvailable(); }

// Needs a fix stamped after the service started and less than two seconds old. Started at 100 and
// asked at 103, a fix of 99.5 fails the first test, 100.5 the second, and 101.5 passes. False
// while the service is stopped, since there is no start time then.
bool OVLocationManager::isLocationRecent(const loc::Location& location) const {
  return enabledDate_ && location.timestamp() > *enabledDate_ &&
         location.timestamp() > ns::wallClockNow() - kRecentSeconds;
}

// A negative accuracy marks an invalid fix yet would pass this comparison; the batch handler drops
// such fixes before asking.
bool OVLocationManager::isLocationHighAccuracy(const loc::Location& location) const {
  return location.horizontalAccuracy() < kHighAccuracyMetres && isLocationRecent(location);
}

bool OVLocationManager::isLocationValidCourse(const loc::Location& location) {
  return location.course() >= 0 && location.speed() > kMinCourseSpeed;
}

// The service is touched only while the momentary switch is off; otherwise it is already running,
// or must keep running for the waiting tasks.
void OVLocationManager::setLocationEnabled(bool enabled) {
  if (enabled == locationEnabled_) return;
  locationEnabled_ = enabled;
  if (!locationEnabledMomentary_) switchService(enabled);
  // Starting may clear the flag again when permission is refused, so the delegate hears of the
  // change only if it held.
  if (locationEnabled_ == enabled && delegate_) delegate_->locationManagerLocationEnabled(*this, enabled);
}

void OVLocationManager::setLocationEnabledMomentary(bool enabled) {
  if (enabled == locationEnabledMomentary_) return;
  locationEnabledMomentary_ = enabled;
  if (!locationEnabled_) switchService(enabled);
}

void OVLocationManager::switchService(bool on) {
  if (on)
    startLocationService();
  else
    stopLocationService();
}

void OVLocationManager::startLocationService() {
  // Set before any fix can arrive, because the recency test compares against it.
  enabledDate_ = ns::wallClockNow();
  manager_->setDesiredAccuracy(SettingsManager::sharedManager()->gpsAccuracy());
  switch (loc::LocationManager::authorizationStatus()) {
    case loc::AuthorizationStatusNotDetermined:
      // Updates do not start here; the authorization callback starts them once permission is
      // given.
      manager_->requestAlwaysAuthorization();
      break;
    case loc::AuthorizationStatusRestricted:
      // The flags are cleared directly, before the delegate is called: the setters would stop the
      // service and report a switch-off as well.
      locationEnabledMomentary_ = false;
      locationEnabled_ = false;
      if (delegate_) delegate_->locationManagerAuthorizationRestricted(*this);
      break;
    case loc::AuthorizationStatusDenied:
      locationEnabledMomentary_ = false;
      locationEnabled_ = false;
      if (delegate_) delegate_->locationManagerAuthorizationDenied(*this);
      break;
    case loc::AuthorizationStatusAuthorizedAlways:
    case loc::AuthorizationStatusAuthorizedWhenInUse:
      manager_->startUpdatingLocation();
      break;
  }
}

// Clearing the current fix also makes the next batch count as a first one, which restarts the
// spacing of change notifications. The delegate is not told of the lost signal.
void OVLocationManager::stopLocationService() {
  manager_->stopUpdatingLocation();
  enabledDate_.reset();
  previousLocation_.reset();
  currentLocation_.reset();
  gainedHighAccuracy_ = false;
  hasSignal_ = false;
  currentLocationVec_ = {0, 0};
}

void OVLocationManager::restartLocationService() {
  if (!serviceRuns()) return;
  stopLocationService();
  startLocationService();
}

// Runs the task at once, inside this call, when an accurate fix is at hand; otherwise it waits for
// one. If permission is refused the task stays queued and runs when a later session gains
// accuracy.
void OVLocationManager::addTask(Task task) {
  if (!task) return;
  if (currentLocation_ && gainedHighAccuracy_) {
    task(currentLocation_, currentLocationVec_);
    return;
  }
  tasks_.push_back(std::move(task));
  setLocationEnabledMomentary(true);
}

// Mean of the last two speeds, or the current one alone if the previous is invalid; -1 without a
// valid current speed.
double OVLocationManager::smoothedSpeed() const {
  if (!currentLocation_ || currentLocation_->speed() < 0) return -1;
  if (previousLocation_ && previousLocation_->speed() >= 0)
    return (currentLocation_->speed() + previousLocation_->speed()) / 2;
  return currentLocation_->speed();
}

double OVLocationManager::smoothedCourse() const {
  if (!currentLocation_ || currentLocation_->course() < 0) return -1;
  if (!previousLocation_ || previousLocation_->course() < 0) return currentLocation_->course();
  double a = currentLocation_->course() * M_PI / 180, b = previousLocation_->course() * M_PI / 180;
  // Courses are added as unit vectors because plain averaging fails across north: 350 and 20 give
  // 5, not 185.
  return Normalized(std::atan2(std::sin(a) + std::sin(b), std::cos(a) + std::cos(b)) * 180 / M_PI);
}

void OVLocationManager::locationManagerDidUpdateLocations(loc::LocationManager& manager,
                                                          const std::vector<loc::LocationPtr>& locations) {
  deferredLocationBuffer_->locationManagerDidUpdateLocations(manager, locations);
}

void OVLocationManager::locationManagerDidFinishDeferredUpdatesWithError(loc::LocationManager& manager,
                                                                         const std::optional<loc::Error>& error) {
  deferredLocationBuffer_->locationManagerDidFinishDeferredUpdatesWithError(manager, error);
}

void OVLocationManager::deferredLocationBufferDidUpdateLocations(DeferredLocationBuffer& /*buffer*/,
                                                                 const std::vector<loc::LocationPtr>& locations) {
  // A batch delivered after the stop must not refill the state that stopping cleared.
  if (!serviceRuns()) return;
  auto accepted = std::make_shared<std::vector<loc::LocationPtr>>();
  for (const loc::LocationPtr& fix : locations)
    if (fix && fix->horizontalAccuracy() >= 0) accepted->push_back(fix);
  if (accepted->empty()) return;

  const bool hadCurrent = currentLocation_ != nullptr;
  // The previous fix is the one just before the new current one. With X current, a batch A, B, C
  // leaves B and C; a following single D leaves C and D. A first batch sets no previous fix,
  // however many it holds.
  if (hadCurrent) previousLocation_ = accepted->size() >= 2 ? (*accepted)[accepted->size() - 2] : currentLocation_;
  currentLocation_ = accepted->back();
  // Keep the batch's fix alive through the callbacks below, which may stop the service.
  const loc::LocationPtr current = currentLocation_;
  currentLocationVec_ = LonLatToWorldCd(current->coordinate().longitude, current->coordinate().latitude);

  if (!hasSignal_ && isLocationRecent(*current)) {
    hasSignal_ = true;
    if (delegate_) delegate_->locationManagerHasSignal(*this, true);
  }
  bool gainedNow = false;
  // Once gained, high accuracy stays until the service stops, even if later fixes are worse.
  if (!gainedHighAccuracy_ && isLocationHighAccuracy(*current)) {
    gainedHighAccuracy_ = true;
    gainedNow = true;
  }
  if (gainedHighAccuracy_) {
    // The queue is emptied before the tasks run, since a task may call addTask() and change it
    // during the loop. The position is copied because a task may stop the service, which zeroes
    // the member.
    std::vector<Task> tasks = std::move(tasks_);
    tasks_.clear();
    Vec2Cd position = currentLocationVec_;
    for (Task& task : tasks) task(current, position);
    // With the lasting switch off this stops the service and clears the current fix; the local
    // copy stays valid.
    if (locationEnabledMomentary_) setLocationEnabledMomentary(false);
  }
  // Fixes fetched only for tasks are not announced further.
  if (!locationEnabled_) return;
  if (delegate_) delegate_->locationManagerUpdateLocation(*this, current);
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  if (gainedNow) center.post(kOVLocationGainedHighAccuracy, current);
  double t = current->timestamp();
  // The first fix only starts the spacing clock. Spacing is measured in fix timestamps, not
  // arrival times, and only the last fix of a batch is considered.
  if (!hadCurrent) {
    lastNotificationTime_ = t;
  } else if (gainedHighAccuracy_ && t - lastNotificationTime_ > kChangeSpacing) {
    lastNotificationTime_ = t;
    center.post(kOVLocationChanged, current);
  }
  // Carries the whole accepted batch, including fixes the spacing above passed over. The vector is
  // given away here, so this must stay last.
  center.post(kOVLocationUpdates, std::shared_ptr<const std::vector<loc::LocationPtr>>(std::move(accepted)));
}

void OVLocationManager::setHeadingEnabled(bool enabled) {
  if (enabled == headingEnabled_) return;
  if (!headingAvailable()) {
    LOG(INFO) << "Error: Heading is not available!";
    return;
  }
  // Old readings are dropped on both switching on and off, so they cannot mix into a new session's
  // average.
  currentHeading_ = -1;
  headingHistory_.clear();
  headingEnabled_ = enabled;
  if (enabled) {
    manager_->startUpdatingHeading();
  } else {
    manager_->stopUpdatingHeading();
    if (headingTimer_) headingTimer_->invalidate();
    headingTimer_.reset();
  }
}

void OVLocationManager::locationManagerDidUpdateHeading(loc::LocationManager& /*manager*/,
                                                        const loc::Heading& heading) {
  if (heading.headingAccuracy < 0) return;
  // True north is used only in mode 0 and when valid; a negative true heading falls back to the
  // magnetic one.
  double reading = SettingsManager::sharedManager()->compassNorthMode() == 0 && heading.trueHeading >= 0
                       ? heading.trueHeading
                       : heading.magneticHeading;
  if (reading < 0) return;
  headingHistory_.push_back(reading);
  if (headingHistory_.size() > kHeadingReadings) headingHistory_.pop_front();
  // Each reading restarts the timer, so draining begins only after 50 ms without a new one.
  if (headingTimer_) headingTimer_->invalidate();
  std::weak_ptr<OVLocationManager> weak = weak_from_this();
  headingTimer_ = ns::Timer::scheduledTimer(0.05, true, [weak](ns::Timer&) {
    if (auto self = weak.lock()) self->headingSampleStablized();
  });
  headingChanged();
}

// Dropping the oldest reading per tick lets the average settle on the newest. Three readings
// become two, then one; the third tick ends the timer and keeps the last.
void OVLocationManager::headingSampleStablized() {
  if (headingHistory_.size() < 2) {
    if (headingTimer_) headingTimer_->invalidate();
    headingTimer_.reset();
  } else {
    headingHistory_.pop_front();
  }
  headingChanged();
}

void OVLocationManager::headingChanged() {
  if (headingHistory_.empty()) {
    currentHeading_ = -1;
    return;
  }
  double x = 0, y = 0;
  for (size_t i = 0; i < headingHistory_.size(); ++i) {
    // Newer readings weigh more: 1, 1.2, 1.4. For 350 then 10 the vector sum points to about 0.9
    // degrees, where a plain weighted mean would give about 165.
    double w = 1 + 0.2 * static_cast<double>(i);
    double h = headingHistory_[i] * M_PI / 180;
    x += w * std::cos(h);
    y += w * std::sin(h);
  }
  // The screen stays in portrait, so no interface rotation is added.
  currentHeading_ = Normalized(std::atan2(y, x) * 180 / M_PI);
  if (delegate_) delegate_->locationManagerUpdateHeading(*this, currentHeading_);
}

bool OVLocationManager::locationManagerShouldDisplayHeadingCalibration(loc::LocationManager& /*manager*/) {
  bool show = SettingsManager::sharedManager()->showsCompassCalibration();
  if (show) {
    // Held weakly so that the pending 20-second timer does not prolong the platform manager's
    // life.
    std::weak_ptr<loc::LocationManager> manager = manager_;
    ns::Timer::scheduledTimer(20, false, [manager](ns::Timer&) {
      if (auto m = manager.lock()) m->dismissHeadingCalibrationDisplay();
    });
  }
  return show;
}

void OVLocationManager::locationManagerDidChangeAuthorizationStatus(loc::LocationManager& /*manager*/,
                                                                    loc::AuthorizationStatus status) {
  if (!serviceRuns()) return;
  switch (status) {
    case loc::AuthorizationStatusNotDetermined:
      // Clearing the first switch leaves the service running if the other is still on; clearing
      // the second then stops it.
      setLocationEnabledMomentary(false);
      setLocationEnabled(false);
      break;
    case loc::AuthorizationStatusRestricted:
      setLocationEnabledMomentary(false);
      setLocationEnabled(false);
      if (delegate_) delegate_->locationManagerAuthorizationRestricted(*this);
      break;
    case loc::AuthorizationStatusDenied:
      setLocationEnabledMomentary(false);
      setLocationEnabled(false);
      if (delegate_) delegate_->locationManagerAuthorizationDenied(*this);
      break;
    case loc::AuthorizationStatusAuthorizedAlways:
    case loc::AuthorizationStatusAuthorizedWhenInUse:
      manager_->startUpdatingLocation();
      break;
  }
}

void OVLocationManager::locationManagerDidFailWithError(loc::LocationManager& /*manager*/, const loc::Error& error) {
  switch (error.code) {
    case loc::kErrorLocationUnknown:
      // The service keeps running, and the next recent fix reports the signal as regained.
      hasSignal_ = false;
      if (delegate_) delegate_->locationManagerHasSignal(*this, false);
      break;
    case loc::kErrorHeadingFailure:
      break;
    case loc::kErrorDenied:
      setLocationEnabled(false);
      if (delegate_) delegate_->locationManagerAuthorizationDenied(*this);
      break;
    default:
      // A failure during a purely momentary request is not reported and leaves that request
      // running.
      if (!locationEnabled_) break;
      setLocationEnabled(false);
      if (delegate_) delegate_->locationManagerDidFailWithError(*this, error);
      break;
  }
}

void OVLocationManager::locationManagerDidPauseLocationUpdates(loc::LocationManager& /*manager*/) {
  // Restarting renews the start time, so fixes from before the pause no longer count as recent;
  // both switches and the queued tasks are kept.
  restartLocationService();
}
