// The detail screens of listings (places of the map data kept as user objects): the
// plain listing screen, and for public transport the screen of a line, which lists its
// stops, and the screen of a stop, which lists the lines that serve it grouped by kind.
// screenForListing picks among them.
//
// The transit records come from the map screen's display entry of the listing when the
// map shows it (so they are not built twice), else from the transit tiles; the map screen
// installs both ways with setTransitSources.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/UDB/UserListing.h"
#include "app/objects/TransitInfo.h"
#include "app/objects/screens/DetailViewController.h"

namespace ui {
class Label;
}

class ListingDetailViewController : public DetailViewController {
 public:
  // The records of the map screen's display entry of a listing; both null without one.
  struct DisplayRecords {
    RefPtr<PublicTransit::StopInfo> stop;
    RefPtr<PublicTransit::LineInfo> line;
  };
  struct TransitSources {
    std::function<DisplayRecords(UserListing* listing)> displayRecords;
    PublicTransit::TileDataLookup tileData;
  };
  static void setTransitSources(TransitSources sources);
  static const TransitSources& transitSources();

  static std::shared_ptr<ListingDetailViewController> create();
  std::string className() const override { return "ListingDetailViewController"; }
  // The screen of the listing's kind: a line, a stop or any other listing; null for an
  // object that is no listing.
  static std::shared_ptr<DetailViewController> screenForListing(UserObject* object);

  UserObject* object() const override { return listing_; }
  UserListing* listing() const { return listing_; }
  void updateButtonsCell(OVButtonsTableViewCell& cell) override;

 protected:
  ListingDetailViewController() = default;
  friend class ui::ViewController;
  void setObjectInternal(UserObject* object) override;
  // The key of the model section a row is in; empty without one.
  std::string sectionKey(int64_t section) const;
  // Opens the detail screen of a listing the screen lists.
  void pushScreenForListing(UserListing* listing);

 private:
  UserListing* listing_ = nullptr;
};

class TransitLineDetailViewController : public ListingDetailViewController, public TableViewLongPressDelegate {
 public:
  static constexpr const char* kStopsSection = "_stops-section";
  static constexpr const char* kStopCell = "__PubTransitStopCell";
  static std::shared_ptr<TransitLineDetailViewController> create();
  std::string className() const override { return "TransitLineDetailViewController"; }

  const RefPtr<PublicTransit::LineInfo>& line() const { return line_; }
  const std::vector<RefPtr<PublicTransit::StopInfo>>& stops() const { return stops_; }
  std::shared_ptr<QVTableViewModel> createModel() override;

  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::string titleForHeaderInSection(ui::TableView* tableView, int64_t section) override;
  double heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didLongPressRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

 protected:
  TransitLineDetailViewController() = default;
  friend class ui::ViewController;
  void setObjectInternal(UserObject* object) override;

 private:
  RefPtr<PublicTransit::LineInfo> line_;
  std::vector<RefPtr<PublicTransit::StopInfo>> stops_;
};

class TransitStopDetailViewController : public ListingDetailViewController, public TableViewLongPressDelegate {
 public:
  static constexpr const char* kLinesSection = "_lines-section";
  static constexpr int64_t kBadgeTag = 9999;
  static constexpr double kBadgeHeight = 34;
  using LineGroup = std::pair<std::string, std::vector<RefPtr<PublicTransit::LineInfo>>>;

  static std::shared_ptr<TransitStopDetailViewController> create();
  std::string className() const override { return "TransitStopDetailViewController"; }

  const RefPtr<PublicTransit::StopInfo>& stop() const { return stop_; }
  // The lines by route kind, kinds in order of first appearance.
  const std::vector<LineGroup>& lines() const { return lines_; }
  void addLine(const RefPtr<PublicTransit::LineInfo>& line);
  // Whether the line stops at the shown stop itself rather than elsewhere in its area.
  bool lineServesStop(const PublicTransit::LineInfo& line) const;
  std::shared_ptr<QVTableViewModel> createModel() override;
  std::shared_ptr<ui::Label> getPubTransitLineLabelForCell(ui::TableViewCell& cell);

  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  std::string titleForHeaderInSection(ui::TableView* tableView, int64_t section) override;
  void didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void didLongPressRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

 protected:
  TransitStopDetailViewController() = default;
  friend class ui::ViewController;
  void setObjectInternal(UserObject* object) override;

 private:
  // The line of a row of a lines section; null for other rows.
  PublicTransit::LineInfo* lineAtIndexPath(ui::IndexPath indexPath) const;

  RefPtr<PublicTransit::StopInfo> stop_;
  std::vector<LineGroup> lines_;
};
