/*
 * Keeps one installed delegate for the whole program and hands it out by reference, or a
 * do-nothing instance while there is none. The map operations ask the virtual mapView() afresh on
 * each call, so a delegate that overrides only that one gets them forwarded. Without a view they
 * change nothing.
 */
#include "app/settings/AppServices.h"

#include "mapview/MapView.h"

namespace {

// Function-local, so the pointer is constructed even when another file's static initialiser calls
// in first.
std::shared_ptr<AppServices>& installed() {
  static std::shared_ptr<AppServices> delegate;
  return delegate;
}

}  // namespace

AppServices& sharedAppDelegate() {
  static AppServices nothing;
  const std::shared_ptr<AppServices>& delegate = installed();
  // The caller gets no share in ownership: a later install may destroy the delegate behind this
  // reference.
  return delegate ? *delegate : nothing;
}

void installAppDelegate(std::shared_ptr<AppServices> delegate) { installed() = std::move(delegate); }

Vec2Cd AppServices::mapViewInsetCenter() {
  MapView* view = mapView();
  return view ? view->mapCenter() : Vec2Cd{0, 0};
}

void AppServices::mapViewClearTileCacheAndQueue() {
  if (MapView* view = mapView()) view->clearTileCacheAndQueue();
}

void AppServices::mapViewSetNeedsDisplay() {
  if (MapView* view = mapView()) view->setNeedsDisplay();
}

void AppServices::mapViewUpdateContent() {
  if (MapView* view = mapView()) view->updateContent();
}

void AppServices::mapViewClearDataCache() {
  if (MapView* view = mapView()) view->clearDataCache();
}

void AppServices::mapViewSetTransMode(int32_t mode) {
  if (MapView* view = mapView()) view->setTransMode(mode);
}

void AppServices::mapViewSetLocationCircle(bool circle) {
  if (MapView* view = mapView()) view->setLocationCircle(circle);
}

void AppServices::mapViewSetAllowPOIColisions(bool allow) {
  if (MapView* view = mapView()) view->setAllowPOIColisions(allow);
}

void AppServices::mapViewSetKineticPan(bool kinetic) {
  if (MapView* view = mapView()) view->setKineticPan(kinetic);
}

void AppServices::mapViewSetTapZoom(bool tapZoom) {
  if (MapView* view = mapView()) view->setTapZoom(tapZoom);
}

void AppServices::mapViewLoadLocatorDotWithImageLocatorArrowWithImage(std::shared_ptr<ui::Image> dot,
                                                                      std::shared_ptr<ui::Image> arrow) {
  MapView* view = mapView();
  // Both images are dereferenced, so when either is null neither is loaded.
  if (view && dot && arrow) view->loadLocatorDotWithImageLocatorArrowWithImage(*dot, *arrow);
}
