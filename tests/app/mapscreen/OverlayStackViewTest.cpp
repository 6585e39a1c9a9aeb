// The panel stack: its height, the rows it lays out and their separators.
#include "app/mapscreen/OverlayStackView.h"

#include <gtest/gtest.h>

#include "app/mapscreen/GPSView.h"
#include "tests/app/mapscreen/OverlayTestSupport.h"

namespace {

using overlay_testing::Str;

// A panel of a fixed intrinsic height.
class Panel : public ui::View {
 public:
  explicit Panel(double height) : height_(height) {}
  static std::shared_ptr<Panel> create(double height) { return make<Panel>(height); }
  ui::Size intrinsicContentSize() const override { return {ui::ViewNoIntrinsicMetric, height_}; }

 private:
  double height_;
};

TEST(OverlayStackViewTest, HeightIsTheSumOfThePanels) {
  auto stack = OverlayStackView::create(ui::RectMake(0, 0, 390, 0));
  EXPECT_EQ(stack->intrinsicContentSize().width, ui::ViewNoIntrinsicMetric);
  EXPECT_EQ(stack->intrinsicContentSize().height, 0);
  auto gps = GPSView::create();
  stack->addSubview(Panel::create(40));
  stack->addSubview(gps);
  // A plain view has no intrinsic height and takes no room.
  stack->addSubview(ui::View::create());
  EXPECT_EQ(stack->intrinsicContentSize().height, 40);
  gps->show();
  EXPECT_EQ(stack->intrinsicContentSize().height, 56);
  gps->setMode(1);
  EXPECT_EQ(stack->intrinsicContentSize().height, 74);
}

TEST(OverlayStackViewTest, RowsFollowEachOtherWithSeparatorsBelowTheFirst) {
  struct Row {
    double leftInset;
    double x, width;
  };
  // Clear of the housing on a landscape phone: 25 in from both sides.
  for (const Row& row : {Row{0, 0, 390}, Row{47, 25, 340}}) {
    SCOPED_TRACE(row.leftInset);
    auto stack = OverlayStackView::create(ui::RectMake(0, 100, 390, 0));
    auto first = Panel::create(0);
    auto second = Panel::create(50);
    auto third = Panel::create(30);
    stack->addSubview(first);
    stack->addSubview(second);
    stack->addSubview(third);
    stack->layoutPanelsForLeftInset(row.leftInset);
    EXPECT_EQ(Str(first->frame()), Str(ui::RectMake(row.x, 0, row.width, 0)));
    EXPECT_EQ(Str(second->frame()), Str(ui::RectMake(row.x, 0, row.width, 50)));
    EXPECT_EQ(Str(third->frame()), Str(ui::RectMake(row.x, 50, row.width, 30)));
    // Only a panel below another one gets its line; an empty first panel adds no offset.
    auto line = [](Panel& panel) { return panel.viewWithTag(OverlayStackView::kSeparatorTag); };
    ASSERT_TRUE(line(*first) && line(*second) && line(*third));
    EXPECT_TRUE(line(*first)->isHidden());
    EXPECT_TRUE(line(*second)->isHidden());
    EXPECT_FALSE(line(*third)->isHidden());
    EXPECT_EQ(Str(line(*third)->frame()), Str(ui::RectMake(0, 0, row.width, 1)));
    EXPECT_EQ(*line(*third)->backgroundColor(), *ui::Color::colorWithWhiteAlpha(1, 0.15));

    // Laid out again, each panel keeps one separator, now shown where it moved down.
    stack->exchangeSubviewAtIndexWithSubviewAtIndex(0, 2);
    stack->layoutPanelsForLeftInset(row.leftInset);
    EXPECT_EQ(Str(third->frame()), Str(ui::RectMake(row.x, 0, row.width, 30)));
    EXPECT_TRUE(line(*third)->isHidden());
    EXPECT_FALSE(line(*second)->isHidden());
    EXPECT_EQ(third->subviews().size(), 1u);
  }
}

TEST(OverlayStackViewTest, LayoutPassUsesTheWindowInset) {
  auto stack = OverlayStackView::create(ui::RectMake(0, 0, 300, 0));
  auto panel = Panel::create(20);
  stack->addSubview(panel);
  stack->layoutIfNeeded();
  EXPECT_EQ(Str(panel->frame()), Str(ui::RectMake(0, 0, 300, 20)));
}

}  // namespace
