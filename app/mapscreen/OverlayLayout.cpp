/*
 * Computes where the map screen's overlays go, and how opaque they are, from a snapshot of inputs,
 * without touching a view. adjustOverlayFrames fixes the top edge and the GPS mode first, then the
 * stack's height, and passes the stack's bottom and the GPS height on to separate tablet and phone
 * helpers. The bottom bar is laid out before the controls, because they are placed from its
 * height. Button pictures come last and depend on the input alone.
 */
#include "app/mapscreen/OverlayLayout.h"

#include <algorithm>
#include <cmath>

#include "app/mapscreen/GPSView.h"

namespace {

// Tablets: the info panel floats below the stack, left of the sidebar.
constexpr double kInfoPanelWidth = 360;
constexpr double kInfoPanelGap = 10;
constexpr double kInfoPanelRightMargin = 52 + 10;
constexpr double kSidebarWidth = 288;
// Tablets: the GPS panel sits in the right part of a 40-point bottom bar.
constexpr double kTabletGPSRight = 340;
constexpr double kTabletGPSWidth = 330;
constexpr double kTabletTallBar = 40;
constexpr double kTabletLowBar = 20;
constexpr double kTabletRowHeight = 20;
constexpr double kTabletBarInset = 10;
constexpr double kTabletGeolocateGap = 13;
// Phones: the three-column panel does not stretch over a wide landscape screen.
constexpr double kPhoneLandscapeGPSMaxWidth = 420;
constexpr double kPhoneLandscapeGPSSideRoom = 88;
// Phones: below the home indicator the bar grows by this much.
constexpr double kPhoneHomeIndicatorRoom = 16;
constexpr double kPhoneNotchSideOffset = 25;
// Edge margins of the controls.
constexpr double kTabletMargin = 32;
constexpr double kPhoneMargin = 22;
constexpr double kControlSize = 44;
constexpr double kPhoneRotationSize = 50;
constexpr double kControlSpacing = 50;
constexpr double kPhoneZoomBelowStack = 26;
constexpr double kPhoneCompassBelowStack = 3;
// Phones: the zoom controls start this low in portrait (taller screens a little lower).
constexpr double kPhoneZoomTopShort = 165;
constexpr double kPhoneZoomTopTall = 208;
constexpr double kPhoneShortScreenHeight = 667;

// One row of the phone's bottom bar: x0 is the scale bar's left edge, gap the space kept on either
// side of the screen's middle, and height the row's height.
struct RowMetrics {
  double x0;
  double gap;
  double height;
};

ui::Rect CenteredAt(double x, double y, ui::Size size) {
  return ui::RectMake(x - size.width / 2, y - size.height / 2, size.width, size.height);
}

// Reads the size being laid out, not the view's frame. A square size counts as landscape.
bool IsPortrait(const OverlayLayoutInput& in) { return in.size.width < in.size.height; }

void LayOutTabletBottom(const OverlayLayoutInput& in, bool portrait, double g, OverlayFrames& out) {
  const double W = in.viewFrame.width();
  const double H = in.viewFrame.height();
  const bool bottomInset = in.safeAreaInsets.bottom > 0;

  // The panel ends 10 points short of the right edge and is centred in the tall bar on a whole
  // point: a height of 33 gives y = 3.
  out.gpsFrame = ui::RectMake(W - kTabletGPSRight, std::trunc((kTabletTallBar - g) / 2), kTabletGPSWidth, g);

  double downloadsWidth;
  double downloadsX;
  if (in.gpsVisible && bottomInset) {
    downloadsWidth = portrait ? 330 : 380;
    downloadsX = (W - downloadsWidth) / 2;
    out.downloadsOrientation = 1;
  } else if (in.gpsVisible) {
    downloadsWidth = portrait ? 210 : 240;
    // The shift of 65 clears the GPS panel in portrait: at W = 768 the strip runs from 214 to 424,
    // and the panel starts at 428.
    downloadsX = (W - downloadsWidth) / 2 - (portrait ? 65 : 0);
    out.downloadsOrientation = 0;
  } else if (bottomInset) {
    downloadsWidth = 260;
    downloadsX = W - downloadsWidth;
    out.downloadsOrientation = 0;
  } else {
    downloadsWidth = 400;
    downloadsX = W - downloadsWidth;
    out.downloadsOrientation = 1;
  }
  // The orientation picks the height, so each branch above has to set it before this line. The
  // strip keeps its incoming y.
  out.downloadsFrame = ui::RectMake(downloadsX, in.downloadsFrame.origin.y, downloadsWidth,
                                    in.downloadsHeights[out.downloadsOrientation]);

  // The bar stays tall when it holds two rows, with the coordinate label at y = 21 under the scale
  // bar. Only without a GPS panel and a bottom inset do both share one row in the low bar.
  double barHeight = kTabletTallBar;
  ui::Point coordOrigin;
  if (in.gpsVisible) {
    out.scalelineFrame = ui::RectMake(kTabletBarInset, 0, 240, kTabletRowHeight);
    coordOrigin = {10, 21};
  } else if (bottomInset) {
    out.scalelineFrame = ui::RectMake(kTabletBarInset, 0, 220, kTabletRowHeight);
    coordOrigin = {20, 21};
  } else {
    out.scalelineFrame = ui::RectMake(kTabletBarInset, 0, portrait ? 170 : 220, kTabletRowHeight);
    coordOrigin = {out.scalelineFrame.width(), 2};
    barHeight = kTabletLowBar;
  }
  out.coordLabelFrame = {coordOrigin, in.coordLabelSize};
  out.bottomBarFrame = ui::RectMake(in.bottomBarFrame.origin.x, H - barHeight, in.bottomBarFrame.width(), barHeight);
  out.followUp = OverlayFollowUp::UpdateSidebarInsets;
}

void LayOutPhoneBottom(const OverlayLayoutInput& in, bool portrait, double g, OverlayFrames& out) {
  const double W = in.viewFrame.width();
  const double H = in.viewFrame.height();
  const bool bottomInset = in.safeAreaInsets.bottom > 0;
  const bool leftInset = in.safeAreaInsets.left > 0;

  out.gpsFrame = ui::RectMake(0, 0, W, g);
  if (!portrait && out.gpsMode == 1) {
    // At least 44 points stay free on each side: W = 480 gives a width of 392 at x = 44. From W =
    // 508 on, the maximum of 420 applies.
    const double width = std::min(W - kPhoneLandscapeGPSSideRoom, kPhoneLandscapeGPSMaxWidth);
    out.gpsFrame = ui::RectMake((W - width) / 2, 0, width, g);
  }

  RowMetrics row{2, 5, 16};
  if (portrait && bottomInset) {
    row = {12, 5, 16};
  } else if (!portrait && leftInset) {
    row = {35, 120, 21};
  }
  // Both labels get the same width on either side of the middle. At W = 375 without insets, half
  // is 187, so the scale bar runs from 2 to 182 and the coordinate label from 192 to 372. In
  // landscape with a left inset and W = 812 they run from 35 to 286 and from 526 to 777.
  const double half = std::trunc(W / 2);
  out.scalelineFrame = ui::RectMake(row.x0, g, half - row.x0 - row.gap, row.height);
  out.coordLabelFrame = ui::RectMake(row.gap + half, g, out.scalelineFrame.width(), row.height);

  const double barHeight = row.height + g + (portrait && bottomInset ? kPhoneHomeIndicatorRoom : 0);
  out.bottomBarFrame = ui::RectMake(in.bottomBarFrame.origin.x, H - barHeight, in.bottomBarFrame.width(), barHeight);

  // The attribution sits at the top of the bar, which is also the scale bar's row when the GPS
  // height is 0. Beside a left inset it takes just the scale bar's column.
  if (!portrait && leftInset) {
    out.attributionFrame = ui::RectMake(row.x0, 0, out.scalelineFrame.width(), row.height);
    out.attributionAlignment = ui::TextAlignment::Left;
  } else {
    out.attributionFrame = ui::RectMake(0, 0, W, row.height);
    out.attributionAlignment = ui::TextAlignment::Center;
  }
  out.followUp = OverlayFollowUp::UpdateMapInsetsAnimated;
}

void LayOutTabletControls(const OverlayLayoutInput& in, double stackBottom, OverlayFrames& out) {
  const double W = in.viewFrame.width();
  const double H = in.viewFrame.height();
  const double barHeight = out.bottomBarFrame.height();

  // Only y is computed; x and size are carried over from the input, and the rotation button and
  // compass below take their x from here.
  out.geolocateFrame = ui::RectMake(in.geolocateFrame.origin.x, stackBottom + kTabletGeolocateGap,
                                    in.geolocateFrame.width(), in.geolocateFrame.height());
  // The menu button fades in as the sidebar retracts, unless the sidebar never retracts
  // into it or navigation holds the screen.
  out.menuAlpha = in.navigationActive || in.allowMenuRetract ? 0 : in.sidebarPercentRetracted;
  // With zoom controls off, their frames are not set here; adjustOverlayFrames makes them
  // transparent. Value 1 means the left side, any other nonzero value the right.
  if (in.zoomControls != 0) {
    const double x = in.zoomControls == 1 ? kTabletMargin : W - kTabletMargin;
    out.zoomInFrame = CenteredAt(x, H - 96 - barHeight, in.zoomInSize);
    out.zoomOutFrame = CenteredAt(x, H - 46 - barHeight, in.zoomOutSize);
  }
  const ui::Point geolocate = out.geolocateFrame.origin;
  out.rotationFrame = ui::RectMake(geolocate.x, geolocate.y + kControlSpacing, kControlSize, kControlSize);
  out.compassFrame = ui::RectMake(geolocate.x, in.viewFrame.midY() - kControlSize / 2, kControlSize, kControlSize);
}

void LayOutPhoneControls(const OverlayLayoutInput& in, bool portrait, double g, double stackBottom,
                         OverlayFrames& out) {
  const double W = in.viewFrame.width();
  const double H = in.viewFrame.height();
  const double side = kPhoneMargin + (in.safeAreaInsets.left > 0 ? kPhoneNotchSideOffset : 0);
  // This has to be the finished bar height, so LayOutPhoneBottom must have run on the same output
  // before.
  double barHeight = out.bottomBarFrame.height();
  // A centred three-column panel leaves the corners beside it free for the buttons.
  if (in.gpsVisible && !portrait && out.gpsMode == 1) barHeight -= g + 5;
  const double rowY = H - barHeight - kPhoneMargin;

  out.menuFrame = CenteredAt(side, rowY, in.menuButtonSize);
  out.geolocateFrame = CenteredAt(W - side, rowY, in.geolocateFrame.size);
  const ui::Size rotationSize{kPhoneRotationSize, kPhoneRotationSize};
  out.rotationFrame =
      portrait ? CenteredAt(W / 2, rowY, rotationSize) : CenteredAt(W - side, rowY - kControlSpacing, rotationSize);
  if (in.zoomControls != 0) {
    const double x = in.zoomControls == 1 ? kPhoneMargin : W - side;
    double top = 0;
    if (portrait) top = H <= kPhoneShortScreenHeight ? kPhoneZoomTopShort : kPhoneZoomTopTall;
    // The controls keep their usual height until the stack reaches down to them: on a 667-point
    // portrait screen a stack ending at 20 gives 165, one ending at 200 gives 226. In landscape
    // top is 0, so the stack alone decides.
    const double y = std::max(top, stackBottom + kPhoneZoomBelowStack);
    out.zoomInFrame = CenteredAt(x, y, in.zoomInSize);
    out.zoomOutFrame = CenteredAt(x, y + kControlSpacing, in.zoomOutSize);
  }
  // The compass takes the side the zoom controls leave free.
  const double compassX = in.zoomControls == 1 ? W - side : side;
  out.compassFrame =
      ui::RectMake(compassX - kControlSize / 2, stackBottom + kPhoneCompassBelowStack, kControlSize, kControlSize);
}

}  // namespace

// Setting 2 selects the three-column mode 1 in both orientations, setting 3 only in portrait;
// every other value gives mode 0.
int32_t gpsModeForSetting(int32_t gpsInfoDisplayMode, bool portrait) {
  return gpsInfoDisplayMode == 2 || (gpsInfoDisplayMode == 3 && portrait) ? 1 : 0;
}

std::optional<OverlayFrames> adjustOverlayFrames(const OverlayLayoutInput& in) {
  // Outside a window nothing is computed, so the caller must handle an empty result.
  if (!in.inWindow) return std::nullopt;
  OverlayFrames out;
  const bool portrait = IsPortrait(in);
  const double W = in.viewFrame.width();

  double top = in.statusBarHidden ? 0 : in.statusBarHeight;
  if (!in.tablet && in.mapChooserShown) top += in.chooserNavigationBarHeight;
  out.top = std::trunc(top);

  out.gpsAlpha = in.gpsVisible ? 1 : 0;
  out.gpsMode = gpsModeForSetting(in.gpsInfoDisplayMode, portrait);
  // This one height sizes the panel and the phone's bottom bar, so the two have to agree on
  // visibility and mode.
  const double g = GPSView::intrinsicHeightFor(in.gpsVisible, out.gpsMode);
  out.navigationAlpha = in.navigationVisible ? 1 : 0;
  out.navigationPortrait = portrait && !in.tablet;
  out.downloadsAlpha = in.downloadsVisible && !in.chooserDelegateSet ? 1 : 0;
  // Must precede the stack height below, which uses it as an index. On tablets LayOutTabletBottom
  // chooses it instead.
  if (!in.tablet) out.downloadsOrientation = portrait ? 0 : 1;
  out.infoAlpha = in.infoVisible ? 1 : 0;

  // The stack holds the navigation panel; on phones also the downloads strip and the
  // info panel.
  double stackHeight = in.navigationHeights[out.navigationPortrait ? 1 : 0];
  // Heights are added whatever the alphas are, so a hidden panel takes no room only if its height
  // comes in as 0.
  if (!in.tablet) stackHeight += in.downloadsHeights[out.downloadsOrientation] + in.infoHeight;
  out.overlayStackFrame = ui::RectMake(in.overlayStackX, out.top, W, stackHeight);
  const double stackBottom = out.top + stackHeight;

  if (in.tablet) {
    // A hidden panel keeps the height it already has.
    const double infoHeight = in.infoVisible ? in.infoHeight : in.infoFrame.height();
    // The sidebar's share shrinks as it retracts: 288 points at 0, 144 at 0.5 and none at 1, so
    // the panel slides right along with it.
    const double infoX =
        W - in.infoFrame.width() - kInfoPanelRightMargin - kSidebarWidth * (1 - in.sidebarPercentRetracted);
    out.infoFrame = ui::RectMake(infoX, stackBottom + kInfoPanelGap, kInfoPanelWidth, infoHeight);
    LayOutTabletBottom(in, portrait, g, out);
  } else {
    LayOutPhoneBottom(in, portrait, g, out);
  }

  out.zoomAlpha = in.zoomControls != 0 ? 1 : 0;
  if (in.tablet) {
    LayOutTabletControls(in, stackBottom, out);
  } else {
    LayOutPhoneControls(in, portrait, g, stackBottom, out);
  }

  out.compassAlpha = in.headingAvailable && in.onscreenCompassEnabled ? 1 : 0;
  // Shown while location drives the rotation, or once a map that may be turned by hand is off
  // zero; turning it back to 0 hides the button again.
  out.rotationAlpha =
      (in.locationEnabled && in.mapRotationMode != 0) || (in.rotationGesture && in.mapRotation != 0) ? 1 : 0;
  out.buttons = updateOverlayButtons(in);
  return out;
}

// Can be called without a full layout, since it works out the GPS mode itself from the same input.
OverlayButtonImages updateOverlayButtons(const OverlayLayoutInput& in) {
  OverlayButtonImages images;
  // With the three-column panel across a landscape phone, the buttons beside it use
  // their compact pictures.
  const bool landscapeColumns = !in.tablet && in.gpsVisible &&
                                gpsModeForSetting(in.gpsInfoDisplayMode, IsPortrait(in)) == 1 &&
                                in.viewFrame.width() > in.viewFrame.height();
  const std::string suffix = landscapeColumns ? "-landscape" : "";
  // The order matters: a missing signal wins even if an earlier location is known and the centre
  // is not following it. That picture has no landscape variant here.
  if (in.locationEnabled && !in.hasSignal) {
    images.geolocateSelected = "map-geolocate-enabling";
  } else if (in.hasCurrentLocation && !in.centerFollowsLocation) {
    images.geolocateSelected = "map-geolocate-recenter" + suffix;
  } else {
    images.geolocateSelected = "map-geolocate-on" + suffix;
  }
  if (!in.tablet) images.menuNormal = "map-sidebar" + suffix;
  return images;
}
