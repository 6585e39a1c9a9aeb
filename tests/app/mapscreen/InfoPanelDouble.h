// An info panel for the map screen's slot that remembers the object it shows.
#pragma once

#include <memory>

#include "app/UDB/UserObject.h"
#include "app/mapscreen/MapViewController.h"
#include "base/RefCounted.h"
#include "platform/ui/View.h"

namespace mapscreentest {

class InfoPanelDouble : public MapInfoPanel {
 public:
  std::shared_ptr<ui::View> panelView() override { return view; }
  UserObject* object() override { return shown.get(); }
  bool visible() override { return shown != nullptr; }
  void showObject(UserObject* object) override { shown = object; }
  void refresh() override {}
  void hide() override { shown = nullptr; }
  void slideLeft(double) override {}
  void slideRight(double) override {}

  std::shared_ptr<ui::View> view = ui::View::create();
  RefPtr<UserObject> shown;
};

}  // namespace mapscreentest
