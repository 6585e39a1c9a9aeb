// The scale bar: the step it picks per distance unit and width, its frames, when it
// animates, and its picture.
#include "app/mapscreen/ScalelineView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/settings/SettingsManager.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "base/WorldCoordinates.h"
#include "platform/ui/Font.h"
#include "platform/ui/Snapshot.h"
#include "tests/app/mapscreen/OverlayTestSupport.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using overlay_testing::Shown;
using overlay_testing::Str;

// Gives a scale bar a map position and a scale, then checks the distance it names and the length
// it draws. ScaleFor turns metres per point into the scale the bar takes, so each expected length
// is the step's metres divided by metres per point, with the fraction dropped. Bar only sets a
// frame; text and length appear with the first updateLocationAndScale, and later updates or
// layouts are measured against that state. The settings manager and the animation log are shared
// by the whole process, so the fixture resets both before and after each test.
class ScalelineViewTest : public testing::Test {
 protected:
  ScalelineViewTest() : sandbox_(ORVANTA_BUNDLE_DIR) {
    // sandbox_ is a member and so exists before this body runs: a settings manager made after the
    // reset starts inside the sandbox. The destructor's body likewise resets it while the sandbox
    // still stands.
    SettingsManager::resetSharedManager();
    ui::AnimationLog::clear();
  }
  ~ScalelineViewTest() override {
    SettingsManager::resetSharedManager();
    ui::AnimationLog::clear();
  }

  // A bar of the given width and 16 high.
  static std::shared_ptr<ScalelineView> Bar(double width) {
    auto view = ScalelineView::create();
    view->setFrame(ui::RectMake(0, 0, width, 16));
    return view;
  }

  testsupport::TemporarySandbox sandbox_;
};

// Near the equator, the world scale at which one point is metersPerPoint on the ground.
const Vec2Cd kEquator = LonLatToWorldCd(7.4246, 0);
double ScaleFor(double metersPerPoint) { return metersPerPoint / kMetersPerWorldUnit; }

TEST_F(ScalelineViewTest, PicksTheLargestStepThatFitsBesideItsText) {
  auto view = Bar(200);
  view->updateLocationAndScale(kEquator, ScaleFor(1.5));
  // 200 m is 133 points, 500 m would be 333: over the 140 left beside the text.
  EXPECT_EQ(Shown(*view->label()), "200m");
  EXPECT_EQ(Str(view->meter()->frame()), Str(ui::RectMake(0, 5, 133, 5)));
  // The label begins 5 points after the bar, at 133 + 5 = 138, and takes the rest of the width,
  // 200 - 138 = 62.
  EXPECT_EQ(Str(view->label()->frame()), Str(ui::RectMake(138, 0, 62, 16)));
  EXPECT_EQ(view->loc(), kEquator);
  EXPECT_EQ(view->scale(), ScaleFor(1.5));
}

TEST_F(ScalelineViewTest, StepsOfEachDistanceUnit) {
  struct Row {
    int32_t unit;
    double metersPerPoint;
    const char* text;
    double length;
  };
  // Lengths are cut, not rounded: 500 ft are 152.4 m, at 1.5 m a point 101.6, so 101. At 1 m a
  // point the same step needs 152 points, over the 140 available, and 200 ft is picked. The
  // longest step is a ceiling: 20000 km at 990 km a point is a bar of 20. Unit 7 has no steps of
  // its own here and gives the metric result.
  const std::vector<Row> rows = {
      {0, 1.5, "200m", 133},  {0, 99.5, "10km", 100}, {0, 0.000995, "10cm", 100}, {0, 0.99e6, "20000km", 20},
      {1, 1.5, "500ft", 101}, {1, 1, "200ft", 60},    {1, 10, "0.5mi", 80},       {1, 0.01, "2ft", 60},
      {2, 1.5, "500ft", 101}, {2, 4, "0.25nmi", 115}, {2, 10, "0.5nmi", 92},      {2, 1000, "50nmi", 92},
      {7, 1.5, "200m", 133},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.unit) + " at " + std::to_string(row.metersPerPoint));
    SettingsManager::sharedManager()->setDistanceUnit(row.unit);
    // A new bar for each row, so no text or length can be left from the row before.
    auto view = Bar(200);
    view->updateLocationAndScale(kEquator, ScaleFor(row.metersPerPoint));
    EXPECT_EQ(Shown(*view->label()), row.text);
    EXPECT_EQ(view->meter()->frame().width(), row.length);
  }
}

TEST_F(ScalelineViewTest, TablesHoldTheirStepsInOrder) {
  struct Row {
    int32_t unit;
    double metersPerUnit;
    size_t count;
    const char* first;
    const char* last;
  };
  for (const Row& row : std::vector<Row>{
           {0, 0.01, 29, "1cm", "20000km"}, {1, 0.0254, 28, "1in", "20000mi"}, {2, 0.0254, 28, "1in", "20000nmi"}}) {
    const auto table = ScalelineView::stepTableForDistanceUnit(row.unit);
    EXPECT_EQ(table.metersPerUnit, row.metersPerUnit);
    ASSERT_EQ(table.steps.size(), row.count);
    EXPECT_STREQ(table.steps.front().text, row.first);
    EXPECT_STREQ(table.steps.back().text, row.last);
    // Strictly rising, so a repeated step fails as well as one out of order.
    for (size_t i = 1; i < table.steps.size(); ++i) EXPECT_GT(table.steps[i].units, table.steps[i - 1].units);
  }
  // Nautical users see feet up to 500 ft as US users do, then nautical miles.
  const auto us = ScalelineView::stepTableForDistanceUnit(1);
  const auto nautical = ScalelineView::stepTableForDistanceUnit(2);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(nautical.steps[i].units, us.steps[i].units);
    EXPECT_STREQ(nautical.steps[i].text, us.steps[i].text);
  }
  EXPECT_STREQ(nautical.steps[11].text, "500ft");
  EXPECT_STREQ(nautical.steps[12].text, "0.25nmi");
  // A nautical mile is 1852 m.
  EXPECT_NEAR(nautical.steps[14].units * nautical.metersPerUnit, 1852, 0.1);
  EXPECT_NEAR(us.steps[14].units * us.metersPerUnit, 1609.344, 1e-6);
}

TEST_F(ScalelineViewTest, GroundScaleShrinksWithLatitude) {
  // At 60° a world unit covers half the ground it covers on the equator.
  auto view = Bar(200);
  // The cosine of 60° is 0.5, so 3 m a point on the equator become 1.5 here, and the result equals
  // that of the first test.
  view->updateLocationAndScale(LonLatToWorldCd(7.4246, 60), ScaleFor(3));
  EXPECT_EQ(Shown(*view->label()), "200m");
  EXPECT_EQ(view->meter()->frame().width(), 133);
}

TEST_F(ScalelineViewTest, NarrowBarKeepsItsTextAndDrawsTheSmallestStep) {
  auto view = Bar(200);
  // Gives the label the text that the narrow bar is then expected to keep.
  view->updateLocationAndScale(kEquator, ScaleFor(1.5));
  view->setFrame(ui::RectMake(0, 0, 50, 16));
  // With 60 points set aside for text, a width of 50 leaves nothing for a bar, so no step fits.
  // The smallest is drawn all the same: 0.01 / 0.00099 is 10.1, cut to 10.
  view->updateLocationAndScale(kEquator, ScaleFor(0.00099));
  EXPECT_EQ(Shown(*view->label()), "200m");
  // 1 cm at about 1 mm per point.
  EXPECT_EQ(view->meter()->frame().width(), 10);
  EXPECT_EQ(Str(view->label()->frame()), Str(ui::RectMake(15, 0, 35, 16)));
}

TEST_F(ScalelineViewTest, AnimatesOnlyChangesAfterTheFirstLayout) {
  auto view = Bar(200);
  view->updateLocationAndScale(kEquator, ScaleFor(1.5));
  EXPECT_TRUE(ui::AnimationLog::entries().empty());
  view->updateLocationAndScale(kEquator, ScaleFor(1.5));
  EXPECT_TRUE(ui::AnimationLog::entries().empty());
  // At 1.2 m a point 200 m would need 166 points, over the 140 available, so the bar drops to 100
  // m and 83 points. Both text and length change, and that is what has to animate.
  view->updateLocationAndScale(kEquator, ScaleFor(1.2));
  ASSERT_EQ(ui::AnimationLog::entries().size(), 1u);
  EXPECT_EQ(ui::AnimationLog::entries()[0].duration, 0.25);
  EXPECT_EQ(ui::AnimationLog::entries()[0].delay, 0);
  EXPECT_EQ(ui::AnimationLog::entries()[0].options, 4u);
  EXPECT_EQ(Shown(*view->label()), "100m");
  EXPECT_EQ(view->meter()->frame().width(), 83);
  view->updateLocationAndScale(kEquator, ScaleFor(1.2));
  EXPECT_EQ(ui::AnimationLog::entries().size(), 1u);
}

TEST_F(ScalelineViewTest, TheSameDistanceLeavesTheLabelAsDrawn) {
  // A pan moves the map's centre every frame; the distance mostly stays.
  auto view = Bar(200);
  view->updateLocationAndScale(kEquator, ScaleFor(1.5));
  // Clears the mark left by the first update, so the flag read below can only come from the second
  // one.
  view->label()->clearNeedsDisplay();
  view->updateLocationAndScale(LonLatToWorldCd(7.43, 0.01), ScaleFor(1.5));
  EXPECT_FALSE(view->label()->needsDisplay());
  EXPECT_EQ(Shown(*view->label()), "200m");
  // A different distance has to mark the label again, which shows that the check above was not
  // passing on a flag that never gets set.
  view->updateLocationAndScale(kEquator, ScaleFor(1.2));
  EXPECT_TRUE(view->label()->needsDisplay());
  EXPECT_EQ(Shown(*view->label()), "100m");
}

TEST_F(ScalelineViewTest, LayoutFitsTheLastScaleToTheNewWidth) {
  auto view = Bar(200);
  view->layoutIfNeeded();  // nothing to fit before the first scale
  EXPECT_EQ(Shown(*view->label()), "");
  EXPECT_EQ(view->meter()->frame().width(), 0);
  view->updateLocationAndScale(kEquator, ScaleFor(1.5));
  view->setFrame(ui::RectMake(0, 0, 120, 16));
  // No new scale is passed: the bar has to remember the last one. Of 120 points 60 remain beside
  // the text; 100 m would need 66, so 50 m is picked and drawn 33 long.
  view->layoutIfNeeded();
  EXPECT_EQ(Shown(*view->label()), "50m");
  EXPECT_EQ(view->meter()->frame().width(), 33);
}

TEST_F(ScalelineViewTest, PositionWithoutGroundScaleKeepsTheBar) {
  auto view = Bar(200);
  view->updateLocationAndScale(kEquator, ScaleFor(1.5));
  // Neither a position that is not a number nor, below, a scale of 0 gives a usable length in
  // points, so both updates have to leave text and bar as they were.
  view->updateLocationAndScale({NAN, NAN}, ScaleFor(1.5));
  view->updateLocationAndScale(kEquator, 0);
  EXPECT_EQ(Shown(*view->label()), "200m");
  EXPECT_EQ(view->meter()->frame().width(), 133);
}

TEST_F(ScalelineViewTest, SetUpLooks) {
  // Checked straight after creation, with no frame or scale given, so these looks cannot depend on
  // a first update.
  auto view = ScalelineView::create();
  EXPECT_EQ(*view->meter()->backgroundColor(), *ui::Color::whiteColor());
  EXPECT_EQ(view->meter()->layer().cornerRadius(), 3);
  EXPECT_EQ(view->meter()->layer().borderWidth(), 1);
  EXPECT_EQ(*view->meter()->layer().borderColor(), *ui::Color::blackColor());
  EXPECT_EQ(view->label()->font()->pointSize(), 12);
  EXPECT_EQ(*view->label()->textColor(), *ui::Color::whiteColor());
}

TEST_F(ScalelineViewTest, GoldenBarOnAPhone) {
  // The scale bar of a phone's bottom bar in portrait: 178 wide, one row high.
  auto view = Bar(178);
  // Text and bar are white, so the picture needs the overlay's background for them to stand out as
  // on the map screen.
  view->setBackgroundColor(ovOverlayBackgroundColor());
  // The width matters to the picture: 178 leaves 118 beside the text, too little for the 133
  // points of 200 m, so the step drawn is 100 m.
  view->updateLocationAndScale(kEquator, ScaleFor(1.5));
  auto image = ui::renderView(*view, 3);
  EXPECT_TRUE(overlay_testing::MatchesGolden(*image, "scaleline_view"));
}

}  // namespace
