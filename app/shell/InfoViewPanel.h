// The map screen's info panel slot filled with the object info panel (InfoView): the
// screen places the view and drives the panel through this adapter.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "app/mapscreen/InfoView.h"
#include "app/mapscreen/MapViewController.h"

class InfoViewPanel : public MapInfoPanel {
 public:
  explicit InfoViewPanel(std::shared_ptr<InfoView> view) : view_(std::move(view)) {}

  std::shared_ptr<ui::View> panelView() override { return view_; }
  UserObject* object() override { return view_->object().get(); }
  bool visible() override { return view_->visible(); }
  void showObject(UserObject* object) override { view_->showObject(RefPtr<UserObject>(object)); }
  void refresh() override { view_->refresh(); }
  void hide() override { view_->hide(); }
  void slideLeft(double seconds) override { view_->animatedSlideToLeftWithDuration(seconds); }
  void slideRight(double seconds) override { view_->animatedSlideToRightWithDuration(seconds); }

  InfoView& infoView() const { return *view_; }

 private:
  std::shared_ptr<InfoView> view_;
};
