// One of the user's article lists of the guides ("Recents": last viewed first,
// "Favorites": in the order they were marked). A row opens its article in a new guide
// viewer; rows can be deleted. The list is read each time the screen comes on screen; an
// empty one says so ("Guides.<key>.EmptyMessage").
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/toolkit/OVTableViewController.h"

class UserArticlesViewController : public OVTableViewController {
 public:
  static std::shared_ptr<UserArticlesViewController> create(const std::string& userDefaultsKey);
  std::string className() const override { return "UserArticlesViewController"; }

  const std::string& userDefaultsKey() const { return userDefaultsKey_; }
  // Also titles the screen with the list's localized name ("Guides.<key>.Title").
  void setUserDefaultsKey(const std::string& key);
  const std::vector<std::string>& articles() const { return articles_; }

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  int64_t numberOfRowsInSection(ui::TableView* tableView, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void commitEditingStyle(ui::TableView* tableView, ui::TableViewCellEditingStyle style,
                          ui::IndexPath indexPath) override;

 protected:
  UserArticlesViewController() : OVTableViewController(ui::TableViewStyle::Plain) {}
  friend class ui::ViewController;

 private:
  void updateEmptyMessage();

  std::string userDefaultsKey_;
  std::vector<std::string> articles_;
};
