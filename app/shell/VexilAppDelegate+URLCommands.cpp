#include "app/shell/VexilAppDelegate+URLCommands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/String+NSStringExtras.h"
#include "app/base/URL+GetParams.h"
#include "app/objects/screens/PinDetailViewController.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/PinIconView.h"
#include "base/Logging.h"
#include "base/RefCounted.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/String.h"
#include "platform/ns/URL.h"

namespace {

// Where a link without a usable zoom puts the map.
constexpr uint32_t kDefaultLinkZoom = 17;
// The message when a link's position is not a pair of numbers.
constexpr const char* kInvalidPositionMessage = "URL.InvalidCoordinates";
// The message when a link cannot be read at all: not a URL, a scheme the program does not
// take, no command, escapes that decode to no text, a screen the program does not have.
constexpr const char* kUnreadableLinkMessage = "URL.Unreadable";

// Favourite kinds the "favs." screens open.
constexpr int64_t kFavoritesAll = -1;
const std::map<std::string, int64_t>& FavoriteScreens() {
  static const std::map<std::string, int64_t> screens = {
      {"favs.all", kFavoritesAll}, {"favs.pois", 2},   {"favs.pins", 3},
      {"favs.routes", 6},          {"favs.tracks", 7}, {"favs.groups", 0}};
  return screens;
}

bool StartsWith(const std::string& text, std::string_view prefix) {
  return std::string_view(text).substr(0, prefix.size()) == prefix;
}

// A decimal number that is the whole text and finite; nothing otherwise.
std::optional<double> ParseNumber(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;  // from_chars takes no plus sign
  double value = 0;
  auto [ptr, error] = std::from_chars(begin, end, value, std::chars_format::general);
  if (begin == end || error != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The path after the host, split on "/", without the empty parts a leading or trailing
// "/" leaves; none when the link has no path. Read from the parsed path, so that a "/"
// inside the query is never taken for one.
// Components still escaped: each is decoded once where it is read, and an escaped "/"
// stays inside its component.
std::vector<std::string> PathComponents(const ns::URL& url) {
  std::string path = ns::URLComponents::componentsWithURL(url).percentEncodedPath();
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (!path.empty() && path.back() == '/') path.pop_back();
  std::vector<std::string> components;
  if (path.empty()) return components;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    components.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return components;
}

std::string Decoded(const std::string& component) { return urldecode(component).value_or(component); }

std::optional<std::string> Value(const std::map<std::string, std::string>& query, const char* key,
                                 const char* alternative = nullptr) {
  if (auto it = query.find(key); it != query.end()) return it->second;
  if (alternative) {
    if (auto it = query.find(alternative); it != query.end()) return it->second;
  }
  return std::nullopt;
}

// A path part of a pin name or description: escapes decoded, dashes read as spaces.
std::string PathText(const std::string& component) { return dashDecodeSpaces(Decoded(component)); }

bool IsOwnScheme(const ns::URL& url) {
  const std::string scheme = ns::lowercase(url.scheme().value_or(""));
  return scheme == "quenmap" || scheme == "ov-remote";
}

// The schemes whose links carry remote commands: the program's own and the web's, of
// which only the query counts.
bool IsCommandScheme(const ns::URL& url) {
  const std::string scheme = ns::lowercase(url.scheme().value_or(""));
  return IsOwnScheme(url) || scheme == "http" || scheme == "https";
}

// Whether every escape of the link's path and query decodes to text: a value that does
// not would otherwise be dropped (or taken raw) without a word.
bool EscapesDecode(const ns::URL& url) {
  for (const std::string& component : PathComponents(url))
    if (!urldecode(component)) return false;
  const std::optional<std::string> query = url.query();
  if (!query) return true;
  size_t start = 0;
  while (start <= query->size()) {
    size_t end = query->find('&', start);
    if (end == std::string::npos) end = query->size();
    const std::string item = query->substr(start, end - start);
    const size_t equals = item.find('=');
    // Items that are not one key and one value are read whole, as a key.
    if (equals != std::string::npos && item.find('=', equals + 1) == std::string::npos &&
        !urldecode(item.substr(equals + 1)))
      return false;
    start = end + 1;
  }
  return true;
}

// "here" (or nothing) for the current location, else "<lat>,<lon>" in range.
std::optional<DirectionsRequest::MapItem> DirectionsEnd(const std::map<std::string, std::string>& query,
                                                        const char* key, const char* nameKey) {
  DirectionsRequest::MapItem item;
  std::optional<std::string> text = Value(query, key);
  if (!text || ns::lowercase(*text) == "here") return item;
  const size_t comma = text->find(',');
  if (comma == std::string::npos) return std::nullopt;
  std::optional<double> lat = ParseNumber(text->substr(0, comma));
  std::optional<double> lon = ParseNumber(text->substr(comma + 1));
  if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) return std::nullopt;
  item.isCurrentLocation = false;
  item.latitude = *lat;
  item.longitude = *lon;
  item.name = Value(query, nameKey).value_or("");
  return item;
}

// Car modes a driving request keeps: fastest, small truck, truck, scooter, shortest.
bool IsDrivingMode(int32_t mode) { return mode == 0 || mode == 4 || mode == 5 || mode == 6 || mode == 64; }
constexpr int32_t kWalkingMode = 2;
constexpr int32_t kDrivingFastestMode = 0;

}  // namespace

bool DirectionsRequest::isDirectionsURL(const ns::URL& url) {
  return IsOwnScheme(url) && url.host().value_or("") == "directions";
}

std::optional<DirectionsRequest> DirectionsRequest::fromURL(const ns::URL& url) {
  if (!isDirectionsURL(url)) return std::nullopt;
  const std::map<std::string, std::string> query = queryParams(url);
  DirectionsRequest request;
  std::optional<MapItem> source = DirectionsEnd(query, "from", "from-name");
  std::optional<MapItem> destination = DirectionsEnd(query, "to", "to-name");
  if (!source || !destination) return std::nullopt;
  request.source = *source;
  request.destination = *destination;
  const std::string type = ns::lowercase(Value(query, "type").value_or(""));
  if (type == "driving") {
    request.transportType = TransportType::Automobile;
  } else if (type == "walking") {
    request.transportType = TransportType::Walking;
  } else if (type == "transit") {
    request.transportType = TransportType::Transit;
  }
  return request;
}

uint8_t URLCommandsComponent::linkZoomLevel(std::optional<double> zoom, uint32_t minLevel, uint32_t maxLevel) {
  double level = zoom && *zoom >= 1 ? std::trunc(*zoom) : kDefaultLinkZoom;
  level = std::clamp(level, static_cast<double>(minLevel), static_cast<double>(std::max(minLevel, maxLevel)));
  return static_cast<uint8_t>(std::min(level, 255.0));
}

bool URLCommandsComponent::isPinColor(const std::string& text) {
  return text.size() == 7 && text[0] == '#' &&
         std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool URLCommandsComponent::isPinIcon(const std::string& text) {
  // A badge's text is held to what the pin screen lets a person type: a link draws
  // nothing the screen could not.
  constexpr std::string_view kText = "text-", kEmoji = "emoji-";
  if (StartsWith(text, kText)) return PinDetailViewController::isValidIconText(text.substr(kText.size()));
  if (StartsWith(text, kEmoji)) return PinDetailViewController::isValidIconEmoji(text.substr(kEmoji.size()));
  const auto& names = PinIconView::pinIconNames();
  return std::find(names.begin(), names.end(), text) != names.end();
}

bool URLCommandsComponent::applicationOpenURLOptions(ui::Application& application, const std::string& url,
                                                     const ui::OpenURLOptions& options) {
  if (!host_.appInitFinished()) {
    // Every link of the launch is kept, in the order it came.
    std::weak_ptr<ui::Application> weakApplication = application.weak_from_this();
    parked_.push_back([this, weakApplication, url, options] {
      if (auto app = weakApplication.lock()) applicationOpenURLOptions(*app, url, options);
    });
    return true;
  }
  LOG(INFO) << "Opening the link " << url;
  AppServices& app = sharedAppDelegate();
  std::optional<ns::URL> parsed = ns::URL::URLWithString(url);
  if (!parsed) {
    LOG(WARNING) << "Cannot read the link " << url;
    app.presentLocalizedErrorMessage(kUnreadableLinkMessage);
    return false;
  }
  if (DirectionsRequest::isDirectionsURL(*parsed)) {
    std::optional<DirectionsRequest> request = DirectionsRequest::fromURL(*parsed);
    if (!request) {
      app.presentLocalizedErrorMessage(kInvalidPositionMessage);
      return false;
    }
    return openDirectionsRequest(*request);
  }
  if (parsed->isFileURL()) {
    std::string path = parsed->path();
    if (path.empty()) {
      app.presentLocalizedErrorMessage(kUnreadableLinkMessage);
      return false;
    }
    return app.presentImportViewController(ns::percentDecode(path));
  }
  if (!IsCommandScheme(*parsed)) {
    LOG(WARNING) << "Cannot read the link " << url << ": not a scheme of this program";
    app.presentLocalizedErrorMessage(kUnreadableLinkMessage);
    return false;
  }
  return ovOpenURL(url);
}

void URLCommandsComponent::replayParkedURLs() {
  std::vector<std::function<void()>> parked = std::move(parked_);
  parked_.clear();
  // The blocks run on later turns: one that finds the component gone does nothing.
  std::weak_ptr<bool> alive = alive_;
  for (auto& block : parked) {
    dispatch::async(dispatch::mainQueue(), [alive, block = std::move(block)] {
      if (alive.lock()) block();
    });
  }
}

bool URLCommandsComponent::ovOpenURL(const std::string& url) {
  std::optional<ns::URL> parsed = ns::URL::URLWithString(url);
  if (!parsed || !IsCommandScheme(*parsed)) return false;
  return handleOVRemote(*parsed);
}

bool URLCommandsComponent::handleOVRemote(const ns::URL& url) {
  AppServices& app = sharedAppDelegate();
  const std::map<std::string, std::string> query = queryParams(url);
  const std::vector<std::string> path = PathComponents(url);
  const std::string host = url.host().value_or("");

  // A link that says nothing ("quenmap:" alone), whose escapes are no text or that names a
  // screen the program does not have cannot be read: refused before anything changes.
  const bool saysNothing = host.empty() && path.empty() && !url.query();
  std::function<void()> screen;
  if (auto name = Value(query, "screen")) {
    screen = screenPresenter(ns::lowercase(*name));
    if (!screen) LOG(WARNING) << "No screen " << *name << " to open for a link";
  }
  if (saysNothing || !EscapesDecode(url) || (query.count("screen") && !screen)) {
    app.presentLocalizedErrorMessage(kUnreadableLinkMessage);
    return false;
  }

  std::optional<std::string> latText = Value(query, "lat");
  std::optional<std::string> lonText = Value(query, "lon");
  std::optional<std::string> zoomText = Value(query, "z", "zoom");
  const bool pinPath = host == "m" && path.size() >= 4;
  if (host == "l" && path.size() >= 3) {
    latText = Decoded(path[0]), lonText = Decoded(path[1]), zoomText = Decoded(path[2]);
  } else if (pinPath) {
    latText = Decoded(path[1]), lonText = Decoded(path[2]), zoomText = Decoded(path[3]);
  }

  // A position that is not a pair of numbers is refused before anything changes.
  std::optional<Vec2Cd> position;
  if (latText && lonText) {
    std::optional<double> lat = ParseNumber(*latText);
    std::optional<double> lon = ParseNumber(*lonText);
    Vec2Cd world{lon.value_or(NAN), lat.value_or(NAN)};
    if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180 || !LonLatToWorldInPlace(&world)) {
      app.presentLocalizedErrorMessage(kInvalidPositionMessage);
      return false;
    }
    position = world;
  }

  LinkCommand command;
  command.position = position;
  command.zoom = zoomText ? ParseNumber(*zoomText) : std::nullopt;
  // A link that asks for no place, zoom, location or screen (a verb the program does not
  // have, slashes and nothing else, a path no verb reads) would only close what is open:
  // said, and nothing changes.
  if (!position && !command.zoom && !query.count("gps") && !query.count("geolocate") && !screen) {
    LOG(WARNING) << "The link " << url.absoluteString() << " asks for nothing this program does";
    app.presentLocalizedErrorMessage(kUnreadableLinkMessage);
    return false;
  }
  command.name = Value(query, "n", "name");
  command.description = Value(query, "d", "desc");
  if (pinPath) {
    command.name = PathText(path[0]);
    if (path.size() >= 5) command.description = PathText(path[4]);
  }
  command.icon = Value(query, "icon");
  command.color = Value(query, "color");
  command.gps = query.count("gps") != 0;
  command.geolocate = query.count("geolocate") != 0;
  command.screen = std::move(screen);
  command.screenAtOnce = command.screen && StartsWith(ns::lowercase(*Value(query, "screen")), "maps.");

  if (command.gps) {
    runLinkCommand(command);
    return true;
  }
  // Location goes off unless the link switches it on. While a track is recorded or a route
  // navigated the map screen's switch asks first, and the link waits for the answer: No
  // leaves everything as it was.
  std::weak_ptr<bool> alive = alive_;
  host_.setLocationEnabledSafely(false, [this, alive, command] {
    if (alive.lock()) runLinkCommand(command);
  });
  return true;
}

void URLCommandsComponent::runLinkCommand(const LinkCommand& command) {
  AppServices& app = sharedAppDelegate();
  host_.clearBackgroundGeolocate();
  app.closeModalViewControllerAnimated(false);

  MapView* map = app.mapView();
  if (command.position) {
    const Vec2Cd position = *command.position;
    if (map) {
      map->moveMapToWithZoomLevelAnimated(
          position, linkZoomLevel(command.zoom, map->minZoomLevel(), map->maxZoomLevel()), false);
    }
    if (command.name) {
      const Vec2Ci location{static_cast<uint32_t>(position.x), static_cast<uint32_t>(position.y)};
      RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, location, *command.name));
      pin->setNotes(command.description ? command.description->c_str() : nullptr);
      if (command.icon && command.color) {
        // Anything else keeps the default marker and colour.
        if (isPinIcon(*command.icon)) pin->icon = *command.icon;
        if (isPinColor(*command.color)) pin->color = ns::lowercase(*command.color);
      }
      URLCommandsHost* host = &host_;
      app.showObjectCompletion(pin.get(), [host, pin](bool shown) {
        if (shown) host->reverseGeocodeObject(pin.get());
      });
    }
  } else if (command.zoom && map) {
    const double level = std::clamp(std::trunc(*command.zoom), static_cast<double>(map->minZoomLevel()),
                                    static_cast<double>(map->maxZoomLevel()));
    map->zoomMapToAnimated(static_cast<int32_t>(level), false);
  }

  if (command.gps) {
    host_.setLocationEnabledSafely(true, nullptr);
  } else if (command.geolocate) {
    host_.addLocationTask([](Vec2Cd world) {
      if (MapView* view = sharedAppDelegate().mapView()) view->moveMapToAnimated(world, false);
    });
  }

  if (command.screen) openScreen(command.screen, command.screenAtOnce);
}

bool URLCommandsComponent::openDirectionsRequest(const DirectionsRequest& request) {
  AppServices& app = sharedAppDelegate();
  app.closeModalViewControllerAnimated(false);
  RefPtr<UserRoute> route = host_.startRoute();
  if (!route) return true;
  // Every active object goes; one that will not go ends the loop rather than hang it.
  for (UserObject* active = app.activeObject(); active;) {
    app.hideObject();
    UserObject* next = app.activeObject();
    if (next == active) break;
    active = next;
  }
  app.showObjectCompletion(route.get(), [this, route, request](bool shown) {
    if (!shown) return;
    TransportOptions options = route->EffectiveTransportOptions();
    bool changed = false;
    if (request.transportType == DirectionsRequest::TransportType::Walking) {
      options.mode = kWalkingMode;
      changed = true;
    } else if (request.transportType == DirectionsRequest::TransportType::Automobile && !IsDrivingMode(options.mode)) {
      options.mode = kDrivingFastestMode;
      changed = true;
    }
    if (changed) {
      route->options = options;
      for (size_t i = 0; i < route->segments().size(); ++i) route->segmentAt(i)->options = options;
    }
    addMapKitItemToRoute(request.source, route.get());
    addMapKitItemToRoute(request.destination, route.get());
    if (sharedAppDelegate().locationEnabled()) host_.setCenterLocked(true);
  });
  return true;
}

void URLCommandsComponent::addMapKitItemToRoute(const DirectionsRequest::MapItem& item, UserRoute* route) {
  if (item.isCurrentLocation) {
    host_.addCurrentLocationToRoute(route);
    return;
  }
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, LonLatToWorldCi(item.longitude, item.latitude), item.name));
  host_.addObjectToRoute(pin.get(), route);
}

std::function<void()> URLCommandsComponent::screenPresenter(const std::string& screen) {
  if (screen == "maps.all") return [] { sharedAppDelegate().presentSearchViewControllerAllMaps(); };
  if (screen == "maps.favs") return [] { sharedAppDelegate().presentOfflineMapsViewController(); };
  if (auto it = FavoriteScreens().find(screen); it != FavoriteScreens().end())
    return [kind = it->second] { sharedAppDelegate().presentFavoritesViewControllerForType(kind); };
  if (screen == "search.recents") return [] { sharedAppDelegate().presentSearchViewControllerRecents(); };
  if (screen == "search.nearby") return [] { sharedAppDelegate().presentSearchViewControllerNearby(); };
  if (screen == "search.contacts") return [] { sharedAppDelegate().presentSearchViewControllerContacts(); };
  if (screen == "search.address") return [] { sharedAppDelegate().presentSearchViewControllerAddress(); };
  if (screen == "search.coords") return [] { sharedAppDelegate().presentSearchViewControllerCoordinates(); };
  if (StartsWith(screen, "guides")) return [] { sharedAppDelegate().presentGuidesViewController(); };
  return nullptr;
}

void URLCommandsComponent::openScreen(std::function<void()> present, bool atOnce) {
  if (IsPadDevice()) {
    // The sidebar shows what is pushed onto it. The rest open on the next turn, after
    // the map move and the pin have been started.
    if (atOnce)
      present();
    else
      dispatch::async(dispatch::mainQueue(), std::move(present));
    return;
  }
  // A phone's screens are pushed onto the menu's stack, which the link has just closed
  // and which finishes closing on this turn: on the next, the stack comes back from its
  // root with the screen on top.
  std::weak_ptr<bool> alive = alive_;
  dispatch::async(dispatch::mainQueue(), [this, alive, present = std::move(present)] {
    if (!alive.lock()) return;
    host_.popAndTopMenuAnimated(false);
    present();
    if (!host_.isMenuStackPresented()) host_.presentMenuStackAnimated(true);
  });
}

void URLCommandsComponent::openFavorites() { sharedAppDelegate().presentFavoritesViewControllerForType(kFavoritesAll); }

void URLCommandsComponent::applicationPerformActionForShortcutItemCompletionHandler(
    ui::Application&, const ui::ApplicationShortcutItem& item, std::function<void(bool)> completion) {
  auto report = [completion](bool handled) {
    if (completion) completion(handled);
  };
  dispatch::async(dispatch::mainQueue(), [this, type = item.type(), report] {
    if (type == kShortcutShareLocation) {
      host_.presentShareCurrentLocationViewController();
      report(true);
    } else if (type == kShortcutOpenFavorites) {
      if (IsPadDevice()) {
        if (host_.isSidebarRetracted()) {
          host_.showSidebarAnimatedOffscreenAction([this, report] {
            host_.popAndTopMenuAnimated(false);
            openFavorites();
            report(true);
          });
          return;
        }
        host_.popAndTopMenuAnimated(false);
      } else {
        host_.popAndTopMenuAnimated(false);
        if (!host_.isMenuStackPresented()) host_.presentMenuStackAnimated(false);
      }
      openFavorites();
      report(true);
    } else if (type == kShortcutRecordTrack) {
      sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
      host_.startAndShowTrack([this, report](bool shown) {
        if (shown) host_.setRecordingActive(true);
        report(shown);
      });
    } else {
      report(false);
    }
  });
}
