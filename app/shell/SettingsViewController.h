// The general settings: one action table of three sections, each row showing a setting
// and calling its setter when the user changes it. Two rows open the GPS and compass
// screen and the language screen; two push single-choice lists (the coordinate format,
// with the map centre written in every format, and the data update interval).
//
// The sections are built at the first appearance, from the settings as they are then;
// later appearances only reload the table.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/toolkit/ActionTableViewController.h"
#include "platform/ns/NotificationCenter.h"

class SelectionTableViewController;
class SettingsManager;
class SyncManager;

class SettingsViewController : public ActionTableViewController {
 public:
  static std::shared_ptr<SettingsViewController> create();
  ~SettingsViewController() override;
  std::string className() const override { return "SettingsViewController"; }

  void viewWillAppear(bool animated) override;
  // Builds the sections once; does nothing when the screen has them already.
  void loadContents();
  // The names of the current coordinate format and update interval on their rows.
  void updateDetailText();

  // The list reused for the update interval.
  const std::shared_ptr<SelectionTableViewController>& tableViewController() const { return tableViewController_; }
  const ActionTableViewCellInfo::Ref& coordCell() const { return coordCell_; }
  const ActionTableViewCellInfo::Ref& updateCell() const { return updateCell_; }
  const ActionTableViewCellInfo::Ref& syncCell() const { return syncCell_; }

  // What the sync row says beside its switch: nothing while sync is off; else why the
  // passes fail, or when one last succeeded, or that none has yet.
  static std::string syncStatusText(const SyncManager& sync);
  // What the user is told of a failed sync pass (an OVWebServicesFailure as an integer,
  // with the transport's or the service's words).
  static std::string syncFailureMessage(int failure, const std::string& reason);

 protected:
  SettingsViewController() = default;
  void initialize() override;
  friend class ui::ViewController;

 private:
  void pushCoordinateFormats();
  void pushUpdateIntervals();
  void updateSyncStatus();

  std::shared_ptr<SelectionTableViewController> tableViewController_;
  ActionTableViewCellInfo::Ref coordCell_;
  ActionTableViewCellInfo::Ref updateCell_;
  // The sync switch follows the setting, not the finger: switching sync back on asks
  // first, and "No" leaves it off.
  ActionTableViewCellInfo::Ref syncCell_;
  std::weak_ptr<SettingsManager> observedSettings_;
  uint64_t syncObserver_ = 0;
  ns::NotificationCenter::Token syncStatusObserver_{};
};
