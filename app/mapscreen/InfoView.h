// The one-row panel over the map naming the object the user selected (the active object)
// and offering the actions that fit it: star to save or delete, navigate a route, record
// a track, reverse the measuring line, turn a dragged point into a route destination,
// close, open the object's screens (tap) and centre the map on it (long press).
//
// The map screen creates it, places it and calls showObject and hide as the active
// object changes. While it shows an object it keeps that object's bulk data loaded, and
// it refreshes itself from the database, favourites, map cache, route fetch and location
// notifications. Actions go to the application delegate, the database facade and the
// route helper; recording and navigation are switched by the map screen through the two
// hooks, which the panel cannot reach otherwise.
//
// Thread safety: main thread only; the notifications it observes are posted there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/UserObject.h"
#include "base/RefCounted.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class CoreMapViewController;
class UserRoute;

class InfoView : public ui::View {
 public:
  // What the map screen does for the panel. A hook not set does nothing.
  struct Hooks {
    // Starts or stops the track recording into the active track.
    std::function<void(bool active)> setRecordingActive;
    // Starts or stops navigating the active route.
    std::function<void(bool active)> setNavigationActive;
  };

  // The badge strip of a transit stop carries this tag.
  static constexpr int64_t kBadgeStripTag = 8888;
  static constexpr double kHeight = 48;

  static std::shared_ptr<InfoView> create();
  ~InfoView() override;
  std::string className() const override { return "InfoView"; }

  // The screen whose display cache, recorder and map view the panel reads.
  void setController(std::weak_ptr<CoreMapViewController> controller) { controller_ = std::move(controller); }
  Hooks& hooks() { return hooks_; }

  // No intrinsic width; 48 high while showing an object (always on a tablet), else 0.
  ui::Size intrinsicContentSize() const override;
  void layoutSubviews() override;

  void showObject(const RefPtr<UserObject>& object);
  void hide();
  // A destination is never shown; the object already shown changes nothing. The object
  // replaced is unloaded, the new one loaded.
  void setObject(const RefPtr<UserObject>& object);
  RefPtr<UserObject> object() const { return object_; }
  bool visible() const { return object_ != nullptr; }

  // Brings every part up to date with the object; nothing without one.
  void refresh();
  // Keeps the view's origin and makes it end at x.
  static void setRightEdgeForView(double x, ui::View& view);

  void animatedSlideToLeftWithDuration(double seconds);
  void animatedSlideToRightWithDuration(double seconds);

  // ---- Actions.
  void actionButtonPressed();
  void secondaryActionButtonPressed();
  void closeButtonPressed();
  void infoButtonTap(ui::GestureRecognizer& recognizer);
  void infoButtonLongPress(ui::GestureRecognizer& recognizer);

  // ---- Notifications.
  void objectsChanged(const ns::Notification& notification);
  void currentLocationChangedNotification(const ns::Notification& notification);
  void refreshNotification(const ns::Notification& notification);

  // Why navigation cannot start on the route, as a localization key: no segment, a
  // segment whose fetch failed, or one still fetching. Nothing when it can start.
  static std::optional<std::string> navigationRefusal(const UserRoute* route);

  // ---- The parts, for the screen's layout and for tests.
  const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
  const std::shared_ptr<ui::ImageView>& iconImageView() const { return iconImageView_; }
  const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
  const std::shared_ptr<ui::Label>& descriptionLabel() const { return descriptionLabel_; }
  const std::shared_ptr<ui::Label>& multilineLabel() const { return multilineLabel_; }
  const std::shared_ptr<ui::Button>& infoButton() const { return infoButton_; }
  const std::shared_ptr<ui::Button>& actionButton() const { return actionButton_; }
  const std::shared_ptr<ui::Button>& secondaryActionButton() const { return secondaryActionButton_; }
  const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
  const std::shared_ptr<ui::TapGestureRecognizer>& infoTapRecognizer() const { return infoTap_; }
  const std::shared_ptr<ui::LongPressGestureRecognizer>& infoLongPressRecognizer() const { return infoLongPress_; }
  // The name of the picture the action button shows, for tests and logs; empty when none.
  const std::string& actionImageName() const { return actionImageName_; }
  const std::string& closeImageName() const { return closeImageName_; }

 protected:
  InfoView() = default;
  friend class ui::View;
  void initialize() override;

 private:
  void setActionImage(const std::string& name);
  void setCloseImage(const std::string& name);
  // The distance, azimuth and altitude line between two world points.
  void showDistanceLine(Vec2Cd from, Vec2Cd to);
  void refreshByKind(double actionX);
  void refreshRoute(UserRoute* route);
  bool recordingActive() const;
  UserObject* recordingTrack() const;
  std::shared_ptr<CoreMapViewController> controller() const { return controller_.lock(); }

  std::shared_ptr<ui::View> contentView_;
  std::shared_ptr<ui::ImageView> iconImageView_;
  std::shared_ptr<ui::Label> nameLabel_;
  std::shared_ptr<ui::Label> descriptionLabel_;
  std::shared_ptr<ui::Label> multilineLabel_;
  std::shared_ptr<ui::Button> infoButton_;
  std::shared_ptr<ui::Button> actionButton_;
  std::shared_ptr<ui::Button> secondaryActionButton_;
  std::shared_ptr<ui::Button> closeButton_;
  std::shared_ptr<ui::TapGestureRecognizer> infoTap_;
  std::shared_ptr<ui::LongPressGestureRecognizer> infoLongPress_;
  std::string actionImageName_;
  std::string closeImageName_;
  RefPtr<UserObject> object_;
  std::weak_ptr<CoreMapViewController> controller_;
  Hooks hooks_;
  std::vector<ns::NotificationCenter::Token> observers_;
};
