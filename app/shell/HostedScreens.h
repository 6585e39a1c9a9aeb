// The real screens behind the hosting component's small interfaces: the menu, the
// tablet's sidebar and the map screen, and the sidebar's reports passed back to the
// hosting component.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/shell/SidebarNavigationController.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"

// Declared only, since the inline code here just stores pointers to these classes. The source file
// includes their definitions for the calls.
class MapViewController;
class MenuViewController;
class ObjectsOnMap;

// Shares ownership of the menu, so the menu lives at least as long as this adapter. The pointer
// must not be null, because the methods use it unchecked.
class HostedMenuScreen : public HostedMenu {
 public:
  explicit HostedMenuScreen(std::shared_ptr<MenuViewController> menu) : menu_(std::move(menu)) {}
  std::shared_ptr<ui::ViewController> viewController() override;
  bool retracted() const override;
  void setRetracted(bool retracted) override;
  void scrollToTopAnimated(bool animated) override;
  void activateOmniSearch() override;
  void cancelOmniSearch() override;
  bool searchControllerActive() const override;

 private:
  std::shared_ptr<MenuViewController> menu_;
};

// Wraps the sidebar for the hosting component and shares its ownership. The sidebar is used
// unchecked, so it must not be null.
class HostedSidebarScreen : public HostedSidebar {
 public:
  explicit HostedSidebarScreen(std::shared_ptr<SidebarNavigationController> sidebar) : sidebar_(std::move(sidebar)) {}
  // Returns a reference into the held sidebar, so callers must not keep it beyond the sidebar's
  // life.
  ui::NavigationController& navigation() override { return *sidebar_; }
  bool retracted() const override { return sidebar_->retracted(); }
  double width() const override { return sidebar_->width(); }
  double retractedWidth() const override { return sidebar_->retractedWidth(); }
  void setRetractedWidth(double width) override { sidebar_->setRetractedWidth(width); }
  ui::EdgeInsets contentInsets() const override { return sidebar_->contentInsets(); }
  // Embedded means having a parent view controller at this moment. It is asked afresh on each
  // call, not remembered.
  bool embedded() const override { return sidebar_->parentViewController() != nullptr; }
  void showAnimatedOffscreenAction(bool animated, std::function<void()> action) override {
    sidebar_->showAnimated(animated, std::move(action));
  }
  void retractAnimatedCompletion(bool animated, std::function<void()> completion) override {
    sidebar_->retractAnimated(animated, std::move(completion));
  }

 private:
  std::shared_ptr<SidebarNavigationController> sidebar_;
};

// The hosting component must outlive it.
class SidebarReports : public SidebarNavigationControllerDelegate {
 public:
  // Keeps a plain reference and takes no ownership.
  explicit SidebarReports(MapHostingComponent& hosting) : hosting_(hosting) {}
  // The sidebar argument is dropped in these four reports, so the hosting component cannot tell
  // from them which sidebar is reporting.
  void willShowSidebar(SidebarNavigationController&) override { hosting_.willShowSidebar(); }
  void didShowSidebar(SidebarNavigationController&) override { hosting_.didShowSidebar(); }
  void willRetractSidebar(SidebarNavigationController&) override { hosting_.willRetractSidebar(); }
  void didRetractSidebar(SidebarNavigationController&) override { hosting_.didRetractSidebar(); }
  void beginRetractableTransition() override { hosting_.beginRetractableTransition(); }
  // The fraction is passed on as received, without clamping.
  void updateRetractableTransition(double fraction) override { hosting_.updateRetractableTransition(fraction); }
  void cancelRetractableTransition() override { hosting_.cancelRetractableTransition(); }

 private:
  MapHostingComponent& hosting_;
};

// The objects component, when given, shows and hides the info panel's object.
class HostedMapScreenAdapter : public HostedMapScreen {
 public:
  // Either argument may be empty: an expired screen or an empty function turns the calls that
  // depend on it into no-ops or defaults.
  HostedMapScreenAdapter(std::weak_ptr<MapViewController> screen, std::function<ObjectsOnMap*()> objects)
      : screen_(std::move(screen)), objects_(std::move(objects)) {}
  ui::EdgeInsets overlayInsets() const override;
  bool overlaysVisible() const override { return overlaysVisible_; }
  void setOverlaysVisible(bool visible) override;
  bool statusBarVisible() const override;
  void setStatusBarVisible(bool visible) override;
  void adjustOverlayFramesAnimated(bool animated) override;
  void showInfoView() override;
  void hideInfoView() override;

 private:
  // Weak, so this adapter does not keep the map screen alive.
  std::weak_ptr<MapViewController> screen_;
  // Asked again on each show or hide instead of storing the pointer, so the component may appear,
  // change or go away between calls.
  std::function<ObjectsOnMap*()> objects_;
  // Starts as true without asking the screen, and only setOverlaysVisible on this adapter changes
  // it.
  bool overlaysVisible_ = true;
};
