// The tab container that reopens on the tab it was left on, across launches: the
// selected index is kept in the user defaults under "<class>.<restoration id>.activeTab".
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/TabBarController.h"

class OVTabBarController : public ui::TabBarController, public ui::TabBarControllerDelegate {
 public:
  static std::shared_ptr<OVTabBarController> create();
  std::string className() const override { return "OVTabBarController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  std::string stateKey() const;

  void didSelectViewController(ui::TabBarController* tabBarController, ui::ViewController* controller) override;

  ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
  bool shouldAutorotate() const override { return true; }
  uint32_t supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskAll; }

 protected:
  OVTabBarController() = default;
  friend class ui::ViewController;
};
