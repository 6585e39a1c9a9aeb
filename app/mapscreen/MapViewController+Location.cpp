// The map screen following the location: the location service's events turned into the
// marker, the locked centre, the first-fix zoom, the map and arrow rotations, the
// off-centre location, the compass, and location across background periods.
#include <cmath>

#include "app/base/DeviceIdiom.h"
#include "app/mapscreen/GPSView.h"
#include "app/mapscreen/MapViewController.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RoutePlayView.h"
#include "app/routing/TrackRecorder.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"

namespace {

// Smoothed speeds in metres per second: 3, 5 and 7 km/h.
constexpr double kSlowSpeed = 0.8333333333333334;
constexpr double kWalkSpeed = 1.3888888888888888;
constexpr double kMovingSpeed = 1.9444444444444444;
// Map rotation animation kinds: a heading step (linear, 40 ms), a course step
// (logistic, 240 ms) and a change of mode (logistic, 375 ms).
constexpr int32_t kHeadingStepKind = 1;
constexpr int32_t kCourseStepKind = 2;
constexpr int32_t kModeChangeKind = 3;
// The marker glides to a fix this close (in points), the map to one this close.
constexpr double kMarkerGlidePoints = 200;
constexpr double kMapGlidePoints = 1000;
// The first fix: at this zoom or below the map zooms in to the follow zoom; the
// accuracy's box then applies only up to the accuracy zoom.
constexpr uint32_t kFirstFixZoomCeiling = 9;
constexpr uint32_t kFirstFixZoom = 13;
constexpr int32_t kAccuracyZoomCeiling = 12;
constexpr int32_t kFirstFixCurve = 3;
constexpr double kFirstFixMilliseconds = 240;
// How far the followed location sits below the centre, in points.
constexpr double kTabletOffset = 120;
constexpr double kPhoneOffset = 90;
constexpr int32_t kNoDimmingWhileLocation = 2;

// Whether p lies in the box on both axes, each axis also tried one world on and back.
bool InsideWrapped(Vec2Cd p, const Bounds2Cd& box) {
  // The shifts matter for a box across the world's edge. With a box from 0.9 to 1.1 worlds, a
  // point at 0.05 fails as it stands but lies inside at 1.05.
  auto axis = [](double v, double lo, double hi) {
    for (double shift : {0.0, kWorldSize, -kWorldSize}) {
      if (lo <= v + shift && v + shift <= hi) return true;
    }
    return false;
  };
  return axis(p.x, box.min().x, box.max().x) && axis(p.y, box.min().y, box.max().y);
}

double Distance(Vec2Cd a, Vec2Cd b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Hands the location service's events to the screen while it lives; the service keeps
// its delegate, and the screen must not live on through it.
class ScreenLocationDelegate : public OVLocationManagerDelegate {
 public:
  explicit ScreenLocationDelegate(std::weak_ptr<MapViewController> screen) : screen_(std::move(screen)) {}
  void locationManagerLocationEnabled(OVLocationManager&, bool enabled) override {
    if (auto s = screen_.lock()) s->locationManagerLocationEnabled(enabled);
  }
  void locationManagerUpdateLocation(OVLocationManager&, const loc::LocationPtr& location) override {
    if (auto s = screen_.lock()) s->locationManagerUpdateLocation(location);
  }
  void locationManagerUpdateHeading(OVLocationManager&, double heading) override {
    if (auto s = screen_.lock()) s->locationManagerUpdateHeading(heading);
  }
  void locationManagerHasSignal(OVLocationManager&, bool hasSignal) override {
    if (auto s = screen_.lock()) s->locationManagerHasSignal(hasSignal);
  }
  // The error's details stop here; the screen shows the same message for each failure.
  void locationManagerDidFailWithError(OVLocationManager&, const loc::Error&) override {
    if (auto s = screen_.lock()) s->locationManagerDidFailWithError();
  }
  void locationManagerAuthorizationDenied(OVLocationManager&) override {
    if (auto s = screen_.lock()) s->locationManagerAuthorizationDenied();
  }
  void locationManagerAuthorizationRestricted(OVLocationManager&) override {
    if (auto s = screen_.lock()) s->locationManagerAuthorizationRestricted();
  }

 private:
  std::weak_ptr<MapViewController> screen_;
};

}  // namespace

void MapViewController::attachLocationService() {
  std::weak_ptr<MapViewController> weak = weakMap();
  // The delegate also marks that the button target and the observer are in place. Later calls only
  // hand the delegate to the service again; a second target would toggle the rotation twice for
  // one tap.
  if (!locationDelegate_) {
    locationDelegate_ = std::make_shared<ScreenLocationDelegate>(weak);
    rotationButton_->addTarget(this, ui::ControlEventTouchUpInside, [weak](ui::Control&) {
      if (auto self = weak.lock()) self->rotationButtonTap();
    });
    notificationObservers_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
        ui::ApplicationDidEnterBackgroundNotification, nullptr, [weak](const ns::Notification&) {
          if (auto self = weak.lock()) self->applicationDidEnterBackground();
        }));
  }
  OVLocationManager::sharedManager()->setDelegate(locationDelegate_);
}

// ---- The location service's events.

void MapViewController::locationManagerLocationEnabled(bool enabled) {
  AppServices& app = sharedAppDelegate();
  geolocateButton_->setSelected(enabled);
  // Both switching on and switching off begin from an upright, centred map without automatic
  // rotation.
  autoRotationEnabled_ = false;
  // -1 means that no mode has been applied yet, so the next update counts as a change of mode and
  // sets everything anew.
  lastAutoRotationMode_ = -1;
  lastIndicatorRotationMode_ = -1;
  mapView_->rotateMapToAnimation(0, kModeChangeKind);
  mapView_->setContentOffsetAnimated({0, 0}, true);
  updateCompassTracking();
  updateGPSViewVisibility();
  const bool keepAwake = SettingsManager::sharedManager()->screenDimming() == kNoDimmingWhileLocation;
  if (enabled) {
    if (keepAwake) app.setPreventIdle();
    // The marker is not shown yet: that waits for the first location in
    // locationManagerUpdateLocation.
    return;
  }
  if (keepAwake) app.setAllowIdle();
  mapView_->setShowCurrentLocation(false);
  mapView_->setCurrentLocationRadius(0);
  setCenterLocked(false);
  setRecordingActive(false);
  // The navigation panel's background shut-off only pauses navigation: it turns
  // location back on when the application returns.
  if (!playView_->locationShutOff()) setNavigationActive(false);
  mapView_->setNeedsDisplay();
  app.refreshInfoPanel();
}

void MapViewController::locationManagerUpdateLocation(const loc::LocationPtr& location) {
  if (!location) return;
  std::shared_ptr<OVLocationManager> service = OVLocationManager::sharedManager();
  const Vec2Cd p = service->currentLocationVec();
  const double s = mapView_->scale();

  // The scale turns the limit from points into world units. The distance is measured before the
  // marker moves, and a marker further away jumps instead of sliding across the map.
  const bool glide = Distance(p, mapView_->currentLocation()) <= kMarkerGlidePoints * s;
  mapView_->setCurrentLocationAnimated(p, glide);
  mapView_->setCurrentLocationRadiusAnimated(location->horizontalAccuracy(), true);
  mapView_->setShowCurrentLocation(true);
  updateAutoRotation(1);
  updateIndicatorRotation(1);

  // Without a previous location this is the first fix, which locks the centre and chooses a zoom;
  // later fixes only follow.
  if (service->previousLocation()) {
    if (mapView_->centerLocked()) {
      mapView_->moveMapToAnimated(p, Distance(p, mapView_->mapCenter()) <= kMapGlidePoints * s);
    } else {
      mapView_->setNeedsDisplay();
    }
  } else {
    setCenterLocked(true);
    if (mapView_->zoomLevel() <= kFirstFixZoomCeiling) mapView_->zoomMapToAnimated(kFirstFixZoom, false);
    const double cosLatitude = MercatorMetersCosLatitude(WorldToMercator(p.x), WorldToMercator(p.y));
    // The divisor is the ground metres in one world unit at this latitude. At 60 degrees the
    // cosine is 0.5, so the same accuracy in metres spans twice as many units as at the equator.
    const double r = location->horizontalAccuracy() / (cosLatitude * kMercatorWorldWidth / kWorldSize);
    // A zero divisor gives an infinite or undefined radius, which has no fitting zoom.
    if (std::isfinite(r)) {
      const int32_t z = mapView_->zoomLevelFittingBounds(Bounds2Cd{{{p.x - r, p.y - r}, {p.x + r, p.y + r}}});
      // A poor fix zooms out far enough to show its whole circle: a fitting level of 11 replaces
      // the 13 set above, while a level of 15 is ignored and the zoom stays.
      if (z <= kAccuracyZoomCeiling) mapView_->zoomMapToAnimated(z, false);
    }
    // Tested after the zooms, since they change what is visible: a location in view is glided to,
    // one out of view is jumped to.
    if (InsideWrapped(p, mapView_->mapBounds())) {
      mapView_->moveMapToWithAnimationCurveAndDuration(p, kFirstFixCurve, kFirstFixMilliseconds);
    } else {
      mapView_->moveMapToAnimated(p, false);
    }
  }
  gpsView_->updateLocation(location.get());
}

void MapViewController::locationManagerUpdateHeading(double heading) {
  // The compass turns against the heading: at 90 degrees it is rotated by -90, so the part that
  // points up at heading 0 keeps pointing north.
  if (SettingsManager::sharedManager()->onscreenCompassEnabled())
    compassView_->setTransform(ui::AffineTransformMakeRotation(-heading * M_PI / 180));
  if (OVLocationManager::sharedManager()->currentLocation()) {
    updateAutoRotation(2);
    updateIndicatorRotation(2);
  }
}

// The value is not used; the event only leads to a new layout of the overlays.
void MapViewController::locationManagerHasSignal(bool) { adjustOverlayFrames(); }

void MapViewController::locationManagerAuthorizationDenied() {
  adjustOverlayFrames();
  sharedAppDelegate().presentLocalizedErrorMessage("LocationManager.DetectionDeniedByUser");
}

void MapViewController::locationManagerAuthorizationRestricted() {
  adjustOverlayFrames();
  sharedAppDelegate().presentLocalizedErrorMessage("LocationManager.DetectionRestricted");
}

void MapViewController::locationManagerDidFailWithError() {
  adjustOverlayFrames();
  sharedAppDelegate().presentLocalizedErrorMessage("LocationManager.DetectionFailedPrompt");
}

// ---- Rotation modes.

int MapViewController::effectiveOrientationMode(int mode, int lastMode) const {
  // Turns a setting into what can be followed now: 0 for nothing, 1 for the course, 2 for the
  // heading. Setting 1 asks for the course, 2 for the heading, and 3 chooses between them by
  // speed. lastMode is the result applied last, or -1 for none; it keeps the answer from
  // flickering when the speed hovers around a limit.
  std::shared_ptr<OVLocationManager> service = OVLocationManager::sharedManager();
  const loc::LocationPtr& fix = service->currentLocation();
  if (!fix) return 0;
  // A negative heading is not valid. Where the heading is wanted but cannot be had, the result is
  // 0.
  const int heading = service->currentHeading() >= 0 && OVLocationManager::headingAvailable() ? 2 : 0;
  if (mode == 2) return heading;
  if (mode != 1 && mode != 3) return mode;
  // The course of an inaccurate fix is not used: setting 1 then follows nothing, and setting 3
  // falls back to the heading.
  if (!service->isLocationHighAccuracy(*fix)) return mode == 1 ? 0 : heading;

  const bool validCourse = OVLocationManager::isLocationValidCourse(*fix);
  const double v = service->smoothedSpeed();
  int k;
  if (mode == 1) {
    k = 1;
  } else if (!validCourse) {
    // Reached by setting 3 alone: without a valid course only the heading is left.
    k = 2;
  } else if (lastMode != -1 && v < 0) {
    // With a negative speed there is nothing to compare, so the mode in use is kept.
    k = lastMode;
  } else if (v < kWalkSpeed) {
    return heading;
  } else if (v > kMovingSpeed) {
    k = 1;
  } else {
    // Between 5 and 7 km/h the last mode stands. At 6 km/h a user who speeds up from walking keeps
    // the heading, and one who slows down from driving keeps the course. With no last mode the
    // result is 0.
    k = lastMode != -1 ? lastMode : 0;
  }
  if (k == 1 && validCourse) {
    // The heading is looked up again instead of returning 2, because it may have become
    // unavailable since.
    if (lastMode != -1 && v < 0) return lastMode == 2 ? heading : lastMode;
    if (v < kSlowSpeed) return 0;
    if (v >= kWalkSpeed) return 1;
    // Between 3 and 5 km/h a course already followed is kept, and one that was dropped stays
    // dropped until 5 km/h. A last mode of -1 counts as following, so a start at 4 km/h gives 1.
    return lastMode != 0 ? 1 : 0;
  }
  // Setting 1 without a valid course ends here.
  if (k == 1) return 0;
  if (k == 2) return heading;
  return k;
}

int MapViewController::effectiveAutoRotationMode() const {
  // The map turns only while the user has switched it on; the arrow's mode below has no such
  // switch.
  if (!autoRotationEnabled_) return 0;
  return effectiveOrientationMode(SettingsManager::sharedManager()->mapRotationMode(), lastAutoRotationMode_);
}

int MapViewController::effectiveIndicatorRotationMode() const {
  return effectiveOrientationMode(SettingsManager::sharedManager()->gpsRotationMode(), lastIndicatorRotationMode_);
}

void MapViewController::updateIndicatorRotation(int reason) {
  const int e = effectiveIndicatorRotationMode();
  // The reason is 1 for a new location, 2 for a new heading and -1 for a forced update. The first
  // two equal the mode they feed, so while the mode is unchanged a heading event does not disturb
  // an arrow that follows the course. A change of mode passes whatever the reason.
  if (e == lastIndicatorRotationMode_ && reason != -1 && reason != e) return;
  std::shared_ptr<OVLocationManager> service = OVLocationManager::sharedManager();
  if (e == 1) {
    // The first step after a change takes the fix's own course, and later ones the smoothed
    // course. The location cannot be null here, since mode 1 is returned only with a fix.
    const double course =
        lastIndicatorRotationMode_ == 1 ? service->smoothedCourse() : service->currentLocation()->course();
    mapView_->setLocatorRotation(-course);
    mapView_->setLocatorRotationEnabled(true);
  } else if (e == 2) {
    mapView_->setLocatorRotation(-service->currentHeading());
    mapView_->setLocatorRotationEnabled(true);
  } else {
    mapView_->setLocatorRotationEnabled(false);
  }
  // Stored before the offset is computed, because preferredMapOffset works out the mode again from
  // this value.
  lastIndicatorRotationMode_ = e;
  updateMapOffset(true);
  mapView_->setNeedsDisplay();
}

void MapViewController::updateAutoRotation(int reason) {
  const int e = effectiveAutoRotationMode();
  if (e == lastAutoRotationMode_ && reason != -1 && reason != e) return;
  std::shared_ptr<OVLocationManager> service = OVLocationManager::sharedManager();
  // Within one mode the map only follows the new angle, and the offset and overlays are left
  // alone; mode 0 has nothing to follow.
  if (e == lastAutoRotationMode_) {
    if (e == 2) mapView_->rotateMapToAnimation(service->currentHeading(), kHeadingStepKind);
    if (e == 1) mapView_->rotateMapToAnimation(service->smoothedCourse(), kCourseStepKind);
    return;
  }
  // Stays 0 for mode 0, which turns the map upright when rotation is switched off or its source is
  // lost.
  double degrees = 0;
  if (e == 2) degrees = service->currentHeading();
  if (e == 1) degrees = service->currentLocation()->course();
  mapView_->rotateMapToAnimation(degrees, kModeChangeKind);
  // As with the arrow, the offset below depends on the mode stored here.
  lastAutoRotationMode_ = e;
  updateMapOffset(true);
  adjustOverlayFramesAnimated(false);
}

void MapViewController::toggleAutoRotation() {
  if (!OVLocationManager::sharedManager()->locationEnabled() ||
      SettingsManager::sharedManager()->mapRotationMode() == 0)
    return;
  // Makes the update below count as a change of mode, so switching off also turns the map back.
  lastAutoRotationMode_ = -1;
  autoRotationEnabled_ = !autoRotationEnabled_;
  updateCompassTracking();
  updateAutoRotation(-1);
  rotationButton_->setSelected(autoRotationEnabled_);
}

void MapViewController::rotationButtonTap() {
  if (SettingsManager::sharedManager()->rotationGesture() && !autoRotationEnabled_ && rotationButton_->isSelected()) {
    // The map was turned by hand: the button sets it upright.
    rotationButton_->setSelected(false);
    mapView_->rotateMapToAnimation(0, kModeChangeKind);
    return;
  }
  toggleAutoRotation();
}

// ---- The followed location off the centre.

ui::Point MapViewController::preferredMapOffset() const {
  std::shared_ptr<OVLocationManager> service = OVLocationManager::sharedManager();
  if (!mapView_->centerLocked() || SettingsManager::sharedManager()->gpsOffsetMode() == 0 ||
      !service->currentLocation())
    return {0, 0};
  const double length = IsPadDevice() ? kTabletOffset : kPhoneOffset;
  // When the map turns with the user, ahead is always up and the location moves straight down: {0,
  // 90} on a phone.
  if (effectiveAutoRotationMode() != 0) return {0, length};
  // The angles used below assume an upright map, so one turned by hand gets no offset.
  if (mapView_->mapRotationGestureEnabled() && mapView_->rotation() != 0) return {0, 0};
  double degrees;
  switch (effectiveIndicatorRotationMode()) {
    case 2:
      degrees = service->currentHeading();
      break;
    case 1:
      degrees = service->currentLocation()->course();
      break;
    default:
      return {0, 0};
  }
  const double a = degrees * M_PI / 180;
  // Moves the location away from the direction faced, leaving more map ahead. On a phone, heading
  // 0 gives {0, 90}, below the centre, and heading 90 (east) gives {-90, 0}, left of it.
  return {-std::sin(a) * length, std::cos(a) * length};
}

void MapViewController::updateMapOffset(bool animated) {
  mapView_->setContentOffsetAnimated(preferredMapOffset(), animated);
}

// ---- Background periods.

void MapViewController::applicationDidEnterBackground() {
  std::shared_ptr<OVLocationManager> service = OVLocationManager::sharedManager();
  // Recording and navigation need location in the background, so it stays on and there is nothing
  // to restore.
  if (recorder_ || navigator_ || !service->locationEnabled()) {
    bgGeolocateWasActive_ = false;
    bgAutoRotationWasActive_ = false;
    return;
  }
  // Location is marked for restoring only if the user was following it or had it in view.
  if (mapView_->centerLocked() || InsideWrapped(service->currentLocationVec(), mapView_->mapBounds())) {
    bgGeolocateWasActive_ = true;
    // Read before location is switched off, since the event that follows clears
    // autoRotationEnabled_.
    if (autoRotationEnabled_) bgAutoRotationWasActive_ = true;
  }
  service->setLocationEnabled(false);
}

void MapViewController::restoreLocationAfterBackground() {
  if (!bgGeolocateWasActive_) return;
  // Cleared first, so a second call does nothing.
  bgGeolocateWasActive_ = false;
  OVLocationManager::sharedManager()->setLocationEnabled(true);
  if (bgAutoRotationWasActive_) {
    bgAutoRotationWasActive_ = false;
    // Has to come after location is turned on, because toggleAutoRotation returns at once while it
    // is off. It is a toggle, and relies on the shut-off having left the rotation disabled.
    toggleAutoRotation();
  }
}

void MapViewController::clearBackgroundGeolocate() {
  // After this, restoreLocationAfterBackground leaves location as it finds it.
  bgGeolocateWasActive_ = false;
  bgAutoRotationWasActive_ = false;
}
