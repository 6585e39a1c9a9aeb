// The elevation and speed graph of a route, track or segment full screen and
// interactive. The detail screens push it from their graph row with their own data
// source; when the data has times, "Toggle X" switches the X axis between distance and
// elapsed time, recomputing the shared source.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/routing/OVGraphView.h"
#include "app/toolkit/OVViewController.h"

class GraphViewController : public OVViewController {
 public:
  static std::shared_ptr<GraphViewController> create(std::shared_ptr<OVGraphViewDataSource> dataSource);
  std::string className() const override { return "GraphViewController"; }

  // The toggle button's action: the other X axis, recomputed, and the title to match.
  void toggleX();
  // The sidebar's open and close gesture stays off over the graph, whose pans are its own.
  bool allowsOpenCloseGesture() const { return false; }

  std::shared_ptr<OVGraphView> graphView() const { return graphView_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

 protected:
  GraphViewController() = default;
  friend class ui::ViewController;

 private:
  std::shared_ptr<OVGraphView> graphView_;
  std::shared_ptr<OVGraphViewDataSource> graphDataSource_;
};
