/*
 * Asks a GraphHopper service for one route segment and writes the JSON answer into that segment.
 * FetchRouteData reads the settings, has RequestURL build the query from the segment's options and
 * points, and hands the URL to Start together with Parse. Parse fills in the segment's length,
 * duration, line, elevation samples and instructions, then ends in Finish.
 */
#include <utility>

#include "app/UDB/UserPath.h"
#include "app/base/URL+GetParams.h"
#include "app/routing/RouteFetcher.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"

namespace {

struct Vehicle {
  int32_t mode;
  const char* name;
};

// Modes 0 and 64 share the name "car"; RequestURL tells them apart by adding a weighting for 64. A
// mode missing from this table, such as 3, gets no URL at all.
constexpr Vehicle kVehicles[] = {
    {0, "car"},     {1, "bike"}, {2, "foot"}, {4, "small_truck"}, {5, "truck"},
    {6, "scooter"}, {7, "hike"}, {8, "mtb"},  {9, "racingbike"},  {64, "car"},
};

const char* VehicleForMode(int32_t mode) {
  for (const Vehicle& v : kVehicles)
    if (v.mode == mode) return v.name;
  return nullptr;
}

// Decides whether turn costs are requested and whether the toll option counts, so a motor vehicle
// added to kVehicles must be added here too.
bool IsMotorMode(int32_t mode) { return mode == 0 || mode == 4 || mode == 5 || mode == 6 || mode == 64; }

// Unlisted signs give 0. Sign 5 needs no case: Parse folds it into the instruction before, or,
// when it comes first, stores type 1 without calling this.
int32_t MovementTypeForSign(int64_t sign) {
  switch (sign) {
    case -98:
      return 10;
    case -8:
      return 12;
    case -7:
      return 20;
    case -3:
      return 6;
    case -2:
      return 4;
    case -1:
      return 5;
    case 0:
      return 3;
    case 1:
      return 8;
    case 2:
      return 7;
    case 3:
      return 9;
    case 4:
      return 2;
    case 6:
      return 23;
    case 7:
      return 19;
    case 8:
      return 11;
    default:
      return 0;
  }
}

}  // namespace

std::optional<std::string> GHRouteFetcher::RequestURL(UserRoute* route, unsigned index, const std::string& key,
                                                      const std::string& language) {
  UserRouteSegment* segment = route->segmentAt(index);
  // The segment runs from control point index to index + 1, so both must exist.
  if (!segment || index + 1 >= route->controlPoints().size()) return std::nullopt;
  const TransportOptions& options = segment->options;
  const char* vehicle = VehicleForMode(options.mode);
  if (!vehicle) return std::nullopt;
  bool motor = IsMotorMode(options.mode);

  std::vector<std::string> pairs = encodedPairsForDictionary(
      {{"key", key}, {"type", "json"}, {"elevation", "true"}, {"locale", language}, {"vehicle", vehicle}});
  if (motor) pairs.push_back(encodedPairForKeyValue("turn_costs", "true"));
  // The order of the point pairs is the order of travel: the start, the segment's children, then
  // the next control point.
  pairs.push_back(encodedPairForKeyValue("point", FormatRoutePoint(CellCentre(route->controlPoints()[index].get()))));
  for (const auto& child : segment->children())
    pairs.push_back(encodedPairForKeyValue("point", FormatRoutePoint(CellCentre(child.get()))));
  pairs.push_back(
      encodedPairForKeyValue("point", FormatRoutePoint(CellCentre(route->controlPoints()[index + 1].get()))));
  if (options.mode == 64) pairs.push_back(encodedPairForKeyValue("weighting", "short_fastest"));
  std::string avoid;
  // Joins the kinds with semicolons: avoiding ferries and unpaved ways gives "ferry;track".
  auto addAvoid = [&](const char* kind) { avoid += (avoid.empty() ? "" : ";") + std::string(kind); };
  if (options.avoidFerries) addAvoid("ferry");
  if (options.avoidTollways && motor) addAvoid("toll");
  if (options.avoidUnpaved) addAvoid("track");
  if (!avoid.empty()) pairs.push_back(encodedPairForKeyValue("avoid", avoid));
  // GraphHopper's contraction hierarchies are prepared for a fixed weighting, so a request with
  // its own weighting or avoid list has to switch them off.
  if (!avoid.empty() || options.mode == 64) pairs.push_back(encodedPairForKeyValue("ch.disable", "true"));

  std::string url = SettingsManager::sharedManager()->graphHopperURL() + "/api/1/route?";
  for (size_t i = 0; i < pairs.size(); ++i) url += (i ? "&" : "") + pairs[i];
  return url;
}

RouteFetcher::Outcome GHRouteFetcher::Parse(UserRoute* route, UserRouteSegment* segment, const ns::Value& answer) {
  // Only the first path is used. The checks on it and its points come before the first write, so
  // an answer failing them leaves the segment as it was.
  const ns::Value::Array* paths = answer["paths"].asArray();
  if (!paths || paths->empty() || !(*paths)[0].isDictionary()) return {false, {}};
  const ns::Value& path = (*paths)[0];
  const std::string* points = path["points"].asString();
  if (!points) return {false, {}};

  segment->distance = path["distance"].doubleValue();
  // The answer gives milliseconds; 90000 is stored as 90 seconds.
  segment->duration = path["time"].doubleValue() / 1000;
  segment->ClearGeometry();
  segment->samples.clear();

  std::vector<int64_t> values;
  if (!DecodePolyline(*points, 3, values)) return {false, {}};
  // Values come in threes, latitude first: 4712345, 851234, 43210 is 47.12345°, 8.51234° and 432.1
  // m. Point and sample are appended together, so one index serves both lists.
  for (size_t i = 0; i + 2 < values.size(); i += 3) {
    segment->AppendPoint(LonLatToWorldCi(values[i + 1] * 1e-5, values[i] * 1e-5));
    segment->samples.push_back({static_cast<float>(static_cast<double>(values[i + 2]) / 100)});
  }
  if (segment->points.empty()) return {false, {}};

  if (const ns::Value::Array* instructions = path["instructions"].asArray()) {
    bool first = true;
    for (const ns::Value& element : *instructions) {
      int64_t sign = element["sign"].integerValue();
      double distance = element["distance"].doubleValue();
      double time = element["time"].doubleValue() / 1000;
      // A later element with sign 5 makes no instruction of its own; its distance and time go to
      // the previous one, so the totals still cover the whole line.
      if (!first && sign == 5) {
        if (!segment->instructions.empty()) {
          segment->instructions.back().distance += distance;
          segment->instructions.back().time += time;
        }
        continue;
      }
      // The instruction's point must lie on the decoded line.
      const ns::Value& interval = element["interval"];
      if (!interval.isArray() || interval.size() == 0 || !interval[0].isNumber()) return {false, {}};
      double index = interval[0].doubleValue();
      // Written as a negated comparison so that NaN is refused too, before the cast to an integer.
      if (!(index >= 0) || index >= static_cast<double>(segment->points.size())) return {false, {}};
      RouteInstruction instruction;
      instruction.pointIndex = static_cast<uint64_t>(index);
      instruction.movementType = first ? 1 : MovementTypeForSign(sign);
      if (const std::string* text = element["text"].asString()) instruction.text = *text;
      instruction.distance = distance;
      instruction.time = time;
      segment->instructions.push_back(std::move(instruction));
      first = false;
    }
  }
  return Finish(route, segment);
}

void GHRouteFetcher::FetchRouteData(UserRoute* route, unsigned index, Completion completion) {
  std::string language = RouteRequestLanguage();
  const std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
  const RouteService service{settings->graphHopperURL(), settings->graphHopperKey(), "route-primary-url",
                             "route-primary-key"};
  std::optional<std::string> url = route ? RequestURL(route, index, service.key, language) : std::nullopt;
  Start(route, index, service, language, url, &GHRouteFetcher::Parse, std::move(completion));
}
