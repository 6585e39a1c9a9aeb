/*
 * Passes the calls of the objects-on-the-map component on to the map screen. The info panel is
 * fetched from the screen on each call and not kept, so a panel put in or taken away between two
 * calls is taken into account.
 */
#include "app/shell/MapScreenObjects.h"

#include "app/mapscreen/MapChooserViewController.h"
#include "app/mapscreen/MapViewController.h"

CoreMapViewController& MapScreenObjects::controller() { return screen_; }

UserObject* MapScreenObjects::infoPanelObject() {
  MapInfoPanel* panel = screen_.infoPanel();
  return panel ? panel->object() : nullptr;
}

bool MapScreenObjects::infoPanelVisible() {
  MapInfoPanel* panel = screen_.infoPanel();
  return panel && panel->visible();
}

double MapScreenObjects::infoPanelAlpha() {
  MapInfoPanel* panel = screen_.infoPanel();
  // The 0 for a missing panel is the same answer a fully transparent one gives; infoPanelObject
  // tells whether an object is there.
  return panel ? panel->panelView()->alpha() : 0;
}

void MapScreenObjects::infoPanelShowObject(UserObject* object) {
  if (MapInfoPanel* panel = screen_.infoPanel()) panel->showObject(object);
}

void MapScreenObjects::infoPanelRefresh() {
  if (MapInfoPanel* panel = screen_.infoPanel()) panel->refresh();
}

void MapScreenObjects::infoPanelHide() {
  if (MapInfoPanel* panel = screen_.infoPanel()) panel->hide();
}

void MapScreenObjects::infoPanelSlideLeft(double seconds) {
  if (MapInfoPanel* panel = screen_.infoPanel()) panel->slideLeft(seconds);
}

void MapScreenObjects::infoPanelSlideRight(double seconds) {
  if (MapInfoPanel* panel = screen_.infoPanel()) panel->slideRight(seconds);
}

void MapScreenObjects::clearSelectionHistory() { screen_.clearSelectionHistory(); }

void MapScreenObjects::adjustOverlayFramesAnimated(bool animated) { screen_.adjustOverlayFramesAnimated(animated); }

void MapScreenObjects::setRecordingActive(bool active) { screen_.setRecordingActive(active); }

void MapScreenObjects::setChooserAcceptButtonVisible(bool visible) {
  // The shared pointer keeps the controller alive during the call. An unset source, a null result
  // and a controller of another type each make the cast yield null.
  std::shared_ptr<ui::ViewController> shown = chooserSource_ ? chooserSource_() : nullptr;
  if (auto* chooser = dynamic_cast<MapChooserViewController*>(shown.get())) chooser->setAcceptButtonVisible(visible);
}
