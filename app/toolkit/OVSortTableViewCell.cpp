/*
 * Shows sort choices as a segmented control and passes a change of segment on to a weakly held
 * delegate. Modes are numbers that index a table of localization keys; reloadWithOptions turns
 * them into titled segments. After that the cell knows segment positions only, so its user has to
 * keep the modes to make sense of selectedIndex.
 */
#include "app/toolkit/OVSortTableViewCell.h"

#include <array>

#include "app/base/Localization.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Pasteboard.h"

namespace {

// The position in this table is the mode number, so moving an entry changes what an existing mode
// means.
constexpr std::array<const char*, 7> kSortOrderKeys = {
    "SortOrder.ByName", "SortOrder.ByDistance",  "SortOrder.ByLocation", "SortOrder.ByDate",
    "SortOrder.NoSort", "SortOrder.ContactSort", "SortOrder.BySize",
};

}  // namespace

std::shared_ptr<OVSortTableViewCell> OVSortTableViewCell::create(ui::TableViewCellStyle style,
                                                                 const std::string& reuseIdentifier) {
  return make<OVSortTableViewCell>(style, reuseIdentifier);
}

std::string OVSortTableViewCell::sortOrderKey(int mode) {
  // Any int may be passed: -1 and 7 both give an empty string, which reloadWithOptions takes as
  // the sign to skip the mode.
  if (mode < 0 || mode >= static_cast<int>(kSortOrderKeys.size())) return {};
  return kSortOrderKeys[mode];
}

void OVSortTableViewCell::initialize() {
  // The base has to run first: it sets a minimum height of 52 and the common style, which the
  // lines below partly replace.
  OVTableViewCell::initialize();
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  setBackgroundColor(ovHeaderBackgroundColor());
  setMinHeight(36);
  sortBar_ = ui::SegmentedControl::create({});
  sortBar_->setFrame(ui::EdgeInsetsInsetRect(contentView()->bounds(), {7, 7, 7, 7}));
  sortBar_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  sortBar_->setTintColor(ui::Color::whiteColor());
  sortBar_->setApportionsSegmentWidthsByContent(true);
  sortBar_->setTitleTextAttributes({ui::Font::boldSystemFontOfSize(12), ovTintColorOffwhite()}, ui::ControlStateNormal);
  // The cell owns the bar, so a strong pointer in the bar's handler would form a cycle and keep
  // both alive.
  sortBar_->addTarget(this, ui::ControlEventValueChanged, [weak = weak_from_this()](ui::Control&) {
    if (auto self = std::static_pointer_cast<OVSortTableViewCell>(weak.lock())) self->sortOptionChanged();
  });
  contentView()->addSubview(sortBar_);
}

void OVSortTableViewCell::reloadWithOptions(const std::vector<int>& modes) {
  sortBar_->removeAllSegments();
  for (int mode : modes) {
    const std::string key = sortOrderKey(mode);
    if (key.empty()) continue;
    // Inserting at the current count appends, so segments have no gaps: modes {0, 9, 3} give name
    // at 0 and date at 1.
    sortBar_->insertSegmentWithTitle("\u25BC " + LocalizedString(key), sortBar_->numberOfSegments());
  }
}

int64_t OVSortTableViewCell::selectedIndex() const { return sortBar_->selectedSegmentIndex(); }

void OVSortTableViewCell::setSelectedIndex(int64_t index) { sortBar_->setSelectedSegmentIndex(index); }

void OVSortTableViewCell::sortOptionChanged() {
  if (auto delegate = delegate_.lock()) delegate->sortOptionChanged(*this);
  ui::ImpactFeedbackGenerator(ui::ImpactFeedbackStyle::Medium).impactOccurred();
}
