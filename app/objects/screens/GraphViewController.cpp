/*
 * Shows one interactive graph over a data source shared with the screen that pushed it, and can
 * swap its X axis in place. The source has to be set before the view loads, because viewDidLoad
 * reads it to pick the title and decide whether to offer the toggle.
 */
#include "app/objects/screens/GraphViewController.h"

#include "app/base/Localization.h"
#include "platform/ui/BarItems.h"

std::shared_ptr<GraphViewController> GraphViewController::create(std::shared_ptr<OVGraphViewDataSource> dataSource) {
  auto controller = make<GraphViewController>();
  controller->graphDataSource_ = std::move(dataSource);
  return controller;
}

void GraphViewController::viewDidLoad() {
  OVViewController::viewDidLoad();
  if (graphDataSource_ && graphDataSource_->hasTimestamps()) {
    setTitle("X=" + LocalizedString("RouteInfo.DistanceLabel"));
    // Weak, because the screen owns the button through its navigation item and a strong capture
    // would keep both alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::createWithTitle("Toggle X", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
          if (auto self = std::dynamic_pointer_cast<GraphViewController>(weak.lock())) self->toggleX();
        }));
  } else {
    setTitle(LocalizedString("GraphView.Title"));
  }
  graphView_ = OVGraphView::create(view()->bounds());
  graphView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  graphView_->setIsInteractive(true);
  graphView_->setDatasource(graphDataSource_);
  view()->setBackgroundColor(ui::Color::whiteColor());
  view()->addSubview(graphView_);
}

void GraphViewController::viewWillAppear(bool animated) {
  OVViewController::viewWillAppear(animated);
  // The values as the pushing screen left them; the toggle recomputes them.
  graphView_->reloadGraph();
}

void GraphViewController::viewDidLayoutSubviews() {
  OVViewController::viewDidLayoutSubviews();
  // Bounds of 400 by 800 with insets of 90 above and 34 below give a frame 676 high starting at
  // 90.
  graphView_->setFrame(ui::EdgeInsetsInsetRect(view()->bounds(), view()->safeAreaInsets()));
}

void GraphViewController::toggleX() {
  graphView_->setPreferTimeForXAxis(!graphView_->preferTimeForXAxis());
  graphView_->reloadData();
  // The preference alone is not enough: without timestamps the title stays on distance.
  const bool time = graphDataSource_ && graphDataSource_->hasTimestamps() && graphView_->preferTimeForXAxis();
  setTitle("X=" + LocalizedString(time ? "RouteInfo.DurationLabel" : "RouteInfo.DistanceLabel"));
}
