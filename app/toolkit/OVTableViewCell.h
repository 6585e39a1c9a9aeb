// The base of the application's own table cells: a minimum height for automatic row
// heights, the product's cell look, and on tablets a background that lives in a tagged
// subview so that the cell itself stays clear.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/ui/TableViewCell.h"

class OVTableViewCell : public ui::TableViewCell {
 public:
  // The tag of the tablet background view.
  static constexpr int64_t kBackgroundViewTag = 9876789;

  static std::shared_ptr<OVTableViewCell> create(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  std::string className() const override { return "OVTableViewCell"; }

  double minHeight() const { return minHeight_; }
  void setMinHeight(double height) { minHeight_ = height; }

  void setBackgroundColor(std::shared_ptr<const ui::Color> color) override;
  double fittingHeightForWidth(double width) override;

 protected:
  OVTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : ui::TableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;
  // Subclasses made through View::make get the style applied here.
  void initialize() override;

 private:
  double minHeight_ = 52;
};
