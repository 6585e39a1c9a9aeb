// The list of the user's groups: four rows that open the favourites of one kind (places,
// pins, routes, tracks) with their counts, then the groups among the favourites' direct
// children, each opening its detail screen. New groups come from a name prompt; a group
// leaves by swiping, after the application delegate's confirmation.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/search/screens/ResultsViewController.h"

namespace ui {
class BarButtonItem;
}

class GroupsViewController : public ResultsViewController {
 public:
  static constexpr const char* kFiltersSectionKey = "__FiltersSectionKey";

  static std::shared_ptr<GroupsViewController> create();
  std::string className() const override { return "GroupsViewController"; }
  ~GroupsViewController() override;

  // The kind a filter row counts and opens (2, 3, 6, 7).
  static int32_t kindForFilterRow(int64_t row);
  // "1 item", "3 items": the favourites' direct children of the kind.
  static std::string countTextForKind(int32_t kind);

  std::shared_ptr<ui::BarButtonItem> newGroupItem() const { return newGroupItem_; }
  void newGroup();
  void objectsChanged();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void updateModel() override;

  std::string titleForHeaderInSection(ui::TableView* table, int64_t section) override;
  std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView*) override { return {}; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  bool canEditRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  bool shouldIndentWhileEditingRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return false; }
  // A swipe shows a row's delete button; the list is not refreshed under it meanwhile.
  void willBeginEditingRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) override;
  void didEndEditingRowAtIndexPath(ui::TableView*, std::optional<ui::IndexPath> indexPath) override;
  void commitEditingStyle(ui::TableView* table, ui::TableViewCellEditingStyle style, ui::IndexPath indexPath) override;

 protected:
  GroupsViewController();
  friend class ui::ViewController;

 private:
  bool searching() const;

  std::shared_ptr<ui::BarButtonItem> newGroupItem_;
  std::vector<ns::NotificationCenter::Token> observers_;
};
