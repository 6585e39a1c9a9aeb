// The map view through the application's life: the notifications it listens for, what it
// lets go of in the background and under memory pressure, and when frames are asked for.
#include "base/Logging.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Application.h"

namespace {

// Text views post these while their selection scrolls the page.
constexpr char kTextSelectionWillScroll[] = "UITextSelectionWillScroll";
constexpr char kTextSelectionDidScroll[] = "UITextSelectionDidScroll";

}  // namespace

void MapView::registerForNotifications() {
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
  auto on = [&](const char* name, void (MapView::*handler)()) {
    observers_.push_back(center.addObserver(name, {}, [weak, handler](const ns::Notification&) {
      if (auto view = weak.lock()) ((*view).*handler)();
    }));
  };
  on(kTextSelectionWillScroll, &MapView::viewsDidStartSmoothScrolling);
  on(kTextSelectionDidScroll, &MapView::viewsDidEndSmoothScrolling);
  on(ui::ApplicationWillResignActiveNotification, &MapView::applicationWillResignActive);
  on(ui::ApplicationDidBecomeActiveNotification, &MapView::applicationDidBecomeActive);
  on(ui::ApplicationDidEnterBackgroundNotification, &MapView::applicationDidEnterBackground);
  on(ui::ApplicationWillEnterForegroundNotification, &MapView::applicationWillEnterForeground);
  on(ui::ApplicationDidReceiveMemoryWarningNotification, &MapView::applicationDidReceiveMemoryWarning);
  on(ui::ApplicationWillTerminateNotification, &MapView::applicationWillTerminate);
}

void MapView::unregisterFromNotifications() {
  for (uint64_t token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
  observers_.clear();
}

void MapView::setNeedsDisplay() {
  if (updateEnabled_ && !frameDirty_ && stylesheet_) frameDirty_ = true;
}

void MapView::setUpdateEnabled(bool enabled) {
  if (!enabled) {
    updateEnabled_ = false;
    frameDirty_ = false;
    return;
  }
  // Without a stylesheet there is nothing to draw: the owner installs one first.
  if (!stylesheet_) return;
  updateEnabled_ = true;
  frameDirty_ = true;
  updateContent(true);
}

void MapView::applicationWillResignActive() {
  LOG(INFO) << "-[MapView applicationWillResignActive:]";
  stopAnimationLink();
  cancelQueuedTileRendersWait(true, true);
}

void MapView::applicationDidBecomeActive() {
  startAnimationLink();
  std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (auto view = weak.lock()) view->setNeedsDisplay();
  });
}

void MapView::applicationDidEnterBackground() {
  LOG(INFO) << "-[MapView applicationDidEnterBackground:]";
  setUpdateEnabled(false);
  cancelQueuedTileRendersWait(true, true);
  releaseOffscreenTiles(true);
  clearDataCacheBlocking(true);
  unloadCachedSprites();
  // Frees the stylesheet; the owner installs one again before it re-enables updates.
  setStylesheet(nullptr);
}

void MapView::applicationWillEnterForeground() {
  setUpdateEnabled(true);
  startAnimationLink();
}

void MapView::applicationDidReceiveMemoryWarning() {
  LOG(INFO) << "-[MapView applicationDidReceiveMemoryWarning:]";
  releaseOffscreenTiles(true);
  clearOffscreenDataCache();
  std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (auto view = weak.lock()) {
      view->setNeedsDisplay();
      view->updateContent();
    }
  });
}

// The view may outlive the run: a block the main queue never ran, or an animation never
// finished, still holds it when the process exits. A tile rendering then would use the GL
// library while the exit tears it down, so the render in flight stops here and none
// follows. The tiles already drawn stay: the picture taken at the end shows them.
void MapView::applicationWillTerminate() {
  stopAnimationLink();
  setUpdateEnabled(false);
  cancelQueuedTileRendersWait(true, true);
}
