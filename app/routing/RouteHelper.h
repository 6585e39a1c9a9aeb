// The one object through which the application obtains the geometry, instructions,
// distance and duration of route segments: starting and cancelling fetches of a segment
// or a whole route, straight-line segments computed on the spot, the fallback from the
// primary route service to the secondary one, the fetch-status notification and a few
// small route operations.
//
// The route mode (the first segment's transport mode, or the route's own options
// without segments) decides between straight-line and service routing for every
// segment of a route.
//
// A segment being fetched has status 2 and is a member of the database's refetch group
// until a fetch succeeds, so a fetch that failed (or an edit made offline) is tried
// again at the next launch. kOVRouteFetchStatusChanged is posted, with the route as a
// pointer object, when a service fetch starts and ends and when a whole route is
// refused for lack of network.
//
// Finished blocks hear whether the segment ended fetched: a refused request runs the
// block at once with false, a straight-line segment with true.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/routing/RouteFetcher.h"

namespace speech {
class SpeechSynthesizer;
}
struct RouteInstruction;
class RouteAppDelegate;
class RouteDatabase;
class UserPin;
class UserRoute;
class UserRouteSegment;

inline constexpr const char* kOVRouteFetchStatusChanged = "kOVRouteFetchStatusChanged";

class RouteHelper : public std::enable_shared_from_this<RouteHelper> {
 public:
  using FinishedBlock = std::function<void(bool fetched)>;

  static std::shared_ptr<RouteHelper> sharedHelper();
  // Test hook: forgets the shared helper; the next sharedHelper() makes a new one.
  static void resetSharedHelper();

  // The seams the shell installs at launch (see RouteServices.h); null uninstalls.
  static void setDatabase(std::shared_ptr<RouteDatabase> database);
  static void setAppDelegate(std::shared_ptr<RouteAppDelegate> delegate);
  static RouteDatabase* database();
  static RouteAppDelegate* appDelegate();

  bool fetchRouteDataForRoute(UserRoute* route);
  bool fetchRouteDataForSegment(UserRouteSegment* segment);
  bool fetchRouteDataForSegmentFinishedBlockCheckNetwork(UserRouteSegment* segment, FinishedBlock block,
                                                         bool checkNetwork);
  bool fetchRouteDataForSegmentIndexInRouteFinishedBlockCheckNetwork(unsigned index, UserRoute* route,
                                                                     FinishedBlock block, bool checkNetwork);
  void cancelRouteFetchForSegment(UserRouteSegment* segment);
  bool isWaitingForCurrentLocation(const UserRoute* route) const;
  // First "#00ff00", last "#ff0000", the others "#ffff00". Nothing is saved.
  void resetRouteColors(UserRoute* route);
  void convertControlPointToRouteDestination(UserPin* pin);
  static std::string imageNameForRouteInstructionMovementType(int type);

  // Voice guidance. Distances below one unit of the larger kind (kilometre, mile,
  // nautical mile) but too long for the smaller one get one decimal ("0.3 miles"), so
  // a turn is never announced without its distance; nothing for 0.
  static std::optional<std::string> stringForInstructionDistance(double metres);
  static std::string stringForInstruction(const RouteInstruction& instruction, unsigned metres);
  // The text as it is to be spoken: lower case, street abbreviations written out,
  // transliterated to Cyrillic for a "ru" locale and to Latin otherwise.
  static std::string spokenInstructionText(const std::string& text, const std::string& locale);
  // In the background: replaces the pending guidance notification by one with the text.
  void alertInstructionText(const std::string& text);
  void speakInstructionText(const std::string& text, const std::string& locale);
  void speakOffcourseMessage();
  void startVoiceSession();
  void endVoiceSession();
  void speakText(const std::string& text, const std::string& locale);
  void applicationWillEnterForeground();
  speech::SpeechSynthesizer* synthesizer() const { return synth_.get(); }
  bool isAudioSessionActive() const { return audioSessionActive_; }

  // The two services, for tests that drive them one at a time.
  RouteFetcher& primaryFetcher() { return ghRouteFetcher_; }
  RouteFetcher& secondaryFetcher() { return mqRouteFetcher_; }

 private:
  struct Private {};

 public:
  explicit RouteHelper(Private);
  ~RouteHelper();

 private:
  static int32_t RouteMode(const UserRoute* route);
  static void postStatusChanged(UserRoute* route);
  void addToRefetchGroup(UserRouteSegment* segment);
  void removeFromRefetchGroup(UserRouteSegment* segment);
  bool computeStraightSegment(UserRoute* route, UserRouteSegment* segment, unsigned index);

  GHRouteFetcher ghRouteFetcher_;
  MQRouteFetcher mqRouteFetcher_;

  std::optional<std::string> lastNotificationIdentificationString_;
  std::shared_ptr<speech::SpeechSynthesizer> synth_;
  bool audioSessionActive_ = false;
  uint64_t foregroundToken_ = 0;
};
