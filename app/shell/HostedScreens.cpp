/*
 * Forwards the hosting component's calls to the real menu and map screens. The menu is owned and
 * called directly. The map screen is held weakly and locked on each call, so once it is gone
 * setters do nothing to it and getters return neutral values.
 */
#include "app/shell/HostedScreens.h"

#include "app/mapscreen/MapViewController.h"
#include "app/shell/MenuViewController.h"
#include "app/shell/VexilAppDelegate+ObjectsOnMap.h"
#include "platform/ui/TableView.h"

std::shared_ptr<ui::ViewController> HostedMenuScreen::viewController() { return menu_; }

bool HostedMenuScreen::retracted() const { return menu_->retracted(); }

void HostedMenuScreen::setRetracted(bool retracted) { menu_->setRetracted(retracted); }

void HostedMenuScreen::scrollToTopAnimated(bool animated) {
  // The top lies at minus the top inset, not at zero: with an inset of 64 the offset is -64, which
  // keeps the first row clear of whatever covers that strip.
  if (auto table = menu_->tableView()) table->setContentOffset({0, -table->contentInset().top}, animated);
}

void HostedMenuScreen::activateOmniSearch() { menu_->activateOmniSearch(); }

void HostedMenuScreen::cancelOmniSearch() { menu_->cancelOmniSearch(); }

bool HostedMenuScreen::searchControllerActive() const {
  const std::shared_ptr<ui::SearchController> search = menu_->searchController();
  return search && search->isActive();
}

ui::EdgeInsets HostedMapScreenAdapter::overlayInsets() const {
  const std::shared_ptr<MapViewController> screen = screen_.lock();
  return screen ? screen->overlayInsets() : ui::EdgeInsets{};
}

void HostedMapScreenAdapter::setOverlaysVisible(bool visible) {
  // Recorded before the screen is tried, so overlaysVisible() reports the last request even when
  // the screen no longer exists.
  overlaysVisible_ = visible;
  if (const auto screen = screen_.lock()) screen->setOverlaysVisible(visible);
}

bool HostedMapScreenAdapter::statusBarVisible() const {
  const std::shared_ptr<MapViewController> screen = screen_.lock();
  // A missing screen counts as having no visible status bar.
  return screen && !screen->prefersStatusBarHidden();
}

void HostedMapScreenAdapter::setStatusBarVisible(bool visible) {
  if (const auto screen = screen_.lock()) screen->setStatusBarVisible(visible);
}

void HostedMapScreenAdapter::adjustOverlayFramesAnimated(bool animated) {
  if (const auto screen = screen_.lock()) screen->adjustOverlayFramesAnimated(animated);
}

void HostedMapScreenAdapter::showInfoView() {
  // Two things may be absent: the function itself, or the component it returns. Either way the
  // call does nothing.
  if (ObjectsOnMap* objects = objects_ ? objects_() : nullptr) objects->showInfoView();
}

void HostedMapScreenAdapter::hideInfoView() {
  if (ObjectsOnMap* objects = objects_ ? objects_() : nullptr) objects->hideInfoView();
}
