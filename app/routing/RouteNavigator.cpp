/*
 * Turns location notices into a position on the route and into guidance. Each accepted fix goes
 * through update, which matches it to a segment and an instruction, measures the distances ahead,
 * asks for a map redraw if the position changed part, tells the delegate and last raises the
 * alerts. Matching changes currentSegment_ and currentInstruction_ as it goes, so the later steps
 * depend on it having run. After a mismatch the old distances stay in place, and offcourse_ tells
 * readers not to use them.
 */
#include "app/routing/RouteNavigator.h"

#include <algorithm>
#include <cmath>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/routing/GroundDistance.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteHelper.h"
#include "app/routing/RouteServices.h"
#include "base/Logging.h"
#include "base/Polyline.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/Clock.h"
#include "platform/ns/NotificationCenter.h"

namespace {

// 31 years with 8 leap days are 11323 days of 86400 seconds.
constexpr double kSecondsFrom1970To2001 = 978307200;

// Only for these modes does update measure the distance to the turn after the next; for others it
// stays 0, which keeps the panel's next-turn row hidden.
bool IsMotorMode(int32_t mode) { return mode == 0 || mode == 4 || mode == 5 || mode == 6 || mode == 64; }

// The cosine of the latitude at a world position, taken at the centre of its unit. It shrinks
// Mercator lengths to ground lengths.
double MetresScaleAt(double x, double y) {
  auto metres = [](double v) {
    return (static_cast<double>(static_cast<uint32_t>(v)) + 0.5) * kMetersPerWorldUnit - kMercatorHalfWorld;
  };
  return MercatorMetersCosLatitude(metres(x), metres(y));
}

// A view of the segment's own points, not a copy: it holds only while the vector is unchanged. The
// cast is needed because Path takes a mutable pointer.
Path<unsigned int> WholeLine(const UserRouteSegment* segment) {
  return {const_cast<Vec2Ci*>(segment->points.data()), segment->points.size()};
}

void LogVoice(const char* text) {
  if (logging::LogThreshold() <= logging::LOG_INFO) LOG(INFO) << text;
}

}  // namespace

std::unique_ptr<RouteNavigator> RouteNavigator::navigatorWithRoute(UserRoute* route) {
  return std::make_unique<RouteNavigator>(route);
}

RouteNavigator::RouteNavigator(UserRoute* route) : route_(route) {
  if (route_ && UDBHelper::isSharedHelperLoaded()) {
    UDBHelper::sharedHelper().loadObject(route_);
    loaded_ = true;
  }
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  observer_ = center.addObserver(kOVLocationChanged, nullptr,
                                 [this](const ns::Notification&) { currentLocationChangedNotification(); });
  // The first accurate fix after the location service starts (as navigation starts it) is
  // announced as gained, not as changed: without it the panel would wait for the next fix
  // while the map already shows this one.
  gainedObserver_ = center.addObserver(kOVLocationGainedHighAccuracy, nullptr,
                                       [this](const ns::Notification&) { currentLocationChangedNotification(); });
  // Uses a fix that is already known, so the navigator need not wait for the next notice. No
  // delegate is set yet at this point.
  currentLocationChangedNotification();
}

RouteNavigator::~RouteNavigator() {
  ns::NotificationCenter::defaultCenter().removeObserver(observer_);
  ns::NotificationCenter::defaultCenter().removeObserver(gainedObserver_);
  if (loaded_ && UDBHelper::isSharedHelperLoaded()) UDBHelper::sharedHelper().unloadObject(route_);
}

void RouteNavigator::currentLocationChangedNotification() {
  if (!route_) return;
  auto manager = OVLocationManager::sharedManager();
  const loc::LocationPtr& fix = manager->currentLocation();
  // Until a first segment is chosen, only a high-accuracy position may start the matching;
  // afterwards update alone judges the fix.
  if (!fix || (!currentSegment_ && !manager->gainedHighAccuracy())) return;
  const Vec2Cd world = manager->currentLocationVec();
  update(*fix, world.x, world.y);
}

void RouteNavigator::update(const loc::Location& fix, double x, double y) {
  const double accuracy = fix.horizontalAccuracy();
  // Written as a negation so that NaN is refused along with negative and coarse accuracies. A
  // refused fix changes nothing and the delegate is not told.
  if (!(accuracy >= 0 && accuracy <= 100)) return;
  // The tolerance in metres, converted to world units. An accuracy of 5 gives 20 metres and one of
  // 30 gives 40; where the cosine is 0.5, the same metres span twice as many units.
  const double threshold = std::max(accuracy + 10, 20.0) * 4294967296.0 / (kMercatorWorldWidth * MetresScaleAt(x, y));
  const UserRouteSegment* drawnSegment = currentSegment_;
  const int64_t drawnInstruction = currentInstruction_;
  const bool matched = followWithLocation(x, y, threshold);
  offcourse_ = !matched;

  // Off course before any match, the first segment stands in, so that a correction has a segment
  // to work on.
  if (!currentSegment_ && !route_->segments().empty()) currentSegment_ = route_->segmentAt(0);
  if (!currentSegment_) {
    offcourse_ = true;
  } else {
    UserRouteSegment* segment = currentSegment_;
    const int64_t n = static_cast<int64_t>(segment->instructions.size());
    const int64_t next = std::max<int64_t>(currentInstruction_ + 1, 0);
    // The last instruction has no turn after it, so the position is held one before: with 5
    // instructions, 4 becomes 3 and the turn ahead is 4.
    if (next >= n && n >= 2) currentInstruction_ = n - 2;
    const int64_t c = currentInstruction_;
    if (n < 2) {
      // Without a turn to head for (a straight line, or a route of one instruction)
      // the only distance is to the end of the line.
      if (matched && !segment->points.empty()) {
        const PolylineClosestPoint nearest = ClosestPointOnPolyline(WholeLine(segment), x, y);
        distanceToTurn_ = distanceToEnd_ = GroundDistanceAlongPath(segment->points.data(), segment->points.size(),
                                                                   nearest.index, nearest.fraction, -1);
        distanceToNextTurn_ = 0;
      }
    } else if (std::max<int64_t>(c + 1, 0) >= n) {
      offcourse_ = true;
    } else if (matched) {
      // A match with two or more instructions leaves a current instruction of at least 0, so the
      // cast cannot wrap.
      const Path<unsigned int> stretch = segment->PointsOfPart(static_cast<uint64_t>(c));
      const PolylineClosestPoint nearest = ClosestPointOnPolyline(stretch, x, y);
      distanceToTurn_ = GroundDistanceAlongPath(stretch.points, stretch.count, nearest.index, nearest.fraction, -1);
      distanceToEnd_ = distanceToTurn_;
      distanceToNextTurn_ = 0;
      const uint64_t turnPoint =
          std::min<uint64_t>(segment->instructions[static_cast<size_t>(c + 1)].pointIndex, segment->points.size());
      // Both longer distances start at the user. With 300 metres to the turn, 2000 from there to
      // the end and 150 to the following turn, the end is at 2300 and the next turn at 450.
      distanceToEnd_ += GroundDistanceAlongPath(segment->points.data(), segment->points.size(),
                                                static_cast<int64_t>(turnPoint), 0, -1);
      if (IsMotorMode(segment->options.mode)) {
        const Path<unsigned int> after = segment->PointsOfPart(static_cast<uint64_t>(c + 1));
        distanceToNextTurn_ = distanceToTurn_ + GroundDistanceAlongPath(after.points, after.count, 0, 0, -1);
      }
    }
  }

  // The map draws the route split at the current instruction. A fix that changes it
  // without moving the map (a standing car, the map locked on it) would leave the old
  // split on screen beside the panel's new turn.
  if (currentSegment_ != drawnSegment || currentInstruction_ != drawnInstruction) {
    if (RouteAppDelegate* app = RouteHelper::appDelegate()) app->setMapNeedsDisplay();
  }
  if (auto delegate = delegate_.lock()) delegate->navigatorUpdated();
  lastLocation_ = {x, y};
  refreshGuidanceAlerts();
}

bool RouteNavigator::followWithLocation(double x, double y, double threshold) {
  // The current segment is kept up to three times the threshold away, but a segment is joined only
  // within one. At 20 metres the user stays matched up to 60, so a drifting fix does not flip
  // between lines.
  if (followCurrentSegmentWithLocation(x, y, threshold)) return true;
  UserRouteSegment* best = nullptr;
  double bestDistance = 0;
  for (size_t i = 0; i < route_->segments().size(); ++i) {
    UserRouteSegment* segment = route_->segmentAt(i);
    if (segment->points.empty()) continue;
    const double d = ClosestPointOnPolyline(WholeLine(segment), x, y).distanceSquared;
    if (!best || d < bestDistance) {
      best = segment;
      bestDistance = d;
    }
  }
  if (!best || !(bestDistance < threshold * threshold)) return false;
  // The choice stands even if the call below fails, as it does for a segment still being fetched;
  // the panel can then show that fetch.
  currentSegment_ = best;
  currentInstruction_ = -1;
  return followCurrentSegmentWithLocation(x, y, threshold);
}

bool RouteNavigator::followCurrentSegmentWithLocation(double x, double y, double threshold) {
  if (!currentSegment_ || currentSegment_->status != UserRouteSegment::kReady) return false;
  if (currentSegment_->points.empty()) return false;
  const PolylineClosestPoint nearest = ClosestPointOnPolyline(WholeLine(currentSegment_), x, y);
  if (!(nearest.distanceSquared <= 9 * threshold * threshold)) return false;
  const auto& instructions = currentSegment_->instructions;
  // A line without instructions is followed by the line alone.
  if (instructions.empty()) return true;
  int64_t k = -1;
  // Finds the last instruction starting at or before the nearest edge, relying on ascending point
  // indexes. With starts 0, 12 and 30, edge 17 gives instruction 1.
  for (int64_t i = static_cast<int64_t>(instructions.size()) - 1; i >= 0; --i) {
    if (instructions[static_cast<size_t>(i)].pointIndex <= static_cast<uint64_t>(nearest.index)) {
      k = i;
      break;
    }
  }
  if (k < 0) return false;
  // The nearest instruction is taken only if the current one can neither be kept nor advanced by
  // one. This avoids jumps where a route passes the same place twice.
  if (!followCurrentInstructionWithLocation(x, y, k, threshold)) currentInstruction_ = k;
  return true;
}

bool RouteNavigator::followCurrentInstructionWithLocation(double x, double y, int64_t nearest, double threshold) {
  if (!currentSegment_ || currentSegment_->status != UserRouteSegment::kReady) return false;
  const int64_t c = currentInstruction_;
  const int64_t n = static_cast<int64_t>(currentSegment_->instructions.size());
  if (c < 0 || c >= n) return false;
  if (c == nearest) return true;
  const double t2 = threshold * threshold;
  const Path<unsigned int> stretch = currentSegment_->PointsOfPart(static_cast<uint64_t>(c));
  const PolylineClosestPoint here = ClosestPointOnPolyline(stretch, x, y);
  const bool near = stretch.count > 0 && here.distanceSquared <= t2;
  if (c + 1 >= n) return near;
  const Path<unsigned int> following = currentSegment_->PointsOfPart(static_cast<uint64_t>(c + 1));
  if (following.count == 0) return near;
  const PolylineClosestPoint there = ClosestPointOnPolyline(following, x, y);
  // Away from the following stretch, the current instruction holds exactly as long as its own
  // stretch is near.
  if (!(there.distanceSquared <= t2)) return near;
  if (near) {
    if (here.distanceSquared < there.distanceSquared) return true;
    // The last edge of 5 points has index 3, and a fraction of 1 is its end. Only there does a
    // user near both stretches move on; at the shared turn point the two distances are equal.
    const bool atEnd = here.index + 2 >= static_cast<int64_t>(stretch.count) && here.fraction >= 1;
    if (!atEnd) return true;
  }
  ++currentInstruction_;
  return true;
}

void RouteNavigator::refreshGuidanceAlerts() {
  auto helper = RouteHelper::sharedHelper();
  if (offcourse_) {
    lastAlertedDistance_ = 0;
    // Forgetting what was spoken lets the coming turn be announced again once the user is back on
    // the route.
    lastSpokenAdvanceInstruction_ = lastSpokenPreparationInstruction_ = lastSpokenProximityInstruction_ = -1;
    const double now = ns::wallClockNow() - kSecondsFrom1970To2001;
    if (now - lastOffcourseMessageTime_ > 60) {
      helper->speakOffcourseMessage();
      lastOffcourseMessageTime_ = now;
      LogVoice("VOICE NAV:  Speaking Offcourse message!\n");
    }
    return;
  }
  if (!currentSegment_ || currentInstruction_ < 0) return;
  const int64_t j = currentInstruction_ + 1;
  if (j >= static_cast<int64_t>(currentSegment_->instructions.size())) return;
  // After the proximity announcement nothing more is said or notified about this turn.
  if (j == lastSpokenProximityInstruction_) return;
  const double d = distanceToTurn_;
  if (d < 210) {
    lastSpokenProximityInstruction_ = j;
    LogVoice("VOICE NAV:  Speaking Proximity instruction!\n");
    announce(d, j);
  } else if (d < 1010 && lastSpokenPreparationInstruction_ != j) {
    lastSpokenPreparationInstruction_ = j;
    LogVoice("VOICE NAV:  Speaking Preparation instruction!\n");
    announce(d, j);
  } else if (d > 990 && lastSpokenAdvanceInstruction_ != j) {
    lastSpokenAdvanceInstruction_ = j;
    // An advance announcement at 1200 metres also counts as the preparation, so the next one comes
    // below 210 rather than at 1010.
    if (d < 1500) lastSpokenPreparationInstruction_ = j;
    LogVoice("VOICE NAV:  Speaking Advance instruction!\n");
    announce(d, j);
  } else {
    const auto m = static_cast<uint32_t>(d);
    // Whole kilometres, rounded down: after an announcement at 4300 metres, 3990 gives 3000, which
    // differs from 4000 and updates the notification without speech.
    const uint32_t k = m / 1000 * 1000;
    if (m >= 1000 && k != lastAlertedDistance_) {
      lastAlertedDistance_ = k;
      helper->alertInstructionText(
          RouteHelper::stringForInstruction(currentSegment_->instructions[static_cast<size_t>(j)], k));
    }
  }
}

void RouteNavigator::announce(double distance, int64_t instruction) {
  const auto m = static_cast<uint32_t>(distance);
  lastAlertedDistance_ = m / 1000 * 1000;
  const RouteInstruction& turn = currentSegment_->instructions[static_cast<size_t>(instruction)];
  if (turn.text.empty()) return;
  auto helper = RouteHelper::sharedHelper();
  // Rounded down to tens, so 207 metres is announced as 200. Below 10 it becomes 0, and the
  // instruction is given without a distance.
  const std::string text = RouteHelper::stringForInstruction(turn, m / 10 * 10);
  helper->alertInstructionText(text);
  helper->speakInstructionText(text, currentSegment_->language);
}
