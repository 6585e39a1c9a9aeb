// The main map screen as the objects-on-the-map component sees it: its active-object
// stack, its info panel slot and its overlays. Without an info panel in the slot the
// panel's questions answer "nothing shown" and its commands do nothing.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/shell/VexilAppDelegate+ObjectsOnMap.h"

class MapViewController;

namespace ui {
class ViewController;
}  // namespace ui

class MapScreenObjects : public ObjectsOnMapScreen {
 public:
  // The screen must outlive the adapter.
  explicit MapScreenObjects(MapViewController& screen) : screen_(screen) {}

  // The chooser shown over the map, if any (a MapChooserViewController).
  using ChooserSource = std::function<std::shared_ptr<ui::ViewController>()>;
  void setChooserSource(ChooserSource source) { chooserSource_ = std::move(source); }

  CoreMapViewController& controller() override;
  UserObject* infoPanelObject() override;
  bool infoPanelVisible() override;
  double infoPanelAlpha() override;
  void infoPanelShowObject(UserObject* object) override;
  void infoPanelRefresh() override;
  void infoPanelHide() override;
  void infoPanelSlideLeft(double seconds) override;
  void infoPanelSlideRight(double seconds) override;
  void clearSelectionHistory() override;
  void adjustOverlayFramesAnimated(bool animated) override;
  // The accept button of the map chooser the source names; nothing without one.
  void setChooserAcceptButtonVisible(bool visible) override;
  void setRecordingActive(bool active) override;

 private:
  MapViewController& screen_;
  ChooserSource chooserSource_;
};
