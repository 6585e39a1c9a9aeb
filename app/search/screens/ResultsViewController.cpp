/*
 * Drives a screen that lists what a ResultsManager finds, with search, sorting, section headers
 * and a message band above the rows. reloadData() and refreshData() pass the map's center and
 * bounds to the manager; its callbacks then lead to reloadTables(), which rebuilds the section
 * model and makes the table read it again. The data source methods turn a table section into a
 * manager section through that model. Flags for being offscreen, reordering and swiping hold
 * updates back, and needsReload_ remembers a postponed reload. The view must be loaded before the
 * manager's delegate is set, and viewWillAppear() must clear offscreen_ before data is asked for.
 */
#include "app/search/screens/ResultsViewController.h"

#include <algorithm>

#include "app/base/Localization.h"
#include "app/base/LocalizedMessage.h"
#include "app/datasets/DataManagement.h"
#include "app/routing/OVLocationManager.h"
#include "app/search/PDBHelper.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/OVSectionHeaderView.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIImageView+ActivityIndicator.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "app/toolkit/UISearchController+OVStyle.h"
#include "app/toolkit/UITableView+Extras.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

// Used with automatic row heights, as a first guess until a row has been measured.
constexpr double kEstimatedRowHeight = 52;
constexpr double kHeaderHeight = 26;
constexpr double kBlockerCornerRadius = 10;
constexpr double kBlockerWidth = 280;
constexpr double kBlockerHeight = 120;
constexpr double kBlockerInset = 16;
// Around the panel in the band it takes above the list.
constexpr double kBlockerMargin = 8;
constexpr double kDismissableBlockerAlpha = 0.8;
// An empty list's words, in the list's footer under its search field and sort bar.
constexpr double kEmptyMessageHeight = 120;
constexpr double kEmptyMessageInset = 20;
// Names the entry inside the saved state dictionary. Changing it makes the choices users have
// already saved unreadable.
constexpr const char* kStateSortKey = "Sort";

// The blocker is a band of its own above the list, never over its rows: what it says
// reads on its own, and every row stays in sight and takes the first tap. A tap on a
// hint's panel dismisses it; one that cannot be dismissed takes touches on its panel
// alone.
class BlockerView : public ui::View {
 public:
  static std::shared_ptr<BlockerView> create(ui::Rect frame) {
    auto view = make<BlockerView>();
    view->setFrame(frame);
    return view;
  }
  void setPassesTouchesBesidePanel(bool passes) { passes_ = passes; }
  // A hit on this view itself means the clear area beside the panel. Returning null there lets the
  // touch go on to what lies behind, while hits on the panel or its label are kept.
  std::shared_ptr<ui::View> hitTest(ui::Point point, const ui::Event* event) override {
    std::shared_ptr<ui::View> hit = ui::View::hitTest(point, event);
    return passes_ && hit.get() == this ? nullptr : hit;
  }

 private:
  friend class ui::View;
  BlockerView() = default;
  bool passes_ = false;
};

}  // namespace

// The whole world units are scaled to Mercator meters and shifted so that zero lies in the middle
// of the world. Mercator stretches lengths by one over the cosine of the latitude, so the result
// is multiplied by that cosine: at 60 degrees a unit covers half the ground it covers at the
// equator.
double MetersPerWorldUnitAt(Vec2Cd center) {
  double x = double(uint32_t(center.x)) * kMetersPerWorldUnit - kMercatorHalfWorld;
  double y = double(uint32_t(center.y)) * kMetersPerWorldUnit - kMercatorHalfWorld;
  return MercatorMetersCosLatitude(x, y) * kMercatorWorldWidth / kWorldSize;
}

// Fills the four parts of a cell on both paths, since a reused cell still shows its former row.
// Values the manager does not have become empty text.
void ConfigureResultCell(TypeLabelTableViewCell& cell, const ResultsManager& manager, const result_t* result) {
  if (!result) {
    // A row the manager no longer has (its set was just replaced) shows nothing until
    // the list reloads.
    cell.textLabel()->setText("");
    cell.imageView()->setImage(nullptr);
    cell.detailTextLabel()->setText("");
    cell.typeLabel()->setText("");
    return;
  }
  cell.textLabel()->setText(manager.titleForResult(result).value_or(""));
  cell.imageView()->setImage(manager.imageForResult(result));
  std::string detail = manager.descriptionForResult(result).value_or("");
  // The three bytes are a zero width space in UTF-8. A description that starts with this invisible
  // mark goes to setDarkUnitText() for its styling; rfind with position 0 tests the start alone
  // and does not search the rest.
  if (detail.rfind("\xE2\x80\x8B", 0) == 0) {
    setDarkUnitText(*cell.detailTextLabel(), detail);
  } else {
    cell.detailTextLabel()->setText(detail);
  }
  cell.typeLabel()->setText(manager.distanceAndLocationStringForResult(result).value_or(""));
}

// The first source that is set wins: a finished controller, then an object, then the remaining
// info, which the app delegate turns into a screen. Without any info there is no screen, and the
// caller must check for null.
std::shared_ptr<ui::ViewController> ViewControllerForResultInfo(const std::optional<ResultInfoScreen>& info) {
  if (!info) return nullptr;
  if (info->controller) return info->controller;
  if (info->object) return sharedAppDelegate().viewControllerForObject(info->object.get());
  return sharedAppDelegate().viewControllerForResultInfo(*info);
}

std::shared_ptr<ResultsViewController> ResultsViewController::create(std::shared_ptr<ResultsManager> manager) {
  return make<ResultsViewController>(std::move(manager));
}

// Covers a controller destroyed while still observing. After viewWillDisappear() the list is empty
// and nothing is removed twice.
ResultsViewController::~ResultsViewController() {
  for (auto token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
}

// Builds the views by hand at a provisional 320 by 480; viewDidLayoutSubviews() later gives the
// list, band and panel their real frames. The panel has no field of its own and is reached as the
// label's superview, so the label must stay its direct child.
void ResultsViewController::loadView() {
  auto root = ui::View::create({{0, 0}, {320, 480}});
  root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  tableView_ = ui::TableView::create(root->bounds(), ui::TableViewStyle::Plain);
  tableView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  root->addSubview(tableView_);

  // The field holds a plain view, but showLocalizedBlockerMessage() casts it to BlockerView
  // without a check, so no other type may be put here.
  blockerView_ = BlockerView::create({{0, 0}, root->bounds().size});
  blockerView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  blockerView_->setBackgroundColor(ui::Color::clearColor());
  blockerView_->setHidden(true);
  auto panel = ui::View::create(
      {{(root->bounds().size.width - kBlockerWidth) / 2, kBlockerMargin}, {kBlockerWidth, kBlockerHeight}});
  blockerLabel_ = ui::Label::create(
      {{kBlockerInset, kBlockerInset}, {kBlockerWidth - 2 * kBlockerInset, kBlockerHeight - 2 * kBlockerInset}});
  blockerLabel_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  blockerLabel_->setNumberOfLines(0);
  blockerLabel_->setTextAlignment(ui::TextAlignment::Center);
  blockerLabel_->setTextColor(ui::Color::whiteColor());
  panel->addSubview(blockerLabel_);
  blockerView_->addSubview(panel);
  // The recognizer sits on the whole band, not on the panel. Which touches reach it is decided by
  // BlockerView::hitTest(), and blockerClicked() ignores taps on a message that cannot be
  // dismissed.
  blockerView_->addGestureRecognizer(
      ui::TapGestureRecognizer::create(this, [weak = weak_from_this()](ui::GestureRecognizer&) {
        if (auto self = std::dynamic_pointer_cast<ResultsViewController>(weak.lock())) self->blockerClicked();
      }));
  root->addSubview(blockerView_);
  setView(root);
}

void ResultsViewController::viewDidLoad() {
  OVViewController::viewDidLoad();
  blockerLabel_->superview()->layer().setCornerRadius(kBlockerCornerRadius);
  tableView_->setRowHeight(ui::TableViewAutomaticDimension);
  tableView_->setEstimatedRowHeight(kEstimatedRowHeight);
  makeOVStyle(*tableView_);
  setLongPressEnabled(*tableView_, true);

  auto self = std::dynamic_pointer_cast<ResultsViewController>(shared_from_this());
  sortCell_ = OVSortTableViewCell::create(ui::TableViewCellStyle::Default, kSortSectionKey);
  sortCell_->setDelegate(std::static_pointer_cast<OVSortTableViewCellDelegate>(self));
  // A search controller that is already there is kept along with its setup; a new one shows its
  // results in this same table, hence the null results controller and the undimmed background.
  if (!searchController_) {
    searchController_ = ui::SearchController::create(nullptr);
    searchController_->setDelegate(std::static_pointer_cast<ui::SearchControllerDelegate>(self));
    searchController_->setSearchResultsUpdater(std::static_pointer_cast<ui::SearchResultsUpdating>(self));
    searchController_->setObscuresBackgroundDuringPresentation(false);
    makeOVStyle(*searchController_);
    searchController_->searchBar()->sizeToFit();
    tableView_->setTableHeaderView(searchController_->searchBar());
  }

  resultsManager_->setDelegate(std::static_pointer_cast<ResultsManagerDelegate>(self));
  resultsManager_->setResultsFilter(resultsFilter_);
  // This is a starting order. loadState() replaces it on appearing if a usable choice was saved.
  resultsManager_->setSortOrder(SortOrder(initialSort_));
  resultsManager_->setUomSortKey(uomSortKey_);
}

void ResultsViewController::viewWillAppear(bool animated) {
  OVViewController::viewWillAppear(animated);
  // Has to come before the load at the end, because reloadData() and refreshData() do no work
  // while the screen counts as offscreen.
  offscreen_ = false;
  world_ = PDBHelper::sharedHelper()->world();
  auto self = std::dynamic_pointer_cast<ResultsViewController>(shared_from_this());
  // viewDidDisappear() takes both away, so they are set again each time the screen appears.
  tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
  tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));

  auto& center = ns::NotificationCenter::defaultCenter();
  std::weak_ptr<ResultsViewController> weak = self;
  observers_.push_back(center.addObserver(kUpdateInvalidatedDataNotification, {}, [weak](const ns::Notification&) {
    if (auto s = weak.lock()) s->flushCache();
  }));
  observers_.push_back(center.addObserver(kOVLocationChanged, {}, [weak](const ns::Notification&) {
    if (auto s = weak.lock()) s->currentLocationChanged();
  }));
  observers_.push_back(
      center.addObserver(ui::KeyboardWillChangeFrameNotification, {}, [weak](const ns::Notification& note) {
        if (auto s = weak.lock()) s->keyboardWillChangeFrame(note);
      }));
  observers_.push_back(center.addObserver(ui::KeyboardWillHideNotification, {}, [weak](const ns::Notification&) {
    if (auto s = weak.lock()) s->keyboardWillHide();
  }));

  // Restores the sort order before any results are requested, so they arrive in the user's order
  // at once.
  loadState();
  // Results the manager still holds are just refreshed with the current map position. A reload put
  // off while the screen was away, or a manager with no results, needs the full load.
  if (resultsManager_->hasCollectionResults() && !needsReload_) {
    refreshData();
  } else {
    reloadData();
  }
}

void ResultsViewController::viewWillDisappear(bool animated) {
  OVViewController::viewWillDisappear(animated);
  saveState();
  for (auto token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
  // The tokens are forgotten as well, so that neither the destructor nor the next disappearance
  // removes them again.
  observers_.clear();
}

void ResultsViewController::viewDidDisappear(bool animated) {
  OVViewController::viewDidDisappear(animated);
  offscreen_ = true;
  world_.reset();
  tableView_->setDelegate({});
  tableView_->setDataSource({});
}

// Splits the space below the navigation bar into the message band and the list. With bounds of 320
// by 480 and a bar covering the top 64, 416 remain; a visible band takes 120 + 2 * 8 = 136 of
// them, so the list starts at 200 and is 280 high. With the band hidden the list gets all 416.
void ResultsViewController::viewDidLayoutSubviews() {
  OVViewController::viewDidLayoutSubviews();
  ui::Rect bounds = view()->bounds();
  double top = 0;
  ui::NavigationController* navigation = navigationController();
  if (navigation && !navigation->isNavigationBarHidden() && view()->window()) {
    double barBottom =
        navigation->navigationBar()->convertRectToView(navigation->navigationBar()->bounds(), nullptr).maxY();
    // Both edges are measured in window coordinates, so a view that already starts below the bar
    // gets a top of 0 and not a second gap.
    double mine = view()->convertRectToView(bounds, nullptr).minY();
    top = std::clamp(barBottom - mine, 0.0, bounds.size.height);
  }
  const double width = bounds.size.width, height = bounds.size.height - top;
  const double band = blockerView_->isHidden() ? 0 : std::min(kBlockerHeight + 2 * kBlockerMargin, height);
  const ui::Rect blocker{{0, top}, {width, band}};
  const ui::Rect list{{0, top + band}, {width, height - band}};
  // Frames are set only when they differ, which avoids needless layout passes from within layout.
  if (tableView_->frame() != list) tableView_->setFrame(list);
  if (blockerView_->frame() != blocker) blockerView_->setFrame(blocker);
  // The panel shrinks on narrow screens: at a width of 320 it stays 280 wide and starts at 20,
  // while at 200 it becomes 184 wide and starts at 8.
  const double panelWidth = std::max(0.0, std::min(kBlockerWidth, width - 2 * kBlockerMargin));
  const ui::Rect panel{{(width - panelWidth) / 2, kBlockerMargin}, {panelWidth, kBlockerHeight}};
  if (blockerLabel_->superview()->frame() != panel) blockerLabel_->superview()->setFrame(panel);
}

void ResultsViewController::didReceiveMemoryWarning() { flushCache(); }

void ResultsViewController::setEditing(bool editing, bool animated) {
  OVViewController::setEditing(editing, animated);
  // Editing can be switched before the view is loaded, when there is no table yet.
  if (tableView_) tableView_->setEditing(editing, animated);
}

void ResultsViewController::flushCache() {
  // A screen in view keeps its data, since its rows are read straight from the manager. On the way
  // back viewWillAppear() does a full load if the manager has no results left.
  if (offscreen_) resultsManager_->clearData();
}

// ---- state

void ResultsViewController::reloadSortBarWithSelectedIndex(int64_t index) {
  std::vector<int> modes;
  for (SortOrder order : resultsManager_->sortOptions()) modes.push_back(int(order));
  sortCell_->reloadWithOptions(modes);
  sortCell_->setSelectedIndex(index);
}

// Stores the position in the sort bar, not the sort order itself. If sortOptions() changes its
// order, a saved 1 means whatever then stands second. Screens without an identity key save
// nothing.
void ResultsViewController::saveState() {
  std::optional<std::string> key = stateIdentityKey();
  if (!key || !sortCell_) return;
  ns::Value::Dictionary state{{kStateSortKey, ns::Value(sortCell_->selectedIndex())}};
  ns::UserDefaults::standardUserDefaults()->setObjectForKey(ns::Value(state), "State." + *key);
}

// Brings the sort bar and the manager to the same order, from the saved index if it is usable and
// otherwise from initialSort_. If initialSort_ is not among the options either, both are left as
// they were.
void ResultsViewController::loadState() {
  std::vector<SortOrder> options = resultsManager_->sortOptions();
  std::optional<ns::Value::Dictionary> state;
  if (std::optional<std::string> key = stateIdentityKey())
    state = ns::UserDefaults::standardUserDefaults()->dictionaryForKey("State." + *key);
  if (state) {
    auto sort = state->find(kStateSortKey);
    // A state without the sort entry gives -1, which fails the range test below just as an index
    // that is too large does.
    int64_t index = sort == state->end() ? -1 : sort->second.integerValue();
    // A saved index beyond today's options counts as nothing saved.
    if (index >= 0 && size_t(index) < options.size()) {
      reloadSortBarWithSelectedIndex(index);
      resultsManager_->setSortOrder(options[size_t(index)]);
      return;
    }
  }
  auto found = std::find(options.begin(), options.end(), SortOrder(initialSort_));
  if (found == options.end()) return;
  reloadSortBarWithSelectedIndex(found - options.begin());
  resultsManager_->setSortOrder(*found);
  saveState();
}

void ResultsViewController::sortOptionChanged(OVSortTableViewCell& cell) {
  std::vector<SortOrder> options = resultsManager_->sortOptions();
  int64_t index = cell.selectedIndex();
  if (index < 0 || size_t(index) >= options.size()) return;
  resultsManager_->setSortOrder(options[size_t(index)]);
  // Kept at once: a quit with the screen still open must not lose the user's choice.
  saveState();
  // NoSort asks the manager to load its results anew, while the other orders are applied by
  // refreshing what it has. The flag makes displayResultsChanged() attach the search bar again
  // once the new results are there.
  if (options[size_t(index)] == NoSort) {
    needsSearchBarFix_ = true;
    reloadData();
  } else {
    refreshData();
  }
}

// ---- reloading

void ResultsViewController::reloadData() {
  if (offscreen_ || isReordering_ || isSwipeDeleting_) {
    needsReload_ = true;
    return;
  }
  refreshMapInfo();
  resultsManager_->reloadData();
  // Redraws at once, so that a running search can show its "searching" row; the manager's
  // callbacks redraw again when something changes.
  reloadTables();
}

void ResultsViewController::endReordering() {
  // Cleared first, or reloadData() would postpone itself once more.
  isReordering_ = false;
  if (needsReload_ && !offscreen_) reloadData();
}

void ResultsViewController::refreshData() {
  // Unlike in reloadData(), a refresh at a bad moment is dropped and not remembered. Coming back
  // from offscreen brings a refresh or a reload anyway.
  if (offscreen_ || isReordering_ || isSwipeDeleting_) return;
  refreshMapInfo();
  resultsManager_->refreshDisplayResults();
}

void ResultsViewController::refreshMapInfo() {
  MapView* map = sharedAppDelegate().mapView();
  // Without a map the manager keeps the center and bounds it was last given.
  if (!map) return;
  Vec2Cd center = map->mapCenter();
  mpc_ = MetersPerWorldUnitAt(center);
  resultsManager_->setMapCenter(center);
  resultsManager_->setMapBounds(map->mapBounds());
}

void ResultsViewController::reloadTables() {
  if (offscreen_ || !tableView_) return;
  if (!model_) model_ = QVTableViewModel::modelWithSections({});
  // The model must be current before the table reloads, because the table takes its section and
  // row counts from it.
  updateModel();
  tableView_->reloadData();
}

// Lays out the sections from top to bottom: sort bar, show-all row, search status, then results.
// Each results section stores the manager's section number as its offset. With a sort bar, a
// show-all row and three manager sections, the results are table sections 2 to 4 with offsets 0 to
// 2, so table section 3 reads manager section 1.
void ResultsViewController::updateModel() {
  bool searching = searchController_ && searchController_->isActive();
  QVTableViewModel::Sections sections;
  // The sort bar is there either regardless of searching or just while a search is active, as the
  // subclass or setup decides for each of the two cases.
  if (showsSortOnSearch(false) || (showsSortOnSearch(true) && searching))
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kSortSectionKey, 1));
  if (showsShowAllOption()) sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kShowAllSectionKey, 1));
  if (searching && !resultsManager_->hasDisplayResults()) {
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(
        resultsManager_->active() ? kSearchingSectionKey : kNoResultsSectionKey, 1));
  }
  for (size_t s = 0; s < resultsManager_->numberOfSections(); ++s) {
    sections.push_back(QVTableViewModelSection::infoWithKeyOffsetAndItemCount(
        kResultsSectionKey, int64_t(s), int64_t(resultsManager_->numberOfResultsInSection(s))));
  }
  model_->setSections(std::move(sections));
}

void ResultsViewController::displayResultsChanged(ResultsManager*) {
  // Fresh results settle a postponed reload. This must precede reloadTables(), since the table
  // reports no sections while the flag is set.
  needsReload_ = false;
  reloadTables();
  if (needsSearchBarFix_ && searchController_ && !searchController_->isActive()) {
    needsSearchBarFix_ = false;
    // Taking the header off first makes the table accept the same bar as a new header and place it
    // again. During an active search this waits, and the flag stays set for a later call.
    tableView_->setTableHeaderView(nullptr);
    tableView_->setTableHeaderView(searchController_->searchBar());
  }
}

void ResultsViewController::activeStateChanged(ResultsManager*) { reloadTables(); }

void ResultsViewController::currentLocationChanged() {
  MapView* map = sharedAppDelegate().mapView();
  // A new position matters to the list while the map's center is locked; refreshData() then passes
  // the center on to the manager.
  if (map && map->centerLocked()) refreshData();
}

// ---- searching

void ResultsViewController::willPresentSearchController(ui::SearchController*) {
  // With no last text, the first update of the new search goes through even if the field is empty.
  lastSearch_.reset();
  if (!needsReloadOnSearch()) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Runs on a later turn of the main queue, after the search has been presented. The screen may be
  // gone by then, hence the weak pointer and the window check.
  dispatch::async(dispatch::mainQueue(), [weak] {
    auto self = std::dynamic_pointer_cast<ResultsViewController>(weak.lock());
    if (self && self->isViewLoaded() && self->view()->window()) self->reloadData();
  });
}

void ResultsViewController::updateSearchResultsForSearchController(ui::SearchController* controller) {
  if (!isViewLoaded() || !view()->window()) return;
  std::string text = controller->searchBar()->text();
  // The controller can report an update without a change of text. Skipping it avoids a repeated
  // search and a jump to the top.
  if (lastSearch_ && *lastSearch_ == text) return;
  lastSearch_ = text;
  scrollToTopAnimated(false);
  resultsManager_->performSearch(text);
}

void ResultsViewController::willDismissSearchController(ui::SearchController*) {
  if (!isViewLoaded() || !view()->window()) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The list is restored in the completion, once the manager has ended its search. Screens that
  // reload for searching load their normal list again; the others pass nullopt, which means no
  // search, as opposed to a search for empty text.
  resultsManager_->endSearchWithCompletion([weak] {
    auto self = std::dynamic_pointer_cast<ResultsViewController>(weak.lock());
    if (!self) return;
    self->needsSearchBarFix_ = false;
    if (self->needsReloadOnSearch()) {
      self->reloadData();
    } else {
      self->resultsManager_->performSearch(std::nullopt);
    }
  });
}

void ResultsViewController::didDismissSearchController(ui::SearchController*) {
  scrollToTopAnimated(false);
  // Whether the sort bar and the status row are shown depends on the search being active, so the
  // sections are rebuilt once it is over.
  reloadTables();
}

void ResultsViewController::scrollToTopAnimated(bool animated) {
  if (!tableView_) return;
  // The resting position lies above zero by the top inset: with an inset of 64 the offset is -64.
  // Scrolling to 0 would leave the first 64 points hidden.
  tableView_->setContentOffset({0, -tableView_->adjustedContentInset().top}, animated);
}

// Adds room below the last row so that it can be scrolled clear of the keyboard. On a screen 568
// high, a keyboard 216 high that ends at 352 gives a bottom inset of 216; one that ends at 568 has
// left and gives 0.
void ResultsViewController::keyboardWillChangeFrame(const ns::Notification& notification) {
  ui::Rect end = ui::Keyboard::frameFromUserInfo(notification.userInfo, ui::KeyboardFrameEndUserInfoKey);
  ui::EdgeInsets inset = tableView_->contentInset();
  // A keyboard leaving the screen ends below it; only one that stays covers the list.
  bool onScreen = end.minY() < ui::Screen::mainScreen()->bounds().maxY();
  inset.bottom = onScreen ? end.size.height : 0;
  tableView_->setContentInset(inset);
}

void ResultsViewController::keyboardWillHide() {
  ui::EdgeInsets inset = tableView_->contentInset();
  inset.bottom = 0;
  tableView_->setContentInset(inset);
}

// ---- blocker and helpers

void ResultsViewController::showLocalizedBlockerMessage(const std::string& key, bool dismissable) {
  // Loads the view if needed, because the label and band used below are created in loadView().
  view();
  blockerDismissable_ = dismissable;
  blockerLabel_->setText(LocalizedString(key));
  blockerLabel_->setTextColor(ui::Color::whiteColor());
  blockerView_->setUserInteractionEnabled(true);
  std::shared_ptr<ui::View> panel = blockerLabel_->superview();
  if (dismissable) {
    panel->setBackgroundColor(ovOverlayBackgroundColor()->colorWithAlphaComponent(kDismissableBlockerAlpha));
  } else {
    panel->setBackgroundColor(ui::Color::colorWithRedGreenBlueAlpha(0.75, 0, 0, 0.75));
  }
  // A dismissable hint takes touches across the whole band, so its tap recognizer gets them. Any
  // other message lets touches beside its panel through.
  std::static_pointer_cast<BlockerView>(blockerView_)->setPassesTouchesBesidePanel(!dismissable);
  // A band already in view keeps its fixed height whatever the text, so a new message needs no
  // layout.
  if (!blockerView_->isHidden()) return;
  blockerView_->setHidden(false);
  view()->setNeedsLayout();
}

void ResultsViewController::showLocalizedEmptyMessage(const std::string& key) {
  view();
  // The band and the footer message are not shown together, so the list gets the band's space
  // back.
  if (!blockerView_->isHidden()) {
    blockerView_->setHidden(true);
    view()->setNeedsLayout();
  }
  // Built on first use and kept for later messages; hiding it merely takes it out of the table.
  if (!emptyFooter_) {
    const double width = tableView_->bounds().size.width;
    emptyFooter_ = ui::View::create({{0, 0}, {width, kEmptyMessageHeight}});
    emptyFooter_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    emptyFooter_->setBackgroundColor(ui::Color::clearColor());
    emptyLabel_ = ui::Label::create({{kEmptyMessageInset, 0}, {width - 2 * kEmptyMessageInset, kEmptyMessageHeight}});
    emptyLabel_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    emptyLabel_->setNumberOfLines(0);
    emptyLabel_->setTextAlignment(ui::TextAlignment::Center);
    emptyLabel_->setTextColor(ui::Color::grayColor());
    emptyFooter_->addSubview(emptyLabel_);
  }
  emptyLabel_->setText(LocalizedString(key));
  if (tableView_->tableFooterView() != emptyFooter_) tableView_->setTableFooterView(emptyFooter_);
}

std::string ResultsViewController::emptyMessage() const {
  return emptyFooter_ && tableView_ && tableView_->tableFooterView() == emptyFooter_ ? emptyLabel_->text()
                                                                                     : std::string();
}

// Clears both kinds of message and may be called before the view is loaded. The footer is touched
// only if it is the empty message, so a footer put there by other code stays.
void ResultsViewController::hideBlocker() {
  if (emptyFooter_ && tableView_ && tableView_->tableFooterView() == emptyFooter_) hideEmptySeparators(*tableView_);
  if (!blockerView_ || blockerView_->isHidden()) return;
  blockerView_->setHidden(true);
  view()->setNeedsLayout();
}

void ResultsViewController::blockerClicked() {
  if (!blockerDismissable_) return;
  // The band is hidden before blockerDismissed() runs, so that hook may show another message
  // without having it hidden again.
  hideBlocker();
  blockerDismissed();
}

void ResultsViewController::spinBegin() { sharedAppDelegate().presentLoadingIndicatorImmediate(false); }

void ResultsViewController::spinEnd() { sharedAppDelegate().dismissLoadingIndicator(); }

// An empty string stands for a section the model does not have, which spares the callers their own
// range checks.
std::string ResultsViewController::keyForSection(int64_t section) const {
  if (!model_ || section < 0 || section >= model_->sectionCount()) return {};
  return model_->infoForSection(section)->key().value_or("");
}

// Null for rows outside the results sections and for rows the manager cannot supply, so callers
// must check. The row number is used as it is; the section is translated through the model's
// offset.
const result_t* ResultsViewController::resultForIndexPath(ui::IndexPath indexPath) const {
  if (!isResultsSection(indexPath.section)) return nullptr;
  int64_t offset = model_->infoForSection(indexPath.section)->offset();
  return resultsManager_->resultForIndexPath(size_t(offset), size_t(indexPath.row));
}

void ResultsViewController::selectObject(RefPtr<UserObject> object) {
  if (selectorDelegate_) selectorDelegate_->viewControllerDidSelectSingleObject(this, std::move(object));
}

void ResultsViewController::selectMultipleObjects(const std::vector<RefPtr<UserObject>>& objects) {
  if (!selectorDelegate_) return;
  UserObjectSelectorDelegate::Selection selection;
  for (const RefPtr<UserObject>& object : objects) selection.emplace_back(object, kObjectSelectionSelected);
  selectorDelegate_->viewControllerDidSelectMultipleObjects(this, selection);
}

// ---- the table

int64_t ResultsViewController::numberOfSectionsInTableView(ui::TableView*) {
  // With a reload pending the table shows nothing, rather than rows counted from results that may
  // have changed.
  if (offscreen_ || needsReload_ || !model_) return 0;
  return model_->sectionCount();
}

int64_t ResultsViewController::numberOfRowsInSection(ui::TableView*, int64_t section) {
  if (!model_ || section >= model_->sectionCount()) return 0;
  return model_->rowCountForSection(section);
}

std::shared_ptr<ui::TableViewCell> ResultsViewController::cellForRowAtIndexPath(ui::TableView* table,
                                                                                ui::IndexPath indexPath) {
  // The section key doubles as the reuse identifier, so a dequeued cell was built for the same
  // kind of section.
  std::string key = keyForSection(indexPath.section);
  // One sort cell serves for the life of the view, because it holds the selected index that
  // saveState() reads.
  if (key == kSortSectionKey) return sortCell_;
  std::shared_ptr<ui::TableViewCell> reused = table->dequeueReusableCellWithIdentifier(key);
  if (key == kSearchingSectionKey || key == kNoResultsSectionKey) {
    // These status rows have fixed text and images, so a reused one needs no setup.
    if (reused) return reused;
    auto cell = ImageTableViewCell::create(ui::TableViewCellStyle::Default, key);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (key == kSearchingSectionKey) {
      cell->textLabel()->setText(LocalizedString("Search.Searching"));
      injectIndicator(*cell->imageView());
    } else {
      cell->textLabel()->setText(LocalizedString("Search.NoResults"));
      cell->imageView()->setImage(ui::Image::named("error"));
    }
    return cell;
  }
  if (key == kShowAllSectionKey) {
    auto cell = std::dynamic_pointer_cast<TypeLabelTableViewCell>(reused);
    // Title and icon are fixed and set once on creation. The count below changes with the results
    // and is written on every use.
    if (!cell) {
      cell = TypeLabelTableViewCell::cellWithReuseIdentifier(key);
      cell->textLabel()->setText(LocalizedString("Search.Local.ShowAll"));
      cell->imageView()->setImage(ui::Image::named("info-map"));
    }
    cell->detailTextLabel()->setText(
        LocalizedMessage("Search.Local.ShowAllResultCount", {int64_t(resultsManager_->getDisplayResultsCount())}));
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<ResultTableViewCell>(reused);
  if (!cell) cell = ResultTableViewCell::cellWithReuseIdentifier(kResultsSectionKey);
  const result_t* result = resultForIndexPath(indexPath);
  // Removes an accessory left from the cell's earlier use, so that the type set below is what
  // shows.
  cell->setAccessoryView(nullptr);
  ConfigureResultCell(*cell, *resultsManager_, result);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  cell->setAccessoryType(selectorMode_ ? ui::TableViewCellAccessoryType::None
                                       : ui::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

std::string ResultsViewController::titleForHeaderInSection(ui::TableView*, int64_t section) {
  // A single section needs no heading, and heightForHeaderInSection() turns the empty title into a
  // height of 0.
  if (!isResultsSection(section) || resultsManager_->numberOfSections() < 2) return {};
  int64_t offset = model_->infoForSection(section)->offset();
  return resultsManager_->titleForHeaderInSection(size_t(offset)).value_or("");
}

double ResultsViewController::heightForHeaderInSection(ui::TableView* table, int64_t section) {
  return titleForHeaderInSection(table, section).empty() ? 0 : kHeaderHeight;
}

std::shared_ptr<ui::View> ResultsViewController::viewForHeaderInSection(ui::TableView* table, int64_t section) {
  std::string title = titleForHeaderInSection(table, section);
  auto header = OVSectionHeaderView::create({{0, 0}, {table->bounds().size.width, kHeaderHeight}});
  // Distance classes carry their unit's letters: "< 100M" would read as a hundred million.
  // The groups' own section keeps the headers' look.
  if (resultsManager_->sortOrder() == ByDistance && title != LocalizedString("Groups"))
    header->setTextAsWritten(title);
  else
    header->setText(title);
  return header;
}

std::vector<std::string> ResultsViewController::sectionIndexTitlesForTableView(ui::TableView*) {
  return resultsManager_->sectionIndexTitles().value_or(std::vector<std::string>{});
}

// Entry 0 of the index stands for the top of the list: it scrolls there itself and returns -1 for
// no section. The other entries are shifted by one and moved past the sections above the results.
// If the results begin at table section 1, entry 3 asks the manager for index 2, and an answer of
// 2 becomes section 3.
int64_t ResultsViewController::sectionForSectionIndexTitle(ui::TableView* table, const std::string&, int64_t index) {
  if (index == 0) {
    table->setContentOffset({0, 0}, false);
    return -1;
  }
  int64_t first = model_ ? model_->indexOfSectionWithKey(kResultsSectionKey) : QVTableViewModelSection::NotFound;
  int64_t offset = int64_t(resultsManager_->sectionOffsetForIndex(size_t(index - 1)));
  return first == QVTableViewModelSection::NotFound ? offset : offset + first;
}

std::optional<ui::IndexPath> ResultsViewController::willSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  // A hint above the list goes with the first row the user picks, which acts as well.
  if (blockerView_ && !blockerView_->isHidden() && blockerDismissable_) blockerClicked();
  return indexPath;
}

void ResultsViewController::didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  std::string key = keyForSection(indexPath.section);
  if (key == kShowAllSectionKey) {
    showAllResults();
  } else if (const result_t* result = resultForIndexPath(indexPath)) {
    // Picking mode returns the object through the delegate and opens no screen. A result without
    // an object then has nothing to hand over, and the tap just ends in the deselection below.
    if (selectorMode_ != 0) {
      // A screen that picks objects hands the tapped one to its caller.
      if (RefPtr<UserObject> object = resultsManager_->userObjectForResult(result)) selectObject(object);
    } else if (auto screen = ViewControllerForResultInfo(resultsManager_->infoViewControllerForResult(result))) {
      if (navigationController()) navigationController()->pushViewController(screen, true);
    }
  }
  table->deselectRowAtIndexPath(indexPath, true);
}

void ResultsViewController::didLongPressRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  // Outside selector mode the pressed object goes to the caller, which shows it on the
  // map, where a tap would open its screen; in selector mode it is picked, as by a tap.
  if (const result_t* result = resultForIndexPath(indexPath)) {
    if (RefPtr<UserObject> object = resultsManager_->userObjectForResult(result)) selectObject(object);
  }
  // Runs for rows without a result as well, so that no row stays highlighted after the press.
  table->deselectRowAtIndexPath(indexPath, true);
}
