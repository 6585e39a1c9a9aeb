#include "app/objects/screens/RouteInstructionTableViewCell.h"

#include <algorithm>

#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UITableViewCell+Extras.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace {

constexpr int64_t kTitleLines = 2;
constexpr double kTitleFontSize = 14;
constexpr double kDetailFontSize = 10;
constexpr double kTitleHeight = 40;
// The figure's column: its left edge this far from the right edge, and its width.
constexpr double kDetailRightOffset = 60;
constexpr double kDetailWidth = 45;
// The title ends at least this far before the figure's column: a long title wraps there
// rather than running into the figure, whatever width the list has (the tablet's sidebar
// is narrow).
constexpr double kTitleToDetailGap = 8;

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
  ui::Label& detail = *detailTextLabel();
  const double detailHeight = detail.frame().height();
  detail.setFrame(ui::RectMake(width - kDetailRightOffset, (height - detailHeight) / 2, kDetailWidth, detailHeight));
  ui::Label& title = *textLabel();
  const double titleX = title.frame().origin.x;
  const double titleWidth = std::max(0.0, detail.frame().minX() - kTitleToDetailGap - titleX);
  title.setFrame(ui::RectMake(titleX, (height - kTitleHeight) / 2, titleWidth, kTitleHeight));
}
