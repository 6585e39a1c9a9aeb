/*
 * Turns the viewer's list of contents entries into table rows and sends a tap back to the viewer
 * as a section jump. An entry is one string: its first character is the heading level, the rest is
 * the title. The viewer is held weakly and looked up again wherever its list is needed, so once it
 * is gone the table has no rows. No entries are cached here, which is why the viewer reloads this
 * table after replacing its list.
 */
#include "app/guides/screens/GuideContentsViewController.h"

#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/guides/screens/GuideViewController.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace {
constexpr const char* kCellIdentifier = "GuideTOCTableViewCell";
}

std::shared_ptr<GuideContentsViewController> GuideContentsViewController::create() {
  return make<GuideContentsViewController>();
}

void GuideContentsViewController::initialize() {
  OVTableViewController::initialize();
  setTitle(LocalizedString("Guides.TableOfContents.Title"));
}

void GuideContentsViewController::back() {
  if (IsPadDevice()) return;
  if (auto navigation = navigationController()) navigation->popViewController(true);
}

void GuideContentsViewController::viewWillAppear(bool animated) {
  OVTableViewController::viewWillAppear(animated);
  auto viewer = guideController();
  const bool fullscreen = viewer && viewer->isFullscreen();
  view()->setBackgroundColor(fullscreen ? ui::Color::whiteColor() : ovViewControllerMultiLayerBackgroundColor());
  if (auto navigation = navigationController(); navigation && fullscreen) {
    // Beside the article (landscape) the bar lets the list show through; over it, in the
    // popover (portrait), it does not.
    const ui::Size size = view()->window() ? view()->window()->bounds().size : ui::Screen::mainScreen()->bounds().size;
    // A square counts as landscape: 1024 by 768 makes the bar translucent, 768 by 1024 does not.
    navigation->navigationBar()->setTranslucent(size.width >= size.height);
  }
}

// '2' is the outermost level and sits flush left; an unlisted character such as '5' shares the
// deepest indentation, 3.
int64_t GuideContentsViewController::IndentationForLevel(char level) {
  switch (level) {
    case '2':
      return 0;
    case '3':
      return 1;
    case '4':
      return 2;
    default:
      return 3;
  }
}

// From '4' on the hollow bullet is shared, so there only the indentation differs.
std::string GuideContentsViewController::PrefixForLevel(char level) {
  switch (level) {
    case '2':
      return "";
    case '3':
      return "\u2022 ";
    default:
      return "\u25E6 ";
  }
}

int64_t GuideContentsViewController::numberOfRowsInSection(ui::TableView*, int64_t) {
  auto viewer = guideController();
  return viewer ? int64_t(viewer->toc().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> GuideContentsViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                      ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<OVTableViewCell>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, kCellIdentifier);
  const std::string entry = entryAt(indexPath);
  // The entry "3History" yields level '3', indentation 1 and the text "History" behind a bullet; a
  // missing entry becomes a blank row at the outermost level.
  const char level = entry.empty() ? '2' : entry.front();
  cell->setIndentationLevel(IndentationForLevel(level));
  cell->textLabel()->setText(PrefixForLevel(level) + (entry.empty() ? entry : entry.substr(1)));
  return cell;
}

std::string GuideContentsViewController::entryAt(ui::IndexPath indexPath) const {
  auto viewer = guideController();
  // The sign is tested before the cast because size_t would turn -1 into a huge index.
  if (!viewer || indexPath.row < 0 || size_t(indexPath.row) >= viewer->toc().size()) return {};
  return viewer->toc()[size_t(indexPath.row)];
}

int64_t GuideContentsViewController::indentationLevelForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  const std::string entry = entryAt(indexPath);
  return IndentationForLevel(entry.empty() ? '2' : entry.front());
}

void GuideContentsViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  auto viewer = guideController();
  if (!viewer || indexPath.row < 0 || size_t(indexPath.row) >= viewer->toc().size()) return;
  const std::string& entry = viewer->toc()[size_t(indexPath.row)];
  // A lone level character carries no title, so there is nothing to jump to.
  if (entry.size() <= 1) return;
  tableView->deselectRowAtIndexPath(indexPath, false);
  // Equal headings share a title but not an anchor: the row's own anchor is the one to
  // jump to whenever the converter named it.
  const std::vector<std::string>& anchors = viewer->tocAnchors();
  // Anchors match entries by position, which holds only while both lists have the same length;
  // otherwise the title without its level character names the section.
  const bool anchored = anchors.size() == viewer->toc().size();
  viewer->loadGuideSection(anchored ? anchors[size_t(indexPath.row)] : entry.substr(1));
}
