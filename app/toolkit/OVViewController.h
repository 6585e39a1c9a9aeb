// The base of the application's plain screens: light status bar text, and every
// orientation.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

class OVViewController : public ui::ViewController {
 public:
  static std::shared_ptr<OVViewController> create();
  std::string className() const override { return "OVViewController"; }

  ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
  bool shouldAutorotate() const override { return true; }
  uint32_t supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskAll; }

 protected:
  OVViewController() = default;
  friend class ui::ViewController;
};
