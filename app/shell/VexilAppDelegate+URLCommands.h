// The doors through which other applications and the desktop drive the program: links of
// the program's own schemes ("quenmap", "ov-remote", and "http"/"https" carrying the same
// commands), file URLs to import, and home-screen quick actions. A link that arrives
// while the launch still runs is parked and replayed, in order, once it has finished.
//
// Directions requests, as another maps application hands them over, come as
// quenmap://directions?from=<end>&to=<end>[&from-name=..][&to-name=..][&type=..], an end
// being "here" (the current location, also when it is left out) or "<lat>,<lon>", the type
// "driving", "walking" or "transit"; they become a new route.
//
// Remote commands: quenmap://l/<lat>/<lon>/<zoom>/ moves the map;
// quenmap://m/<name>/<lat>/<lon>/<zoom>[/<description>] also drops a pin (dashes in name
// and description read as spaces); the query may carry lat, lon, z (or zoom), n (or name),
// d (or desc), icon with color, gps, geolocate and screen.
//
// The delegate owns one URLCommandsComponent and forwards to it; the component reaches
// the screens and the map through sharedAppDelegate() and the rest through URLCommandsHost.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/RefCounted.h"
#include "platform/ui/Application.h"

class UserObject;
class UserRoute;

namespace ns {
class URL;
}

// Quick action types the program offers on the home screen.
inline constexpr const char* kShortcutShareLocation = "com.quenvale.orvanta.share-location";
inline constexpr const char* kShortcutOpenFavorites = "com.quenvale.orvanta.open-favorites";
inline constexpr const char* kShortcutRecordTrack = "com.quenvale.orvanta.record-track";

// The request of a directions link: two ends and how to travel between them.
struct DirectionsRequest {
  enum class TransportType { Any, Automobile, Walking, Transit };
  struct MapItem {
    bool isCurrentLocation = true;
    std::string name;
    double latitude = 0;
    double longitude = 0;
  };
  TransportType transportType = TransportType::Any;
  MapItem source;
  MapItem destination;

  // Whether the link is a directions link at all.
  static bool isDirectionsURL(const ns::URL& url);
  // Nothing when an end is neither "here" nor a latitude and longitude.
  static std::optional<DirectionsRequest> fromURL(const ns::URL& url);
};

// What link handling asks of the rest of the delegate.
class URLCommandsHost {
 public:
  virtual ~URLCommandsHost() = default;
  // Whether the launch chain has finished: links before are parked.
  virtual bool appInitFinished() const = 0;
  // The map screen's location switch: switching off while a track is recorded or a route
  // navigated asks the user first. `then` runs once location is in the requested state (at
  // once when there was nothing to ask), never when the user said No.
  virtual void setLocationEnabledSafely(bool enabled, std::function<void()> then) = 0;
  // Clears the note that the GPS auto-off interrupted a geolocation.
  virtual void clearBackgroundGeolocate() = 0;
  // A one-shot task of the location service: runs with the world position of the next
  // accurate fix (at once when there is one).
  virtual void addLocationTask(std::function<void(Vec2Cd worldPosition)> task) = 0;
  // Queues a reverse geocode of the object that replaces any address it has.
  virtual void reverseGeocodeObject(UserObject* object) = 0;

  // Quick actions.
  virtual void presentShareCurrentLocationViewController() = 0;
  // Returns the menu to its top.
  virtual void popAndTopMenuAnimated(bool animated) = 0;
  // Tablets: the sidebar, and showing it with an action that runs once it is on screen.
  virtual bool isSidebarRetracted() const = 0;
  virtual void showSidebarAnimatedOffscreenAction(std::function<void()> action) = 0;
  // Phones: the menu's navigation stack, presented modally.
  virtual bool isMenuStackPresented() const = 0;
  virtual void presentMenuStackAnimated(bool animated) = 0;
  // A new track shown on the map; the completion hears whether it was shown.
  virtual void startAndShowTrack(std::function<void(bool shown)> completion) = 0;
  // The map screen's recording switch.
  virtual void setRecordingActive(bool active) = 0;

  // Directions: a new route (null when none can be started), its ends, and the map
  // following the location.
  virtual RefPtr<UserRoute> startRoute() = 0;
  virtual void addCurrentLocationToRoute(UserRoute* route) = 0;
  virtual void addObjectToRoute(UserObject* object, UserRoute* route) = 0;
  virtual void setCenterLocked(bool locked) = 0;
};

class URLCommandsComponent {
 public:
  explicit URLCommandsComponent(URLCommandsHost& host) : host_(host) {}

  // Parks the request before the launch has finished (and answers YES); then a file URL
  // goes to the import screen and links of the command schemes to ovOpenURL. Anything that
  // cannot be read is said in a message and answered NO.
  bool applicationOpenURLOptions(ui::Application& application, const std::string& url,
                                 const ui::OpenURLOptions& options);
  // Queues the parked requests on the main queue, oldest first, and forgets them. The
  // launch chain's finishing step calls it.
  void replayParkedURLs();
  size_t parkedURLCount() const { return parked_.size(); }

  // The program's own schemes and http(s) go to handleOVRemote; others answer NO.
  bool ovOpenURL(const std::string& url);
  // Runs a remote command. NO, after a message, when its latitude or longitude is not a
  // number or the link cannot be read (no command at all, escapes that are no text, an
  // unknown screen); otherwise YES. While a track is recorded or a route navigated, every
  // command but "gps" first asks to stop it and runs only once the user agrees.
  bool handleOVRemote(const ns::URL& url);

  // A directions request becomes a new route shown on the map, with the request's means
  // of travel and its two ends. YES also when no route could be started.
  bool openDirectionsRequest(const DirectionsRequest& request);
  void addMapKitItemToRoute(const DirectionsRequest::MapItem& item, UserRoute* route);

  void applicationPerformActionForShortcutItemCompletionHandler(ui::Application& application,
                                                                const ui::ApplicationShortcutItem& item,
                                                                std::function<void(bool)> completion);

  // The zoom a link asks for, in the map's range: nothing asked (or below 1) gives the
  // default level, clamped like the rest.
  static uint8_t linkZoomLevel(std::optional<double> zoom, uint32_t minLevel, uint32_t maxLevel);
  // Whether a pin may take the text as its colour ("#" and six hexadecimal digits) and as
  // its icon (a marker of the icon table, or a "text-" or "emoji-" badge).
  static bool isPinColor(const std::string& text);
  static bool isPinIcon(const std::string& text);

  // What a "screen" value (in lower case) opens; nothing for a screen the program does
  // not have.
  static std::function<void()> screenPresenter(const std::string& screen);

 private:
  // A remote command read whole, run once location is off (or on, for "gps").
  struct LinkCommand {
    std::optional<Vec2Cd> position;
    std::optional<double> zoom;
    std::optional<std::string> name, description, icon, color;
    bool gps = false;
    bool geolocate = false;
    std::function<void()> screen;
    bool screenAtOnce = false;
  };
  void runLinkCommand(const LinkCommand& command);
  void openScreen(std::function<void()> present, bool atOnce);
  void openFavorites();

  URLCommandsHost& host_;
  std::vector<std::function<void()>> parked_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
