// The header row above a result list: a segmented bar of sort orders.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/toolkit/OVTableViewCell.h"

namespace ui {
class SegmentedControl;
}

class OVSortTableViewCell;

class OVSortTableViewCellDelegate {
 public:
  virtual ~OVSortTableViewCellDelegate() = default;
  virtual void sortOptionChanged(OVSortTableViewCell& cell) = 0;
};

class OVSortTableViewCell : public OVTableViewCell {
 public:
  static std::shared_ptr<OVSortTableViewCell> create(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  std::string className() const override { return "OVSortTableViewCell"; }

  // The localization key of a sort mode: 0 by name, 1 by distance, 2 by location, 3 by
  // date, 4 no sort, 5 contact sort, 6 by size; empty for other numbers.
  static std::string sortOrderKey(int mode);

  // One segment per mode, in the order given; modes without a key get none.
  void reloadWithOptions(const std::vector<int>& modes);
  // The selected segment: an index into the modes last given, not a mode.
  int64_t selectedIndex() const;
  void setSelectedIndex(int64_t index);

  std::shared_ptr<OVSortTableViewCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<OVSortTableViewCellDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<ui::SegmentedControl> sortBar() const { return sortBar_; }

 protected:
  OVSortTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : OVTableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;
  void initialize() override;

 private:
  void sortOptionChanged();

  std::shared_ptr<ui::SegmentedControl> sortBar_;
  std::weak_ptr<OVSortTableViewCellDelegate> delegate_;
};
