/*
 * Builds the detail screens of listings: a plain one, one for a transit line that lists its stops,
 * and one for a transit stop that lists its lines grouped by route type. setObjectInternal turns
 * the shown listing into stop or line records, createModel appends sections sized from them, and
 * the row methods find a record by section key and row, passing other rows to the base. The model
 * has to be rebuilt after the records change, because it holds their counts. A tap on a transit
 * row pushes that listing's screen, while a long press selects the listing.
 */
#include "app/objects/screens/ListingDetailViewController.h"

#include <utility>

#include "app/base/Localization.h"
#include "app/objects/PublicTransitStopCell.h"
#include "app/objects/TransitBadges.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "data/MapObjects.h"
#include "platform/ns/Format.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

constexpr double kStopRowHeight = 52;
constexpr double kLineImageWidth = 44;
constexpr double kLineTextGap = 2;
constexpr double kBadgeLeft = 5;

// One set of lookups shared by the listing screens and created on first use. Either function in it
// may be unset, so test it before calling.
ListingDetailViewController::TransitSources& Sources() {
  static ListingDetailViewController::TransitSources sources;
  return sources;
}

ListingDetailViewController::DisplayRecords DisplayRecordsOf(UserListing* listing) {
  const auto& lookup = Sources().displayRecords;
  return lookup ? lookup(listing) : ListingDetailViewController::DisplayRecords{};
}

// The stop's own record of the line: each stop's records are built apart from the line's,
// so the line is found by its relation, not by its address.
const PublicTransit::LineInfo* SameLineAtStop(const PublicTransit::StopInfo& stop,
                                              const PublicTransit::LineInfo* line) {
  // Without a listing there is no map object to compare, so the line goes back unchanged, as it
  // also does when neither list holds a match.
  if (!line || !line->listing) return line;
  for (const auto* lines : {&stop.directLines, &stop.areaLines}) {
    for (const RefPtr<PublicTransit::LineInfo>& candidate : *lines) {
      if (candidate.get() == line) return line;
      if (candidate && candidate->listing &&
          MapObjectsEqual(candidate->listing->mapObject(), line->listing->mapObject())) {
        return candidate.get();
      }
    }
  }
  return line;
}

}  // namespace

// ---- Listing

void ListingDetailViewController::setTransitSources(TransitSources sources) { Sources() = std::move(sources); }

const ListingDetailViewController::TransitSources& ListingDetailViewController::transitSources() { return Sources(); }

std::shared_ptr<ListingDetailViewController> ListingDetailViewController::create() {
  return make<ListingDetailViewController>();
}

std::shared_ptr<DetailViewController> ListingDetailViewController::screenForListing(UserObject* object) {
  if (!object || object->kind != UK_LISTING) return nullptr;
  auto* listing = static_cast<UserListing*>(object);
  // The route relation test comes first, so a listing that passes both tests opens as a line. The
  // screen is returned empty and gets its object afterwards.
  if (IsRouteRelationListing(listing)) return TransitLineDetailViewController::create();
  if (IsTransitStopListing(listing)) return TransitStopDetailViewController::create();
  return create();
}

void ListingDetailViewController::setObjectInternal(UserObject* object) {
  listing_ = object && object->kind == UK_LISTING ? static_cast<UserListing*>(object) : nullptr;
}

void ListingDetailViewController::updateButtonsCell(OVButtonsTableViewCell& cell) {
  if (listing_ && listing_->mapObject() && sharedAppDelegate().isPointObject(listing_)) {
    updateButtonsCellAddPointObjectButtons(cell);
  }
  updateButtonsCellAddViewButton(cell);
}

// Answers an empty key when there is no model or the section is out of range. Callers compare the
// key with that of their own section, so such an index falls through to the base or is ignored.
std::string ListingDetailViewController::sectionKey(int64_t section) const {
  auto shown = model();
  if (!shown || section < 0 || section >= shown->sectionCount()) return {};
  return shown->infoForSection(section)->key().value_or("");
}

// Does nothing for a null target, for a listing without a screen, or when this screen is not in a
// navigation stack.
void ListingDetailViewController::pushScreenForListing(UserListing* target) {
  ui::NavigationController* navigation = navigationController();
  auto screen = target ? sharedAppDelegate().viewControllerForObject(target) : nullptr;
  if (screen && navigation) navigation->pushViewController(screen, true);
}

// ---- Transit line

std::shared_ptr<TransitLineDetailViewController> TransitLineDetailViewController::create() {
  return make<TransitLineDetailViewController>();
}

void TransitLineDetailViewController::setObjectInternal(UserObject* object) {
  // Has to run first, since listing() below answers what the base stores here.
  ListingDetailViewController::setObjectInternal(object);
  // Cleared before the early returns, so a null object or one of another kind leaves nothing of
  // the previous line behind.
  line_ = nullptr;
  stops_.clear();
  UserListing* shown = listing();
  if (!shown) return;
  line_ = DisplayRecordsOf(shown).line;
  // Without a display record the line is built from the map object. With neither, line_ stays null
  // and only the standard sections appear.
  if (!line_ && shown->mapObject()) line_ = new PublicTransit::LineInfo(shown->mapObject());
  const PublicTransit::TileDataLookup& tiles = transitSources().tileData;
  if (!line_ || !tiles) return;
  // Stops that the tile lookup cannot resolve are dropped, so stops_ can be shorter than
  // line_->stops: 12 stops with 2 unresolved give 10 rows. Rows therefore index stops_, whose
  // entries are non-null.
  for (const RefPtr<UserListing>& stop : line_->stops) {
    if (RefPtr<PublicTransit::StopInfo> info = PublicTransit::FindStopInfo(stop.get(), tiles)) stops_.push_back(info);
  }
}

std::shared_ptr<QVTableViewModel> TransitLineDetailViewController::createModel() {
  QVTableViewModel::Sections sections = standardSections();
  // An empty list adds no section, which avoids a "Stops" header with nothing under it.
  if (!stops_.empty()) {
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kStopsSection, int64_t(stops_.size())));
  }
  return QVTableViewModel::modelWithSections(sections);
}

std::shared_ptr<ui::TableViewCell> TransitLineDetailViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                          ui::IndexPath indexPath) {
  if (sectionKey(indexPath.section) != kStopsSection || indexPath.row < 0 || size_t(indexPath.row) >= stops_.size()) {
    return ListingDetailViewController::cellForRowAtIndexPath(tableView, indexPath);
  }
  auto cell = std::dynamic_pointer_cast<PublicTransitStopCell>(tableView->dequeueReusableCellWithIdentifier(kStopCell));
  if (!cell) cell = PublicTransitStopCell::cellWithReuseIdentifier(kStopCell);
  // The shown line is never among the badges of its own stops.
  const PublicTransit::StopInfo& stop = *stops_[size_t(indexPath.row)];
  cell->setInfoSkipLine(stop, SameLineAtStop(stop, line_.get()));
  return cell;
}

std::string TransitLineDetailViewController::titleForHeaderInSection(ui::TableView* tableView, int64_t section) {
  if (sectionKey(section) == kStopsSection) return LocalizedString("Stops");
  return ListingDetailViewController::titleForHeaderInSection(tableView, section);
}

double TransitLineDetailViewController::heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  if (sectionKey(indexPath.section) == kStopsSection) return kStopRowHeight;
  return ListingDetailViewController::heightForRowAtIndexPath(tableView, indexPath);
}

void TransitLineDetailViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  tableView->deselectRowAtIndexPath(indexPath, false);
  if (sectionKey(indexPath.section) != kStopsSection) {
    ListingDetailViewController::didSelectRowAtIndexPath(tableView, indexPath);
    return;
  }
  if (indexPath.row >= 0 && size_t(indexPath.row) < stops_.size()) {
    pushScreenForListing(stops_[size_t(indexPath.row)]->listing.get());
  }
}

void TransitLineDetailViewController::didLongPressRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  if (sectionKey(indexPath.section) != kStopsSection || indexPath.row < 0 || size_t(indexPath.row) >= stops_.size()) {
    return;
  }
  selectObject(stops_[size_t(indexPath.row)]->listing.get());
}

// ---- Transit stop

std::shared_ptr<TransitStopDetailViewController> TransitStopDetailViewController::create() {
  return make<TransitStopDetailViewController>();
}

void TransitStopDetailViewController::setObjectInternal(UserObject* object) {
  ListingDetailViewController::setObjectInternal(object);
  stop_ = nullptr;
  lines_.clear();
  UserListing* shown = listing();
  if (!shown) return;
  stop_ = DisplayRecordsOf(shown).stop;
  const PublicTransit::TileDataLookup& tiles = transitSources().tileData;
  // The tiles are searched only when no display record exists. If that finds nothing either, the
  // screen has no line sections.
  if (!stop_ && tiles) stop_ = PublicTransit::FindStopInfo(shown, tiles);
  if (!stop_) return;
  // Direct lines go in before area lines, which puts them first within each group and lets them
  // decide the order of the groups.
  for (const RefPtr<PublicTransit::LineInfo>& line : stop_->directLines) addLine(line);
  for (const RefPtr<PublicTransit::LineInfo>& line : stop_->areaLines) addLine(line);
}

// Appends the line to the group of its route type, or opens a new group at the end. Groups keep
// the order in which their types first appear: bus, tram, bus gives a bus group of two followed by
// a tram group of one.
void TransitStopDetailViewController::addLine(const RefPtr<PublicTransit::LineInfo>& line) {
  if (!line) return;
  for (LineGroup& group : lines_) {
    if (group.first == line->routeTypeName) {
      group.second.push_back(line);
      return;
    }
  }
  lines_.emplace_back(line->routeTypeName, std::vector<RefPtr<PublicTransit::LineInfo>>{line});
}

// Compares map objects rather than addresses, because the line's stops may be different records of
// the same place. A shown listing without a map object matches no line.
bool TransitStopDetailViewController::lineServesStop(const PublicTransit::LineInfo& line) const {
  UserListing* shown = listing();
  if (!shown || !shown->mapObject()) return false;
  for (const RefPtr<UserListing>& stop : line.stops) {
    if (stop && MapObjectsEqual(stop->mapObject(), shown->mapObject())) return true;
  }
  return false;
}

std::shared_ptr<QVTableViewModel> TransitStopDetailViewController::createModel() {
  QVTableViewModel::Sections sections = standardSections();
  for (size_t index = 0; index < lines_.size(); ++index) {
    // The line sections share one key, and the offset tells them apart by holding the index into
    // lines_. With three standard sections and two groups, table sections 3 and 4 carry offsets 0
    // and 1.
    sections.push_back(QVTableViewModelSection::infoWithKeyOffsetAndItemCount(kLinesSection, int64_t(index),
                                                                              int64_t(lines_[index].second.size())));
  }
  return QVTableViewModel::modelWithSections(sections);
}

// Answers null for a row that is not a line, which callers take as the sign to use the base's
// behaviour or do nothing. The pointer belongs to lines_ and should not be kept past a change of
// object.
PublicTransit::LineInfo* TransitStopDetailViewController::lineAtIndexPath(ui::IndexPath indexPath) const {
  if (sectionKey(indexPath.section) != kLinesSection) return nullptr;
  // A matching key proves that the model exists and the section is in range, so neither is tested
  // again.
  const int64_t group = model()->infoForSection(indexPath.section)->offset();
  if (group < 0 || size_t(group) >= lines_.size()) return nullptr;
  const auto& lines = lines_[size_t(group)].second;
  if (indexPath.row < 0 || size_t(indexPath.row) >= lines.size()) return nullptr;
  return lines[size_t(indexPath.row)].get();
}

std::shared_ptr<ui::Label> TransitStopDetailViewController::getPubTransitLineLabelForCell(ui::TableViewCell& cell) {
  if (auto* imageCell = dynamic_cast<ImageTableViewCell*>(&cell)) imageCell->setForceIndent(true);
  // A reused cell already carries its badge, found by tag; adding another would stack labels on
  // top of each other.
  if (auto found = std::dynamic_pointer_cast<ui::Label>(cell.contentView()->viewWithTag(kBadgeTag))) return found;
  std::shared_ptr<ui::Label> label = MakeTransitLineBadgeLabel(kBadgeHeight);
  label->setTag(kBadgeTag);
  ui::Rect frame = label->frame();
  frame.origin = {kBadgeLeft, cell.bounds().height() / 2 - kBadgeHeight / 2};
  label->setFrame(frame);
  // The origin is centred for the cell's present height, and the flexible margins keep it centred
  // when the cell is resized later.
  label->setAutoresizingMask(ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
  cell.contentView()->addSubview(label);
  return label;
}

std::shared_ptr<ui::TableViewCell> TransitStopDetailViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                          ui::IndexPath indexPath) {
  PublicTransit::LineInfo* line = lineAtIndexPath(indexPath);
  if (!line) return ListingDetailViewController::cellForRowAtIndexPath(tableView, indexPath);
  // The separate reuse identifier keeps cells with a badge and a tint away from rows of other
  // kinds.
  std::shared_ptr<ImageTableViewCell> cell = imageCellForTableView(tableView, std::string(kLinesSection));
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  cell->setImageWidth(kLineImageWidth);
  cell->setTextGap(kLineTextGap);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  cell->textLabel()->setText(line->name);
  // Set even when an end of the line is unknown, so that a reused cell does not keep the previous
  // line's route.
  cell->detailTextLabel()->setText(
      !line->from.empty() && !line->to.empty() ? ns::format("%@ → %@", line->from, line->to) : std::string());
  ConfigureTransitLineBadge(*getPubTransitLineLabelForCell(*cell), *line);
  // Lines that stop elsewhere in the stop's area are tinted.
  cell->setBackgroundColor(lineServesStop(*line) ? ovCellBackgroundColor()
                                                 : ui::Color::colorWithRedGreenBlueAlpha(0.9, 0.8, 0.8, 0.9));
  return cell;
}

std::string TransitStopDetailViewController::titleForHeaderInSection(ui::TableView* tableView, int64_t section) {
  if (sectionKey(section) != kLinesSection)
    return ListingDetailViewController::titleForHeaderInSection(tableView, section);
  const int64_t group = model()->infoForSection(section)->offset();
  // A group without a type name gets no title, since there would be no name to complete the
  // localization key. A type named "bus" looks up "ListingDetailView.LineHeaders.bus".
  if (group < 0 || size_t(group) >= lines_.size() || lines_[size_t(group)].first.empty()) return {};
  return LocalizedString(ns::format("ListingDetailView.LineHeaders.%s", lines_[size_t(group)].first));
}

void TransitStopDetailViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  PublicTransit::LineInfo* line = lineAtIndexPath(indexPath);
  // The base handles its own rows entirely, so deselecting here is left to the line rows.
  if (!line) {
    ListingDetailViewController::didSelectRowAtIndexPath(tableView, indexPath);
    return;
  }
  tableView->deselectRowAtIndexPath(indexPath, true);
  pushScreenForListing(line->listing.get());
}

void TransitStopDetailViewController::didLongPressRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  if (PublicTransit::LineInfo* line = lineAtIndexPath(indexPath)) selectObject(line->listing.get());
}
