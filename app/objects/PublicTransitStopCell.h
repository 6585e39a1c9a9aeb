// A transit stop row of result lists: the stop's icon and name over a strip of badges
// for the lines that serve it. The row lives beside the transit records it shows.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/objects/TransitInfo.h"
#include "app/toolkit/ImageTableViewCell.h"

class PublicTransitStopCell : public ImageTableViewCell {
 public:
  // The tag of the badge strip in the content view.
  static constexpr int64_t kBadgeStripTag = 8888;
  // The size code of the stop icon.
  static constexpr int kIconSizeCode = 1;

  // A new cell in the subtitle style.
  static std::shared_ptr<PublicTransitStopCell> cellWithReuseIdentifier(const std::string& reuseIdentifier);
  std::string className() const override { return "PublicTransitStopCell"; }

  // Shows the stop and a new badge strip of its lines, leaving out skipLine (or none).
  void setInfoSkipLine(const PublicTransit::StopInfo& info, const PublicTransit::LineInfo* skipLine);
  std::shared_ptr<ui::View> badgeStrip() const;

  void layoutSubviews() override;

 protected:
  PublicTransitStopCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
      : ImageTableViewCell(style, std::move(reuseIdentifier)) {}
  friend class ui::View;
};
