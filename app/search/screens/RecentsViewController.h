// The recently shown objects, newest first. Single entries leave by swiping; "Clear"
// empties the whole list after the user confirms, since objects kept only in the
// recents are deleted with it.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>

#include "app/search/screens/ResultsViewController.h"

class UserGroup;

class RecentsViewController : public ResultsViewController {
 public:
  static std::shared_ptr<RecentsViewController> create();
  std::string className() const override { return "RecentsViewController"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void objectsChanged();
  // An empty list says so under its search field.
  void displayResultsChanged(ResultsManager* manager) override;
  void activeStateChanged(ResultsManager* manager) override;
  // Asks first; "Clear" then removes every entry.
  void clearButtonPressed();
  void clearRecents();
  UserGroup* recents() const;

  ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
    return ui::TableViewCellEditingStyle::Delete;
  }
  void willBeginEditingRowAtIndexPath(ui::TableView*, ui::IndexPath) override { isSwipeDeleting_ = true; }
  void didEndEditingRowAtIndexPath(ui::TableView*, std::optional<ui::IndexPath>) override { isSwipeDeleting_ = false; }
  void commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle style, ui::IndexPath indexPath) override;

 protected:
  RecentsViewController();
  friend class ui::ViewController;

 private:
  void updateEmptyMessage();
  std::optional<ns::NotificationCenter::Token> reloadedObserver_;
};
