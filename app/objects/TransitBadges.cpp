/*
 * Draws transit line refs as rounded, coloured labels. One helper sets the text, the background
 * and a text colour that contrasts with it; the row layout, the single line badge and the relation
 * badge go through it, so they look alike. The row layout also creates its labels and carries a
 * running x offset from badge to badge, while the other functions only fill or create one label
 * and leave its placing to the caller.
 */
#include "app/objects/TransitBadges.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "app/toolkit/UIColor+Color4f.h"
#include "app/toolkit/UIView+Extras.h"
#include "data/LocalizedFeature.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace {

void ColourBadge(ui::Label& label, const std::string& text, const Color& color) {
  label.setText(text);
  label.setBackgroundColor(colorWithColor4f(color));
  label.setTextColor(color.IsDark() ? ui::Color::whiteColor() : ui::Color::blackColor());
}

}  // namespace

void LayoutTransitLineBadges(ui::View& view, const PublicTransit::StopInfo& stop,
                             const PublicTransit::LineInfo* leaveOut) {
  view.setUserInteractionEnabled(false);
  const double h = view.bounds().size.height;
  // Bounds where a badge may start, not where it ends: two heights stay free at the right. In a
  // view 200 wide and 20 high a badge may start at x 160 at the latest.
  const double limit = view.bounds().size.width - 2 * h;
  double x = 0;
  std::set<std::pair<std::string, std::string>> shown;

  auto place = [&](const PublicTransit::LineInfo& line) {
    if (!shown.emplace(line.ref, line.color.ToHexString()).second) return;
    auto label = ui::Label::create({{x, 0}, {h, h}});
    label->setFont(ui::Font::boldSystemFontOfSize(h * 0.5 + 2));
    ColourBadge(*label, line.ref, line.color);
    label->setTextAlignment(ui::TextAlignment::Center);
    roundCornerAndMask(*label, h / 2);
    view.addSubview(label);
    label->sizeToFit();
    // The label must be fitted to its text before its width is read. With h 20, a text 13 wide
    // gives 17 and is raised to 20, a full circle; one 30 wide gives 34. The frame is then set
    // again because fitting may change the height too.
    const double width = std::max(label->frame().size.width + 4, h);
    label->setFrame({{x, 0}, {width, h}});
    x += width + 2;
  };
  auto placeList = [&](const std::vector<RefPtr<PublicTransit::LineInfo>>& lines) {
    std::vector<const PublicTransit::LineInfo*> ordered;
    // Two passes put the named lines first and keep the list's order within each group.
    for (bool named : {true, false}) {
      for (const auto& line : lines)
        if (line.get() != leaveOut && line->name.empty() != named) ordered.push_back(line.get());
    }
    for (const PublicTransit::LineInfo* line : ordered) {
      // Also stops the area list at once when the direct badges and the gap already passed the
      // limit.
      if (x > limit) return;
      place(*line);
    }
  };

  placeList(stop.directLines);
  x += 10;
  // Repeats are judged per list, so a badge among the direct lines may show again among the area
  // lines.
  shown.clear();
  placeList(stop.areaLines);
  view.setBackgroundColor(ui::Color::clearColor());
}

void ConfigureTransitLineBadge(ui::Label& label, const PublicTransit::LineInfo& line) {
  ColourBadge(label, line.ref, line.color);
}

bool ConfigureRouteBadge(ui::Label& label, const map_obj_t* relation) {
  if (!relation) {
    label.setText("");
    label.setBackgroundColor(nullptr);
    return false;
  }
  MetadataSet* osm = FindMetadataSet("osm");
  const uint16_t ref = osm ? osm->FindKey("ref") : 0;
  ColourBadge(label, GetLocalizedFeatureText(relation, ref), GetMapObjectColor(relation));
  return true;
}

std::shared_ptr<ui::Label> MakeTransitLineBadgeLabel(double height) {
  auto label = ui::Label::create({{0, 0}, {height, height}});
  label->setFont(ui::Font::boldSystemFontOfSize(18));
  label->setAdjustsFontSizeToFitWidth(true);
  // Lets the 18 point text shrink to about 9.9 points for long refs.
  label->setMinimumScaleFactor(0.55);
  label->setTextColor(ui::Color::whiteColor());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setAutoresizingMask(ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
  roundCornerAndMask(*label, height / 2);
  return label;
}
