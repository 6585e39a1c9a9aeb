// The main map screen as the objects-on-the-map component sees it: its active-object
// stack, its info panel slot and its overlays. Without an info panel in the slot the
// panel's questions answer "nothing shown" and its commands do nothing.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "app/shell/VexilAppDelegate+ObjectsOnMap.h"

class MapViewController;

class MapScreenObjects : public ObjectsOnMapScreen {
 public:
  // The screen must outlive the adapter.
  explicit MapScreenObjects(MapViewController& screen) : screen_(screen) {}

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
  // No map chooser yet: nothing to enable.
  void setChooserAcceptButtonVisible(bool) override {}
  void setRecordingActive(bool active) override;

 private:
  MapViewController& screen_;
};
