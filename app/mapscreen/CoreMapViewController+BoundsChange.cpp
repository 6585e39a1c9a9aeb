// The throttled bounds-change notifications: idle until a gesture begins, then one post
// at once, one per timer tick and a final one when the gestures are over. Moves outside
// a gesture post a fixed dictionary of their kind at once.
#include "app/mapscreen/CoreMapViewController.h"
#include "mapview/MapView.h"
#include "platform/ns/Timer.h"

namespace {

constexpr double kBoundsChangeInterval = 0.15;

ns::Value FinalMoveOf(const char* kind) {
  return ns::Value(ns::Value::Dictionary{{kMapViewDidChangeBoundsFinal, true}, {kind, true}});
}

// Each built once and shared by every post of its kind; static initialisation is safe if
// two threads race it.
const ns::Value& FinalPan() {
  static const ns::Value info = FinalMoveOf(kMapViewDidChangeBoundsPan);
  return info;
}
const ns::Value& FinalScale() {
  static const ns::Value info = FinalMoveOf(kMapViewDidChangeBoundsScale);
  return info;
}
const ns::Value& FinalRotate() {
  static const ns::Value info = FinalMoveOf(kMapViewDidChangeBoundsRotate);
  return info;
}

}  // namespace

void CoreMapViewController::setBoundsFlag(const char* key, bool value) { boundsChangedInfo_[key] = value; }

void CoreMapViewController::postBoundsChange(const ns::Value& info) {
  ns::NotificationCenter::defaultCenter().post(kMapViewDidChangeBounds, nullptr, info);
}

bool CoreMapViewController::boundsChangeTimerRuns() const { return boundsChangedTimer_ != nullptr; }

void CoreMapViewController::sendDidChangeBoundsNotification() { postBoundsChange(ns::Value(boundsChangedInfo_)); }

void CoreMapViewController::sendDidChangeBoundsNotificationDiscreet(const ns::Value& info) {
  if (boundsChangedTimer_) return;
  postBoundsChange(info);
}

void CoreMapViewController::beginChangeBoundsNotifications() {
  if (boundsChangedTimer_) return;
  setBoundsFlag(kMapViewDidChangeBoundsFinal, false);
  sendDidChangeBoundsNotification();
  std::weak_ptr<CoreMapViewController> weak = weakSelf();
  boundsChangedTimer_ = ns::Timer::scheduledTimer(kBoundsChangeInterval, true, [weak](ns::Timer& timer) {
    if (auto self = weak.lock()) self->changeBoundsTimer(timer);
  });
}

void CoreMapViewController::changeBoundsTimer(ns::Timer&) { sendDidChangeBoundsNotification(); }

void CoreMapViewController::endChangeBoundsNotifications() {
  if (!boundsChangedTimer_) return;
  boundsChangedTimer_->invalidate();
  boundsChangedTimer_.reset();
  setBoundsFlag(kMapViewDidChangeBoundsFinal, true);
  sendDidChangeBoundsNotification();
}

void CoreMapViewController::gestureBegan(const char* flag) {
  setBoundsFlag(flag, true);
  beginChangeBoundsNotifications();
}

void CoreMapViewController::boundsMoved(const ns::Value& finalMoveInfo) {
  sendDidChangeBoundsNotificationDiscreet(finalMoveInfo);
  updateDragging();
}

void CoreMapViewController::mapViewDidBeginPan() { gestureBegan(kMapViewDidChangeBoundsPan); }

void CoreMapViewController::mapViewDidPan() { boundsMoved(FinalPan()); }

void CoreMapViewController::mapViewDidEndPan() {
  endChangeBoundsNotifications();
  setBoundsFlag(kMapViewDidChangeBoundsPan, false);
  saveMapPlace();
}

void CoreMapViewController::mapViewDidBeginScale() { gestureBegan(kMapViewDidChangeBoundsScale); }

void CoreMapViewController::mapViewDidScale() { boundsMoved(FinalScale()); }

void CoreMapViewController::mapViewDidEndScale() {
  // Saved before the final post, so that its observers read the new zoom.
  saveMapPlace();
  endChangeBoundsNotifications();
  setBoundsFlag(kMapViewDidChangeBoundsScale, false);
}

void CoreMapViewController::mapViewDidBeginRotate() { gestureBegan(kMapViewDidChangeBoundsRotate); }

void CoreMapViewController::mapViewDidRotate() { boundsMoved(FinalRotate()); }

void CoreMapViewController::mapViewDidEndRotate() {
  endChangeBoundsNotifications();
  setBoundsFlag(kMapViewDidChangeBoundsRotate, false);
}

void CoreMapViewController::mapViewDidZoom() {
  displayCache_.SetZoom(static_cast<int32_t>(mapView_->zoomLevel()));
  sendDidChangeBoundsNotification();
}
