// The application's root screen: the map with everything a person sees around it. Over
// the map sit the status-bar backing, the stack of panels at the top (the navigation
// panel while a route is navigated, the downloads strip and, on phones, the info panel), the bottom bar (GPS panel,
// scale bar, coordinate label and the data attribution) and the on-screen controls (menu, geolocate, rotation, zoom in
// and out, compass). adjustOverlayFrames places them all (OverlayLayout.h) whenever something they depend on changes.
//
// The bottom bar shows the attribution each time the screen is about to be shown and on
// every return to the foreground; the first map movement after that replaces it by the
// scale bar and the coordinate label.
//
// A hardware keyboard moves the map (arrow keys, rotated with the map) and zooms it ("+"
// and "=" in, "-" and "_" out) while the screen is first responder; held keys repeat
// every 0.2 s, and keys held together add up. The space key acts as the geolocate button.
//
// The info panel is a slot: whoever owns the panel hands it over with setInfoPanel, and
// the screen places it (in the stack on phones, floating with round corners on tablets).
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/mapscreen/CoreMapViewController.h"
#include "app/mapscreen/OverlayLayout.h"
#include "platform/loc/LocationManager.h"

class DownloadsView;
class OVLocationManagerDelegate;
class GPSView;
class OverlayStackView;
class RoutePlayView;
class ScalelineView;

namespace ui {
class Button;
class Control;
class GestureRecognizer;
class ImageView;
class Label;
}  // namespace ui

// The object info panel as the map screen places and drives it.
class MapInfoPanel {
 public:
  virtual ~MapInfoPanel() = default;
  // The panel's view; its intrinsic height is what the layout gives it.
  virtual std::shared_ptr<ui::View> panelView() = 0;
  // The object shown, or null.
  virtual UserObject* object() = 0;
  virtual bool visible() = 0;
  virtual void showObject(UserObject* object) = 0;
  virtual void refresh() = 0;
  virtual void hide() = 0;
  virtual void slideLeft(double seconds) = 0;
  virtual void slideRight(double seconds) = 0;
};

class MapViewController : public CoreMapViewController {
 public:
  static std::shared_ptr<MapViewController> create();
  ~MapViewController() override;
  std::string className() const override { return "MapViewController"; }

  // The text of the data attribution.
  static constexpr const char* kAttribution = "Data \u24d2 OpenStreetMap contributors";
  // Repeats of held keys and held zoom controls.
  static constexpr double kRepeatInterval = 0.2;
  // How far one keyboard step moves the map, in points.
  static constexpr double kKeyboardStepPoints = 100;
  // An active object farther than this many points outside the map is hidden.
  static constexpr double kHideMarginPoints = 20;

  // ---- View lifecycle.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void activeStackRestoredLate() override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  bool prefersStatusBarHidden() const override;
  void setStatusBarVisible(bool visible);

  // ---- Notifications.
  void applicationWillEnterForeground();
  void objectsChanged(const ns::Notification& notification) override;
  void mapBoundsChanged(const ns::Notification& notification);
  // One of the observed settings changed.
  void observeSetting(const std::string& keyPath);

  // ---- Controls.
  void menuButtonTap();
  void menuButtonLongPress(ui::GestureRecognizer& recognizer);
  void openMenu(ui::GestureRecognizer& recognizer);
  void geolocateButtonDoubleTap(ui::GestureRecognizer& recognizer);
  void geolocateButtonLongPress(ui::GestureRecognizer& recognizer);
  void zoomButtonDown(ui::GestureRecognizer& recognizer);
  void zoomButton(ui::Control& control);
  void zoomButtonTap(ui::GestureRecognizer& recognizer);
  void setOverlaysVisible(bool visible);
  void updateGPSViewVisibility();
  void updateDownloadsViewWithProgressForItem(double progress, const std::string& item);
  void hideDownloadsView();

  // ---- Location: the geolocate button's tap (also the space key), switching location
  // on and off (asking first while a recording or a navigation needs it), the centre
  // lock, and the track recording.
  void locationButtonTap();
  // `then` runs once location is in the requested state (at once when no question is
  // needed), and never when the user keeps the recording or the navigation going.
  void setLocationEnabledSafely(bool enabled, std::function<void()> then = nullptr);
  void setCenterLocked(bool locked);
  void setCenterLockedAndCenter(bool locked, bool center);
  void setRecordingActive(bool active);
  // Starts navigating the active route (when it has segments and all of them are
  // fetched; otherwise says why and does nothing) or stops it: the navigation panel at
  // the top of the stack shows the navigator while it runs.
  void setNavigationActive(bool active);
  bool navigationActive() const { return navigator_ != nullptr; }
  // Heading updates while the compass or a rotation by heading needs them, and the map's
  // rotation gesture while the user may turn the map by hand.
  void updateCompassTracking();

  // ---- Following the location (MapViewController+Location.cpp). The screen is the
  // location service's delegate: each fix moves the marker and, with a locked centre,
  // the map; the map and the location arrow turn by course or compass heading. Rotation
  // modes: 0 none, 1 course, 2 heading, 3 course while moving and heading while slow;
  // the effective mode is 0, 1 or 2. Update reasons: -1 forced, 1 a fix, 2 a heading.
  void attachLocationService();
  void locationManagerLocationEnabled(bool enabled);
  void locationManagerUpdateLocation(const loc::LocationPtr& location);
  void locationManagerUpdateHeading(double heading);
  void locationManagerHasSignal(bool hasSignal);
  void locationManagerAuthorizationDenied();
  void locationManagerAuthorizationRestricted();
  void locationManagerDidFailWithError();
  void rotationButtonTap();
  int effectiveOrientationMode(int mode, int lastMode) const;
  int effectiveAutoRotationMode() const;
  int effectiveIndicatorRotationMode() const;
  void updateAutoRotation(int reason);
  void updateIndicatorRotation(int reason);
  void toggleAutoRotation();
  // Where the followed location sits off the map's centre, in points.
  ui::Point preferredMapOffset() const;
  void updateMapOffset(bool animated);
  // Location goes off in the background unless a recording or a navigation needs it; it
  // comes back on return when the map was following it or showed it.
  void applicationDidEnterBackground();
  void restoreLocationAfterBackground();
  // A URL command decided about location: nothing is restored on return.
  void clearBackgroundGeolocate();
  bool autoRotationEnabled() const { return autoRotationEnabled_; }
  bool bgGeolocateWasActive() const { return bgGeolocateWasActive_; }
  bool bgAutoRotationWasActive() const { return bgAutoRotationWasActive_; }

  // ---- Layout.
  // The map area the panels cover.
  ui::EdgeInsets overlayInsets() const;
  void adjustOverlayFramesAnimated(bool animated);
  void adjustOverlayFrames();
  void adjustOverlayFrames(ui::Size size);
  // What the layout reads, as it stands.
  OverlayLayoutInput overlayLayoutInput(ui::Size size) const;
  void updateOverlayButtons();

  // ---- Keyboard.
  bool canBecomeFirstResponder() const override { return true; }
  void pressesBegan(const std::vector<ui::Press>& presses, const ui::Event& event) override;
  void pressesEnded(const std::vector<ui::Press>& presses, const ui::Event& event) override;
  // Keys held when the screen stops taking keys (a field takes them) end here: their
  // releases go to the field.
  bool resignFirstResponder() override;
  void moveMapByKeyboard();
  void zoomMapByKeyboard();

  // ---- The bottom bar.
  void showMapCopyright();
  void updateMapInfoBar();

  // ---- The info panel slot; null until its owner hands one over.
  void setInfoPanel(std::shared_ptr<MapInfoPanel> panel);
  MapInfoPanel* infoPanel() const { return infoPanel_.get(); }

  // ---- Views.
  const std::shared_ptr<ui::View>& statusBarView() const { return statusBarView_; }
  const std::shared_ptr<ui::View>& bottomInfoView() const { return bottomInfoView_; }
  const std::shared_ptr<ui::Label>& legalLabel() const { return legalLabel_; }
  const std::shared_ptr<ui::Label>& coordLabel() const { return coordLabel_; }
  const std::shared_ptr<ScalelineView>& scalelineView() const { return scalelineView_; }
  const std::shared_ptr<ui::Button>& geolocateButton() const { return geolocateButton_; }
  const std::shared_ptr<ui::Button>& rotationButton() const { return rotationButton_; }
  const std::shared_ptr<ui::Button>& zoomInButton() const { return zoomInButton_; }
  const std::shared_ptr<ui::Button>& zoomOutButton() const { return zoomOutButton_; }
  const std::shared_ptr<ui::Button>& menuButton() const { return menuButton_; }
  const std::shared_ptr<ui::ImageView>& compassView() const { return compassView_; }
  const std::shared_ptr<OverlayStackView>& overlayStackView() const { return overlayStackView_; }
  const std::shared_ptr<DownloadsView>& downloadsView() const { return downloadsView_; }
  const std::shared_ptr<GPSView>& gpsView() const { return gpsView_; }
  const std::shared_ptr<RoutePlayView>& playView() const { return playView_; }
  size_t heldArrowKeys() const { return arrowPresses_.size(); }
  size_t heldZoomKeys() const { return zoomPresses_.size(); }

 protected:
  MapViewController();
  friend class ui::ViewController;
  ui::Window* responderWindow() const override;

 private:
  void makeControls();
  void addGestures();
  void observe();
  void applyOverlayFrames(const OverlayFrames& frames);
  // Whether the active object lies beyond the map's bounds grown by the margin.
  bool activeObjectOutsideBounds(UserObject* object) const;
  // Runs step again after the repeat interval while the screen lives.
  void repeatAfterInterval(void (MapViewController::*step)());
  std::weak_ptr<MapViewController> weakMap();

  // The keys held down: a key counts once however often the keyboard repeats it.
  std::set<std::string> arrowPresses_;
  std::set<std::string> zoomPresses_;
  std::shared_ptr<ui::View> statusBarView_;
  std::shared_ptr<ui::View> bottomInfoView_;
  std::shared_ptr<ui::Label> legalLabel_;
  std::shared_ptr<ui::Label> coordLabel_;
  std::shared_ptr<ScalelineView> scalelineView_;
  std::shared_ptr<ui::Button> geolocateButton_;
  std::shared_ptr<ui::Button> rotationButton_;
  std::shared_ptr<ui::Button> zoomInButton_;
  std::shared_ptr<ui::Button> zoomOutButton_;
  std::shared_ptr<ui::Button> menuButton_;
  std::shared_ptr<ui::ImageView> compassView_;
  std::shared_ptr<OverlayStackView> overlayStackView_;
  std::shared_ptr<DownloadsView> downloadsView_;
  std::shared_ptr<MapInfoPanel> infoPanel_;
  std::shared_ptr<GPSView> gpsView_;
  std::shared_ptr<RoutePlayView> playView_;
  // The navigated route lives while it is navigated, also once it has left the stack of
  // active objects, which may have been its only holder.
  RefPtr<UserObject> navigatedRouteRef_;
  bool autoRotationEnabled_ = false;
  // The last applied effective modes; -1 before any.
  int lastAutoRotationMode_ = -1;
  int lastIndicatorRotationMode_ = -1;
  bool bgGeolocateWasActive_ = false;
  bool bgAutoRotationWasActive_ = false;
  std::shared_ptr<OVLocationManagerDelegate> locationDelegate_;
  // Pending repeats of a held zoom control, by control.
  std::map<const ui::Control*, std::shared_ptr<ns::Timer>> zoomRepeats_;
  std::vector<std::shared_ptr<ns::Timer>> keyRepeats_;
  std::vector<uint64_t> settingObservers_;
  std::vector<ns::NotificationCenter::Token> notificationObservers_;
};
