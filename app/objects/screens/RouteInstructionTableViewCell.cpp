#include "app/objects/screens/RouteInstructionTableViewCell.h"

#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UITableViewCell+Extras.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace {

constexpr int64_t kTitleLines = 2;
constexpr double kTitleFontSize = 14;
constexpr double kDetailFontSize = 10;
constexpr double kTitleHeight = 40;
// The title ends this far from the cell's right edge, leaving room for the figure.
constexpr double kTitleRightMargin = 115;
// The figure's column: its left edge this far from the right edge, and its width.
constexpr double kDetailRightOffset = 60;
constexpr double kDetailWidth = 45;

}  // namespace

std::shared_ptr<RouteInstructionTableViewCell> RouteInstructionTableViewCell::create(
    ui::TableViewCellStyle style, const std::string& reuseIdentifier) {
  return make<RouteInstructionTableViewCell>(style, reuseIdentifier);
}

void RouteInstructionTableViewCell::initialize() {
  OVTableViewCell::initialize();
  textLabel()->setNumberOfLines(kTitleLines);
  textLabel()->setFont(ui::Font::boldSystemFontOfSize(kTitleFontSize));
  detailTextLabel()->setFont(ui::Font::boldSystemFontOfSize(kDetailFontSize));
  detailTextLabel()->setLineBreakMode(ui::LineBreakMode::ByClipping);
  detailTextLabel()->setTextColor(ovTintColorDark());
  makeOVStyle(*this);
}

void RouteInstructionTableViewCell::layoutSubviews() {
  OVTableViewCell::layoutSubviews();
  const double width = bounds().width();
  const double height = contentView()->bounds().height();
  ui::Label& title = *textLabel();
  title.setFrame(
      ui::RectMake(title.frame().origin.x, (height - kTitleHeight) / 2, width - kTitleRightMargin, kTitleHeight));
  ui::Label& detail = *detailTextLabel();
  const double detailHeight = detail.frame().height();
  detail.setFrame(ui::RectMake(width - kDetailRightOffset, (height - detailHeight) / 2, kDetailWidth, detailHeight));
}
