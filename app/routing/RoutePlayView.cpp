/*
 * Shows the progress of navigation in a panel and corrects the route when the user leaves it.
 * refresh redraws the state from the navigator; navigator updates, object changes and fetch
 * notices all lead to it. Off course, a timer or a tap puts a control point at the user's position
 * into the current segment and fetches that segment again, one correction at a time. In the
 * background a second timer can switch location off until the application returns. Blocks given to
 * timers, buttons and observers hold the panel weakly, so none of them keeps it alive.
 */
#include "app/routing/RoutePlayView.h"

#include <cmath>
#include <limits>
#include <string>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/base/NameTransliteration.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteHelper.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/UIImageView+ActivityIndicator.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "base/Polyline.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace {

// A movable point: the corrective control point is one the user may drag later.
constexpr int32_t kMovablePinType = 5;
constexpr double kPanelAnimationSeconds = 0.25;
// Sign images are drawn large; the one-row layout shows them this high.
constexpr double kOneRowSignHeight = 36;
constexpr double kNextTurnSignHeight = 36;
// The next-turn panel keeps clear of a landscape phone's rounded corners.
constexpr double kNextTurnSideInset = 25;
constexpr double kSeparatorAlpha = 0.15;

// Fonts: bold, shrinking to fit.
constexpr double kTurnDistanceFontSize = 18;
constexpr double kDescriptionFontSize = 20;
constexpr double kEndDistanceFontSize = 16;
constexpr double kNextTurnDistanceFontSize = 18;
constexpr double kNextTurnDescriptionFontSize = 16;
// The bold face is wide: the longest distance texts ("1000.0 m", "999.9 nmi") need to
// shrink to 0.6 of 18 pt to show whole in the 50 pt labels.
constexpr double kDistanceMinimumScale = 0.58;
// Lets the 20 pt description shrink to 10 pt.
constexpr double kDescriptionMinimumScale = 0.5;
constexpr int64_t kDescriptionLines = 4;
constexpr int64_t kNextTurnDescriptionLines = 3;

std::shared_ptr<const ui::Color> FetchingColor() { return ui::Color::colorWithRedGreenBlueAlpha(1, 1, 0, 1); }
std::shared_ptr<const ui::Color> OffcourseColor() { return ui::Color::colorWithRedGreenBlueAlpha(1, 0.5, 0, 1); }
std::shared_ptr<const ui::Color> InitializingColor() { return ui::Color::colorWithRedGreenBlueAlpha(0, 1, 0, 1); }

std::shared_ptr<ui::Label> NewLabel(double fontSize, double minimumScale, int64_t lines) {
  auto label = ui::Label::create();
  label->setTextColor(ui::Color::whiteColor());
  label->setFont(ui::Font::boldSystemFontOfSize(fontSize));
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumScaleFactor(minimumScale);
  label->setNumberOfLines(lines);
  return label;
}

// The same pixels shown at the given height.
std::shared_ptr<ui::Image> ScaledToHeight(const std::shared_ptr<ui::Image>& image, double height) {
  // A missing image, one without pixels or one already at this height is returned as it is; the
  // zero test also keeps the scale below from being 0.
  if (!image || image->pixelHeight() == 0 || image->size().height == height) return image;
  const std::vector<uint8_t> pixels = image->rgbaPixels();
  // Only the scale changes: 144 pixels shown 36 high get a scale of 4, so no detail is lost.
  return ui::Image::imageWithRGBA(image->pixelWidth(), image->pixelHeight(), pixels.data(),
                                  image->pixelHeight() / height);
}

std::shared_ptr<ui::Image> SignImage(const RouteInstruction& instruction, std::optional<double> height) {
  std::shared_ptr<ui::Image> image =
      ui::Image::named(RouteHelper::imageNameForRouteInstructionMovementType(instruction.movementType) + "-big");
  // Without a height the sign keeps its own size, as the two-row layout wants it.
  return height ? ScaledToHeight(image, *height) : image;
}

// Only the full background state counts. An application that is merely inactive does not start the
// location shut-off.
bool InBackground() {
  std::shared_ptr<ui::Application> app = ui::Application::sharedApplication();
  return app && app->applicationState() == ui::ApplicationState::Background;
}

Path<unsigned int> SegmentPolyline(const UserRouteSegment* segment) {
  return {const_cast<Vec2Ci*>(segment->points.data()), segment->points.size()};
}

}  // namespace

// Finds where among the segment's control points a new one belongs, so that the points stay in the
// order in which the line passes them. The new point and each existing one are placed on the line
// as an edge and a fraction, then compared.
RouteSegmentIndex FindRouteSegmentIndexAtPoint(const UserRouteSegment* segment, double x, double y) {
  // Index -1 tells that there is no line to place the point on; correctRoute then appends it.
  if (!segment || segment->points.empty()) return {-1, std::numeric_limits<double>::quiet_NaN()};
  const PolylineClosestPoint at = ClosestPointOnPolyline(SegmentPolyline(segment), x, y);
  const std::vector<RefPtr<UserObject>>& points = segment->children();
  int64_t s = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec2Ci location = points[i]->location;
    // The search for each control point starts at the edge of the one before. On a line that
    // passes the same place twice, a later point is thus not placed ahead of an earlier one.
    const Path<unsigned int> rest{const_cast<Vec2Ci*>(segment->points.data()) + s,
                                  segment->points.size() - static_cast<size_t>(s)};
    const PolylineClosestPoint control = ClosestPointOnPolyline(rest, location.x + 0.5, location.y + 0.5);
    if (control.index < 0) break;
    // The index found counts from the start of the remaining line, so adding it makes s an index
    // into the whole line again.
    s += control.index;
    // With control points on edges 4 and 9, a position on edge 6 is not before the first but
    // before the second, so the result is 1. On the same edge the fraction decides.
    if (at.index < s || (at.index == s && at.fraction < control.fraction))
      return {static_cast<int64_t>(i), at.distanceSquared};
  }
  // Past all control points, the new one goes to the end.
  return {static_cast<int64_t>(points.size()), at.distanceSquared};
}

std::shared_ptr<RoutePlayView> RoutePlayView::create() { return make<RoutePlayView>(); }

RoutePlayView::~RoutePlayView() {
  stopObserving();
  if (foregroundObserver_) ns::NotificationCenter::defaultCenter().removeObserver(foregroundObserver_);
  clearCorrectionTimer();
  clearAutoShutoffTimer();
}

// Needs an owning shared pointer, so it can serve neither the constructor nor the destructor; this
// is why the subviews and observers are set up in initialize.
std::weak_ptr<RoutePlayView> RoutePlayView::weakSelf() {
  return std::static_pointer_cast<RoutePlayView>(shared_from_this());
}

void RoutePlayView::initialize() {
  ui::View::initialize();
  setBackgroundColor(ui::Color::clearColor());
  setClipsToBounds(true);
  std::weak_ptr<RoutePlayView> weak = weakSelf();

  contentView_ = ui::View::create();
  addSubview(contentView_);
  iconImageView_ = ui::ImageView::create();
  iconImageView_->setContentMode(ui::ViewContentMode::Center);
  turnDistanceLabel_ = NewLabel(kTurnDistanceFontSize, kDistanceMinimumScale, 1);
  turnDistanceLabel_->setLineBreakMode(ui::LineBreakMode::ByClipping);
  descriptionLabel_ = NewLabel(kDescriptionFontSize, kDescriptionMinimumScale, kDescriptionLines);
  endDistanceLabel_ = NewLabel(kEndDistanceFontSize, kDistanceMinimumScale, 1);
  // Added after the labels, over which layOut spreads it, so that a tap on the text or the sign
  // reaches it.
  mainButton_ = ui::Button::create(ui::ButtonType::Custom);
  mainButton_->addTarget(this, ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->mainButtonPressed();
  });
  closeButton_ = ui::Button::create(ui::ButtonType::Custom);
  closeButton_->setImage(ui::Image::named("overlay-close"), ui::ControlStateNormal);
  closeButton_->addTarget(this, ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->closeButtonPressed();
  });
  for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
           iconImageView_, turnDistanceLabel_, descriptionLabel_, endDistanceLabel_, mainButton_, closeButton_})
    contentView_->addSubview(view);

  nextTurnContentView_ = ui::View::create();
  nextTurnContentView_->setAlpha(0);
  nextTurnContentView_->setClipsToBounds(true);
  addSubview(nextTurnContentView_);
  separatorView_ = ui::View::create();
  separatorView_->setBackgroundColor(ui::Color::colorWithWhiteAlpha(1, kSeparatorAlpha));
  nextTurnIconImageView_ = ui::ImageView::create();
  nextTurnIconImageView_->setContentMode(ui::ViewContentMode::Center);
  nextTurnDistanceLabel_ = NewLabel(kNextTurnDistanceFontSize, kDistanceMinimumScale, 1);
  nextTurnDescriptionLabel_ =
      NewLabel(kNextTurnDescriptionFontSize, kDescriptionMinimumScale, kNextTurnDescriptionLines);
  for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
           separatorView_, nextTurnIconImageView_, nextTurnDistanceLabel_, nextTurnDescriptionLabel_})
    nextTurnContentView_->addSubview(view);

  // Kept apart from observers_, so that hide and stopObserving leave it in place: it lasts as long
  // as the view and is removed in the destructor.
  foregroundObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
      ui::ApplicationWillEnterForegroundNotification, nullptr, [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->applicationWillEnterForeground();
      });
}

// ---- Showing and hiding.

void RoutePlayView::showWithNavigator(std::shared_ptr<RouteNavigator> navigator) {
  // Showing twice without hiding would otherwise register the observers a second time.
  stopObserving();
  navigator_ = std::move(navigator);
  // The navigator holds its delegate weakly, so the panel owning the navigator makes no cycle.
  if (navigator_) navigator_->setDelegate(std::static_pointer_cast<RoutePlayView>(shared_from_this()));
  visible_ = true;
  refresh();
  std::weak_ptr<RoutePlayView> weak = weakSelf();
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  for (const char* name : {kObjectsChangedNotification, kOVRouteFetchStatusChanged}) {
    // Registered for any sender: a change to another object also redraws the panel, which costs
    // only a refresh.
    observers_.push_back(center.addObserver(name, nullptr, [weak](const ns::Notification&) {
      if (auto self = weak.lock()) self->refresh();
    }));
  }
}

void RoutePlayView::hide() {
  stopObserving();
  visible_ = false;
  // Must come before the refresh below, which without a navigator neither starts the shut-off
  // timer nor reads a route. A correction still being fetched is left alone; its finished block
  // clears correctionPoint_.
  navigator_.reset();
  locationShutOff_ = false;
  clearCorrectionTimer();
  clearAutoShutoffTimer();
  nextTurnContentView_->setAlpha(0);
  // Cleared ahead of the refresh, which then sees no change in the next-turn row and starts no
  // animation.
  nextTurnContentViewVisible_ = false;
  refresh();
}

void RoutePlayView::stopObserving() {
  for (auto token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
  observers_.clear();
}

void RoutePlayView::clearCorrectionTimer() {
  // Invalidated as well as dropped, since a scheduled timer could otherwise still fire after the
  // panel lets go of it.
  if (correctionTimer_) correctionTimer_->invalidate();
  correctionTimer_.reset();
}

void RoutePlayView::clearAutoShutoffTimer() {
  if (autoShutoffTimer_) autoShutoffTimer_->invalidate();
  autoShutoffTimer_.reset();
}

// ---- The navigator.

void RoutePlayView::navigatorUpdated() {
  refresh();
  // One timer or one pending point is enough; further off-course updates do not push the delay
  // back.
  if (!navigator_ || !navigator_->offcourse() || correctionTimer_ || correctionPoint_) return;
  if (!SettingsManager::sharedManager()->navCorrectionAutoFetch()) return;
  std::weak_ptr<RoutePlayView> weak = weakSelf();
  // The timer is not stopped when the user returns to the route. correctRoute asks again when it
  // fires and then does nothing.
  correctionTimer_ = ns::Timer::scheduledTimer(kCorrectionDelay, false, [weak](ns::Timer&) {
    if (auto self = weak.lock()) self->correctionTimerFired();
  });
}

void RoutePlayView::correctionTimerFired() {
  const Vec2Cd here = OVLocationManager::sharedManager()->currentLocationVec();
  correctRoute(here.x, here.y, false);
  // With the timer gone, the next off-course update can start another, so a correction that failed
  // is tried again after the same delay.
  correctionTimer_.reset();
}

void RoutePlayView::mainButtonPressed() {
  if (!navigator_ || !navigator_->offcourse()) return;
  UserRouteSegment* segment = navigator_->currentSegment();
  if (!segment || segment->status == UserRouteSegment::kFetching) return;
  const Vec2Cd here = OVLocationManager::sharedManager()->currentLocationVec();
  // A tap does not wait for the delay, and unlike the timer it may show the network message.
  correctRoute(here.x, here.y, true);
}

void RoutePlayView::closeButtonPressed() { sharedAppDelegate().setNavigationActive(false); }

void RoutePlayView::correctRoute(double x, double y, bool showPopup) {
  // correctionPoint_ marks a correction in progress. Without this test the timer and a tap could
  // each add a point for the same detour.
  if (!navigator_ || correctionPoint_ || !navigator_->offcourse()) return;
  UserRouteSegment* segment = navigator_->currentSegment();
  if (!segment || segment->status == UserRouteSegment::kFetching) return;
  AppServices& app = sharedAppDelegate();
  // A tap tells the user about a missing network, the timer gives up silently. Having tested it
  // here, the fetch below is asked not to check again.
  if (showPopup ? app.presentLocalizedDefaultNetworkErrorMessageIfNeeded() : !app.hasNetworkConnection()) return;

  RefPtr<UserPin> pin(CreateUserPin(kMovablePinType, Vec2Ci{static_cast<uint32_t>(x), static_cast<uint32_t>(y)},
                                    LocalizedString("Route.CorrectiveControlPointLabel")));
  // The position along the line decides the place among the control points, so the new route
  // visits them in travel order with the detour between them.
  const RouteSegmentIndex at = FindRouteSegmentIndexAtPoint(segment, x, y);
  const bool added =
      at.index < 0 ? segment->AddChild(pin.get()) : segment->InsertChild(static_cast<size_t>(at.index), pin.get());
  if (!added) return;
  // Set before the fetch starts, because the finished block can run inside that call and clears
  // it. Set afterwards, it would stay and block later corrections.
  correctionPoint_ = pin.get();

  std::weak_ptr<RoutePlayView> weak = weakSelf();
  // The block owns the segment until it has run, so the segment outlives the panel or an edit of
  // the route if need be.
  RefPtr<UserRouteSegment> keep(segment);
  UserPin* corrective = pin.get();
  // The outcome is read from the segment's status and not from the argument. A status left at
  // fetching would keep the panel on its fetching text and make the navigator refuse to follow the
  // segment, hence the return to ready.
  auto finished = [weak, keep, corrective](bool) {
    if (keep->status != UserRouteSegment::kReady) {
      // The segment keeps the line it had; only the point goes.
      keep->RemoveChild(corrective);
      keep->status = UserRouteSegment::kReady;
    }
    auto self = weak.lock();
    if (!self) return;
    // Compared by address alone, since the pin may already have been removed and released above.
    if (self->correctionPoint_ == corrective) self->correctionPoint_ = nullptr;
    self->refresh();
  };
  // A refused fetch runs the block before it returns; a straight segment is computed
  // on the spot and runs it too, so the pending point never outlives its fetch.
  if (RouteHelper::sharedHelper()->fetchRouteDataForSegmentFinishedBlockCheckNetwork(segment, finished, false))
    refresh();
}

// ---- The background shut-off.

bool RoutePlayView::shouldAutoShutoff() const {
  // Without a navigator, or with the application on screen, location is left on.
  if (!navigator_ || !InBackground()) return false;
  if (navigator_->offcourse()) return true;
  const UserRouteSegment* segment = navigator_->currentSegment();
  return segment && segment->status == UserRouteSegment::kReady &&
         navigator_->currentInstruction() == static_cast<int64_t>(segment->instructions.size()) - 1;
}

void RoutePlayView::autoShutoffTimerFired() {
  // Dropped first, so that a later refresh can schedule a new one if the conditions do not hold
  // now.
  autoShutoffTimer_.reset();
  // Asked again because the application may have come back, or the user returned to the route,
  // during the delay.
  if (!shouldAutoShutoff()) return;
  // Set first: the map screen hears of location going off before the call returns, and
  // must see that navigation only pauses.
  locationShutOff_ = true;
  OVLocationManager::sharedManager()->setLocationEnabled(false);
}

void RoutePlayView::applicationWillEnterForeground() {
  // Location is switched on again only if this panel switched it off; if it was turned off
  // elsewhere, it stays off.
  if (!locationShutOff_) return;
  locationShutOff_ = false;
  if (visible_ && navigator_) OVLocationManager::sharedManager()->setLocationEnabled(true);
}

// ---- Showing the state.

void RoutePlayView::refresh() {
  // Every navigator update passes through here, so this is where the condition is noticed. A
  // running timer is kept, as restarting it on each fix would put off the shut-off again and
  // again.
  if (!autoShutoffTimer_ && shouldAutoShutoff()) {
    std::weak_ptr<RoutePlayView> weak = weakSelf();
    autoShutoffTimer_ = ns::Timer::scheduledTimer(kAutoShutoffDelay, false, [weak](ns::Timer&) {
      if (auto self = weak.lock()) self->autoShutoffTimerFired();
    });
  }
  // The row is hidden first and shown again only by the branch that needs it; the old value is
  // kept to find out at the end whether the height changed.
  const bool wasShowingNextTurn = nextTurnContentViewVisible_;
  nextTurnContentView_->setAlpha(0);
  nextTurnContentViewVisible_ = false;

  // Takes away the spinner of an earlier fetch before any branch sets its picture.
  dejectIndicator(*iconImageView_);
  UserRouteSegment* segment = navigator_ ? navigator_->currentSegment() : nullptr;
  const int64_t current = navigator_ ? navigator_->currentInstruction() : -1;
  auto showDistances = [this](bool shown) {
    turnDistanceLabel_->setHidden(!shown);
    endDistanceLabel_->setHidden(!shown);
  };
  // Fetching is tested before off course, because during a correction both hold and the fetch is
  // what the user should see.
  if (segment && segment->status == UserRouteSegment::kFetching) {
    descriptionLabel_->setText(LocalizedString("Route.Fetching"));
    descriptionLabel_->setTextColor(FetchingColor());
    showDistances(false);
    iconImageView_->setImage(nullptr);
    injectIndicatorWithStyle(*iconImageView_, ui::ActivityIndicatorViewStyle::WhiteLarge);
  } else if (navigator_ && navigator_->offcourse()) {
    descriptionLabel_->setText(LocalizedString("Route.Offcourse"));
    descriptionLabel_->setTextColor(OffcourseColor());
    showDistances(false);
    iconImageView_->setImage(ui::Image::named("error"));
  } else if (segment && current >= 0) {
    setUnitText(*turnDistanceLabel_, DAVived::stringForDistance(navigator_->distanceToTurn()));
    setUnitText(*endDistanceLabel_, DAVived::stringForDistance(navigator_->distanceToEnd()));
    showDistances(true);
    // The current instruction is the one already passed; the sign and text belong to the turn
    // ahead, to which distanceToTurn leads.
    const size_t upcoming = static_cast<size_t>(current + 1);
    if (upcoming < segment->instructions.size()) {
      const RouteInstruction& instruction = segment->instructions[upcoming];
      iconImageView_->setImage(
          SignImage(instruction, orientation_ == 0 ? std::optional(kOneRowSignHeight) : std::nullopt));
      descriptionLabel_->setText(instruction.text.empty() ? "" : TransliterateName(instruction.text));
    } else {
      // Nothing lies ahead, as in a segment of one instruction; the distances stay on show beside
      // an empty sign and text.
      iconImageView_->setImage(nullptr);
      descriptionLabel_->setText("");
    }
    descriptionLabel_->setTextColor(ui::Color::whiteColor());
    const double turn = navigator_->distanceToTurn();
    const double next = navigator_->distanceToNextTurn();
    // A next distance of 0 means it was not measured. Both values start at the user, so 300 to the
    // turn and 450 to the one after make a gap of 150, and it is this gap that is compared.
    if (next != 0 && next > turn && next - turn < kNextTurnMetres && upcoming + 1 < segment->instructions.size()) {
      const RouteInstruction& after = segment->instructions[upcoming + 1];
      // The row shows the distance from the user, 450 in that case, and not the gap between the
      // two turns.
      setUnitText(*nextTurnDistanceLabel_, DAVived::stringForDistance(next));
      nextTurnDescriptionLabel_->setText(after.text.empty() ? "" : TransliterateName(after.text));
      nextTurnIconImageView_->setImage(SignImage(after, kNextTurnSignHeight));
      nextTurnContentView_->setAlpha(1);
      nextTurnContentViewVisible_ = true;
    }
  } else {
    descriptionLabel_->setText(LocalizedString("Route.Nav.Initializing"));
    descriptionLabel_->setTextColor(InitializingColor());
    // Before the first match the route's own picture stands in for a sign.
    iconImageView_->setImage(navigator_ ? sharedAppDelegate().imageForObject(navigator_->route()) : nullptr);
    showDistances(false);
  }

  // The panel's height depends on this row, so a change needs a new layout here and of the
  // overlays around it. Ordinary updates skip it and start no animation.
  if (wasShowingNextTurn != nextTurnContentViewVisible_) {
    std::weak_ptr<RoutePlayView> weak = weakSelf();
    ui::View::animate(kPanelAnimationSeconds, [weak] {
      auto self = weak.lock();
      if (!self) return;
      self->setNeedsLayout();
      self->layoutIfNeeded();
      // Asks for no animation of its own, as it already runs inside the animation block.
      sharedAppDelegate().adjustOverlayFramesAnimated(false);
    });
  }
}

// ---- Size and layout.

ui::Size RoutePlayView::intrinsicContentSize() const {
  // The width is left to the container; only the height is the panel's own.
  return {ui::ViewNoIntrinsicMetric, intrinsicHeightForOrientation(orientation_)};
}

double RoutePlayView::intrinsicHeightForOrientation(int orientation) const {
  // A hidden panel takes no height, so overlays laid out by it close the space.
  if (!visible_) return 0;
  return (orientation == 1 ? kTallRowHeight : kRowHeight) + (nextTurnContentViewVisible_ ? kNextTurnHeight : 0);
}

void RoutePlayView::setOrientation(int orientation) {
  if (orientation_ == orientation) return;
  // Must be set before the refresh, which picks the sign's size by it.
  orientation_ = orientation;
  // The sign's size depends on the layout.
  refresh();
  setNeedsLayout();
}

void RoutePlayView::layoutSubviews() {
  ui::View::layoutSubviews();
  layOut();
}

void RoutePlayView::layOut() {
  const double W = bounds().width();
  const double rowHeight = orientation_ == 1 ? kTallRowHeight : kRowHeight;
  contentView_->setFrame(ui::RectMake(0, 0, W, rowHeight));
  const double H = rowHeight;
  if (orientation_ == 0) {
    iconImageView_->setFrame(ui::RectMake(3, 2, 44, 40));
    turnDistanceLabel_->setFrame(ui::RectMake(50, 7, 58, 30));
    const double x = turnDistanceLabel_->frame().maxX() + 4;
    // The description gets what the fixed columns leave. At a width of 375 it starts at 112 and is
    // 169 wide, ending at 281; the end distance starts at 279 and the close button at 331.
    descriptionLabel_->setFrame(ui::RectMake(x, 2, W - x - 44 - 50, H - 4));
    closeButton_->setFrame(ui::RectMake(W - 44, 0, 44, 44));
    endDistanceLabel_->setFrame(ui::RectMake(W - 96, 7, 50, 30));
  } else {
    iconImageView_->setFrame(ui::RectMake(6, 5, 48, 46));
    turnDistanceLabel_->setFrame(ui::RectMake(3, 52, 58, 30));
    // In the taller layout the distances move below the sign and the close button, so at a width
    // of 375 the description grows to 265.
    descriptionLabel_->setFrame(ui::RectMake(60, 2, W - 110, H - 4));
    closeButton_->setFrame(ui::RectMake(W - 46, 5, 46, 46));
    endDistanceLabel_->setFrame(ui::RectMake(W - 52, 52, 50, 30));
  }
  // Placed after the description, whose right edge it uses. It ends there so that it does not
  // cover the close button.
  mainButton_->setFrame(ui::RectMake(0, 0, descriptionLabel_->frame().maxX(), H));

  // With the row hidden its view gets no height, and clipping to its bounds keeps the contents out
  // of sight.
  const double panelHeight = nextTurnContentViewVisible_ ? kNextTurnHeight : 0;
  // A left safe area is taken as the sign of a phone held sideways; tablets and other positions
  // use the full width.
  const double inset = !IsPadDevice() && safeAreaInsets().left > 0 ? kNextTurnSideInset : 0;
  nextTurnContentView_->setFrame(ui::RectMake(inset, rowHeight, W - 2 * inset, panelHeight));
  // Read after the frame is set, so it already has the inset taken off: 812 wide with 25 on each
  // side leaves 762 for the row.
  const double PW = nextTurnContentView_->bounds().width();
  separatorView_->setFrame(ui::RectMake(0, 0, PW, 1));
  nextTurnIconImageView_->setFrame(ui::RectMake(2, 0, 48, 46));
  nextTurnDistanceLabel_->setFrame(ui::RectMake(55, 7, 50, 30));
  const double x = nextTurnDistanceLabel_->frame().maxX() + 4;
  nextTurnDescriptionLabel_->setFrame(ui::RectMake(x, 2, PW - x - 2, panelHeight - 4));
}
