// The listing screens on a generated transit tile: the screen chosen for a listing, the
// buttons of point and other listings, a stop's lines grouped by kind with the lines of
// its stop area tinted, and a line's stops without the line's own badge.
#include "app/objects/screens/ListingDetailViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/objects/PublicTransitStopCell.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Label.h"
#include "tests/app/objects/TransitTileFixture.h"
#include "tests/app/objects/screens/DetailScreenStage.h"
#include "tests/support/GoldenImage.h"

namespace {

using Keys = std::vector<std::string>;
using testsupport::TransitTile;

// Runs the listing screens against one generated transit tile. SetUp loads the tile, installs the
// two lookups the screens get their transit data from, and registers the function that picks a
// screen class for a listing; tests then ask DetailViewController for a screen, put it up with
// Show and read its groups, section keys and cells. The lookups and the registration are static
// and outlive a fixture, so TearDown replaces them. Refs flattens a group of lines into one
// string, which lets a test compare content and order together.
std::string Refs(const std::vector<RefPtr<PublicTransit::LineInfo>>& lines) {
  std::string text;
  // A line without a ref becomes a dash so that it still counts in the comparison: refs "", "N1"
  // and "X" give "- N1 X".
  for (const auto& line : lines) text += (text.empty() ? "" : " ") + (line->ref.empty() ? "-" : line->ref);
  return text;
}

class ListingDetailViewControllerTest : public testsupport::DetailScreenStage {
 protected:
  void SetUp() override {
    DetailScreenStage::SetUp();
    // The directory belongs to the base stage, whose SetUp therefore has to run first.
    data_ = tile_.Load(dir_);
    ASSERT_TRUE(data_);
    ListingDetailViewController::TransitSources sources;
    sources.tileData = [this](const std::string&, Vec2Ci point) -> RefPtr<MapData> {
      // Shifting a world coordinate right by 18 bits gives its tile index, a tile being 262144
      // units wide. A point on any other tile gets null, as if that tile had no data.
      if (point.x >> 18 != testsupport::kTile.x || point.y >> 18 != testsupport::kTile.y) return nullptr;
      return data_;
    };
    // Compares by identity: the records in displayed_ go to the very listing held in shownOnMap_,
    // and any other listing gets empty records, which leaves the screen to look the stop up
    // through tileData.
    sources.displayRecords = [this](UserListing* listing) {
      return listing == shownOnMap_.get() ? displayed_ : ListingDetailViewController::DisplayRecords{};
    };
    ListingDetailViewController::setTransitSources(std::move(sources));
    DetailViewController::setObjectScreenMakerForKind(UK_LISTING, &ListingDetailViewController::screenForListing);
  }
  void TearDown() override {
    // The stage comes down while the lookups, which capture this fixture, are still installed and
    // valid. They are cleared before the fixture is destroyed, so none is left pointing at it.
    DetailScreenStage::TearDown();
    ListingDetailViewController::setTransitSources({});
    DetailViewController::setScreenMakerForKind(UK_LISTING, nullptr);
  }

  // Needs the tile loaded by SetUp. The name is set here, so a test's expectations do not depend
  // on what the tile calls the stop.
  RefPtr<UserListing> Stop(TransitTile::Stop stop, const char* name) {
    RefPtr<UserListing> listing = TransitTile::Listing(*data_, stop);
    listing->name = name;
    return listing;
  }
  // The cast is unchecked: call this only while the screen shown is a transit stop screen.
  TransitStopDetailViewController& StopScreen() { return static_cast<TransitStopDetailViewController&>(*screen_); }
  // Asks the screen for the cell directly, so the row need not be scrolled into view.
  std::shared_ptr<ui::TableViewCell> Row(int64_t section, int64_t row) {
    return screen_->cellForRowAtIndexPath(screen_->tableView().get(), {section, row});
  }

  // Has to stay above tile_, which is built from this pointer; members are initialised in the
  // order they are declared.
  RefPtr<MetadataSet> schema_{testsupport::TransitSchema()};
  TransitTile tile_{schema_.get()};
  RefPtr<VectorMapData> data_;
  RefPtr<UserListing> shownOnMap_;
  ListingDetailViewController::DisplayRecords displayed_;
};

TEST_F(ListingDetailViewControllerTest, TheStopScreenGroupsLinesByKindInOrderOfFirstAppearance) {
  RefPtr<UserListing> alpha = Stop(TransitTile::A, "Alpha");
  auto screen = DetailViewController::screenForObject(alpha.get(), nullptr);
  ASSERT_TRUE(std::dynamic_pointer_cast<TransitStopDetailViewController>(screen));
  Show(screen, alpha.get());
  const auto& groups = StopScreen().lines();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, "bus");
  EXPECT_EQ(groups[1].first, "tram");
  EXPECT_EQ(Refs(groups[0].second), "- N1 X 2 10");
  EXPECT_EQ(Refs(groups[1].second), "10A");
  // Both groups carry the same section key, so they are told apart by index: group 0 is section 2
  // and group 1 is section 3.
  const Keys expected{"_buttons-section", "_overview-section", "_lines-section", "_lines-section"};
  EXPECT_EQ(SectionKeys(), expected);
  EXPECT_EQ(screen_->titleForHeaderInSection(screen_->tableView().get(), 2), "Buses");
  EXPECT_EQ(screen_->titleForHeaderInSection(screen_->tableView().get(), 3), "Trams");

  // The shuttle names its ends; the lines stop at Alpha itself, so none is tinted.
  auto shuttle = std::dynamic_pointer_cast<ImageTableViewCell>(Row(2, 0));
  ASSERT_TRUE(shuttle);
  EXPECT_EQ(shuttle->textLabel()->text(), "Shuttle");
  EXPECT_EQ(shuttle->detailTextLabel()->text(), "Here → There");
  EXPECT_EQ(Row(2, 3)->detailTextLabel()->text(), "");  // line 2 has no ends
  EXPECT_EQ(shuttle->backgroundColor(), ovCellBackgroundColor());
  auto badge = std::dynamic_pointer_cast<ui::Label>(shuttle->contentView()->viewWithTag(9999));
  ASSERT_TRUE(badge);
  EXPECT_DOUBLE_EQ(badge->frame().height(), 34);
  EXPECT_DOUBLE_EQ(badge->frame().origin.x, 5);
  // The badge is reused with the cell.
  EXPECT_EQ(StopScreen().getPubTransitLineLabelForCell(*shuttle), badge);

  // A tap opens the line's screen, a long press shows the line on the map.
  screen_->didSelectRowAtIndexPath(screen_->tableView().get(), {3, 0});
  // The line screen is on top of the stack once the queue has run; screen_ still refers to the
  // stop screen below it.
  Settle();
  auto line = std::dynamic_pointer_cast<TransitLineDetailViewController>(navigation_->topViewController());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->line()->ref, "10A");
}

TEST_F(ListingDetailViewControllerTest, LinesOfTheStopAreaOnlyAreTinted) {
  RefPtr<UserListing> gamma = Stop(TransitTile::C, "Gamma");
  Show(DetailViewController::screenForObject(gamma.get(), nullptr), gamma.get());
  ASSERT_EQ(StopScreen().lines().size(), 1u);
  EXPECT_EQ(Refs(StopScreen().lines()[0].second), "5 7");
  // Compares with the plain cell colour alone, so the exact tint may change without breaking this
  // test.
  EXPECT_NE(Row(2, 0)->backgroundColor(), ovCellBackgroundColor());
  EXPECT_FALSE(StopScreen().lineServesStop(*StopScreen().lines()[0].second[0]));

  // A stop without lines shows only the standard rows; so does one the map already shows
  // without records.
  RefPtr<UserListing> eta = Stop(TransitTile::G, "Eta");
  // Reuses the screen that showed Gamma, so Gamma's lines section must disappear as well.
  screen_->setObject(eta.get());
  screen_->reloadData(true);
  EXPECT_EQ(SectionKeys(), (Keys{"_buttons-section", "_overview-section"}));
  EXPECT_TRUE(StopScreen().lines().empty());
}

TEST_F(ListingDetailViewControllerTest, TheMapScreensRecordsAreUsedWhenItShowsTheStop) {
  RefPtr<UserListing> alpha = Stop(TransitTile::A, "Alpha");
  RefPtr<UserListing> beta = Stop(TransitTile::B, "Beta");
  // The map shows Alpha with Beta's records: the screen takes them as they are.
  shownOnMap_ = alpha;
  // Beta's records are a deliberate mismatch. Alpha's own lookup would give "- N1 X 2 10" for the
  // first group, so finding "5 7" proves that the map's records were used.
  displayed_.stop = PublicTransit::FindStopInfo(beta.get(), ListingDetailViewController::transitSources().tileData);
  ASSERT_TRUE(displayed_.stop);
  Show(DetailViewController::screenForObject(alpha.get(), nullptr), alpha.get());
  EXPECT_EQ(StopScreen().stop(), displayed_.stop);
  EXPECT_EQ(Refs(StopScreen().lines()[0].second), "5 7");
}

TEST_F(ListingDetailViewControllerTest, TheLineScreenListsItsStopsWithoutItsOwnBadge) {
  RefPtr<UserListing> alpha = Stop(TransitTile::A, "Alpha");
  RefPtr<PublicTransit::StopInfo> info =
      PublicTransit::FindStopInfo(alpha.get(), ListingDetailViewController::transitSources().tileData);
  ASSERT_TRUE(info);
  // Stays null when no direct line has the ref 10, which the assertion after the loop catches
  // before the listing is used.
  RefPtr<PublicTransit::LineInfo> ten;
  for (const auto& line : info->directLines)
    if (line->ref == "10") ten = line;
  ASSERT_TRUE(ten);
  // A line has a listing of its own, and the same registered function that picks the stop screen
  // picks the line screen for it.
  auto screen = DetailViewController::screenForObject(ten->listing.get(), nullptr);
  auto lineScreen = std::dynamic_pointer_cast<TransitLineDetailViewController>(screen);
  ASSERT_TRUE(lineScreen);
  Show(screen, ten->listing.get());
  // Alpha and Epsilon are stops of line 10; Delta (a shop) is not.
  ASSERT_EQ(lineScreen->stops().size(), 2u);
  EXPECT_EQ(SectionKeys(), (Keys{"_buttons-section", "_overview-section", "_stops-section"}));
  EXPECT_EQ(ButtonTitles(), Keys{"View"});
  EXPECT_EQ(screen_->titleForHeaderInSection(screen_->tableView().get(), 2), "Stops");
  EXPECT_DOUBLE_EQ(screen_->heightForRowAtIndexPath(screen_->tableView().get(), {2, 0}), 52);
  auto cell = std::dynamic_pointer_cast<PublicTransitStopCell>(Row(2, 0));
  ASSERT_TRUE(cell);
  // Alpha's other lines show, this one does not.
  auto strip = cell->contentView()->viewWithTag(PublicTransitStopCell::kBadgeStripTag);
  ASSERT_TRUE(strip);
  // The brackets keep the search exact: without them, looking for 10 would also find the badge
  // 10A. Subviews that are not labels are passed over.
  std::string badges;
  for (const auto& view : strip->subviews())
    if (auto label = std::dynamic_pointer_cast<ui::Label>(view)) badges += "[" + label->text() + "]";
  EXPECT_EQ(badges.find("[10]"), std::string::npos) << badges;
  EXPECT_NE(badges.find("[10A]"), std::string::npos) << badges;

  // A long press hands the stop to the selector.
  lineScreen->didLongPressRowAtIndexPath(screen_->tableView().get(), {2, 1});
}

TEST_F(ListingDetailViewControllerTest, PointListingsOfferThePointButtons) {
  delegate_->pointKinds = {UK_LISTING};
  RefPtr<UserListing> alpha = Stop(TransitTile::A, "Alpha");
  Show(ListingDetailViewController::create(), alpha.get());
  EXPECT_EQ(ButtonTitles(), (Keys{"Share", "Track", "Route", "Save", "View"}));
  // Takes Alpha off the first screen before the second one replaces it.
  screen_->setObject(nullptr);
  // A listing without map object is no point whatever the delegate says.
  RefPtr<UserListing> plain(new UserListing);
  plain->name = "Somewhere";
  Show(ListingDetailViewController::create(), plain.get());
  EXPECT_EQ(ButtonTitles(), Keys{"View"});
}

TEST_F(ListingDetailViewControllerTest, PicturesOfAListingAndATransitStop) {
  delegate_->pointKinds = {UK_LISTING};
  RefPtr<UserListing> delta = Stop(TransitTile::D, "Delta");
  auto screen = DetailViewController::screenForObject(delta.get(), nullptr);
  // Delta is a shop on the same tile, so it gets the plain listing screen and not one of the
  // transit ones.
  ASSERT_EQ(screen->className(), "ListingDetailViewController");
  Show(screen, delta.get());
  EXPECT_TRUE(
      testsupport::ViewMatchesGolden(*window_, 3, std::string(ORVANTA_TEST_DATA_DIR) + "/golden/listing_phone.png"));
  screen_->setObject(nullptr);

  // The stop is pictured as a listing that the delegate does not count as a point.
  delegate_->pointKinds = {};
  RefPtr<UserListing> alpha = Stop(TransitTile::A, "Alpha");
  Show(DetailViewController::screenForObject(alpha.get(), nullptr), alpha.get());
  EXPECT_TRUE(testsupport::ViewMatchesGolden(*window_, 3,
                                             std::string(ORVANTA_TEST_DATA_DIR) + "/golden/transit_stop_phone.png"));
}

}  // namespace
