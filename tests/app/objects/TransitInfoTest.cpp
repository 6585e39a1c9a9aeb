/*
 * Checks how the lines that serve a stop are found, ordered, drawn as badges and shown in a table
 * row. The fixture writes one generated tile to a temporary directory, loads it, and gives it to
 * FindStopInfo through a lookup callback that also records which dataset was asked for. The tests
 * take a stop's listing out of that same tile, look up its lines, and pass the result on to the
 * badge layout or the cell. The ordering of refs is also tested apart from any tile, on relations
 * built by hand.
 */
#include "app/objects/TransitInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/objects/ObjectImage.h"
#include "app/objects/PublicTransitStopCell.h"
#include "app/objects/TransitBadges.h"
#include "data/Director.h"
#include "data/LocalizedFeature.h"
#include "data/MBTReader.h"
#include "data/MapData.h"
#include "data/MapObjects.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/View.h"
#include "tests/app/objects/TransitTileFixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSchema.h"
#include "tools/mbt_writer/MBTWriter.h"

namespace {

using testsupport::kRef;
using testsupport::kRoute;
using testsupport::kTile;
using testsupport::TransitSchema;
using testsupport::TransitTile;

// Joins the refs with single spaces and writes "-" for a line without one, so that a missing ref
// still shows in the comparison: "", "N1", "X" becomes "- N1 X".
std::string Refs(const std::vector<RefPtr<PublicTransit::LineInfo>>& lines) {
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : " ") + (line->ref.empty() ? "-" : line->ref);
  return text;
}

class TransitInfoTest : public testing::Test {
 protected:
  TransitInfoTest() : schema_(TransitSchema()), tile_(schema_.get()) {
    data_ = tile_.Load(dir_);
    lookup_ = [this](const std::string& dataset, Vec2Ci point) -> RefPtr<MapData> {
      // Noted before the tile is checked, so a lookup that misses is counted too; the test of the
      // misses relies on it.
      asked_.push_back(dataset);
      // The one tile of the dataset.
      if (point.x >> 18 != kTile.x || point.y >> 18 != kTile.y) return nullptr;
      return data_;
    };
  }

  // Members are initialised in this order: tile_ is built from the schema's raw pointer, so
  // schema_ has to stay above it.
  RefPtr<MetadataSet> schema_;
  testsupport::TempDir dir_;
  TransitTile tile_;
  RefPtr<VectorMapData> data_;
  std::vector<std::string> asked_;
  PublicTransit::TileDataLookup lookup_;
};

// Seven route relations have A as a member, but "2" is there twice, so six lines are expected. The
// relation tagged only as a shop also has A as a member and must not appear.
TEST_F(TransitInfoTest, StopLinesAreSortedByRefOnceEach) {
  ASSERT_TRUE(data_);
  RefPtr<UserListing> alpha = TransitTile::Listing(*data_, TransitTile::A);
  ASSERT_TRUE(IsTransitStopListing(alpha.get()));
  RefPtr<PublicTransit::StopInfo> info = PublicTransit::FindStopInfo(alpha.get(), lookup_);
  ASSERT_TRUE(info);
  EXPECT_EQ(asked_, (std::vector<std::string>{"ov_public_transit"}));
  EXPECT_EQ(info->listing, alpha);
  EXPECT_EQ(info->data, data_);
  // No ref first, then the texts that read as 0, then by number: "10" and "10A" are equal.
  const std::string refs = Refs(info->directLines);
  EXPECT_TRUE(refs == "- N1 X 2 10 10A" || refs == "- N1 X 2 10A 10") << refs;
  EXPECT_TRUE(info->areaLines.empty());

  // The line without a ref sorts to the front. It too has a single stop, so its two ends can come
  // only from its "from" and "to" tags.
  const PublicTransit::LineInfo& shuttle = *info->directLines[0];
  EXPECT_EQ(shuttle.name, "Shuttle");
  EXPECT_EQ(shuttle.from, "Here");
  EXPECT_EQ(shuttle.to, "There");
  EXPECT_TRUE(IsRouteRelationListing(shuttle.listing.get()));
  for (const auto& line : info->directLines) {
    if (line->ref == "2") {
      // A single stop member names neither end.
      EXPECT_EQ(line->from, "");
      EXPECT_EQ(line->to, "");
      EXPECT_EQ(line->routeTypeName, "bus");
    }
    if (line->ref == "10A") {
      EXPECT_EQ(line->routeTypeName, "tram");
    }
    if (line->ref != "10") continue;
    // The ends are the first and last stop members; the shop is no stop of the line.
    EXPECT_EQ(line->from, "Alpha");
    EXPECT_EQ(line->to, "Epsilon");
    EXPECT_EQ(line->routeValue, 1);
    EXPECT_EQ(line->color.ToHexString(), "#000080");
    // The members are A, D and E. The shop D is dropped, which leaves two stops and puts E at
    // index 1.
    ASSERT_EQ(line->stops.size(), 2u);
    EXPECT_EQ(line->stops[1]->location, TransitTile::Listing(*data_, TransitTile::E)->location);
  }
}

TEST_F(TransitInfoTest, StopAreaLinesAndMisses) {
  ASSERT_TRUE(data_);
  // C is on no route, but its stop area's platform B is on two.
  RefPtr<PublicTransit::StopInfo> gamma =
      PublicTransit::FindStopInfo(TransitTile::Listing(*data_, TransitTile::C).get(), lookup_);
  ASSERT_TRUE(gamma);
  EXPECT_TRUE(gamma->directLines.empty());
  // The tile holds "7" before "5", so this order shows that the area lines are sorted as well.
  EXPECT_EQ(Refs(gamma->areaLines), "5 7");

  RefPtr<PublicTransit::StopInfo> beta =
      PublicTransit::FindStopInfo(TransitTile::Listing(*data_, TransitTile::B).get(), lookup_);
  ASSERT_TRUE(beta);
  EXPECT_EQ(Refs(beta->directLines), "5 7");

  // No line at all, a shop, no listing, and a stop outside the dataset's tiles.
  EXPECT_FALSE(PublicTransit::FindStopInfo(TransitTile::Listing(*data_, TransitTile::G).get(), lookup_));
  EXPECT_FALSE(PublicTransit::FindStopInfo(TransitTile::Listing(*data_, TransitTile::D).get(), lookup_));
  EXPECT_FALSE(PublicTransit::FindStopInfo(nullptr, lookup_));
  // Only the map object is moved, while the listing's location stays inside the tile. The point
  // {1, 1} shifted right by 18 gives tile 0, not 8514, so the lookup returns nothing; a hit here
  // would mean that the position was not taken from the map object.
  RefPtr<UserListing> far = TransitTile::Listing(*data_, TransitTile::A);
  map_obj_t* moved = CopyMapObject(far->mapObject(), false);
  static_cast<poi_t*>(moved)->pt = {1, 1};
  far->SetMapObject(moved);
  // The moved object is deleted before the listing is used again, so the listing must hold a copy
  // of its own.
  DeleteMapObject(moved, false);
  // Drops the datasets recorded by the earlier lookups, so that the count below is of this one
  // miss: the dataset is asked for once and not tried again.
  asked_.clear();
  EXPECT_FALSE(PublicTransit::FindStopInfo(far.get(), lookup_));
  EXPECT_EQ(asked_.size(), 1u);
}

TEST_F(TransitInfoTest, BadgesShowEachRefAndColourOncePerList) {
  ASSERT_TRUE(data_);
  RefPtr<PublicTransit::StopInfo> info =
      PublicTransit::FindStopInfo(TransitTile::Listing(*data_, TransitTile::A).get(), lookup_);
  ASSERT_TRUE(info);
  // The "2" again among the direct lines, and once among the area lines.
  const map_obj_t* two = nullptr;
  for (const auto& line : info->directLines)
    if (line->ref == "2") two = line->listing->mapObject();
  ASSERT_TRUE(two);
  // Both extra lines are built from the relation already listed, so they match it in ref and
  // colour. The direct list now has seven entries but six different badges, and the area list adds
  // one more, which makes the seven expected below.
  info->directLines.emplace_back(new PublicTransit::LineInfo(two));
  info->areaLines.emplace_back(new PublicTransit::LineInfo(two));

  // Returns the badge texts in subview order and checks the geometry on the way: a badge may not
  // begin left of the end of the one before it, and may not be narrower than it is high.
  auto badges = [](const ui::View& view) {
    std::vector<std::string> refs;
    double right = 0;
    for (const auto& subview : view.subviews()) {
      auto* label = dynamic_cast<const ui::Label*>(subview.get());
      EXPECT_TRUE(label);
      if (!label) continue;
      // In a row, left to right, each at least as wide as high.
      EXPECT_GE(label->frame().origin.x, right);
      EXPECT_GE(label->frame().size.width, label->frame().size.height);
      right = label->frame().origin.x + label->frame().size.width;
      refs.push_back(label->text());
    }
    return refs;
  };
  auto wide = ui::View::create({{0, 0}, {1000, 20}});
  LayoutTransitLineBadges(*wide, *info, nullptr);
  std::vector<std::string> refs = badges(*wide);
  // The named line first: it has no ref. Then the others in order; "2" once per list.
  ASSERT_EQ(refs.size(), 7u);
  EXPECT_EQ(refs[0], "");
  // The comparison stops before "10" and "10A", which count as equal and may come in either order.
  EXPECT_EQ(std::vector<std::string>(refs.begin() + 1, refs.begin() + 4), (std::vector<std::string>{"N1", "X", "2"}));
  EXPECT_EQ(refs.back(), "2");
  // Subview 5 is the last direct badge and subview 6 the first area badge; the two lists are kept
  // at least 12 points apart.
  EXPECT_GE(wide->subviews()[6]->frame().origin.x,
            wide->subviews()[5]->frame().origin.x + wide->subviews()[5]->frame().size.width + 12);
  EXPECT_FALSE(wide->isUserInteractionEnabled());

  // A narrow view stops a list once the badges pass its width less two heights.
  auto narrow = ui::View::create({{0, 0}, {100, 20}});
  LayoutTransitLineBadges(*narrow, *info, info->directLines[0].get());
  refs = badges(*narrow);
  ASSERT_GE(refs.size(), 2u);
  EXPECT_EQ(refs[0], "N1");  // the left-out line is not shown
  // Without the left-out line a wide view would show six badges, five direct and one from the
  // area. At 100 by 20 the limit is 100 - 2 * 20 = 60, so fewer than six must appear.
  EXPECT_LT(refs.size(), 6u);

  // Single badges.
  std::shared_ptr<ui::Label> label = MakeTransitLineBadgeLabel(24);
  EXPECT_EQ(label->frame(), (ui::Rect{{0, 0}, {24, 24}}));
  EXPECT_TRUE(ConfigureRouteBadge(*label, two));
  EXPECT_EQ(label->text(), "2");
  // Without a relation the badge reports false and loses its text, so a label used again does not
  // keep the "2" from before.
  EXPECT_FALSE(ConfigureRouteBadge(*label, nullptr));
  EXPECT_EQ(label->text(), "");
  for (const auto& line : info->directLines) {
    if (line->ref != "10") continue;
    ConfigureTransitLineBadge(*label, *line);
    EXPECT_EQ(label->text(), "10");
    EXPECT_EQ(*label->textColor(), *ui::Color::whiteColor());  // on navy
  }
}

TEST(TransitLineOrder, RefsSortByNumberThenText) {
  RefPtr<MetadataSet> schema(TransitSchema());
  // The relations list holds bare pointers, so this vector keeps the objects alive until the end
  // of the test.
  std::vector<testsupport::MapObjectPtr> owned;
  std::vector<map_obj_t*> relations;
  for (const char* ref : {"10A", "X", "2", "", "N1", "10"}) {
    std::vector<std::pair<uint16_t, std::string>> tags{{kRoute, "bus"}};
    // An empty ref becomes a relation with no ref tag at all, not one with an empty tag.
    if (*ref) tags.emplace_back(kRef, ref);
    owned.push_back(testsupport::TaggedObject(2, schema.get(), tags));
    relations.push_back(owned.back().get());
  }
  relations.push_back(relations[2]);  // "2" again
  // Seven pointers go in and six stay, as the repeated one is removed. "N1" and "X" both read as 0
  // and are then ordered by text, although "X" came first in the input.
  PublicTransit::SortLines(&relations);
  std::vector<std::string> refs;
  for (map_obj_t* relation : relations) refs.push_back(GetLocalizedFeatureText(relation, kRef));
  EXPECT_EQ(refs, (std::vector<std::string>{"", "N1", "X", "2", "10A", "10"}));  // equal ones keep their order
}

}  // namespace

namespace {

TEST_F(TransitInfoTest, StopRowShowsTheIconNameAndBadgeStrip) {
  ASSERT_TRUE(data_);
  std::vector<int> sizeCodes;
  std::vector<uint8_t> pixels(20 * 20 * 4, 200);
  auto icon = ui::Image::imageWithRGBA(20, 20, pixels.data());
  // The image source is shared beyond this test and the lambda refers to local variables, so it is
  // taken out again by the last statement.
  SetObjectImageSource([&](const UserObject*, int code) {
    sizeCodes.push_back(code);
    return icon;
  });
  RefPtr<PublicTransit::StopInfo> beta =
      PublicTransit::FindStopInfo(TransitTile::Listing(*data_, TransitTile::B).get(), lookup_);
  ASSERT_TRUE(beta);
  auto cell = PublicTransitStopCell::cellWithReuseIdentifier("stop");
  EXPECT_EQ(cell->style(), ui::TableViewCellStyle::Subtitle);
  cell->setFrame(ui::RectMake(0, 0, 320, 60));
  cell->setInfoSkipLine(*beta, nullptr);
  EXPECT_EQ(cell->imageView()->image(), icon);
  EXPECT_EQ(sizeCodes, (std::vector<int>{1}));
  EXPECT_EQ(cell->textLabel()->text(), "Beta");
  auto strip = cell->badgeStrip();
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->subviews().size(), 2u);
  // The subtitle is a single space while there are badges, and empty when there are none, as the
  // second half of the test shows.
  EXPECT_EQ(cell->detailTextLabel()->text(), " ");

  // The strip gets its place during layout, so this has to run before its frame is read or the
  // cell is drawn. The strip starts at the title's left edge.
  cell->layoutSubviews();
  const double titleX = cell->textLabel()->frame().origin.x;
  EXPECT_EQ(strip->frame(), ui::RectMake(titleX, 30, cell->contentView()->bounds().width() - 40, 16));
  auto image = ui::renderView(*cell, 1);
  testsupport::RgbaImage rgba(image->pixelWidth(), image->pixelHeight());
  rgba.pixels = image->rgbaPixels();
  EXPECT_TRUE(testsupport::MatchesGolden(rgba, ORVANTA_TEST_DATA_DIR "/golden/transit_stop_cell.png"));

  // Filling again replaces the strip; a stop served only by the skipped line shows no
  // badges and no subtitle.
  RefPtr<PublicTransit::StopInfo> epsilon =
      PublicTransit::FindStopInfo(TransitTile::Listing(*data_, TransitTile::E).get(), lookup_);
  ASSERT_TRUE(epsilon);
  ASSERT_EQ(epsilon->directLines.size() + epsilon->areaLines.size(), 1u);
  cell->setInfoSkipLine(*epsilon, epsilon->directLines[0].get());
  EXPECT_FALSE(strip->superview());
  // Counts the strips by their tag: filling the cell a second time must not leave the old one
  // beside the new.
  size_t strips = 0;
  for (const auto& view : cell->contentView()->subviews())
    strips += view->tag() == PublicTransitStopCell::kBadgeStripTag;
  EXPECT_EQ(strips, 1u);
  EXPECT_TRUE(cell->badgeStrip()->subviews().empty());
  EXPECT_EQ(cell->detailTextLabel()->text(), "");
  EXPECT_EQ(cell->textLabel()->text(), "Epsilon");
  SetObjectImageSource({});
}

}  // namespace
