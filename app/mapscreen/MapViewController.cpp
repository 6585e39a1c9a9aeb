/*
 * Runs the map screen: it builds the bars, panels and buttons over the map, reacts to touches,
 * settings, notifications and location state, and keeps the overlays laid out. viewDidLoad creates
 * the views first and wires gestures and observers last, because the handlers use those views.
 * Changes in visibility, mode or settings lead to adjustOverlayFrames, which snapshots views,
 * settings and location, passes the snapshot to a free layout function and applies the frames it
 * returns. statusBarView_ doubles as the sign that the overlays exist, so the layout entry points
 * return while it is null. recorder_ and navigator_ likewise stand for a running recording and a
 * running navigation.
 */
#include "app/mapscreen/MapViewController.h"

#include <algorithm>
#include <cmath>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/base/DAVived.h"
#include "app/base/DeviceIdiom.h"
#include "app/datasets/DownloadsView.h"
#include "app/mapscreen/GPSView.h"
#include "app/mapscreen/InfoView.h"
#include "app/mapscreen/OverlayStackView.h"
#include "app/mapscreen/ScalelineView.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteHelper.h"
#include "app/routing/RouteNavigator.h"
#include "app/routing/RoutePlayView.h"
#include "app/routing/TrackRecorder.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/AttributedUnitText.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIView+Extras.h"
#include "mapview/MapView.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

// The controls: round 44-point buttons.
constexpr double kControlSize = 44;
constexpr double kTabletMenuX = 10;
constexpr double kTabletMenuBelowTop = 13;
constexpr double kInfoPanelCornerRadius = 8;
constexpr double kAttributionFontSize = 10;
constexpr double kCoordFontSize = 12;
// The coordinate label's size; the tablet layout keeps it.
constexpr double kCoordLabelWidth = 240;
constexpr double kCoordLabelHeight = 16;
constexpr double kOverlayAnimationSeconds = 0.25;
// Zoom controls: a press held this long starts repeating.
constexpr double kZoomPressSeconds = 0.25;
// The map turns back upright with this animation kind (logistic, 375 ms).
constexpr int32_t kUprightAnimationKind = 3;
// Where the geolocate button zooms to when it starts following.
constexpr uint32_t kNavigationZoom = 16;
// When following starts without navigation, a zoom of 8 or less is raised to kFollowZoom, while 9
// and above is left alone.
constexpr uint32_t kFollowZoomFloor = 8;
constexpr uint32_t kFollowZoom = 9;
// Centring on the location raises a zoom of 9 or less to kCentreZoom; 10 and above stays as it is.
constexpr uint32_t kCentreZoomCeiling = 9;
constexpr uint32_t kCentreZoom = 13;

// The settings the screen follows.
constexpr const char* kObservedSettings[] = {"coordDisplayMode",       "gpsInfoDisplayMode", "rotationGesture",
                                             "onscreenCompassEnabled", "mapRotationMode",    "gpsRotationMode",
                                             "gpsOffsetMode"};

std::shared_ptr<ui::Button> MakeButton(const std::string& image) {
  auto button = ui::Button::create(ui::ButtonType::Custom);
  button->setFrame(ui::RectMake(0, 0, kControlSize, kControlSize));
  button->setImage(ui::Image::named(image), ui::ControlStateNormal);
  return button;
}

// A missing key reads as false, so a notification need only carry the flags that apply to it.
bool Flag(const ns::Value& info, const char* key) {
  const ns::Value* value = info.find(key);
  return value && value->boolValue();
}

// Whether [aMin, aMax] and [bMin, bMax] overlap on one axis of the wrapping world: the
// first range is also tried one world further on and one world back.
bool OverlapsWrapped(double aMin, double aMax, double bMin, double bMax) {
  // World width in map units, 2^32; adding or subtracting it names the same place one turn round
  // the world.
  constexpr double kWorld = 4294967296.0;
  for (double shift : {0.0, kWorld, -kWorld}) {
    // Both ends are inclusive, so ranges that merely touch overlap. For a = [4294967290,
    // 4294967300] and b = [0, 10], the unshifted test fails, but shifting a back one world gives
    // [-6, 4], which meets b.
    if (aMin + shift <= bMax && bMin <= aMax + shift) return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<MapViewController> MapViewController::create() { return make<MapViewController>(); }

MapViewController::MapViewController() = default;

MapViewController::~MapViewController() {
  for (auto& [control, timer] : zoomRepeats_) timer->invalidate();
  for (auto& timer : keyRepeats_) timer->invalidate();
  // The callbacks hold weak references and would do nothing after this point, but their
  // registrations live in shared objects and stay there until the tokens are handed back.
  for (uint64_t token : settingObservers_) SettingsManager::sharedManager()->removeObserver(token);
  for (auto token : notificationObservers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
}

// Every callback here captures this weak pointer, so a control, gesture or observer never keeps
// the controller alive. It relies on shared_from_this, so the controller must already be owned by
// a shared_ptr; it cannot be called from the constructor.
std::weak_ptr<MapViewController> MapViewController::weakMap() {
  return std::static_pointer_cast<MapViewController>(shared_from_this());
}

// Asks through viewIfLoaded, so a query for the window does not itself load the view.
ui::Window* MapViewController::responderWindow() const {
  const std::shared_ptr<ui::View> view = viewIfLoaded();
  return view ? view->window() : nullptr;
}

// ---- Set-up.

void MapViewController::viewDidLoad() {
  CoreMapViewController::viewDidLoad();
  const std::shared_ptr<ui::View> root = view();
  const double width = root->frame().width();
  const bool tablet = IsPadDevice();
  // The bar, labels and controls lie below the status-bar backing and the panel stack.
  makeControls();

  statusBarView_ = ui::View::create(ui::RectMake(0, 0, width, ui::Window::statusBarHeight()));
  statusBarView_->setBackgroundColor(ovStatusBackgroundColor());
  root->addSubview(statusBarView_);

  overlayStackView_ = OverlayStackView::create(ui::RectMake(0, 0, width, 0));
  overlayStackView_->setBackgroundColor(ovOverlayBackgroundColor());
  root->addSubview(overlayStackView_);

  downloadsView_ = DownloadsView::create();
  gpsView_ = GPSView::create();
  scalelineView_ = ScalelineView::create();

  // The navigation panel heads the stack.
  playView_ = RoutePlayView::create();
  // Stays transparent until a layout pass supplies the panel's alpha.
  playView_->setAlpha(0);
  overlayStackView_->addSubview(playView_);
  // Tablets carry the downloads strip in the bottom bar, phones in the stack at the top.
  // bottomInfoView_ already exists here because makeControls ran first.
  if (tablet) {
    bottomInfoView_->addSubview(downloadsView_);
  } else {
    overlayStackView_->addSubview(downloadsView_);
  }
  bottomInfoView_->addSubview(gpsView_);
  bottomInfoView_->addSubview(scalelineView_);
  bottomInfoView_->setBackgroundColor(ovOverlayBackgroundColor());

  // These come last: their callbacks reach the controls, panels and bars created above.
  addGestures();
  observe();
  attachLocationService();
}

void MapViewController::makeControls() {
  const std::shared_ptr<ui::View> root = view();
  const ui::Rect frame = root->frame();

  // Starts as a strip along the bottom edge: in a view 800 points high, its y is 784. The flexible
  // top margin keeps it at the bottom when the view is resized.
  bottomInfoView_ =
      ui::View::create(ui::RectMake(0, frame.height() - kCoordLabelHeight, frame.width(), kCoordLabelHeight));
  bottomInfoView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
  root->addSubview(bottomInfoView_);

  // Shares the bar with the coordinate label. showMapCopyright and updateMapInfoBar switch between
  // the two.
  legalLabel_ = ui::Label::create(ui::RectMake(0, 0, frame.width(), kCoordLabelHeight));
  legalLabel_->setFont(ui::Font::systemFontOfSize(kAttributionFontSize));
  legalLabel_->setTextColor(ui::Color::whiteColor());
  legalLabel_->setTextAlignment(ui::TextAlignment::Center);
  bottomInfoView_->addSubview(legalLabel_);

  coordLabel_ = ui::Label::create(ui::RectMake(0, 0, kCoordLabelWidth, kCoordLabelHeight));
  coordLabel_->setFont(ui::Font::systemFontOfSize(kCoordFontSize));
  coordLabel_->setTextColor(ui::Color::whiteColor());
  // Long coordinate and altitude text shrinks to at most 80 percent, from 12 to 9.6 points, before
  // it is cut off.
  coordLabel_->setAdjustsFontSizeToFitWidth(true);
  coordLabel_->setMinimumScaleFactor(0.8);
  bottomInfoView_->addSubview(coordLabel_);

  zoomInButton_ = MakeButton("map-zoom-in");
  zoomOutButton_ = MakeButton("map-zoom-out");
  rotationButton_ = MakeButton("map-rotation");
  // The layout pass decides when this button shows, as it does for the compass below.
  rotationButton_->setAlpha(0);
  menuButton_ = MakeButton("map-sidebar");
  // Tablets keep the menu button where it starts: the top left corner, level with the
  // geolocate button.
  menuButton_->setFrame(
      ui::RectMake(kTabletMenuX, ui::Window::statusBarHeight() + kTabletMenuBelowTop, kControlSize, kControlSize));
  geolocateButton_ = MakeButton("map-geolocate");
  geolocateButton_->setImage(ui::Image::named("map-geolocate-on"), ui::ControlStateSelected);
  // Tablets keep the geolocate button's x: the top right corner, left of the sidebar.
  geolocateButton_->setFrame(ui::RectMake(frame.width() - kControlSize - 10, 0, kControlSize, kControlSize));
  // The flexible left margin keeps the gap to the right edge: in a view 320 points wide the button
  // starts at x = 266, which leaves 10 points beside it.
  geolocateButton_->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
  compassView_ = ui::ImageView::create(ui::Image::named("map-compass"));
  compassView_->setFrame(ui::RectMake(0, 0, kControlSize, kControlSize));
  compassView_->setAlpha(0);
  for (const std::shared_ptr<ui::View>& control : std::initializer_list<std::shared_ptr<ui::View>>{
           zoomInButton_, zoomOutButton_, rotationButton_, menuButton_, geolocateButton_, compassView_})
    root->addSubview(control);

  // The button belongs to the controller, so a strong capture in its handler would form a cycle
  // and the controller would never be destroyed.
  std::weak_ptr<MapViewController> weak = weakMap();
  menuButton_->addTarget(this, ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->menuButtonTap();
  });
}

void MapViewController::addGestures() {
  std::weak_ptr<MapViewController> weak = weakMap();
  // Turns a member function into a recognizer callback that does nothing once the controller is
  // gone. The handler receives every state change, so it has to check the recognizer's state
  // itself.
  auto bind = [weak](void (MapViewController::*handler)(ui::GestureRecognizer&)) {
    return [weak, handler](ui::GestureRecognizer& recognizer) {
      if (auto self = weak.lock()) ((*self).*handler)(recognizer);
    };
  };
  // Each zoom button gets two recognizers: a touch lifted before 0.25 s goes to zoomButtonTap, a
  // longer one to zoomButtonDown.
  for (const std::shared_ptr<ui::Button>& zoom : {zoomInButton_, zoomOutButton_}) {
    auto press = ui::LongPressGestureRecognizer::create(this, bind(&MapViewController::zoomButtonDown));
    press->setMinimumPressDuration(kZoomPressSeconds);
    zoom->addGestureRecognizer(press);
    zoom->addGestureRecognizer(ui::TapGestureRecognizer::create(this, bind(&MapViewController::zoomButtonTap)));
  }
  // Only phones get the swipe. The combined directions mean that either a swipe right or a swipe
  // up opens the menu.
  if (!IsPadDevice()) {
    auto swipe = ui::SwipeGestureRecognizer::create(this, bind(&MapViewController::openMenu));
    swipe->setDirection(ui::SwipeGestureRecognizerDirectionRight | ui::SwipeGestureRecognizerDirectionUp);
    menuButton_->addGestureRecognizer(swipe);
  }
  auto doubleTap = ui::TapGestureRecognizer::create(this, bind(&MapViewController::geolocateButtonDoubleTap));
  doubleTap->setNumberOfTapsRequired(2);
  geolocateButton_->addGestureRecognizer(doubleTap);
  // The button's tap waits until the tap is known not to be the first of a double tap.
  auto tap = ui::TapGestureRecognizer::create(this, [weak](ui::GestureRecognizer& recognizer) {
    auto self = weak.lock();
    if (self && recognizer.state() == ui::GestureRecognizerState::Ended) self->locationButtonTap();
  });
  // Without this, the first tap of a double tap would already run locationButtonTap and could
  // change following or location before the double tap is handled. The price is a short delay on
  // single taps.
  tap->requireGestureRecognizerToFail(doubleTap);
  geolocateButton_->addGestureRecognizer(tap);
  geolocateButton_->addGestureRecognizer(
      ui::LongPressGestureRecognizer::create(this, bind(&MapViewController::geolocateButtonLongPress)));
  menuButton_->addGestureRecognizer(
      ui::LongPressGestureRecognizer::create(this, bind(&MapViewController::menuButtonLongPress)));
}

void MapViewController::observe() {
  std::weak_ptr<MapViewController> weak = weakMap();
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  notificationObservers_.push_back(
      center.addObserver(ui::ApplicationWillEnterForegroundNotification, nullptr, [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->applicationWillEnterForeground();
      }));
  notificationObservers_.push_back(
      center.addObserver(kMapViewDidChangeBounds, nullptr, [weak](const ns::Notification& notification) {
        if (auto self = weak.lock()) self->mapBoundsChanged(notification);
      }));
  std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
  for (const char* keyPath : kObservedSettings) {
    // One handler serves all the observed settings, so each registration carries its own copy of
    // the key for observeSetting to branch on. The returned token is kept for the destructor.
    settingObservers_.push_back(settings->addObserver(keyPath, [weak, key = std::string(keyPath)](const ns::Value&) {
      if (auto self = weak.lock()) self->observeSetting(key);
    }));
  }
}

void MapViewController::setInfoPanel(std::shared_ptr<MapInfoPanel> panel) {
  // The old panel leaves its superview before the new one is stored. Passing null therefore just
  // removes the current panel.
  if (infoPanel_) infoPanel_->panelView()->removeFromSuperview();
  infoPanel_ = std::move(panel);
  if (!infoPanel_) return;
  // Called for its side effect: it loads the view if need be, so that overlayStackView_ exists
  // before the phone branch adds to it.
  view();
  const std::shared_ptr<ui::View> panelView = infoPanel_->panelView();
  // On a tablet the panel floats over the map with its own background and rounded corners; on a
  // phone it becomes one more entry in the stack.
  if (IsPadDevice()) {
    panelView->setBackgroundColor(ovOverlayBackgroundColor());
    roundCornerAndMask(*panelView, kInfoPanelCornerRadius);
    view()->addSubview(panelView);
  } else {
    // Below the downloads strip (and the navigation panel, when there is one).
    overlayStackView_->addSubview(panelView);
  }
}

// ---- Lifecycle.

void MapViewController::viewWillAppear(bool animated) {
  CoreMapViewController::viewWillAppear(animated);
  // The order matters: this hides the coordinates and shows the attribution, then updateMapInfoBar
  // swaps them back. If the view has no window yet, that second call returns at once and the
  // attribution stays until the bar is next updated.
  showMapCopyright();
  updateMapInfoBar();
  updateCompassTracking();
  if (UserObject* object = activeObject(); object && infoPanel_) infoPanel_->showObject(object);
}

// Repeats the last step of viewWillAppear, for an active object that was not yet there when the
// screen appeared.
void MapViewController::activeStackRestoredLate() {
  if (UserObject* object = activeObject(); object && infoPanel_) infoPanel_->showObject(object);
}

void MapViewController::viewDidAppear(bool animated) {
  CoreMapViewController::viewDidAppear(animated);
  // Keys of a hardware keyboard come to the map whenever no field takes them.
  becomeFirstResponder();
}

void MapViewController::viewDidLayoutSubviews() {
  CoreMapViewController::viewDidLayoutSubviews();
  if (!statusBarView_) return;
  // The status-bar backing is resized before the overlays because its height is an input to their
  // layout and to overlayInsets.
  const ui::Rect frame = statusBarView_->frame();
  statusBarView_->setFrame(
      ui::RectMake(frame.origin.x, frame.origin.y, view()->frame().width(), ui::Window::statusBarHeight()));
  adjustOverlayFramesAnimated(false);
}

// The backing view's hidden flag is the only record of this state. Before the view loads, the
// status bar counts as shown and setStatusBarVisible has no effect.
bool MapViewController::prefersStatusBarHidden() const { return statusBarView_ && statusBarView_->isHidden(); }

void MapViewController::setStatusBarVisible(bool visible) {
  if (statusBarView_) statusBarView_->setHidden(!visible);
}

void MapViewController::applicationWillEnterForeground() {
  showMapCopyright();
  restoreLocationAfterBackground();
}

void MapViewController::objectsChanged(const ns::Notification& notification) {
  CoreMapViewController::objectsChanged(notification);
  if (!recorder_) return;
  UserTrack* track = recorder_->track();
  // Changes that do not touch the recorded track are dropped here, before the favourites are
  // consulted.
  if (!track || !UDBHelper::objectChangeNotificationContainsObject(notification, track)) return;
  // The segment being recorded was deleted or its track taken out of the favourites:
  // the recording has nowhere left to write.
  UserTrackSegment* segment = recorder_->currentSegment();
  // A recorder without a current segment carries on; only a segment that is no longer a favourite
  // ends the recording.
  if (segment && !UDBHelper::sharedHelper().isFavObject(segment)) setRecordingActive(false);
}

void MapViewController::observeSetting(const std::string& keyPath) {
  if (keyPath == "coordDisplayMode") {
    updateMapInfoBar();
  } else if (keyPath == "gpsInfoDisplayMode") {
    // Turning the display on or off also changes the layout, which updateGPSViewVisibility takes
    // care of. The location is then sent again so that the view redraws in the new mode.
    updateGPSViewVisibility();
    gpsView_->updateLocation(OVLocationManager::sharedManager()->currentLocation().get());
  } else if (keyPath == "rotationGesture") {
    // Runs whichever way the setting changed. Turning the map upright matters when the gesture is
    // switched off, since a map turned by hand could no longer be turned back by hand.
    updateCompassTracking();
    mapView_->rotateMapToAnimation(0, kUprightAnimationKind);
  } else {
    // The compass, the two rotation modes and the offset mode all end here, because they bear on
    // the heading, the indicator or the layout.
    updateCompassTracking();
  }
}

void MapViewController::updateCompassTracking() {
  std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
  std::shared_ptr<OVLocationManager> location = OVLocationManager::sharedManager();
  // The heading is wanted when the on-screen compass is enabled, or when location is enabled and
  // either rotation setting is 2 or 3. With the compass off and location disabled, the rotation
  // modes alone do not ask for it.
  auto byHeading = [](int32_t mode) { return mode == 2 || mode == 3; };
  const bool wanted = settings->onscreenCompassEnabled() ||
                      (location->locationEnabled() &&
                       (byHeading(settings->gpsRotationMode()) || byHeading(settings->mapRotationMode())));
  // A device without a compass has no heading to switch on.
  if (OVLocationManager::headingAvailable() || !wanted) location->setHeadingEnabled(wanted);
  // While the map turns by itself the hand gesture is off, so the two do not compete for the
  // rotation.
  mapView_->setMapRotationGestureEnabled(settings->rotationGesture() && !autoRotationEnabled_);
  updateIndicatorRotation(2);
  // The compass setting, rotation mode and gesture setting are all layout inputs, so the frames
  // are worked out again.
  adjustOverlayFramesAnimated(false);
}

// ---- Controls.

void MapViewController::menuButtonTap() { sharedAppDelegate().toggleMenu(); }

void MapViewController::menuButtonLongPress(ui::GestureRecognizer& recognizer) {
  // A long press reports several states. Began comes once, while the finger is still down, so the
  // menu opens without waiting for the lift and does not open twice.
  if (recognizer.state() == ui::GestureRecognizerState::Began) sharedAppDelegate().presentMenuWithRecovery(true);
}

void MapViewController::openMenu(ui::GestureRecognizer& recognizer) {
  if (recognizer.state() == ui::GestureRecognizerState::Ended) sharedAppDelegate().toggleMenu();
}

void MapViewController::geolocateButtonDoubleTap(ui::GestureRecognizer& recognizer) {
  // A double tap asks for off whatever the present state. If location is already off nothing is
  // switched, and a recording or navigation brings up the question first.
  if (recognizer.state() == ui::GestureRecognizerState::Ended) setLocationEnabledSafely(false);
}

void MapViewController::geolocateButtonLongPress(ui::GestureRecognizer& recognizer) {
  if (recognizer.state() == ui::GestureRecognizerState::Began)
    setLocationEnabledSafely(!OVLocationManager::sharedManager()->locationEnabled());
}

void MapViewController::setOverlaysVisible(bool visible) {
  // Uses the hidden flag rather than alpha, because applyOverlayFrames writes alpha on these
  // buttons and would otherwise bring them back at the next layout.
  for (const auto& control : {zoomOutButton_, zoomInButton_, geolocateButton_, menuButton_, rotationButton_})
    control->setHidden(!visible);
}

void MapViewController::updateGPSViewVisibility() {
  std::shared_ptr<OVLocationManager> location = OVLocationManager::sharedManager();
  // The GPS panel needs both a non-zero display mode and location enabled. Its visibility feeds
  // the layout, hence the pass at the end in either case.
  if (SettingsManager::sharedManager()->gpsInfoDisplayMode() != 0 && location->locationEnabled()) {
    gpsView_->show();
    gpsView_->updateLocation(location->currentLocation().get());
  } else {
    gpsView_->hide();
  }
  adjustOverlayFramesAnimated(true);
}

void MapViewController::updateDownloadsViewWithProgressForItem(double progress, const std::string& item) {
  if (downloadsView_->updateProgressForItem(progress, item)) adjustOverlayFramesAnimated(true);
}

void MapViewController::hideDownloadsView() {
  downloadsView_->hide();
  adjustOverlayFramesAnimated(true);
}

// ---- Location.

void MapViewController::locationButtonTap() {
  std::shared_ptr<OVLocationManager> location = OVLocationManager::sharedManager();
  // The tap depends on the present state. From off it switches location on; with a signal and the
  // location shown, the next tap starts following; once following, another tap switches location
  // off. Without a signal the second tap switches it off directly.
  if (location->hasSignal() && mapView_->showCurrentLocation() && !mapView_->centerLocked()) {
    // Navigation uses its own zoom whatever the current level; otherwise only a map zoomed far out
    // is brought closer.
    if (navigator_) {
      mapView_->zoomMapToAnimated(kNavigationZoom, false);
    } else if (mapView_->zoomLevel() <= kFollowZoomFloor) {
      mapView_->zoomMapToAnimated(kFollowZoom, false);
    }
    setCenterLockedAndCenter(true, true);
    return;
  }
  setLocationEnabledSafely(!location->locationEnabled());
}

// Switches location, asking first if that would end a recording or navigation. The continuation
// runs at once when no question is needed, even if nothing had to be switched; after a question it
// runs on Yes and is dropped on No.
void MapViewController::setLocationEnabledSafely(bool enabled, std::function<void()> then) {
  std::shared_ptr<OVLocationManager> location = OVLocationManager::sharedManager();
  const char* warning = nullptr;
  if (location->locationEnabled() == enabled) {
    // Nothing to switch.
  } else if (!enabled && recorder_) {
    warning = "Warning.ActionWillStopRecording";
  } else if (!enabled && navigator_) {
    warning = "Warning.ActionWillStopNavigation";
  } else {
    location->setLocationEnabled(enabled);
  }
  if (!warning) {
    if (then) then();
    return;
  }
  sharedAppDelegate().presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
      warning, std::nullopt, "No", "Yes", [then = std::move(then)](int64_t button) {
        // The first button, No, is index 0, so zero or less counts as a refusal and leaves
        // location on.
        if (button <= 0) return;
        // The constant is enough because a question is only asked when switching off.
        OVLocationManager::sharedManager()->setLocationEnabled(false);
        if (then) then();
      });
}

void MapViewController::setCenterLocked(bool locked) { setCenterLockedAndCenter(locked, false); }

void MapViewController::setCenterLockedAndCenter(bool locked, bool center) {
  // Read before the next line overwrites it; it later decides whether the move is animated.
  const bool wasLocked = mapView_->centerLocked();
  mapView_->setCenterLocked(locked);
  if (!locked) return;
  // Following is a layout input, so the overlays are refreshed before the map is moved.
  adjustOverlayFrames();
  const Vec2Cd here = OVLocationManager::sharedManager()->currentLocationVec();
  // A location of (0, 0) stands for none known. The lock still takes effect, but the map is not
  // moved.
  if (!center || (here.x == 0 && here.y == 0)) return;
  // A map that was already following glides to the location; one that has just started following
  // jumps there.
  mapView_->moveMapToAnimated(here, wasLocked);
  if (mapView_->zoomLevel() <= kCentreZoomCeiling) mapView_->zoomMapToAnimated(kCentreZoom, false);
}

void MapViewController::setRecordingActive(bool active) {
  // Asking for the state already in force does nothing, so start and stop steps are not repeated.
  // setNavigationActive has the same guard.
  if (static_cast<bool>(recorder_) == active) return;
  AppServices& app = sharedAppDelegate();
  if (active) {
    std::shared_ptr<TrackRecorder> recorder = TrackRecorder::recorderWithTrack(static_cast<UserTrack*>(activeTrack()));
    // Without a recorder nothing has been changed yet, so returning here leaves the screen as it
    // was.
    if (!recorder) return;
    setRecorder(recorder);
    recorder->startRecording();
    setCenterLockedAndCenter(true, true);
    OVLocationManager::sharedManager()->setLocationEnabled(true);
    app.setPreventIdle();
  } else {
    app.setAllowIdle();
    // A local reference keeps the recorder alive past setRecorder(nullptr), so that it can still
    // be stopped after the screen has let go of it.
    std::shared_ptr<TrackRecorder> recorder = recorder_;
    setRecorder(nullptr);
    recorder->stopRecording();
  }
  app.refreshInfoPanel();
  mapView_->setNeedsDisplay();
}

void MapViewController::setNavigationActive(bool active) {
  if (static_cast<bool>(navigator_) == active) return;
  AppServices& app = sharedAppDelegate();
  UserRoute* route = nullptr;
  if (active) {
    route = static_cast<UserRoute*>(activeRoute());
    // A refusal is shown as a message before location, voice or idle state is touched, so a
    // rejected route leaves nothing to undo.
    if (std::optional<std::string> refusal = InfoView::navigationRefusal(route)) {
      app.presentLocalizedMessage(*refusal);
      return;
    }
    OVLocationManager::sharedManager()->setLocationEnabled(true);
    RouteHelper::sharedHelper()->startVoiceSession();
    app.setPreventIdle();
    // The layout this triggers still sees no navigation, because navigator_ is set later, in the
    // animation block. The pass at the end of that block brings in the panel.
    setCenterLockedAndCenter(true, true);
    mapView_->zoomMapToAnimated(kNavigationZoom, true);
    app.closeMenuAnimatedCompletion(true, nullptr);
  } else {
    RouteHelper::sharedHelper()->endVoiceSession();
    app.setAllowIdle();
  }
  std::weak_ptr<MapViewController> weak = weakMap();
  // The navigator, the panel and the final layout change within one animation, so the overlays
  // move together with the panel.
  ui::View::animate(kOverlayAnimationSeconds, 0, ui::ViewAnimationOptionBeginFromCurrentState, [weak, active, route] {
    auto self = weak.lock();
    if (!self) return;
    AppServices& delegate = sharedAppDelegate();
    if (active) {
      self->navigatedRouteRef_ = route;
      std::shared_ptr<RouteNavigator> navigator = RouteNavigator::navigatorWithRoute(route);
      self->setNavigator(navigator);
      self->playView_->showWithNavigator(navigator);
      // While it is being navigated, the route is taken off the map as an ordinary object; the
      // stop branch shows it again.
      delegate.hideObjectOnMap(route);
    } else {
      // The route has to be read from navigator_ before setNavigator clears it a few lines below.
      if (UserRoute* navigated = self->navigator_->route()) delegate.showObjectCompletion(navigated, nullptr);
      self->playView_->hide();
      self->setNavigator(nullptr);
      self->navigatedRouteRef_ = nullptr;
    }
    self->adjustOverlayFramesAnimated(false);
    delegate.updateSidebarInsets();
  });
}

// ---- Bounds changes.

void MapViewController::mapBoundsChanged(const ns::Notification& notification) {
  const ns::Value& info = notification.userInfo;
  // The bar shows the centre and scale, which panning and zooming alter. A change flagged only as
  // rotation does not refresh it.
  if (Flag(info, kMapViewDidChangeBoundsPan) || Flag(info, kMapViewDidChangeBoundsScale)) updateMapInfoBar();

  // Hiding waits for the final change, so an object is not dropped while the map passes over other
  // places mid-gesture. Waypoints of a navigation, group-like kinds and paths are exempt.
  if (Flag(info, kMapViewDidChangeBoundsFinal)) {
    UserObject* object = activeObject();
    if (object && !sharedAppDelegate().isWaypointNavObject(object) && !IsGroupLikeKind(object->kind) &&
        !IsPathKind(object->kind) && activeObjectOutsideBounds(object)) {
      RefPtr<DisplayListing> listing = object->kind == UK_LISTING ? displayCache_.GetListing(object) : nullptr;
      // A transit stop or line stays: its lines reach far beyond the stop itself.
      if (!listing || (!listing->stopInfo && !listing->lineInfo)) sharedAppDelegate().hideObject();
    }
  }

  if (Flag(info, kMapViewDidChangeBoundsRotate)) {
    const double rotation = mapView_->rotation();
    if (!autoRotationEnabled_) {
      // The test below compares the wanted state with the shown one, so layout runs only on a
      // change. At 30 degrees with alpha 0, both sides are true and the button appears; at 30
      // degrees with alpha 1 they differ and nothing runs; back at 0 with alpha 1, both are false
      // and it hides.
      const bool turnedByHand = SettingsManager::sharedManager()->rotationGesture() && rotation != 0;
      // The button shows while the map is turned by hand and hides once it is upright.
      if (turnedByHand == (rotationButton_->alpha() == 0)) adjustOverlayFramesAnimated(false);
    }
    rotationButton_->setSelected(rotation != 0 || autoRotationEnabled_);
    // Turns the icon against the map's rotation, converting degrees to radians: 90 degrees gives
    // -pi/2.
    rotationButton_->setTransform(ui::AffineTransformMakeRotation(-rotation * M_PI / 180));
  }
}

bool MapViewController::activeObjectOutsideBounds(UserObject* object) const {
  const Bounds2Ci box = object->Bounds();
  // An object without an extent cannot be judged, so it counts as inside and stays shown.
  if (box.IsEmpty()) return false;
  // The object's maximum corner is exclusive: the largest double below max + 1.
  const double objMin[2] = {static_cast<double>(box.min().x), static_cast<double>(box.min().y)};
  // The conversion to double comes before adding 1, so the largest integer coordinate does not
  // overflow. A maximum of 99 becomes just under 100, so a map edge at exactly 100 does not touch
  // the object.
  const double objMax[2] = {std::nextafter(static_cast<double>(box.max().x) + 1, 0.0),
                            std::nextafter(static_cast<double>(box.max().y) + 1, 0.0)};
  const Bounds2Cd& map = mapView_->mapBounds();
  // Scaling turns points into map units, so the margin is the same distance on the screen at every
  // zoom. An object must lie beyond the edge by more than this to count as outside.
  const double margin = kHideMarginPoints * mapView_->scale();
  const double mapMin[2] = {map.min().x - margin, map.min().y - margin};
  const double mapMax[2] = {map.max().x + margin, map.max().y + margin};
  // Two boxes overlap only if they do so on both axes, so a miss on either one settles the answer.
  for (int axis = 0; axis < 2; ++axis) {
    if (!OverlapsWrapped(objMin[axis], objMax[axis], mapMin[axis], mapMax[axis])) return true;
  }
  return false;
}

// ---- The bottom bar.

void MapViewController::showMapCopyright() {
  coordLabel_->setHidden(true);
  scalelineView_->setHidden(true);
  legalLabel_->setText(kAttribution);
  // updateMapInfoBar tests for exactly this value to tell that the attribution is up.
  legalLabel_->setAlpha(1);
  adjustOverlayFramesAnimated(true);
}

void MapViewController::updateMapInfoBar() {
  // Outside a window the bar is left as it is, including an attribution that is still showing.
  if (!view()->window()) return;
  if (legalLabel_->alpha() == 1) legalLabel_->setAlpha(0);
  const Vec2Cd center = sharedAppDelegate().mapViewInsetCenter();
  const std::optional<std::string> coordinates = DAVived::stringForCoord(center);
  // A non-finite result means no elevation is available; the altitude is then left out and the bar
  // shows the coordinates alone.
  const double elevation = DAVived::elevationAtLocAllowApproximationCacheOnly(center, true, true);
  const std::optional<std::string> altitude =
      std::isfinite(elevation) ? DAVived::stringForAltitude(elevation) : std::nullopt;
  if (altitude) {
    ui::AttributedString text;
    if (coordinates) text.appendString(*coordinates + "  ");
    text.appendAttributedString(
        attStringForNumUnitStringPointSizeDarkContent(*altitude, coordLabel_->font()->pointSize(), false));
    coordLabel_->setAttributedText(text);
  } else {
    coordLabel_->setText(coordinates.value_or(""));
  }
  coordLabel_->setHidden(false);
  scalelineView_->updateLocationAndScale(mapView_->mapCenter(), mapView_->scale());
  scalelineView_->setHidden(false);
}

// ---- Layout.

ui::EdgeInsets MapViewController::overlayInsets() const {
  // Views that do not exist yet, and a hidden status bar, count as zero. With a status bar of 20,
  // a stack of 60 and a bottom bar of 16, the top inset is 80 and the bottom one 16.
  const double status = statusBarView_ && !statusBarView_->isHidden() ? statusBarView_->frame().height() : 0;
  const double stack = overlayStackView_ ? overlayStackView_->frame().height() : 0;
  const double bottom = bottomInfoView_ ? bottomInfoView_->frame().height() : 0;
  return {status + stack, 0, bottom, 0};
}

void MapViewController::adjustOverlayFramesAnimated(bool animated) {
  if (!animated) {
    adjustOverlayFrames();
    return;
  }
  std::weak_ptr<MapViewController> weak = weakMap();
  ui::View::animate(kOverlayAnimationSeconds, [weak] {
    if (auto self = weak.lock()) self->adjustOverlayFrames();
  });
}

void MapViewController::adjustOverlayFrames() {
  // Comes before view(), which would otherwise load the view just to lay it out.
  if (!statusBarView_) return;
  adjustOverlayFrames(view()->frame().size);
}

// Collects what the layout depends on in one value and changes nothing itself. The root view and
// the overlays are used without checks, so callers must first make sure that statusBarView_ is
// set.
OverlayLayoutInput MapViewController::overlayLayoutInput(ui::Size size) const {
  const std::shared_ptr<ui::View> root = viewIfLoaded();
  std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
  std::shared_ptr<OVLocationManager> location = OVLocationManager::sharedManager();
  AppServices& app = sharedAppDelegate();
  OverlayLayoutInput in;
  in.size = size;
  in.viewFrame = root->frame();
  in.inWindow = root->window() != nullptr;
  in.tablet = IsPadDevice();
  in.safeAreaInsets = root->safeAreaInsets();
  in.statusBarHeight = statusBarView_->frame().height();
  in.statusBarHidden = statusBarView_->isHidden();
  if (const AppServices::ViewControllerPtr chooser = app.mapChooserViewController()) {
    in.mapChooserShown = true;
    if (ui::NavigationController* navigation = chooser->navigationController()) {
      // The bar reaches up under the status bar; the chooser adds only what lies below it.
      const std::shared_ptr<ui::NavigationBar> bar = navigation->navigationBar();
      // A bar of 64 points in a window with a 20-point status bar adds 44; a bar not in a window
      // counts in full. The maximum below keeps a shorter bar from giving a negative height.
      const double underStatusBar = bar->window() ? ui::Window::statusBarHeight() : 0;
      in.chooserNavigationBarHeight = std::max(0.0, bar->frame().height() - underStatusBar);
    }
  }
  in.chooserDelegateSet = app.chooserDelegateSet();
  in.sidebarPercentRetracted = app.sidebarPercentRetracted();
  in.navigationActive = navigator_ != nullptr;
  in.gpsInfoDisplayMode = settings->gpsInfoDisplayMode();
  in.zoomControls = settings->zoomControls();
  in.allowMenuRetract = settings->allowMenuRetract();
  in.onscreenCompassEnabled = settings->onscreenCompassEnabled();
  in.mapRotationMode = settings->mapRotationMode();
  in.rotationGesture = settings->rotationGesture();
  in.headingAvailable = OVLocationManager::headingAvailable();
  in.locationEnabled = location->locationEnabled();
  in.hasSignal = location->hasSignal();
  const Vec2Cd here = location->currentLocationVec();
  in.hasCurrentLocation = here.x != 0 || here.y != 0;
  in.centerFollowsLocation = mapView_->centerLocked();
  in.mapRotation = mapView_->rotation();
  in.gpsVisible = gpsView_->visible();
  in.navigationVisible = playView_->visible();
  // Both heights are measured because the layout chooses the orientation. Index 1 is portrait,
  // matching the value applyOverlayFrames passes to setOrientation.
  in.navigationHeights[0] = playView_->intrinsicHeightForOrientation(0);
  in.navigationHeights[1] = playView_->intrinsicHeightForOrientation(1);
  in.downloadsVisible = downloadsView_->visible();
  // The strip's height does not depend on its orientation flag.
  const double downloadsHeight = downloadsView_->intrinsicContentSize().height;
  in.downloadsHeights[0] = in.downloadsHeights[1] = downloadsHeight;
  in.downloadsFrame = downloadsView_->frame();
  if (infoPanel_) {
    const std::shared_ptr<ui::View> panel = infoPanel_->panelView();
    in.infoVisible = infoPanel_->visible();
    in.infoHeight = panel->intrinsicContentSize().height;
    in.infoFrame = panel->frame();
  }
  // These are the frames as they stand now, so one layout can build on the positions left by the
  // last.
  in.overlayStackX = overlayStackView_->frame().origin.x;
  in.bottomBarFrame = bottomInfoView_->frame();
  in.coordLabelSize = coordLabel_->frame().size;
  in.geolocateFrame = geolocateButton_->frame();
  in.menuButtonSize = menuButton_->frame().size;
  in.zoomInSize = zoomInButton_->frame().size;
  in.zoomOutSize = zoomOutButton_->frame().size;
  return in;
}

void MapViewController::adjustOverlayFrames(ui::Size size) {
  if (!statusBarView_) return;
  // The leading :: picks the free layout function over the member of the same name. An empty
  // result means there is nothing to apply, so frames and insets stay untouched.
  const std::optional<OverlayFrames> frames = ::adjustOverlayFrames(overlayLayoutInput(size));
  if (!frames) return;
  // Must come before the inset updates, since overlayInsets reads the heights set here.
  applyOverlayFrames(*frames);
  if (frames->followUp == OverlayFollowUp::UpdateSidebarInsets) {
    sharedAppDelegate().updateSidebarInsets();
  } else {
    sharedAppDelegate().updateMapInsetsAnimated(true);
  }
  mapView_->setNeedsDisplay();
}

// An unset optional means that the layout leaves that property alone, so the view keeps its
// current value.
void MapViewController::applyOverlayFrames(const OverlayFrames& f) {
  playView_->setAlpha(f.navigationAlpha);
  playView_->setOrientation(f.navigationPortrait ? 1 : 0);
  gpsView_->setAlpha(f.gpsAlpha);
  gpsView_->setMode(f.gpsMode);
  gpsView_->setFrame(f.gpsFrame);
  downloadsView_->setAlpha(f.downloadsAlpha);
  downloadsView_->setOrientation(f.downloadsOrientation);
  if (f.downloadsFrame) {
    downloadsView_->setFrame(*f.downloadsFrame);
    downloadsView_->layoutIfNeeded();
  }
  if (infoPanel_) {
    const std::shared_ptr<ui::View> panel = infoPanel_->panelView();
    panel->setAlpha(f.infoAlpha);
    if (f.infoFrame) panel->setFrame(*f.infoFrame);
  }
  overlayStackView_->setFrame(f.overlayStackFrame);
  overlayStackView_->setNeedsLayout();
  // Laying out at once, rather than in a later pass, lets the panels inside the stack move in the
  // same animation when this runs within one.
  overlayStackView_->layoutIfNeeded();

  bottomInfoView_->setFrame(f.bottomBarFrame);
  scalelineView_->setFrame(f.scalelineFrame);
  coordLabel_->setFrame(f.coordLabelFrame);
  if (f.attributionFrame) legalLabel_->setFrame(*f.attributionFrame);
  if (f.attributionAlignment) legalLabel_->setTextAlignment(*f.attributionAlignment);

  geolocateButton_->setFrame(f.geolocateFrame);
  if (f.menuFrame) menuButton_->setFrame(*f.menuFrame);
  if (f.menuAlpha) menuButton_->setAlpha(*f.menuAlpha);
  zoomInButton_->setAlpha(f.zoomAlpha);
  zoomOutButton_->setAlpha(f.zoomAlpha);
  if (f.zoomInFrame) zoomInButton_->setFrame(*f.zoomInFrame);
  if (f.zoomOutFrame) zoomOutButton_->setFrame(*f.zoomOutFrame);

  // The rotation button and the compass keep their turn while they move.
  const ui::AffineTransform rotation = rotationButton_->transform();
  // A view's frame is not meaningful under a non-identity transform, so the turn is taken off, the
  // frame set and the turn put back.
  rotationButton_->setTransform(ui::AffineTransformIdentity);
  rotationButton_->setFrame(f.rotationFrame);
  // mapBoundsChanged leaves the button unselected when the map is upright and not turning by
  // itself, so an unselected button stays at identity.
  if (rotationButton_->isSelected()) rotationButton_->setTransform(rotation);
  rotationButton_->setAlpha(f.rotationAlpha);
  const ui::AffineTransform compass = compassView_->transform();
  compassView_->setTransform(ui::AffineTransformIdentity);
  compassView_->setFrame(f.compassFrame);
  compassView_->setTransform(compass);
  compassView_->setAlpha(f.compassAlpha);

  // The selected state is read from the location manager at each layout, so the button also
  // follows changes made elsewhere.
  geolocateButton_->setSelected(OVLocationManager::sharedManager()->locationEnabled());
  geolocateButton_->setImage(ui::Image::named(f.buttons.geolocateSelected), ui::ControlStateSelected);
  if (f.buttons.menuNormal) menuButton_->setImage(ui::Image::named(*f.buttons.menuNormal), ui::ControlStateNormal);
}

// Refreshes only the button images, from the same snapshot a full layout uses, without moving
// anything or updating insets.
void MapViewController::updateOverlayButtons() {
  if (!statusBarView_) return;
  const OverlayButtonImages images = ::updateOverlayButtons(overlayLayoutInput(view()->frame().size));
  geolocateButton_->setImage(ui::Image::named(images.geolocateSelected), ui::ControlStateSelected);
  if (images.menuNormal) menuButton_->setImage(ui::Image::named(*images.menuNormal), ui::ControlStateNormal);
}
