/*
 * Shows one stored list of article titles, chosen by a key, as a table whose rows open or delete
 * articles. The titles are copied from the guides dataset when the screen appears and dropped when
 * it goes, so the table works on that copy in between. A deletion writes the shortened list back
 * under the same key.
 */
#include "app/guides/screens/UserArticlesViewController.h"

#include "app/base/Localization.h"
#include "app/guides/GuidesDataset.h"
#include "app/guides/screens/GuideViewController.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/UITableView+Extras.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

namespace {

constexpr const char* kUserArticleCellIdentifier = "Cell";

// Looked up at each use, not kept; null when no guides dataset is there, which callers must check.
std::shared_ptr<GuidesDataset> Guides() {
  return std::dynamic_pointer_cast<GuidesDataset>(sharedAppDelegate().guidesDataset());
}

}  // namespace

std::shared_ptr<UserArticlesViewController> UserArticlesViewController::create(const std::string& userDefaultsKey) {
  auto screen = make<UserArticlesViewController>();
  screen->setUserDefaultsKey(userDefaultsKey);
  return screen;
}

// The key both selects the stored list and forms the text keys: "Recents" gives
// "Guides.Recents.Title" here and "Guides.Recents.EmptyMessage" for an empty list.
void UserArticlesViewController::setUserDefaultsKey(const std::string& key) {
  userDefaultsKey_ = key;
  setTitle(LocalizedString("Guides." + key + ".Title"));
}

void UserArticlesViewController::viewWillAppear(bool animated) {
  OVTableViewController::viewWillAppear(animated);
  if (auto selected = tableView()->indexPathForSelectedRow()) tableView()->deselectRowAtIndexPath(*selected, false);
  std::shared_ptr<GuidesDataset> guides = Guides();
  // Read again at each appearance because a viewer opened from here can change Recents and
  // Favorites meanwhile.
  articles_ = guides ? guides->getUserList(userDefaultsKey_) : std::vector<std::string>{};
  tableView()->reloadData();
  updateEmptyMessage();
}

void UserArticlesViewController::updateEmptyMessage() {
  if (articles_.empty()) {
    showEmptyMessage(*tableView(), LocalizedString("Guides." + userDefaultsKey_ + ".EmptyMessage"));
  } else {
    hideEmptySeparators(*tableView());
  }
}

void UserArticlesViewController::viewWillDisappear(bool animated) {
  OVTableViewController::viewWillDisappear(animated);
  articles_.clear();
}

int64_t UserArticlesViewController::numberOfRowsInSection(ui::TableView*, int64_t) { return int64_t(articles_.size()); }

std::shared_ptr<ui::TableViewCell> UserArticlesViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                     ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<OVTableViewCell>(
      tableView->dequeueReusableCellWithIdentifier(kUserArticleCellIdentifier));
  if (!cell) {
    cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, kUserArticleCellIdentifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell->imageView()->setImage(ui::Image::named("info-guide"));
  }
  // A row beyond the list gets an empty text, which also clears the title a reused cell still
  // carries.
  const bool inList = indexPath.row >= 0 && size_t(indexPath.row) < articles_.size();
  cell->textLabel()->setText(inList ? articles_[size_t(indexPath.row)] : std::string());
  return cell;
}

void UserArticlesViewController::didSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  if (indexPath.row < 0 || size_t(indexPath.row) >= articles_.size()) return;
  auto viewer = GuideViewController::create();
  // The title is handed over before the push, since the push can bring on viewWillDisappear, which
  // empties articles_.
  viewer->loadGuide(articles_[size_t(indexPath.row)]);
  if (auto navigation = navigationController()) navigation->pushViewController(viewer, true);
}

void UserArticlesViewController::commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle style,
                                                    ui::IndexPath indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  if (indexPath.row < 0 || size_t(indexPath.row) >= articles_.size()) return;
  // Edits a copy, stores it, then makes it the shown list: deleting row 1 of A, B, C stores A, C.
  // The row check above keeps the erase within bounds.
  std::vector<std::string> list = articles_;
  list.erase(list.begin() + indexPath.row);
  if (std::shared_ptr<GuidesDataset> guides = Guides()) guides->setUserList(list, userDefaultsKey_);
  articles_ = std::move(list);
  tableView()->reloadData();
  // The last deletion leaves the table empty, so the message has to be brought up here too.
  updateEmptyMessage();
}
