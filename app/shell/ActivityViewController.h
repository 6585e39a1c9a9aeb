// The options of the active map activity: one section per option group, one switch or
// check mark per option with its category icon. A change is stored per activity and
// option, and the map view throws away as much of its caches as the option's kind makes
// stale before it redraws.
//
// The rows are built once, when the view loads, from the activity active then.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/toolkit/ActionTableViewController.h"

class DataActivity;
struct Option;
struct stylesheet_t;

class ActivityViewController : public ActionTableViewController {
 public:
  // The side of an option's icon, in points.
  static constexpr double kIconSize = 32;

  static std::shared_ptr<ActivityViewController> create();
  std::string className() const override { return "ActivityViewController"; }

  void viewDidLoad() override;
  void loadContents();
  // Stores the option's state and refreshes the map.
  void valueChangedForOption(const Option& option);

  // Whether switching the style option changes what the rendered tiles show: one of the
  // styles it names is in the stylesheet's "tile" group.
  static bool styleOptionChangesTiles(const Option& option, const stylesheet_t* stylesheet);

  const std::shared_ptr<DataActivity>& currentActivity() const { return currentActivity_; }

 protected:
  ActivityViewController() = default;
  void initialize() override;
  friend class ui::ViewController;

 private:
  std::shared_ptr<DataActivity> currentActivity_;
};
