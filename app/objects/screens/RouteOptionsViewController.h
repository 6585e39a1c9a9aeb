// How a route is computed: the transport mode, the straight line, and the kinds of road
// to avoid. The screen edits the options its caller hands it, keeps every choice as the
// default for new routes, and runs the caller's block after each change so the caller
// can apply the options and fetch the route again. Modes and flags without a row here
// (the truck modes, the hill flags) are kept as they are.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/UDB/UserPath.h"
#include "app/toolkit/ActionTableViewController.h"

class RouteOptionsViewController : public ActionTableViewController {
 public:
  static std::shared_ptr<RouteOptionsViewController> create();
  std::string className() const override { return "RouteOptionsViewController"; }

  const TransportOptions& options() const { return options_; }
  void setOptions(const TransportOptions& options) { options_ = options; }
  // Run after every change while the screen is shown; cleared when it goes.
  const std::function<void()>& optionChangedAction() const { return optionChangedAction_; }
  void setOptionChangedAction(std::function<void()> action) { optionChangedAction_ = std::move(action); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // Builds the sections from the current options and reloads the table.
  void loadContents();
  void optionChangedAndReload(bool reload);

 protected:
  RouteOptionsViewController() = default;
  friend class ui::ViewController;

 private:
  void chooseMode(int32_t mode);

  TransportOptions options_;
  std::function<void()> optionChangedAction_;
};
