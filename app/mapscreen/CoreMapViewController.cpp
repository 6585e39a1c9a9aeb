#include "app/mapscreen/CoreMapViewController.h"

#include <algorithm>
#include <cmath>

#include "app/UDB/UDBHelper.h"
#include "app/mapscreen/RouteDrawing.h"
#include "app/mapscreen/Sprites.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteNavigator.h"
#include "app/routing/TrackRecorder.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "data/DataProvider.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Screen.h"

std::shared_ptr<CoreMapViewController> CoreMapViewController::create() { return make<CoreMapViewController>(); }

CoreMapViewController::CoreMapViewController() = default;

CoreMapViewController::~CoreMapViewController() {
  for (ns::NotificationCenter::Token token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
  if (boundsChangedTimer_) boundsChangedTimer_->invalidate();
  if (dragTimer_) dragTimer_->invalidate();
}

std::weak_ptr<CoreMapViewController> CoreMapViewController::weakSelf() {
  return std::static_pointer_cast<CoreMapViewController>(shared_from_this());
}

void CoreMapViewController::loadView() {
  std::shared_ptr<ui::Screen> screen = ui::Screen::mainScreen();
  const ui::Rect bounds = screen ? screen->bounds() : ui::Rect{};
  std::shared_ptr<ui::View> view = ui::View::create(bounds);
  mapView_ = MapView::create({{0, 0}, bounds.size});
  mapView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  view->addSubview(mapView_);
  setView(view);
}

void CoreMapViewController::viewDidLoad() {
  OVViewController::viewDidLoad();
  boundsChangedInfo_.clear();
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  std::weak_ptr<CoreMapViewController> weak = weakSelf();
  observers_.push_back(center.addObserver(kObjectsChangedNotification, nullptr, [weak](const ns::Notification& n) {
    if (auto self = weak.lock()) self->objectsChanged(n);
  }));
  observers_.push_back(center.addObserver(kFavoritesReloadedNotification, nullptr, [weak](const ns::Notification& n) {
    if (auto self = weak.lock()) self->favoritesReloaded(n);
  }));
}

void CoreMapViewController::viewWillAppear(bool animated) {
  OVViewController::viewWillAppear(animated);
  view();  // the map view comes with the view
  mapView_->setDelegate(std::static_pointer_cast<QVMapViewDelegate>(weakSelf().lock()));
  // The saved place brings the map back at the start only. Later appearances (on a phone,
  // every close of the menu) come after whatever move the user asked for there, a place
  // shown from a search or typed coordinates, which the saved place must not undo.
  if (!placeRestored_) {
    std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
    // The stored zoom is whatever an earlier version or a sync wrote: within the map
    // view's range it keeps its meaning, where its low 8 bits alone would turn 256 into 0.
    const uint32_t zoom = std::clamp(settings->lastZoom(), mapView_->minZoomLevel(), mapView_->maxZoomLevel());
    // Going back to where the map was left is no move of the user's: a place outside the
    // installed maps (none stored yet, or a region since deleted) is refused without a
    // word.
    restoringLastPosition_ = true;
    mapView_->moveMapToWithZoomLevelAnimated(settings->lastPosition(), static_cast<uint8_t>(zoom), false);
    restoringLastPosition_ = false;
    placeRestored_ = true;
  }
  loadActiveStack();
}

void CoreMapViewController::saveMapPlace() {
  if (!placeRestored_ || !mapView_) return;
  std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
  settings->setLastPosition(mapView_->mapCenter());
  settings->setLastZoom(mapView_->zoomLevel());
}

void CoreMapViewController::viewWillTransitionToSize(ui::Size size) {
  OVViewController::viewWillTransitionToSize(size);
  if (mapView_) mapView_->setNeedsDisplay();
  // Transitions end on the next turn; a screen presented over the map by then draws it.
  dispatch::async(dispatch::mainQueue(), [weak = weakSelf()] {
    auto self = weak.lock();
    if (self && self->mapView_ && !self->presentedViewController()) self->mapView_->setNeedsDisplay();
  });
}

void CoreMapViewController::objectsChanged(const ns::Notification& notification) {
  if (const std::vector<RefPtr<UserObject>>* objects = UDBHelper::objectsInChangeNotification(notification)) {
    for (const RefPtr<UserObject>& object : *objects) {
      displayCache_.SetDirty(object.get());
      for (const std::unique_ptr<GroupPinIndex>& index : groupIndexes_) {
        if (object.get() == index->group())
          index->MarkChanged();
        else
          index->Update(object.get());
      }
    }
  }
  queueDeletedActiveObjectsCheck();
  if (mapView_) mapView_->setNeedsDisplay();
}

void CoreMapViewController::favoritesReloaded(const ns::Notification&) {
  displayCache_.SetAllDirty();
  // A reload brings another tree: every group is read again when it is next drawn.
  groupIndexes_.clear();
  // The first of these comes once the launch has read the home.
  if (loadActiveStack()) activeStackRestoredLate();
  // A sync's deletions arrive with this notification alone.
  queueDeletedActiveObjectsCheck();
  if (mapView_) mapView_->setNeedsDisplay();
}

// ---- Taps and the centre.

void CoreMapViewController::mapViewDidTapPoint(ui::Point point) {
  sharedAppDelegate().resignKeyboard();
  const Vec2Cd world = mapView_->convertViewPointToMapPointNormalize(point, true);
  const Vec2Ci location{static_cast<uint32_t>(world.x), static_cast<uint32_t>(world.y)};
  if (UDBHelper::isSharedHelperLoading()) {
    // What a tap picks among depends on the home, which the launch still reads (and the
    // map says so): the last tap is answered once it is in place, the screen moving
    // meanwhile.
    const bool queued = tapAwaitingHome_.has_value();
    tapAwaitingHome_ = location;
    if (!queued) {
      UDBHelper::loadSharedInBackground([weak = weakSelf()] {
        auto self = weak.lock();
        if (!self || !self->tapAwaitingHome_) return;
        const Vec2Ci at = *self->tapAwaitingHome_;
        self->tapAwaitingHome_.reset();
        self->selectObjectAtLocation(at);
        if (self->mapView_) self->mapView_->setNeedsDisplay();
      });
    }
    return;
  }
  tapAwaitingHome_.reset();
  selectObjectAtLocation(location);
  mapView_->setNeedsDisplay();
}

void CoreMapViewController::mapViewTriedToMoveOutOfBounds(Vec2Cd target) {
  if (restoringLastPosition_) return;
  sharedAppDelegate().mapMoveRefusedOutsideMaps(target);
}

void CoreMapViewController::mapViewDidUnlockCenter() {
  if (!OVLocationManager::sharedManager()->locationEnabled() || !mapView_->showCurrentLocation()) return;
  AppServices& app = sharedAppDelegate();
  app.adjustOverlayFramesAnimated(false);
  // The content offset becomes a move of the centre, so the visible map stays put.
  mapView_->moveMapToAnimated(app.mapViewInsetCenter(), false);
  mapView_->setContentOffsetAnimated({0, 0}, false);
}

void CoreMapViewController::mapViewWillFinishFrameForBounds(const Bounds2Cd& bounds) {
  drawMapContentForBounds(bounds);
}

// ---- Data tiles.

bool CoreMapViewController::mapViewShouldRequireTileForProvider(tile_descriptor_t, DataProvider* provider) {
  if (!provider) return false;
  const bool required = provider->required.load() != 0;
  if (!sharedAppDelegate().hasNetworkConnection()) return required;
  return required || SettingsManager::sharedManager()->automaticDownloadOptionalMaps();
}

void CoreMapViewController::mapViewNeedsTileForProvider(tile_descriptor_t tile, DataProvider* provider) {
  AppServices& app = sharedAppDelegate();
  if (app.hasNetworkConnection()) app.downloadMapsForTileAndProvider(tile, provider);
}

void CoreMapViewController::mapViewFinishedCachingTileForProvider(tile_descriptor_t, DataProvider*) {
  ns::NotificationCenter::defaultCenter().post(kMapViewDidCacheData);
}

void CoreMapViewController::mapViewFailedLoadingTileForProvider(tile_descriptor_t tile, DataProvider* provider) {
  ns::log("Warning: Failed to load tile (%i, %i, %i) for provider: %s", tile.zoom, tile.x, tile.y,
          provider ? provider->name : std::string());
  sharedAppDelegate().deleteMapsForTileAndProvider(tile, provider);
}
