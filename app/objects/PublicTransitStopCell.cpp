/*
 * Fills a list row with a transit stop's icon, name and line badges. setInfoSkipLine builds a
 * fresh badge strip for each stop, and layoutSubviews places it under the title; both find the
 * strip by its tag in the content view.
 */
#include "app/objects/PublicTransitStopCell.h"

#include "app/objects/ObjectImage.h"
#include "app/objects/TextBuffer.h"
#include "app/objects/TransitBadges.h"
#include "app/objects/UserObjectDescription.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

std::shared_ptr<PublicTransitStopCell> PublicTransitStopCell::cellWithReuseIdentifier(
    const std::string& reuseIdentifier) {
  return make<PublicTransitStopCell>(ui::TableViewCellStyle::Subtitle, reuseIdentifier);
}

// Null until setInfoSkipLine has run once.
std::shared_ptr<ui::View> PublicTransitStopCell::badgeStrip() const {
  for (const auto& view : contentView()->subviews()) {
    if (view->tag() == kBadgeStripTag) return view;
  }
  return nullptr;
}

void PublicTransitStopCell::setInfoSkipLine(const PublicTransit::StopInfo& info,
                                            const PublicTransit::LineInfo* skipLine) {
  const UserListing* stop = info.listing.get();
  imageView()->setImage(ImageForObject(stop, kIconSizeCode));
  TextBuffer name;
  DescribeUserObject(stop, &name, nullptr, kDescribeNameFromContent);
  textLabel()->setText(std::string(name.str()));

  // A reused cell still holds the previous stop's strip; left in place, it would share the tag
  // with the new one and be found first.
  if (auto old = badgeStrip()) old->removeFromSuperview();
  auto content = contentView();
  // The origin is provisional, as layoutSubviews moves the strip to the title's left edge.
  auto strip = ui::View::create(ui::RectMake(0, 0, content->bounds().width() - 40, 16));
  strip->setTag(kBadgeStripTag);
  content->addSubview(strip);
  LayoutTransitLineBadges(*strip, info, skipLine);
  // A single space keeps the subtitle line that the strip sits in.
  detailTextLabel()->setText(strip->subviews().empty() ? "" : " ");
  setNeedsLayout();
}

void PublicTransitStopCell::layoutSubviews() {
  // The base class must lay out first, because the strip's position and the title's shift of 2
  // upwards start from the title frame it leaves.
  ImageTableViewCell::layoutSubviews();
  auto title = textLabel();
  if (auto strip = badgeStrip()) {
    strip->setFrame(ui::RectMake(title->frame().origin.x, 30, contentView()->bounds().width() - 40, 16));
  }
  const ui::Rect f = title->frame();
  title->setFrame(ui::RectMake(f.origin.x, f.origin.y - 2, f.width(), f.height()));
}
