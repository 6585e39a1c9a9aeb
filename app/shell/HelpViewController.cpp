/*
 * Lists the manual's sections as a table and opens the chosen one. The rows are built once from
 * the section keys when the view loads, and a tap leads through loadItem, which loads the page
 * first and pushes it only if that worked.
 */
#include "app/shell/HelpViewController.h"

#include "app/base/Localization.h"
#include "app/shell/HelpHTMLViewController.h"
#include "base/Logging.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

std::shared_ptr<HelpViewController> HelpViewController::create() { return make<HelpViewController>(); }

const std::vector<std::string>& HelpViewController::sectionKeys() {
  // Each key serves twice: with ".Title" added it names the row's text, and HelpHTMLViewController
  // derives the page file from it. A new section therefore needs both a title text and a page
  // resource.
  static const std::vector<std::string> keys = {
      "HelpManual.GeneralUsage", "HelpManual.MainButtons", "HelpManual.Downloads",   "HelpManual.Search",
      "HelpManual.Favorites",    "HelpManual.Routes",      "HelpManual.Tracks",      "HelpManual.Guides",
      "HelpManual.ImportExport", "HelpManual.Settings",    "HelpManual.Coordinates",
  };
  return keys;
}

void HelpViewController::viewDidLoad() {
  ActionTableViewController::viewDidLoad();
  setTitle(LocalizedString("HelpManual.Title"));
  loadContents();
}

void HelpViewController::viewWillAppear(bool animated) {
  ActionTableViewController::viewWillAppear(animated);
  tableView()->reloadData();
}

void HelpViewController::loadContents() {
  // The controller keeps the rows and the rows keep their actions, so a strong pointer captured
  // here would form a cycle and the controller would never be freed. The key is captured by value
  // for later taps.
  std::weak_ptr<HelpViewController> weak = std::static_pointer_cast<HelpViewController>(shared_from_this());
  std::vector<ActionTableViewCellInfo::Ref> rows;
  for (const std::string& key : sectionKeys()) {
    rows.push_back(ActionTableViewCellInfo::infoWithTypeNameAction(DisclosureActionTableViewCellType, key + ".Title",
                                                                   [weak, key](ActionTableViewCellInfo&) {
                                                                     if (auto self = weak.lock()) self->loadItem(key);
                                                                   }));
  }
  setSections({ActionTableViewSectionInfo::infoWithTitleAndItems(std::nullopt, rows)});
}

void HelpViewController::loadItem(const std::string& key) {
  auto page = HelpHTMLViewController::create();
  if (!page->loadHelp(key)) {
    LOG(INFO) << "ERROR: Cannot load help!";
    return;
  }
  // Without a navigation controller nothing is pushed, and the loaded page is released on return.
  if (auto* navigation = navigationController()) navigation->pushViewController(page, true);
}

std::string HelpViewController::titleForFooterInSection(ui::TableView*, int64_t section) {
  // Only the last section gets the footer: with one section, section 0 gives 1 == 1. Adding one to
  // the index, instead of subtracting from the unsigned size, avoids wrapping around when there
  // are no sections.
  if (section + 1 != static_cast<int64_t>(sections().size())) return {};
  return LocalizedString("HelpManual.Footer");
}
