// The row of one route segment or one turn instruction: a title of up to two bold lines
// beside the icon and a small bold figure (distance or time) in a narrow column at the
// right edge, so that the figures of a list line up whatever the titles say.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/toolkit/OVTableViewCell.h"

class RouteInstructionTableViewCell : public OVTableViewCell {
 public:
  static std::shared_ptr<RouteInstructionTableViewCell> create(ui::TableViewCellStyle style,
                                                               const std::string& reuseIdentifier);
  std::string className() const override { return "RouteInstructionTableViewCell"; }

  void layoutSubviews() override;

 protected:
  RouteInstructionTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : OVTableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;
  void initialize() override;
};
