// The GPS panel: its look, heights, columns, modes, the texts of a fix, and its pictures.
#include "app/mapscreen/GPSView.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/settings/SettingsManager.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "base/CompassPoints.h"
#include "platform/loc/Location.h"
#include "platform/ui/Font.h"
#include "platform/ui/Snapshot.h"
#include "tests/app/mapscreen/OverlayTestSupport.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using overlay_testing::Shown;
using overlay_testing::Str;

// The bundle's English texts, metric units, compass letters.
class GPSViewTest : public testing::Test {
 protected:
  // The sandbox member is built before this body runs, so the settings manager made after the
  // reset starts with the sandbox already in place. The unit and the compass letters are set by
  // hand because the expected texts below, such as 36.0km/h and 90.0°E, depend on both.
  GPSViewTest() : sandbox_(ORVANTA_BUNDLE_DIR) {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->setDistanceUnit(0);
    SetCompassPointLetters("N", "E", "S", "W");
  }
  // The body runs before sandbox_ is destroyed, so the shared manager is dropped while its sandbox
  // still stands.
  ~GPSViewTest() override { SettingsManager::resetSharedManager(); }

  testsupport::TemporarySandbox sandbox_;
};

// A fix at Monaco with the given altitude, accuracy, course and speed.
loc::Location Fix(double verticalAccuracy, double course, double speed) {
  // The altitude stays at 123.4 and the accuracy beside it at 5; a test varies the last three
  // values. A negative one counts as unknown: Fix(-1, -1, -1) leaves the line empty and puts "--"
  // in the columns.
  return loc::Location({43.7384, 7.4246}, 123.4, 5, verticalAccuracy, course, speed);
}

TEST_F(GPSViewTest, SetUpLooksAndHeights) {
  auto view = GPSView::create();
  EXPECT_EQ(view->alpha(), 0);
  EXPECT_TRUE(view->clipsToBounds());
  EXPECT_EQ(view->autoresizingMask(), 34u);
  EXPECT_EQ(view->subviews().size(), 4u);
  for (const auto& label : {view->combinedLabel(), view->speedLabel(), view->courseLabel(), view->altitudeLabel()}) {
    EXPECT_EQ(*label->textColor(), *ui::Color::whiteColor());
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
    EXPECT_EQ(label->lineBreakMode(), ui::LineBreakMode::ByClipping);
    EXPECT_EQ(label->minimumScaleFactor(), 0.8);
    EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
    EXPECT_EQ(label->superview(), view);
  }
  EXPECT_EQ(view->speedLabel()->font()->pointSize(), 30);
  EXPECT_EQ(view->combinedLabel()->font()->pointSize(), 14);

  struct Row {
    bool visible;
    int32_t mode;
    double height;
  };
  // One view goes through the rows in turn, so each height must follow from the present visibility
  // and mode and not from the row before. Hidden gives 0 whatever the mode; shown gives 34 for the
  // columns of mode 1 and 16 otherwise.
  for (const Row& row : std::vector<Row>{{false, 0, 0}, {false, 1, 0}, {true, 0, 16}, {true, 1, 34}, {true, 2, 16}}) {
    row.visible ? view->show() : view->hide();
    view->setMode(row.mode);
    EXPECT_EQ(view->intrinsicContentSize().height, row.height) << row.visible << " " << row.mode;
    EXPECT_EQ(view->intrinsicContentSize().width, ui::ViewNoIntrinsicMetric);
    // The static function must agree with the view's own answer, as it gives the height for a
    // state without needing a view in it.
    EXPECT_EQ(GPSView::intrinsicHeightFor(row.visible, row.mode), row.height);
    // Showing and hiding is the stack's business: the panel's alpha stays as it was.
    EXPECT_EQ(view->alpha(), 0);
  }
}

TEST_F(GPSViewTest, ModeSwitchesBetweenTheLineAndTheColumns) {
  auto view = GPSView::create();
  view->setMode(1);
  EXPECT_EQ(view->combinedLabel()->alpha(), 0);
  EXPECT_EQ(view->speedLabel()->alpha(), 1);
  EXPECT_EQ(view->courseLabel()->alpha(), 1);
  EXPECT_EQ(view->altitudeLabel()->alpha(), 1);
  view->setMode(0);
  EXPECT_EQ(view->mode(), 0);
  EXPECT_EQ(view->combinedLabel()->alpha(), 1);
  EXPECT_EQ(view->speedLabel()->alpha(), 0);
  EXPECT_EQ(view->altitudeLabel()->alpha(), 0);
}

TEST_F(GPSViewTest, ColumnsShareTheWidthWithAWiderCourse) {
  auto view = GPSView::create();
  view->setFrame(ui::RectMake(0, 0, 390, 34));
  view->setMode(1);
  view->layoutSubviews();
  // Inset by 2: 386 wide; columns of (386 - 4) / 3 cut, less 6: 121. The one line keeps
  // 8 points from either edge.
  EXPECT_EQ(Str(view->combinedLabel()->frame()), Str(ui::RectMake(8, 0, 374, 34)));
  EXPECT_EQ(Str(view->speedLabel()->frame()), Str(ui::RectMake(2, 2, 121, 30)));
  // The middle column gets the 6 points taken from each outer one: 127 + 12 = 139. It starts at 2
  // + 121 + 2 = 125, after a gap of 2.
  EXPECT_EQ(Str(view->courseLabel()->frame()), Str(ui::RectMake(125, 2, 139, 30)));
  // Starts at 125 + 139 + 2 = 266 and ends at 387, one point short of the inset edge at 388,
  // because the third of the width was cut to a whole number.
  EXPECT_EQ(Str(view->altitudeLabel()->frame()), Str(ui::RectMake(266, 2, 121, 30)));

  view->setMode(0);
  view->layoutSubviews();
  // The test leaves the frame it set at 34 high, yet the labels take the height of mode 0: 16 for
  // the line, and 16 less 2 above and below, so 12, for the columns.
  EXPECT_EQ(Str(view->combinedLabel()->frame()), Str(ui::RectMake(8, 0, 374, 16)));
  EXPECT_EQ(Str(view->speedLabel()->frame()), Str(ui::RectMake(2, 2, 121, 12)));
}

TEST_F(GPSViewTest, TextsOfAFix) {
  struct Row {
    const char* name;
    std::optional<loc::Location> fix;
    int32_t mode;
    const char* line;  // the combined label
    const char* speed;
    const char* course;
    const char* altitude;
  };
  // The line leaves out a part it doesn't know, while a column shows "--". Speed is turned from
  // m/s into km/h: 10 * 3.6 = 36.0. A course needs real movement, so at 0 and even at 0.8 m/s
  // (2.9km/h) it is withheld although the fix has one.
  const std::vector<Row> rows = {
      {"no fix", std::nullopt, 0, "No GPS signal", "--", "--", "--"},
      {"no fix in columns", std::nullopt, 1, "No GPS signal", "--", "--", "--"},
      {"moving", Fix(5, 90, 10), 0, "Speed: 36.0km/h   Course: 90.0°E   Altitude: 123m ±5", "", "", ""},
      {"nothing known", Fix(-1, -1, -1), 0, "", "", "", ""},
      {"standing, no altitude", Fix(-1, 45, 0), 0, "Speed: 0.0km/h", "", "", ""},
      {"course without speed", Fix(5, 45, -1), 0, "Altitude: 123m ±5", "", "", ""},
      {"moving in columns", Fix(5, 90, 10), 1, "", "36.0km/h", "90.0°E", "123m ±5"},
      {"standing in columns", Fix(5, 45, 0), 1, "", "0.0km/h", "--", "123m ±5"},
      {"creeping in columns", Fix(-1, 45, 0.8), 1, "", "2.9km/h", "--", "--"},
      {"nothing known in columns", Fix(-1, -1, -1), 1, "", "--", "--", "--"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new view for each row, so an empty text means the update did not write that label. A fix
    // fills the labels of the current mode; a null fix fills the line and the columns in both
    // modes.
    auto view = GPSView::create();
    view->setMode(row.mode);
    view->updateLocation(row.fix ? &*row.fix : nullptr);
    EXPECT_EQ(Shown(*view->combinedLabel()), row.line);
    EXPECT_EQ(Shown(*view->speedLabel()), row.speed);
    EXPECT_EQ(Shown(*view->courseLabel()), row.course);
    EXPECT_EQ(Shown(*view->altitudeLabel()), row.altitude);
  }

  // In another mode a fix changes nothing.
  auto view = GPSView::create();
  // The null fix comes first to give the labels known texts, which must then survive the fix sent
  // in mode 2.
  view->updateLocation(nullptr);
  view->setMode(2);
  const loc::Location moving = Fix(5, 90, 10);
  view->updateLocation(&moving);
  EXPECT_EQ(Shown(*view->combinedLabel()), "No GPS signal");
  EXPECT_EQ(Shown(*view->speedLabel()), "--");
}

TEST_F(GPSViewTest, GoldenPanelInBothModes) {
  const loc::Location moving = Fix(5, 262, 13.9);
  for (int32_t mode : {0, 1}) {
    auto view = GPSView::create();
    view->setBackgroundColor(ovOverlayBackgroundColor());
    // A new panel has alpha 0 and show() leaves it so; without this the picture would lack the
    // panel.
    view->setAlpha(1);
    view->show();
    view->setMode(mode);
    // The height is read after show() and setMode(), since it depends on both: 16 or 34 here, but
    // 0 while hidden.
    view->setFrame(ui::RectMake(0, 0, 390, view->intrinsicContentSize().height));
    view->updateLocation(&moving);
    view->layoutIfNeeded();
    auto image = ui::renderView(*view, 3);
    EXPECT_TRUE(overlay_testing::MatchesGolden(*image, "gps_view_mode" + std::to_string(mode)));
  }
}

// A full fix at its widest (a three-digit speed, a three-letter compass point, a four-digit
// altitude with a two-digit accuracy) fits a phone's width on one line: shrunk within the
// panel's margins, its ends drawn, nothing cut and nothing touching the screen's edges.
TEST_F(GPSViewTest, AFullFixFitsOnOneLineAtPhoneWidth) {
  auto view = GPSView::create();
  view->setBackgroundColor(ovOverlayBackgroundColor());
  view->setAlpha(1);
  view->show();
  view->setMode(0);
  view->setFrame(ui::RectMake(0, 0, 390, view->intrinsicContentSize().height));
  // 33.3 m/s gives 119.88, shown as 119.9km/h. The altitude is cut and not rounded: 2345.6 reads
  // 2345m.
  const loc::Location full({43.7384, 7.4246}, 2345.6, 5, 12, 337.5, 33.3);
  view->updateLocation(&full);
  view->layoutIfNeeded();
  const std::shared_ptr<ui::Label>& line = view->combinedLabel();
  EXPECT_EQ(Shown(*line), "Speed: 119.9km/h   Course: 337.5°NNW   Altitude: 2345m ±12");
  // 390 less 8 on either side. The checks below compare against this width, so the test stops here
  // if it differs.
  ASSERT_EQ(line->frame().width(), 374);
  const double natural = line->intrinsicContentSize().width;
  EXPECT_GT(natural, 374) << "the line has to shrink";
  // The natural width must lie above 374 and at most at 374 / 0.8 = 467.5; beyond that the
  // smallest allowed scale could not fit the line.
  EXPECT_LE(natural * line->minimumScaleFactor(), 374);
  EXPECT_FALSE(line->layoutForBounds().isTruncated());
  auto image = ui::renderView(*view, 3);
  EXPECT_TRUE(overlay_testing::MatchesGolden(*image, "gps_view_full_fix_phone"));
}

}  // namespace
