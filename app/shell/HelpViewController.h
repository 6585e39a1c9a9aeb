// The help manual's table of contents: one row per section, each opening its page
// (HelpHTMLViewController) on the navigation stack. The screen's presenter puts it in a
// navigation controller.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/toolkit/ActionTableViewController.h"

class HelpViewController : public ActionTableViewController {
 public:
  static std::shared_ptr<HelpViewController> create();
  std::string className() const override { return "HelpViewController"; }

  // The section keys in the order the table lists them.
  static const std::vector<std::string>& sectionKeys();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void loadContents();
  // Pushes the section's page; a page that cannot be loaded is logged and nothing opens.
  void loadItem(const std::string& key);

  std::string titleForFooterInSection(ui::TableView* tableView, int64_t section) override;

 protected:
  HelpViewController() = default;
  friend class ui::ViewController;
};
