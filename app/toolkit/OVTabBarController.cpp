/*
 * Restores the last active tab when the container appears and stores it when the container goes
 * away, both under the key from stateKey. The navigation title follows the selected tab: it is set
 * on appearing and again on a selection, which is reported here because viewDidLoad makes the
 * controller its own delegate.
 */
#include "app/toolkit/OVTabBarController.h"

#include "platform/ns/Format.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/BarItems.h"

std::shared_ptr<OVTabBarController> OVTabBarController::create() { return make<OVTabBarController>(); }

void OVTabBarController::viewDidLoad() {
  ui::TabBarController::viewDidLoad();
  setDelegate(std::dynamic_pointer_cast<ui::TabBarControllerDelegate>(shared_from_this()));
}

std::string OVTabBarController::stateKey() const {
  return ns::format("%@.%@.activeTab", className(), restorationIdentifier());
}

void OVTabBarController::viewWillAppear(bool animated) {
  ui::TabBarController::viewWillAppear(animated);
  // A key that was never stored reads as 0, so a first launch opens the first tab.
  const int64_t stored = ns::UserDefaults::standardUserDefaults()->integerForKey(stateKey());
  // A stored index beyond today's tabs (or a damaged one) keeps the current tab.
  if (stored >= 0) setSelectedIndex(static_cast<size_t>(stored));
  if (auto selected = selectedViewController()) navigationItem()->setTitle(selected->title());
}

void OVTabBarController::viewWillDisappear(bool animated) {
  ui::TabBarController::viewWillDisappear(animated);
  // SIZE_MAX means that no tab is selected; the index stored earlier is then kept.
  if (selectedIndex() == SIZE_MAX) return;
  ns::UserDefaults::standardUserDefaults()->setIntegerForKey(static_cast<int64_t>(selectedIndex()), stateKey());
}

void OVTabBarController::didSelectViewController(ui::TabBarController*, ui::ViewController* controller) {
  if (controller) navigationItem()->setTitle(controller->title());
}
