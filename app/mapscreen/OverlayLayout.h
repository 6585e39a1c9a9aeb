// Where the main map screen puts its panels and controls, and which pictures its
// geolocate and menu buttons show: pure functions of what the screen reads (view size,
// device class, safe-area insets, settings, panel visibility, sidebar position), so the
// screen gathers an OverlayLayoutInput, applies the OverlayFrames it gets back, and
// nothing is kept between two layouts.
//
// Frames are in the coordinates the screen sets them in: the screen's view for the
// overlay stack, the controls and the tablet's info panel and downloads strip; the bottom
// bar for the GPS panel, the scale bar, the coordinate label, the attribution and the
// tablet's downloads strip. The rotation button and the compass get their frames with an
// identity transform; the screen puts their rotation back afterwards.
//
// Thread safety: pure functions; call them from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/TextLayout.h"

struct OverlayLayoutInput {
  // The size handed to the layout; portrait when its width is below its height.
  ui::Size size;
  // The screen's view frame (W, H and the view's centre come from it).
  ui::Rect viewFrame;
  bool inWindow = true;
  bool tablet = false;
  ui::EdgeInsets safeAreaInsets;

  // The status-bar backing: its height, and whether it is hidden.
  double statusBarHeight = 0;
  bool statusBarHidden = false;
  // A map chooser is shown, with a navigation bar of this height (phones move below it).
  bool mapChooserShown = false;
  double chooserNavigationBarHeight = 0;
  // A screen chooses objects on the map (the downloads strip stays out of its way).
  bool chooserDelegateSet = false;
  // 0 shown to 1 retracted (tablets).
  double sidebarPercentRetracted = 0;
  bool navigationActive = false;

  // Settings.
  int32_t gpsInfoDisplayMode = 0;
  int32_t zoomControls = 0;
  bool allowMenuRetract = false;
  bool onscreenCompassEnabled = false;
  int32_t mapRotationMode = 0;
  bool rotationGesture = false;

  // The location service and the map.
  bool headingAvailable = false;
  bool locationEnabled = false;
  bool hasSignal = false;
  bool hasCurrentLocation = false;
  // The map centre follows the current location.
  bool centerFollowsLocation = false;
  double mapRotation = 0;

  // The panels. Heights are intrinsic heights; the downloads strip's and the navigation
  // panel's depend on their orientation flag, so both are given ([0] flag off, [1] on).
  bool gpsVisible = false;
  bool navigationVisible = false;
  double navigationHeights[2] = {0, 0};
  bool downloadsVisible = false;
  double downloadsHeights[2] = {0, 0};
  ui::Rect downloadsFrame;  // current; tablets keep its y
  bool infoVisible = false;
  double infoHeight = 0;
  ui::Rect infoFrame;  // current; tablets keep its height while hidden and place it by its width

  // What the layout keeps of the views it moves.
  double overlayStackX = 0;
  ui::Rect bottomBarFrame;  // keeps x and width
  ui::Size coordLabelSize;  // tablets keep it
  ui::Rect geolocateFrame;  // tablets keep x and size; phones keep the size
  ui::Size menuButtonSize;
  ui::Size zoomInSize;
  ui::Size zoomOutSize;
};

// The geolocate button's picture for its selected state and, on phones, the menu
// button's picture for its normal state.
struct OverlayButtonImages {
  std::string geolocateSelected;
  std::optional<std::string> menuNormal;
};

// What the application delegate is asked once the frames are set.
enum class OverlayFollowUp {
  UpdateSidebarInsets,      // tablets
  UpdateMapInsetsAnimated,  // phones, animated
};

struct OverlayFrames {
  // The top edge below the status bar (and a phone's map chooser bar).
  double top = 0;

  double gpsAlpha = 0;
  int32_t gpsMode = 0;
  ui::Rect gpsFrame;

  double navigationAlpha = 0;
  bool navigationPortrait = false;

  double downloadsAlpha = 0;
  int downloadsOrientation = 0;
  std::optional<ui::Rect> downloadsFrame;  // tablets; on phones the stack places it

  double infoAlpha = 0;
  std::optional<ui::Rect> infoFrame;  // tablets; on phones the stack places it

  ui::Rect overlayStackFrame;
  ui::Rect bottomBarFrame;
  ui::Rect scalelineFrame;
  ui::Rect coordLabelFrame;
  std::optional<ui::Rect> attributionFrame;  // phones
  std::optional<ui::TextAlignment> attributionAlignment;

  ui::Rect geolocateFrame;
  std::optional<ui::Rect> menuFrame;  // phones
  std::optional<double> menuAlpha;    // tablets
  ui::Rect rotationFrame;
  double rotationAlpha = 0;
  double zoomAlpha = 0;
  // Left as they are while the zoom controls are off.
  std::optional<ui::Rect> zoomInFrame;
  std::optional<ui::Rect> zoomOutFrame;
  ui::Rect compassFrame;
  double compassAlpha = 0;

  OverlayFollowUp followUp = OverlayFollowUp::UpdateMapInsetsAnimated;
  OverlayButtonImages buttons;
};

// The GPS panel's mode for the "gpsInfoDisplayMode" setting: three columns for 2 always
// and for 3 in portrait, else one line.
int32_t gpsModeForSetting(int32_t gpsInfoDisplayMode, bool portrait);

// The whole layout; nothing while the screen's view is not in a window.
std::optional<OverlayFrames> adjustOverlayFrames(const OverlayLayoutInput& input);

// The button pictures alone.
OverlayButtonImages updateOverlayButtons(const OverlayLayoutInput& input);
