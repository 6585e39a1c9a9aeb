// The map screen's overlay layout as a table of devices and states, and the pictures of
// its geolocate and menu buttons.
#include "app/mapscreen/OverlayLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "tests/app/mapscreen/OverlayTestSupport.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using overlay_testing::Str;

// A phone with a sensor housing and a home indicator, upright: the status bar is 47 high.
OverlayLayoutInput PhonePortrait() {
  // The other devices start from a copy of this one, so a value changed here reaches each of them
  // unless they set it again. Fields that are not set keep the defaults of OverlayLayoutInput.
  OverlayLayoutInput in;
  in.size = {390, 844};
  in.viewFrame = ui::RectMake(0, 0, 390, 844);
  // The insets run top, left, bottom, right, so 47 clears the housing and 34 the home indicator.
  in.safeAreaInsets = {47, 0, 34, 0};
  in.statusBarHeight = 47;
  // 2 puts the zoom buttons on the right, 1 on the left, and 0 turns them off. The compass on
  // phones goes to the side opposite the buttons.
  in.zoomControls = 2;
  // The layout works out the bar's y and height anew: the 800 and 44 given here come out as 778
  // and 66 in the first case below.
  in.bottomBarFrame = ui::RectMake(0, 800, 390, 44);
  in.coordLabelSize = {180, 16};
  in.geolocateFrame = ui::RectMake(0, 0, 44, 44);
  in.menuButtonSize = {44, 44};
  in.zoomInSize = {44, 44};
  in.zoomOutSize = {44, 44};
  return in;
}

// The same phone on its side, housing to the left; the status bar is hidden.
OverlayLayoutInput PhoneLandscape() {
  OverlayLayoutInput in = PhonePortrait();
  in.size = {844, 390};
  in.viewFrame = ui::RectMake(0, 0, 844, 390);
  in.safeAreaInsets = {0, 47, 21, 47};
  // statusBarHeight is still 47 from the portrait phone, so it is this flag that the expected top
  // of 0 depends on.
  in.statusBarHidden = true;
  in.bottomBarFrame = ui::RectMake(0, 350, 844, 40);
  return in;
}

// A tablet in landscape without a home indicator; its geolocate button sits at x 980.
OverlayLayoutInput Tablet() {
  OverlayLayoutInput in = PhonePortrait();
  in.tablet = true;
  in.size = {1024, 768};
  in.viewFrame = ui::RectMake(0, 0, 1024, 768);
  in.safeAreaInsets = {20, 0, 0, 0};
  in.statusBarHeight = 20;
  in.bottomBarFrame = ui::RectMake(0, 728, 1024, 40);
  in.geolocateFrame = ui::RectMake(980, 0, 44, 44);
  in.navigationVisible = true;
  // Index 0 is the height in landscape and index 1 the height in portrait: the tablet's stack
  // comes out 50 high, while the upright phone with a full stack counts 70.
  in.navigationHeights[0] = 50;
  in.navigationHeights[1] = 70;
  in.downloadsVisible = true;
  // Only the y of 3 survives in the expected frames; x, width and height are chosen by the layout.
  in.downloadsFrame = ui::RectMake(0, 3, 300, 20);
  // These are indexed by downloadsOrientation: 0 gives the 40 high form and 1 the 20 high form
  // with everything on one line.
  in.downloadsHeights[0] = 40;
  in.downloadsHeights[1] = 20;
  // The 360 width is kept in the results, and the 77 height is what a hidden panel should still
  // have afterwards.
  in.infoFrame = ui::RectMake(0, 0, 360, 77);
  return in;
}

// The tablet turned upright. Its cases check the bottom bar and what lies in it, where the
// narrower 768 leaves less room for the downloads strip between the scale line and the GPS panel.
OverlayLayoutInput TabletPortrait() {
  OverlayLayoutInput in = Tablet();
  in.size = {768, 1024};
  in.viewFrame = ui::RectMake(0, 0, 768, 1024);
  in.bottomBarFrame = ui::RectMake(0, 984, 768, 40);
  return in;
}

// One row of the table. device builds a fresh input for each row, so what setup changes cannot
// leak into the next one, and expect then checks the frames computed from it.
struct LayoutCase {
  const char* name;
  OverlayLayoutInput (*device)();
  std::function<void(OverlayLayoutInput&)> setup;
  std::function<void(const OverlayFrames&)> expect;
};

// Runs each row through device, setup, adjustOverlayFrames and expect. Frames are compared through
// Str. Frames of items in the bottom bar are relative to the bar, while buttons, stack and the bar
// itself use the coordinates of the whole view.
TEST(OverlayLayoutTest, PlacesPanelsAndControlsPerDeviceAndState) {
  const std::vector<LayoutCase> cases = {
      {"phone portrait with home indicator and GPS columns", PhonePortrait,
       [](OverlayLayoutInput& in) {
         in.gpsVisible = true;
         in.gpsInfoDisplayMode = 2;
       },
       [](const OverlayFrames& f) {
         EXPECT_EQ(f.top, 47);
         EXPECT_EQ(f.gpsAlpha, 1);
         EXPECT_EQ(f.gpsMode, 1);
         EXPECT_EQ(Str(f.gpsFrame), Str(ui::RectMake(0, 0, 390, 34)));
         // 16 of row, 34 of GPS panel, 16 over the home indicator.
         EXPECT_EQ(Str(f.bottomBarFrame), Str(ui::RectMake(0, 844 - 66, 390, 66)));
         // Two columns of 178 with 12 at each edge and 10 between them fill the width: 12 + 178 +
         // 10 + 178 + 12 = 390. The y of 34 places them below the GPS panel.
         EXPECT_EQ(Str(f.scalelineFrame), Str(ui::RectMake(12, 34, 178, 16)));
         EXPECT_EQ(Str(f.coordLabelFrame), Str(ui::RectMake(200, 34, 178, 16)));
         EXPECT_EQ(Str(f.attributionFrame), Str(ui::RectMake(0, 0, 390, 16)));
         EXPECT_EQ(f.attributionAlignment, ui::TextAlignment::Center);
         // Buttons on the row 22 above the bar.
         EXPECT_EQ(Str(f.menuFrame), Str(ui::RectMake(0, 734, 44, 44)));
         EXPECT_EQ(Str(f.geolocateFrame), Str(ui::RectMake(346, 734, 44, 44)));
         // The rotation button is 50 wide but shares the row's centre line: 731 + 25 = 756, the
         // same as 734 + 22 for its neighbours. Its centre is also the middle of the screen, 170 +
         // 25 = 195.
         EXPECT_EQ(Str(f.rotationFrame), Str(ui::RectMake(170, 731, 50, 50)));
         // A tall phone starts the zoom controls at 208; the compass takes the other side.
         EXPECT_EQ(Str(f.zoomInFrame), Str(ui::RectMake(346, 186, 44, 44)));
         // The two zoom buttons are 50 apart from top to top, which leaves 6 between them.
         EXPECT_EQ(Str(f.zoomOutFrame), Str(ui::RectMake(346, 236, 44, 44)));
         // The compass starts 3 below the top of 47, as the stack is empty here.
         EXPECT_EQ(Str(f.compassFrame), Str(ui::RectMake(0, 50, 44, 44)));
         EXPECT_EQ(f.followUp, OverlayFollowUp::UpdateMapInsetsAnimated);
         // Frames and alphas that do not apply to a device come back empty rather than as zero, so
         // a phone has no info panel frame and no menu alpha.
         EXPECT_FALSE(f.infoFrame);
         EXPECT_FALSE(f.menuAlpha);
       }},
      {"phone landscape with the housing on the left", PhoneLandscape,
       [](OverlayLayoutInput& in) { in.zoomControls = 1; },
       [](const OverlayFrames& f) {
         EXPECT_EQ(f.top, 0);
         EXPECT_EQ(f.gpsAlpha, 0);
         EXPECT_EQ(f.downloadsOrientation, 1);
         EXPECT_FALSE(f.navigationPortrait);
         // Without a GPS panel the bar is just as high as the bottom inset: 390 - 21 = 369.
         EXPECT_EQ(Str(f.bottomBarFrame), Str(ui::RectMake(0, 369, 844, 21)));
         EXPECT_EQ(Str(f.scalelineFrame), Str(ui::RectMake(35, 0, 267, 21)));
         // Mirrors the scale line: 542 + 267 = 809, which leaves the same 35 at the right edge as
         // on the left.
         EXPECT_EQ(Str(f.coordLabelFrame), Str(ui::RectMake(542, 0, 267, 21)));
         EXPECT_EQ(Str(f.attributionFrame), Str(ui::RectMake(35, 0, 267, 21)));
         EXPECT_EQ(f.attributionAlignment, ui::TextAlignment::Left);
         // Menu centred at x 47, geolocate at W - 47, the rotation button above it.
         EXPECT_EQ(Str(f.menuFrame), Str(ui::RectMake(25, 325, 44, 44)));
         EXPECT_EQ(Str(f.geolocateFrame), Str(ui::RectMake(775, 325, 44, 44)));
         // Centred on the geolocate button's x, 772 + 25 = 797, and 50 above its centre: 347 - 50
         // = 297.
         EXPECT_EQ(Str(f.rotationFrame), Str(ui::RectMake(772, 272, 50, 50)));
         // Left zoom controls at x 22, 26 below the (empty) stack; compass on the right.
         EXPECT_EQ(Str(f.zoomInFrame), Str(ui::RectMake(0, 4, 44, 44)));
         EXPECT_EQ(Str(f.zoomOutFrame), Str(ui::RectMake(0, 54, 44, 44)));
         EXPECT_EQ(Str(f.compassFrame), Str(ui::RectMake(775, 3, 44, 44)));
       }},
      {"phone landscape with GPS columns centred", PhoneLandscape,
       [](OverlayLayoutInput& in) {
         in.gpsVisible = true;
         in.gpsInfoDisplayMode = 2;
       },
       [](const OverlayFrames& f) {
         EXPECT_EQ(f.gpsMode, 1);
         // The columns take 420 in the middle of the screen: (844 - 420) / 2 = 212. That leaves
         // both sides free for the buttons.
         EXPECT_EQ(Str(f.gpsFrame), Str(ui::RectMake(212, 0, 420, 34)));
         EXPECT_EQ(Str(f.bottomBarFrame), Str(ui::RectMake(0, 335, 844, 55)));
         EXPECT_EQ(Str(f.scalelineFrame), Str(ui::RectMake(35, 34, 267, 21)));
         // The buttons stand beside the panel: the bar counts without it and its gap.
         EXPECT_EQ(Str(f.menuFrame), Str(ui::RectMake(25, 330, 44, 44)));
         EXPECT_EQ(Str(f.geolocateFrame), Str(ui::RectMake(775, 330, 44, 44)));
       }},
      {"phone landscape keeps one GPS line for setting 3", PhoneLandscape,
       [](OverlayLayoutInput& in) {
         in.gpsVisible = true;
         in.gpsInfoDisplayMode = 3;
       },
       [](const OverlayFrames& f) {
         EXPECT_EQ(f.gpsMode, 0);
         // A single line spans the full width, so the buttons cannot stand beside it and are
         // placed 22 above the whole bar: 353 - 22 - 22 = 309.
         EXPECT_EQ(Str(f.gpsFrame), Str(ui::RectMake(0, 0, 844, 16)));
         EXPECT_EQ(Str(f.bottomBarFrame), Str(ui::RectMake(0, 353, 844, 37)));
         EXPECT_EQ(Str(f.menuFrame), Str(ui::RectMake(25, 309, 44, 44)));
       }},
      {"short phone without insets", PhonePortrait,
       [](OverlayLayoutInput& in) {
         in.size = {375, 667};
         in.viewFrame = ui::RectMake(0, 0, 375, 667);
         in.bottomBarFrame = ui::RectMake(0, 623, 375, 44);
         in.safeAreaInsets = {20, 0, 0, 0};
         in.statusBarHeight = 20;
       },
       [](const OverlayFrames& f) {
         EXPECT_EQ(Str(f.bottomBarFrame), Str(ui::RectMake(0, 651, 375, 16)));
         // Both columns are 180 wide with 10 between them. The 5 points left over are split into
         // whole points, 2 on the left and 3 on the right.
         EXPECT_EQ(Str(f.scalelineFrame), Str(ui::RectMake(2, 0, 180, 16)));
         EXPECT_EQ(Str(f.coordLabelFrame), Str(ui::RectMake(192, 0, 180, 16)));
         EXPECT_EQ(Str(f.menuFrame), Str(ui::RectMake(0, 607, 44, 44)));
         // On this shorter screen the zoom controls start with their centre at 143 + 22 = 165,
         // compared with 208 on the tall phone.
         EXPECT_EQ(Str(f.zoomInFrame), Str(ui::RectMake(331, 143, 44, 44)));
       }},
      {"phone with a map chooser and a full stack", PhonePortrait,
       [](OverlayLayoutInput& in) {
         in.mapChooserShown = true;
         // The half point is there to test the rounding: 47 + 44.5 = 91.5, and the top must come
         // out as 91.
         in.chooserNavigationBarHeight = 44.5;
         in.chooserDelegateSet = true;
         in.navigationVisible = true;
         in.navigationHeights[0] = 50;
         in.navigationHeights[1] = 70;
         in.downloadsVisible = true;
         in.downloadsHeights[0] = 40;
         in.downloadsHeights[1] = 24;
         in.infoVisible = true;
         in.infoHeight = 100;
       },
       [](const OverlayFrames& f) {
         // The stack starts below the chooser's bar, cut to whole points.
         EXPECT_EQ(f.top, 91);
         EXPECT_TRUE(f.navigationPortrait);
         EXPECT_EQ(f.downloadsOrientation, 0);
         EXPECT_EQ(f.downloadsAlpha, 0);
         EXPECT_EQ(f.navigationAlpha, 1);
         EXPECT_EQ(f.infoAlpha, 1);
         // The stack adds up the portrait navigation height of 70, the 40 of the downloads panel
         // and the 100 of the info panel. The downloads panel counts here even though its alpha is
         // 0.
         EXPECT_EQ(Str(f.overlayStackFrame), Str(ui::RectMake(0, 91, 390, 70 + 40 + 100)));
         // The stack ends at 301, so the first zoom button is centred 26 below it, at 327, and no
         // longer at the 208 used when the stack is empty.
         EXPECT_EQ(Str(f.zoomInFrame), Str(ui::RectMake(346, 91 + 210 + 26 - 22, 44, 44)));
         EXPECT_EQ(Str(f.compassFrame), Str(ui::RectMake(0, 91 + 210 + 3, 44, 44)));
       }},
      {"tablet with the GPS panel hidden and no bottom inset", Tablet, [](OverlayLayoutInput&) {},
       [](const OverlayFrames& f) {
         EXPECT_EQ(f.top, 20);
         EXPECT_FALSE(f.navigationPortrait);
         EXPECT_EQ(f.downloadsAlpha, 1);
         // On a tablet the downloads panel sits in the bottom bar, so the stack holds only the 50
         // of the navigation panel.
         EXPECT_EQ(Str(f.overlayStackFrame), Str(ui::RectMake(0, 20, 1024, 50)));
         EXPECT_EQ(Str(f.bottomBarFrame), Str(ui::RectMake(0, 748, 1024, 20)));
         // A 400-wide strip at the right edge, label and bar on one line.
         EXPECT_EQ(Str(f.downloadsFrame), Str(ui::RectMake(624, 3, 400, 20)));
         EXPECT_EQ(f.downloadsOrientation, 1);
         EXPECT_EQ(Str(f.scalelineFrame), Str(ui::RectMake(10, 0, 220, 20)));
         // The 16 high label is centred in the 20 high bar: (20 - 16) / 2 = 2.
         EXPECT_EQ(Str(f.coordLabelFrame), Str(ui::RectMake(220, 2, 180, 16)));
         // 13 below the stack, which ends at 20 + 50 = 70. The rotation button follows 50 further
         // down.
         EXPECT_EQ(Str(f.geolocateFrame), Str(ui::RectMake(980, 83, 44, 44)));
         EXPECT_EQ(Str(f.rotationFrame), Str(ui::RectMake(980, 133, 44, 44)));
         // The compass is centred on the height of the screen: 362 + 22 = 384, half of 768.
         EXPECT_EQ(Str(f.compassFrame), Str(ui::RectMake(980, 362, 44, 44)));
         EXPECT_EQ(Str(f.zoomInFrame), Str(ui::RectMake(970, 630, 44, 44)));
         // The zoom buttons are placed from the bottom here: the lower one ends at 724, 24 above
         // the bar at 748.
         EXPECT_EQ(Str(f.zoomOutFrame), Str(ui::RectMake(970, 680, 44, 44)));
         EXPECT_EQ(f.followUp, OverlayFollowUp::UpdateSidebarInsets);
         EXPECT_FALSE(f.menuFrame);
         EXPECT_FALSE(f.attributionFrame);
       }},
      {"tablet portrait, GPS hidden, no bottom inset", TabletPortrait, [](OverlayLayoutInput&) {},
       [](const OverlayFrames& f) {
         EXPECT_EQ(Str(f.scalelineFrame), Str(ui::RectMake(10, 0, 170, 20)));
         EXPECT_EQ(Str(f.coordLabelFrame), Str(ui::RectMake(170, 2, 180, 16)));
         EXPECT_EQ(Str(f.downloadsFrame), Str(ui::RectMake(368, 3, 400, 20)));
       }},
      {"tablet portrait, GPS columns, home indicator", TabletPortrait,
       [](OverlayLayoutInput& in) {
         in.safeAreaInsets.bottom = 20;
         in.gpsVisible = true;
         in.gpsInfoDisplayMode = 3;
       },
       [](const OverlayFrames& f) {
         EXPECT_EQ(f.gpsMode, 1);
         // The panel ends 10 from the right edge, 428 + 330 = 758, and its 34 points have 3 above
         // and 3 below in the 40 high bar.
         EXPECT_EQ(Str(f.gpsFrame), Str(ui::RectMake(428, 3, 330, 34)));
         EXPECT_EQ(Str(f.downloadsFrame), Str(ui::RectMake(219, 3, 330, 20)));
         EXPECT_EQ(f.downloadsOrientation, 1);
         EXPECT_EQ(Str(f.scalelineFrame), Str(ui::RectMake(10, 0, 240, 20)));
         // In the 40 high bar the label moves to a second line at y 21, under the scale line,
         // instead of standing next to it.
         EXPECT_EQ(Str(f.coordLabelFrame), Str(ui::RectMake(10, 21, 180, 16)));
         EXPECT_EQ(Str(f.bottomBarFrame), Str(ui::RectMake(0, 984, 768, 40)));
       }},
      {"tablet portrait, GPS line, no bottom inset", TabletPortrait,
       [](OverlayLayoutInput& in) {
         in.gpsVisible = true;
         in.gpsInfoDisplayMode = 1;
       },
       [](const OverlayFrames& f) {
         // The single line is centred in the bar: (40 - 16) / 2 = 12.
         EXPECT_EQ(Str(f.gpsFrame), Str(ui::RectMake(428, 12, 330, 16)));
         // The strip ends at 214 + 210 = 424, 4 short of the GPS panel, and being narrow it takes
         // the 40 high form.
         EXPECT_EQ(Str(f.downloadsFrame), Str(ui::RectMake(214, 3, 210, 40)));
         EXPECT_EQ(f.downloadsOrientation, 0);
         // The visible GPS panel alone raises the bar from 20 to 40, since there is no bottom
         // inset here.
         EXPECT_EQ(Str(f.bottomBarFrame), Str(ui::RectMake(0, 984, 768, 40)));
       }},
      {"tablet landscape, GPS line, no bottom inset", Tablet,
       [](OverlayLayoutInput& in) {
         in.gpsVisible = true;
         in.gpsInfoDisplayMode = 1;
       },
       [](const OverlayFrames& f) { EXPECT_EQ(Str(f.downloadsFrame), Str(ui::RectMake(392, 3, 240, 40))); }},
      {"tablet, GPS hidden, home indicator", Tablet, [](OverlayLayoutInput& in) { in.safeAreaInsets.bottom = 20; },
       [](const OverlayFrames& f) {
         // With the 40 high bar the strip narrows from 400 to 260 and changes to the 40 high form,
         // still ending at the right edge.
         EXPECT_EQ(Str(f.downloadsFrame), Str(ui::RectMake(764, 3, 260, 40)));
         EXPECT_EQ(f.downloadsOrientation, 0);
         EXPECT_EQ(Str(f.scalelineFrame), Str(ui::RectMake(10, 0, 220, 20)));
         EXPECT_EQ(Str(f.coordLabelFrame), Str(ui::RectMake(20, 21, 180, 16)));
         EXPECT_EQ(Str(f.bottomBarFrame), Str(ui::RectMake(0, 728, 1024, 40)));
       }},
      {"tablet info panel with the sidebar retracted", Tablet,
       [](OverlayLayoutInput& in) {
         in.infoVisible = true;
         in.infoHeight = 120;
         in.sidebarPercentRetracted = 1;
       },
       [](const OverlayFrames& f) {
         // 62 from the right edge.
         EXPECT_EQ(Str(f.infoFrame), Str(ui::RectMake(602, 80, 360, 120)));
       }},
      {"tablet info panel hidden beside the shown sidebar", Tablet,
       [](OverlayLayoutInput& in) { in.sidebarPercentRetracted = 0; },
       [](const OverlayFrames& f) {
         // 350 from the right edge; a hidden panel keeps its height.
         EXPECT_EQ(Str(f.infoFrame), Str(ui::RectMake(314, 80, 360, 77)));
         EXPECT_EQ(f.infoAlpha, 0);
       }},
      {"tablet ignores a map chooser's bar", Tablet,
       [](OverlayLayoutInput& in) {
         in.mapChooserShown = true;
         in.chooserNavigationBarHeight = 44;
       },
       [](const OverlayFrames& f) { EXPECT_EQ(f.top, 20); }},
      {"tablet left zoom controls", Tablet, [](OverlayLayoutInput& in) { in.zoomControls = 1; },
       [](const OverlayFrames& f) { EXPECT_EQ(Str(f.zoomInFrame), Str(ui::RectMake(10, 630, 44, 44))); }},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayLayoutInput in = c.device();
    c.setup(in);
    const auto frames = adjustOverlayFrames(in);
    // An empty result ends the whole test here, because expect is given the dereferenced value.
    ASSERT_TRUE(frames);
    c.expect(*frames);
  }
}

// With the controls off the alpha is 0 and both frames are empty, which tells the caller to leave
// the frames alone. Switching them on again for the same device shows that the alpha does depend
// on the setting.
TEST(OverlayLayoutTest, ZoomControlsOffHideThemAndLeaveTheirFrames) {
  for (auto device : {PhonePortrait, PhoneLandscape, Tablet}) {
    OverlayLayoutInput in = device();
    in.zoomControls = 0;
    const auto frames = adjustOverlayFrames(in);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->zoomAlpha, 0);
    EXPECT_FALSE(frames->zoomInFrame);
    EXPECT_FALSE(frames->zoomOutFrame);
    in.zoomControls = 2;
    EXPECT_EQ(adjustOverlayFrames(in)->zoomAlpha, 1);
  }
}

// The alpha equals the retracted share of the sidebar, so 0.7 gives 0.7. It is 0 whatever that
// share is when allowMenuRetract is set or navigation is active.
TEST(OverlayLayoutTest, TabletMenuButtonFollowsTheSidebarUnlessItNeverRetracts) {
  struct Row {
    double retracted;
    bool allowMenuRetract;
    bool navigationActive;
    double alpha;
  };
  for (const Row& row : std::vector<Row>{{0.7, false, false, 0.7},
                                         {0, false, false, 0},
                                         {1, false, false, 1},
                                         {0.7, true, false, 0},
                                         {1, true, false, 0},
                                         {1, false, true, 0}}) {
    OverlayLayoutInput in = Tablet();
    in.sidebarPercentRetracted = row.retracted;
    in.allowMenuRetract = row.allowMenuRetract;
    in.navigationActive = row.navigationActive;
    const auto frames = adjustOverlayFrames(in);
    ASSERT_TRUE(frames);
    ASSERT_TRUE(frames->menuAlpha);
    EXPECT_EQ(*frames->menuAlpha, row.alpha) << row.retracted << " " << row.allowMenuRetract;
  }
}

// The compass needs both a heading and its setting. The rotation button shows if location is on
// and the rotation mode is not 0, or if the gesture is enabled and the map is actually turned. The
// last row has a turned map without the gesture and expects nothing.
TEST(OverlayLayoutTest, CompassAndRotationButtonShowWhenTheyAct) {
  struct Row {
    bool heading, compassSetting, location;
    int32_t rotationMode;
    bool rotationGesture;
    double mapRotation;
    double compassAlpha, rotationAlpha;
  };
  for (const Row& row : std::vector<Row>{{true, true, false, 0, false, 0, 1, 0},
                                         {false, true, false, 0, false, 0, 0, 0},
                                         {true, false, false, 0, false, 0, 0, 0},
                                         {false, false, true, 1, false, 0, 0, 1},
                                         {false, false, true, 0, false, 0, 0, 0},
                                         {false, false, false, 1, false, 0, 0, 0},
                                         {false, false, false, 0, true, 0.3, 0, 1},
                                         {false, false, false, 0, true, 0, 0, 0},
                                         {false, false, false, 0, false, 0.3, 0, 0}}) {
    OverlayLayoutInput in = PhonePortrait();
    in.headingAvailable = row.heading;
    in.onscreenCompassEnabled = row.compassSetting;
    in.locationEnabled = row.location;
    in.hasSignal = true;
    in.mapRotationMode = row.rotationMode;
    in.rotationGesture = row.rotationGesture;
    in.mapRotation = row.mapRotation;
    const auto frames = adjustOverlayFrames(in);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->compassAlpha, row.compassAlpha);
    EXPECT_EQ(frames->rotationAlpha, row.rotationAlpha);
  }
}

// Outside a window the result is empty as a whole, so callers have to test it before reading any
// frame.
TEST(OverlayLayoutTest, NothingOutsideAWindow) {
  OverlayLayoutInput in = PhonePortrait();
  in.inWindow = false;
  EXPECT_FALSE(adjustOverlayFrames(in));
}

// The second argument is true for portrait. Setting 2 gives columns either way, and 3 gives them
// only in portrait, which is why the landscape phone above falls back to one line.
TEST(OverlayLayoutTest, GPSModeFollowsTheSettingAndOrientation) {
  EXPECT_EQ(gpsModeForSetting(0, true), 0);
  EXPECT_EQ(gpsModeForSetting(1, true), 0);
  EXPECT_EQ(gpsModeForSetting(2, true), 1);
  EXPECT_EQ(gpsModeForSetting(2, false), 1);
  EXPECT_EQ(gpsModeForSetting(3, true), 1);
  EXPECT_EQ(gpsModeForSetting(3, false), 0);
}

// Location being off is decided before the missing signal, so that row gets the plain picture and
// not the enabling one. The landscape pictures need a phone on its side with columns that are
// visible; one line, hidden columns or a tablet keep the normal ones. The enabling picture has no
// landscape form, though the menu beside it still changes.
TEST(OverlayLayoutTest, ButtonPictures) {
  struct Row {
    const char* name;
    OverlayLayoutInput (*device)();
    bool location, signal, current, follows, gps;
    int32_t gpsSetting;
    const char* geolocate;
    const char* menu;  // null on tablets
  };
  const std::vector<Row> rows = {
      {"waiting for a fix", PhonePortrait, true, false, true, false, true, 2, "map-geolocate-enabling", "map-sidebar"},
      {"map moved off the fix", PhonePortrait, true, true, true, false, false, 0, "map-geolocate-recenter",
       "map-sidebar"},
      {"following", PhonePortrait, true, true, true, true, false, 0, "map-geolocate-on", "map-sidebar"},
      {"location off", PhonePortrait, false, false, false, false, false, 0, "map-geolocate-on", "map-sidebar"},
      {"portrait columns", PhonePortrait, true, true, true, true, true, 2, "map-geolocate-on", "map-sidebar"},
      {"landscape columns, following", PhoneLandscape, true, true, true, true, true, 2, "map-geolocate-on-landscape",
       "map-sidebar-landscape"},
      {"landscape columns, moved off", PhoneLandscape, true, true, true, false, true, 2,
       "map-geolocate-recenter-landscape", "map-sidebar-landscape"},
      {"landscape columns, waiting", PhoneLandscape, true, false, false, false, true, 2, "map-geolocate-enabling",
       "map-sidebar-landscape"},
      {"landscape one line", PhoneLandscape, true, true, true, false, true, 3, "map-geolocate-recenter", "map-sidebar"},
      {"landscape columns hidden", PhoneLandscape, true, true, true, false, false, 2, "map-geolocate-recenter",
       "map-sidebar"},
      {"tablet landscape columns", Tablet, true, true, true, false, true, 2, "map-geolocate-recenter", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OverlayLayoutInput in = row.device();
    in.locationEnabled = row.location;
    in.hasSignal = row.signal;
    in.hasCurrentLocation = row.current;
    in.centerFollowsLocation = row.follows;
    in.gpsVisible = row.gps;
    in.gpsInfoDisplayMode = row.gpsSetting;
    const OverlayButtonImages images = updateOverlayButtons(in);
    EXPECT_EQ(images.geolocateSelected, row.geolocate);
    // An empty menu picture and a null in the table both become "none", so the tablet row can be
    // compared like the others.
    EXPECT_EQ(images.menuNormal.value_or("none"), row.menu ? row.menu : "none");
    // The layout ends with the same pictures.
    EXPECT_EQ(adjustOverlayFrames(in)->buttons.geolocateSelected, row.geolocate);
  }
}

// The names are those the table above expects, so a new picture there needs an entry here too. The
// 44 width matches the button size used in the layouts.
TEST(OverlayLayoutTest, BundleHoldsEveryButtonPicture) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  for (const char* name :
       {"map-geolocate-enabling", "map-geolocate-recenter", "map-geolocate-on", "map-geolocate-recenter-landscape",
        "map-geolocate-on-landscape", "map-sidebar", "map-sidebar-landscape"}) {
    auto image = ui::Image::named(name);
    // Stops at the first missing picture, as the checks below dereference the image.
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->size().width, 44) << name;
    EXPECT_EQ(image->scale(), 2) << name;
  }
}

}  // namespace
