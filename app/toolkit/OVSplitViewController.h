// The split container of the full-screen guide viewer: light status bar text, and every
// orientation.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/SplitViewController.h"

class OVSplitViewController : public ui::SplitViewController {
 public:
  static std::shared_ptr<OVSplitViewController> create() { return make<OVSplitViewController>(); }
  std::string className() const override { return "OVSplitViewController"; }

  ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
  bool shouldAutorotate() const override { return true; }
  uint32_t supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskAll; }

 protected:
  OVSplitViewController() = default;
  friend class ui::ViewController;
};
