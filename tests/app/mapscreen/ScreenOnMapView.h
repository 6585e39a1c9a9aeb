// The base map screen drawing on a map view the test made, without loading a view of its
// own: the frame drawing tests give it a recording or a real renderer.
#pragma once

#include <memory>

#include "app/mapscreen/CoreMapViewController.h"
#include "mapview/MapView.h"

namespace mapscreentest {

class ScreenOnMapView : public CoreMapViewController {
 public:
  static std::shared_ptr<ScreenOnMapView> create() { return make<ScreenOnMapView>(); }
  void showOn(const std::shared_ptr<MapView>& view) {
    mapView_ = view;
    view->setDelegate(weakSelf());
  }

 protected:
  ScreenOnMapView() = default;
  friend class ui::ViewController;
};

}  // namespace mapscreentest
