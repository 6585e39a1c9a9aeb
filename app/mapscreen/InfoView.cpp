/*
 * Shows one map object in a bar with an icon, a name, a line of details and buttons whose images
 * and actions depend on the object's kind. setObject takes the object and pairs its load with an
 * unload when another replaces it or the view goes away. refresh rebuilds the bar from that
 * object, and the notification handlers run it again when something changes. It sets defaults
 * first, then refreshByKind and refreshRoute override them, so that order has to stay. The
 * visibility it leaves on the buttons tells layoutSubviews how far the texts may reach. A button
 * press looks at the object's kind and state afresh and passes most of the work to the app
 * services, the stored data, the route helper or the hooks.
 */
#include "app/mapscreen/InfoView.h"

#include <cmath>
#include <utility>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/base/DeviceIdiom.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/mapscreen/DisplayListing.h"
#include "app/objects/TransitBadges.h"
#include "app/objects/UserObjectDescription.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteHelper.h"
#include "app/routing/TrackRecorder.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIImageView+ActivityIndicator.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "app/toolkit/UIView+Extras.h"
#include "data/MapObjects.h"
#include "mapview/MapView.h"
#include "platform/ui/Action.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace {

constexpr double kIconWidth = 46;
constexpr double kButtonWidth = 44;
constexpr double kNameFontSize = 18;
// The two-line name may shrink from 18 points to no less than 18 * 0.85 = 15.3.
constexpr double kMultilineMinimumScale = 0.85;
constexpr double kDescriptionMinimumScale = 0.7;
// Between the distance, the azimuth and the altitude difference.
const char* const kLineGap = "  ";

std::shared_ptr<ui::Label> NewLabel(bool bold) {
  auto label = ui::Label::create();
  label->setTextColor(ui::Color::whiteColor());
  if (bold) label->setFont(ui::Font::boldSystemFontOfSize(kNameFontSize));
  return label;
}

// Centring keeps the image at its own size instead of stretching it over the button.
std::shared_ptr<ui::Button> NewButton() {
  auto button = ui::Button::create(ui::ButtonType::Custom);
  button->imageView()->setContentMode(ui::ViewContentMode::Center);
  return button;
}

std::shared_ptr<const ui::Color> DescriptionWhite() { return ui::Color::colorWithWhiteAlpha(0.9, 1); }
std::shared_ptr<const ui::Color> WarningYellow() { return ui::Color::colorWithRedGreenBlueAlpha(1, 1, 0, 1); }

// Null gives false. The kind is tested before the cast because static_cast checks nothing itself.
bool IsPinOfType(const UserObject* object, int32_t pinType) {
  return object && object->kind == UK_PIN && static_cast<const UserPin*>(object)->pinType == pinType;
}

// A track marker the user may delete: one inside its segment, not at either end.
bool IsInnerTrackMarker(const UserObject* marker) {
  // The first parent that is a track segment decides; parents of other kinds are passed over. With
  // children A, B, C only B is inner, and a segment of one or two children has no inner marker. A
  // marker in no segment gives false.
  for (const UserObject* parent : marker->parents()) {
    if (parent->kind != UK_TRACK_SEG) continue;
    const auto& children = static_cast<const UserGroup*>(parent)->children();
    // front() and back() below need at least one child.
    if (children.empty()) return false;
    return children.front().get() != marker && children.back().get() != marker;
  }
  return false;
}

// Whole coordinates name the corner of a unit cell, and half a unit moves the point to its middle:
// (10, 20) becomes (10.5, 20.5). Callers pass whole numbers, or the result would not be a centre.
Vec2Cd CellCentre(Vec2Cd point) { return {point.x + 0.5, point.y + 0.5}; }

}  // namespace

std::shared_ptr<InfoView> InfoView::create() { return make<InfoView>(); }

InfoView::~InfoView() {
  // The tokens have to be given back here because the notification center outlives the view. The
  // unload balances the loadObject that setObject made for the object still held.
  for (ns::NotificationCenter::Token token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
  if (object_) UDBHelper::sharedHelper().unloadObject(object_.get());
}

void InfoView::initialize() {
  ui::View::initialize();
  // The bar starts fully transparent, and showObject does not raise the alpha.
  setAlpha(0);
  // The slide animations move contentView_ inside this view; clipping hides the part that lies
  // outside.
  setClipsToBounds(true);

  contentView_ = ui::View::create();
  addSubview(contentView_);
  iconImageView_ = ui::ImageView::create();
  iconImageView_->setContentMode(ui::ViewContentMode::Center);
  nameLabel_ = NewLabel(true);
  descriptionLabel_ = NewLabel(false);
  // A recorded track's statistics (length, time, speed, climb) read whole beside the
  // panel's buttons: the line shrinks before it is cut.
  descriptionLabel_->setMinimumScaleFactor(kDescriptionMinimumScale);
  descriptionLabel_->setAdjustsFontSizeToFitWidth(true);
  multilineLabel_ = NewLabel(true);
  multilineLabel_->setMinimumScaleFactor(kMultilineMinimumScale);
  multilineLabel_->setAdjustsFontSizeToFitWidth(true);
  multilineLabel_->setNumberOfLines(2);
  infoButton_ = NewButton();
  actionButton_ = NewButton();
  secondaryActionButton_ = NewButton();
  closeButton_ = NewButton();
  // Later subviews lie on top. The info button therefore covers the icon and the labels and takes
  // their touches, while the action, secondary and close buttons stay above it and keep their own.
  for (const auto& part :
       std::vector<std::shared_ptr<ui::View>>{iconImageView_, nameLabel_, descriptionLabel_, multilineLabel_,
                                              infoButton_, actionButton_, secondaryActionButton_, closeButton_}) {
    contentView_->addSubview(part);
  }

  actionButton_->addTarget(this, ui::ControlEventTouchDown, [this](ui::Control&) { actionButtonPressed(); });
  secondaryActionButton_->addTarget(this, ui::ControlEventTouchDown,
                                    [this](ui::Control&) { secondaryActionButtonPressed(); });
  closeButton_->addTarget(this, ui::ControlEventTouchDown, [this](ui::Control&) { closeButtonPressed(); });
  infoLongPress_ = ui::LongPressGestureRecognizer::create(this, ui::action(this, &InfoView::infoButtonLongPress));
  infoTap_ = ui::TapGestureRecognizer::create(this, ui::action(this, &InfoView::infoButtonTap));
  // The tap waits until the long press has failed, so one touch cannot both open the details and
  // move the map.
  infoTap_->requireGestureRecognizerToFail(infoLongPress_);
  infoButton_->addGestureRecognizer(infoTap_);
  infoButton_->addGestureRecognizer(infoLongPress_);

  auto& center = ns::NotificationCenter::defaultCenter();
  // The center keeps each handler, so the handler holds only a weak reference and does not keep
  // the view alive. Locking it yields a strong reference that lasts until the call returns.
  std::weak_ptr<ui::View> weak = weak_from_this();
  auto observe = [&](const char* name, void (InfoView::*handler)(const ns::Notification&)) {
    observers_.push_back(center.addObserver(name, nullptr, [weak, handler](const ns::Notification& notification) {
      if (auto self = std::static_pointer_cast<InfoView>(weak.lock())) ((*self).*handler)(notification);
    }));
  };
  observe(kObjectsChangedNotification, &InfoView::objectsChanged);
  // These events are not matched against the object shown: each one rebuilds the bar.
  for (const char* name : {kFavoritesReloadedNotification, "OVMapCacheStatusChanged", kOVRouteFetchStatusChanged,
                           kOVLocationGainedHighAccuracy, kMapViewDidCacheData}) {
    observe(name, &InfoView::refreshNotification);
  }
  observe(kOVLocationChanged, &InfoView::currentLocationChangedNotification);
}

ui::Size InfoView::intrinsicContentSize() const {
  // On a phone the bar takes no height without an object, while on a pad it keeps kHeight even
  // when empty. The width is left to the surrounding layout.
  return {ui::ViewNoIntrinsicMetric, object_ || IsPadDevice() ? kHeight : 0};
}

// refresh runs even when setObject leaves things as they were: passing the same object again
// re-reads it, and passing a destination redraws the object already shown.
void InfoView::showObject(const RefPtr<UserObject>& object) {
  setObject(object);
  refresh();
}

void InfoView::hide() { setObject(nullptr); }

void InfoView::setObject(const RefPtr<UserObject>& object) {
  // A destination is ignored, not treated as null: the present object stays.
  if (object && object->kind == UK_DEST) return;
  // Returning here spares an unload and a load of the same object.
  if (object.get() == object_.get()) return;
  UDBHelper& udb = UDBHelper::sharedHelper();
  // The old object is unloaded before object_ is overwritten, since that may release the last
  // reference to it.
  if (object_) udb.unloadObject(object_.get());
  object_ = object;
  if (object_) {
    udb.loadObject(object_.get());
    udb.updateObjectCache(object_.get());
  }
}

// Moves the right edge alone: a view at 46 given x = 188 becomes 142 wide. x must not lie left of
// the view's origin, or the width turns negative.
void InfoView::setRightEdgeForView(double x, ui::View& view) {
  ui::Rect frame = view.frame();
  frame.size.width = x - frame.origin.x;
  view.setFrame(frame);
}

void InfoView::layoutSubviews() {
  ui::View::layoutSubviews();
  contentView_->setFrame(bounds());
  const double w = contentView_->bounds().width();
  const double h = contentView_->bounds().height();
  iconImageView_->setFrame(ui::RectMake(0, 0, kIconWidth, kHeight));
  closeButton_->setFrame(ui::RectMake(w - kButtonWidth, 0, kButtonWidth, kHeight));
  // The buttons stand in fixed columns from the right. In a bar 320 wide, close begins at 276, the
  // action at 232 and the secondary action at 188, whether shown or hidden.
  const double actionX = w - 2 * kButtonWidth;
  actionButton_->setFrame(ui::RectMake(actionX, 0, kButtonWidth, kHeight));
  secondaryActionButton_->setFrame(ui::RectMake(actionX - kButtonWidth, 0, kButtonWidth, kHeight));
  const double left = kIconWidth;
  nameLabel_->setFrame(ui::RectMake(left, 2, actionX - left, 22));
  descriptionLabel_->setFrame(ui::RectMake(left, 22, actionX - left, 24));
  multilineLabel_->setFrame(ui::RectMake(left, 2, actionX - left, h - 4));
  infoButton_->setFrame(ui::RectMake(0, 0, actionX, kHeight));

  // The texts and the info button end where the leftmost visible button begins: at 188, 232 or 276
  // in a bar 320 wide. The secondary button is tested first because it stands furthest left. The
  // widths given above are replaced here.
  double edge = closeButton_->frame().origin.x;
  if (!secondaryActionButton_->isHidden()) {
    edge = secondaryActionButton_->frame().origin.x;
  } else if (!actionButton_->isHidden()) {
    edge = actionX;
  }
  for (ui::View* view : {static_cast<ui::View*>(multilineLabel_.get()), static_cast<ui::View*>(nameLabel_.get()),
                         static_cast<ui::View*>(descriptionLabel_.get()), static_cast<ui::View*>(infoButton_.get())}) {
    setRightEdgeForView(edge, *view);
  }
}

void InfoView::setActionImage(const std::string& name) {
  actionImageName_ = name;
  // Any activity indicator left from an earlier state goes with the old image. A caller that wants
  // one must therefore add it after this call, as refreshRoute does.
  dejectIndicator(*actionButton_->imageView());
  actionButton_->setImage(ui::Image::named(name), ui::ControlStateNormal);
}

void InfoView::setCloseImage(const std::string& name) {
  closeImageName_ = name;
  closeButton_->setImage(ui::Image::named(name), ui::ControlStateNormal);
}

// A recorder may hold a track without a current segment; that does not count as recording. Without
// a map or a recorder the answer is false.
bool InfoView::recordingActive() const {
  auto map = controller();
  return map && map->recorder() && map->recorder()->currentSegment();
}

UserObject* InfoView::recordingTrack() const {
  auto map = controller();
  return map && map->recorder() ? map->recorder()->track() : nullptr;
}

void InfoView::refresh() {
  if (!object_) return;
  AppServices& app = sharedAppDelegate();
  UDBHelper& udb = UDBHelper::sharedHelper();
  UserObject* object = object_.get();

  // refreshByKind adds a new strip for a transit stop at each refresh, so the last one goes first
  // or they would pile up.
  if (auto strip = contentView_->viewWithTag(kBadgeStripTag)) strip->removeFromSuperview();
  closeButton_->setHidden(false);
  setCloseImage(app.infoPanelCanReshowObject() ? "overlay-close-chevron" : "overlay-close");
  // The buttons are reset because the previous object may have left them shown, disabled or
  // spinning.
  secondaryActionButton_->setHidden(true);
  actionButton_->setUserInteractionEnabled(true);
  dejectIndicator(*actionButton_->imageView());

  actionImageName_.clear();
  if (object->kind == UK_LISTING || object->kind == UK_PIN) {
    setActionImage(udb.isFavObject(object) ? "overlay-star-on" : "overlay-star");
    actionButton_->setHidden(false);
  } else if (object->kind == kMeasureToolKind) {
    setActionImage("overlay-reverse");
    actionButton_->setHidden(false);
  } else {
    actionButton_->setHidden(true);
  }

  // Pins have just been given a star. These types either lose the button or get another image; the
  // rest keep the star.
  if (object->kind == UK_PIN) {
    switch (static_cast<UserPin*>(object)->pinType) {
      case UserPin::kRouteControlPoint:
      case UserPin::kTrackWaypoint:
        actionButton_->setHidden(true);
        break;
      case UserPin::kMovablePoint:
        // The two images match what the presses do for this type: the action button asks to delete
        // the pin, and the secondary one turns it into a route destination.
        setActionImage("overlay-delete");
        secondaryActionButton_->setImage(ui::Image::named("overlay-route"), ui::ControlStateNormal);
        secondaryActionButton_->setHidden(false);
        break;
      case UserPin::kTrackMarker:
        if (IsInnerTrackMarker(object)) {
          setActionImage("overlay-delete");
        } else {
          actionButton_->setHidden(true);
        }
        break;
      default:
        break;
    }
  }

  iconImageView_->setImage(app.imageForObjectSize(object, 1));

  TextBuffer name, info;
  DescribeUserObject(object, &name, &info, 0);
  KeepFirstLine(info);
  descriptionLabel_->setTextColor(DescriptionWhite());
  // The two-line label lies over the name and description labels, so whichever is unused is
  // emptied. For these objects the name takes both lines and the info is not shown.
  if (object->kind == UK_ROUTE_INST || IsPinOfType(object, UserPin::kMovablePoint)) {
    multilineLabel_->setText(std::string(::View(name)));
    nameLabel_->setText("");
    descriptionLabel_->setText("");
  } else {
    nameLabel_->setText(std::string(::View(name)));
    descriptionLabel_->setText(std::string(::View(info)));
    multilineLabel_->setText("");
  }

  // A measuring tool and a waypoint being navigated to get a distance line in place of their
  // description and skip refreshByKind. For the waypoint the line runs from the current location
  // to the object.
  if (object->kind == kMeasureToolKind) {
    auto* tool = static_cast<MeasureTool*>(object);
    showDistanceLine({double(tool->start->location.x), double(tool->start->location.y)},
                     {double(tool->end->location.x), double(tool->end->location.y)});
  } else if (app.isWaypointNavObject(object)) {
    const Vec2Cd here = OVLocationManager::sharedManager()->currentLocationVec();
    const Vec2Ci there = object->Location();
    // The current location may have a fraction, so it is cut to whole units before CellCentre:
    // 100.8 becomes 100, then 100.5. Both ends are then centres of cells.
    showDistanceLine({std::trunc(here.x), std::trunc(here.y)}, {double(there.x), double(there.y)});
  } else {
    refreshByKind(actionButton_->frame().origin.x);
  }

  // This comes after all the branches above, so none of them can show these buttons again while a
  // chooser is set.
  if (app.chooserDelegateSet()) {
    closeButton_->setHidden(true);
    actionButton_->setHidden(true);
  }
  // The text widths depend on which buttons are visible, and that may just have changed.
  setNeedsLayout();
}

void InfoView::showDistanceLine(Vec2Cd from, Vec2Cd to) {
  from = CellCentre(from);
  to = CellCentre(to);
  std::string line = DAVived::stringForDistance(DAVived::lineDistanceFromPointToPoint(from, to)) + kLineGap +
                     DAVived::stringForAzimuth(DAVived::azimuthFromPointToPoint(from, to)).value_or("");
  const double climb = DAVived::altitudeDifferenceFromPointToPoint(from, to);
  // Without a finite altitude difference the line ends after the azimuth.
  if (std::isfinite(climb)) {
    line += kLineGap;
    line += DAVived::stringForAltitudeDifference(climb).value_or("");
  }
  setUnitText(*descriptionLabel_, line);
}

void InfoView::refreshByKind(double actionX) {
  UserObject* object = object_.get();
  switch (object->kind) {
    case UK_LISTING: {
      auto* listing = static_cast<UserListing*>(object);
      // A listing keeps its star only when it has a map object and that object's kind is 0.
      if (!listing->mapObject() || MapObjectKind(listing->mapObject()) != 0) actionButton_->setHidden(true);
      auto map = controller();
      // display holds its reference to the end of the case, which keeps stop valid while the
      // badges are laid out. Without a map both are null and the description stays as it was.
      RefPtr<DisplayListing> display = map ? map->displayCache()->GetListing(listing) : nullptr;
      const PublicTransit::StopInfo* stop = display ? display->stopInfo.get() : nullptr;
      if (stop && (!stop->directLines.empty() || !stop->areaLines.empty())) {
        auto strip = ui::View::create(ui::RectMake(48, 27, actionX - 40, 16));
        strip->setTag(kBadgeStripTag);
        strip->setClipsToBounds(true);
        // The strip goes directly above the description, thus below the info button, which still
        // gets the touches. The text is then emptied, as the badges take its place.
        contentView_->insertSubviewAboveSubview(strip, descriptionLabel_.get());
        LayoutTransitLineBadges(*strip, *stop, nullptr);
        descriptionLabel_->setText("");
      }
      break;
    }
    case UK_PIN:
      if (static_cast<UserPin*>(object)->pinType == UserPin::kTrackMarker) {
        setUnitText(*descriptionLabel_, descriptionLabel_->text());
      }
      break;
    case UK_ROUTE_SEG: {
      // The unit styling paints the text in its own colours, so a warning colour keeps
      // the plain text.
      const int32_t status = static_cast<UserRouteSegment*>(object)->status;
      if (status == UserRouteSegment::kFailed) {
        descriptionLabel_->setTextColor(ovTintColorRed());
      } else if (status == UserRouteSegment::kFetching) {
        descriptionLabel_->setTextColor(WarningYellow());
      } else if (status == UserRouteSegment::kReady) {
        setUnitText(*descriptionLabel_, descriptionLabel_->text());
      }
      break;
    }
    case UK_TRACK_SEG:
      setUnitText(*descriptionLabel_, descriptionLabel_->text());
      break;
    case UK_ROUTE:
      refreshRoute(static_cast<UserRoute*>(object));
      break;
    case UK_TRACK: {
      UserObject* recorded = recordingTrack();
      const bool recording = recordingActive();
      // While another track is being recorded this one offers no button. Otherwise the image shows
      // the state: ready to record, recording with high accuracy, or recording while that accuracy
      // is still awaited.
      if (recording && recorded != object) {
        actionButton_->setHidden(true);
      } else {
        actionButton_->setHidden(false);
        if (!recording) {
          setActionImage("overlay-record");
        } else if (OVLocationManager::sharedManager()->gainedHighAccuracy()) {
          setActionImage("overlay-record-on");
        } else {
          setActionImage("overlay-record-enabling");
        }
      }
      setUnitText(*descriptionLabel_, descriptionLabel_->text());
      break;
    }
    default:
      break;
  }
}

// The first condition that holds wins: fewer than two control points, waiting for the current
// location, a failed segment, a segment being fetched, ready. A route with one failed and one
// fetching segment therefore shows the error.
void InfoView::refreshRoute(UserRoute* route) {
  actionButton_->setHidden(false);
  // Until the route proves ready, the button is only a sign of its state and takes no touches.
  actionButton_->setUserInteractionEnabled(false);
  bool warned = true;
  auto waiting = [&] {
    // The image is set before the indicator is added, because setActionImage removes an indicator.
    setActionImage("warning");
    injectIndicatorWithStyle(*actionButton_->imageView(), ui::ActivityIndicatorViewStyle::White);
    descriptionLabel_->setTextColor(WarningYellow());
  };
  bool failed = false, fetching = false;
  for (const auto& segment : route->segments()) {
    const int32_t status = static_cast<const UserRouteSegment*>(segment.get())->status;
    failed = failed || status == UserRouteSegment::kFailed;
    fetching = fetching || status == UserRouteSegment::kFetching;
  }
  if (route->controlPoints().size() < 2) {
    setActionImage("warning");
    descriptionLabel_->setTextColor(WarningYellow());
  } else if (RouteHelper::sharedHelper()->isWaitingForCurrentLocation(route)) {
    waiting();
  } else if (failed) {
    setActionImage("error");
    descriptionLabel_->setTextColor(ovTintColorRed());
  } else if (fetching) {
    waiting();
  } else {
    warned = false;
    // The effective options are asked for only when there are segments; without them the route's
    // own options give the mode.
    const int32_t mode = route->segments().empty() ? route->options.mode : route->EffectiveTransportOptions().mode;
    if (mode == 3) {
      actionButton_->setHidden(true);
    } else {
      setActionImage("overlay-nav");
      actionButton_->setUserInteractionEnabled(true);
    }
  }
  // The unit styling paints the text in its own colours, so a warning colour keeps the
  // plain text.
  if (!warned) setUnitText(*descriptionLabel_, descriptionLabel_->text());
}

// Returns the key of the message that says why navigation cannot start, or nothing when it can.
// Null and a route without segments are refused too.
std::optional<std::string> InfoView::navigationRefusal(const UserRoute* route) {
  if (!route || route->segments().empty()) return "Route.NavigationNeedsRoute";
  bool fetching = false;
  for (const auto& segment : route->segments()) {
    const int32_t status = static_cast<const UserRouteSegment*>(segment.get())->status;
    if (status == UserRouteSegment::kFailed) return "Route.NavigationSegmentFailed";
    // Fetching is only noted here, so a failed segment further on still wins: fetching then failed
    // gives the failure message.
    fetching = fetching || status == UserRouteSegment::kFetching;
  }
  if (fetching) return "Route.NavigationSegmentFetching";
  return std::nullopt;
}

// The content slides while this view keeps its place.
void InfoView::animatedSlideToLeftWithDuration(double seconds) {
  animatedSlideWithDurationDirection(*contentView_, seconds, false);
}

void InfoView::animatedSlideToRightWithDuration(double seconds) {
  animatedSlideWithDurationDirection(*contentView_, seconds, true);
}

// ---- Actions.

void InfoView::actionButtonPressed() {
  if (!object_) return;
  // The local reference keeps the object alive even if a call below leads to another object being
  // shown.
  RefPtr<UserObject> object = object_;
  AppServices& app = sharedAppDelegate();
  UDBHelper& udb = UDBHelper::sharedHelper();
  switch (static_cast<int32_t>(object->kind)) {
    case kMeasureToolKind: {
      auto* tool = static_cast<MeasureTool*>(object.get());
      // Reversing swaps the two locations in place, so the map and the distance line have to be
      // told to redraw here.
      std::swap(tool->start->location, tool->end->location);
      if (auto map = controller(); map && map->mapView()) map->mapView()->setNeedsDisplay();
      refresh();
      return;
    }
    case UK_TRACK:
      // One press starts recording and the next stops it. An unset hook makes the press do
      // nothing.
      if (hooks_.setRecordingActive) hooks_.setRecordingActive(!recordingActive());
      return;
    case UK_ROUTE:
      // A route with a part that failed or is still being fetched cannot be navigated:
      // say so rather than do nothing.
      if (auto refusal = navigationRefusal(static_cast<UserRoute*>(object.get()))) {
        app.presentLocalizedMessage(*refusal);
        return;
      }
      if (hooks_.setNavigationActive) hooks_.setNavigationActive(true);
      return;
    default:
      break;
  }
  // An object already saved, and a movable point in either case, asks for deletion. This comes
  // before the pin branch so that a saved pin is not offered for saving again.
  if (udb.isFavObject(object.get()) || IsPinOfType(object.get(), UserPin::kMovablePoint)) {
    app.confirmDeleteObjectFromViewControllerCompletion(object.get(), nullptr, nullptr);
  } else if (object->kind == UK_PIN) {
    app.savePinWithCustomizationPrompt(object.get());
  } else {
    // A failure is said by the facade's alert.
    static_cast<void>(udb.saveObject(object.get()));
  }
}

void InfoView::secondaryActionButtonPressed() {
  // The type is tested again at the press; it also covers the case of no object.
  if (!IsPinOfType(object_.get(), UserPin::kMovablePoint)) return;
  RefPtr<UserObject> pin = object_;
  RouteHelper::sharedHelper()->convertControlPointToRouteDestination(static_cast<UserPin*>(pin.get()));
  sharedAppDelegate().hideObject();
}

void InfoView::closeButtonPressed() {
  AppServices& app = sharedAppDelegate();
  if (!object_) return app.hideObject();
  UserObject* object = object_.get();
  // The track being recorded is tested before unsaved paths, and each question returns at once, so
  // the user gets at most one. The bar closes only after a positive answer.
  if (object->kind == UK_TRACK && recordingActive() && recordingTrack() == object) {
    app.presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler("Warning.ActionWillStopRecording", std::nullopt,
                                                                       "No", "Yes", [](int64_t button) {
                                                                         // Only a button index above zero, the Yes, closes
                                                                         // the bar.
                                                                         if (button > 0)
                                                                           sharedAppDelegate().hideObject();
                                                                       });
    return;
  }
  if (IsPathKind(object->kind) && !UDBHelper::sharedHelper().isFavObject(object)) {
    app.presentUnsavedMessageWithCompletion([](bool proceed) {
      if (proceed) sharedAppDelegate().hideObject();
    });
    return;
  }
  app.hideObject();
}

void InfoView::infoButtonTap(ui::GestureRecognizer& recognizer) {
  if (recognizer.state() == ui::GestureRecognizerState::Ended) sharedAppDelegate().showInfoViewController();
}

void InfoView::infoButtonLongPress(ui::GestureRecognizer& recognizer) {
  // A long press passes through several states. Acting on Began alone moves the map once, while
  // the finger is still down.
  if (recognizer.state() == ui::GestureRecognizerState::Began && object_) {
    sharedAppDelegate().moveMapToObjectAnimated(object_.get(), true);
  }
}

// ---- Notifications.

void InfoView::objectsChanged(const ns::Notification& notification) {
  // Changes that do not name the object shown are ignored.
  if (object_ && UDBHelper::objectChangeNotificationContainsObject(notification, object_.get())) refresh();
}

void InfoView::currentLocationChangedNotification(const ns::Notification&) {
  if (!object_) return;
  // A new location rebuilds the bar only for tracks, track segments and the waypoint being
  // navigated to; for other objects the work is spared.
  if (object_->kind == UK_TRACK || object_->kind == UK_TRACK_SEG ||
      sharedAppDelegate().isWaypointNavObject(object_.get())) {
    refresh();
  }
}

// Needs no test of its own, since refresh returns at once when there is no object.
void InfoView::refreshNotification(const ns::Notification&) { refresh(); }
