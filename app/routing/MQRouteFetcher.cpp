/*
 * Requests directions for one segment of a route from a web service and turns the answer into the
 * segment's points, instructions, distance and duration. FetchRouteData settles the language and
 * the service, has RequestURL build the address and passes both, with Parse as the handler, to the
 * shared Start. Parse reads the answer in stages: a refusal or a missing part ends it before the
 * old geometry is cleared, and only a full reading reaches Finish. The request and Parse depend on
 * each other, since the units and shape format asked for are the ones Parse decodes.
 */
#include <utility>

#include "app/UDB/UserPath.h"
#include "app/base/Localization.h"
#include "app/base/URL+GetParams.h"
#include "app/routing/RouteFetcher.h"
#include "app/routing/RouteHelper.h"
#include "app/routing/RouteServices.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"

namespace {

constexpr const char* kLanguages[] = {
    "en_US", "en_GB", "en_CA", "fr_FR", "fr_CA", "de_DE", "nl_NL", "nl_BE", "es_ES", "es_XL",
    "ru_RU", "it_IT", "da_DK", "nb_NO", "pt_PT", "sv_SE", "zh_TW", "zh_CN", "zh_HK", "ja_JP",
    "hi_IN", "el_GR", "ga_IE", "hu_HU", "id_ID", "uk_UA", "vi_VN", "he_IL",
};

// A null result means that the service has no route type for the mode, and RequestURL then gives
// no address. Modes 1, 8 and 9 share one type here and are told apart later by the road grade
// setting.
const char* RouteTypeForMode(int32_t mode) {
  switch (mode) {
    case 0:
      return "fastest";
    case 1:
    case 8:
    case 9:
      return "bicycle";
    case 2:
    case 7:
      return "pedestrian";
    case 64:
      return "shortest";
    default:
      return nullptr;
  }
}

}  // namespace

// An exact match wins. Otherwise the first table entry with the same two letters is taken, so the
// table's order matters: "fr_BE" gives "fr_FR" and "en_AU" gives "en_US". A language with no entry
// falls back to "en_US".
std::string MQRouteFetcher::ServiceLanguage(const std::string& requestLanguage) {
  for (const char* language : kLanguages)
    if (requestLanguage == language) return requestLanguage;
  std::string prefix = requestLanguage.substr(0, 2);
  // Without the length check a single letter such as "f" would match "fr_FR".
  if (prefix.size() == 2)
    for (const char* language : kLanguages)
      if (std::string_view(language).starts_with(prefix)) return language;
  return "en_US";
}

// The table starts at turn type -1, hence the shift by one: -1 gives 2, 0 gives 3 and 18 gives 21.
// Anything outside -1 to 18 gives 0.
int32_t MQRouteFetcher::MovementType(int64_t turnType) {
  static constexpr int32_t kTypes[] = {2, 3, 8, 7, 9, 10, 6, 4, 5, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  if (turnType < -1 || turnType > 18) return 0;
  return kTypes[turnType + 1];
}

// Gives no address when the segment is absent, has no control point at its far end, or has a mode
// without a route type.
std::optional<std::string> MQRouteFetcher::RequestURL(UserRoute* route, unsigned index, const std::string& key,
                                                      const std::string& language) {
  UserRouteSegment* segment = route->segmentAt(index);
  // Segment i runs from control point i to i + 1, so the last control point starts no segment.
  if (!segment || index + 1 >= route->controlPoints().size()) return std::nullopt;
  const TransportOptions& options = segment->options;
  const char* routeType = RouteTypeForMode(options.mode);
  if (!routeType) return std::nullopt;

  std::vector<std::string> pairs = encodedPairsForDictionary({
      {"key", key},
      {"ambiguities", "ignore"},
      {"unit", "k"},
      {"doReverseGeocode", "false"},
      {"shapeFormat", "cmp"},
      {"generalize", "0"},
      {"locale", language},
      {"stateBoundaryDisplay", "false"},
      {"countryBoundaryDisplay", "false"},
      {"destinationManeuverDisplay", "false"},
      {"routeType", routeType},
      {"from", FormatRoutePoint(CellCentre(route->controlPoints()[index].get()))},
  });
  // The key "to" repeats, so these pairs are appended singly. Their order is the order of travel:
  // the segment's inner points first, the closing control point last.
  for (const auto& child : segment->children())
    pairs.push_back(encodedPairForKeyValue("to", FormatRoutePoint(CellCentre(child.get()))));
  pairs.push_back(encodedPairForKeyValue("to", FormatRoutePoint(CellCentre(route->controlPoints()[index + 1].get()))));
  if (options.avoidFerries) pairs.push_back(encodedPairForKeyValue("avoids", "Ferry"));
  if (options.avoidUnpaved) pairs.push_back(encodedPairForKeyValue("avoids", "Unpaved"));
  // Tolls are only passed on for the "fastest" and "shortest" types.
  if (options.avoidTollways && (options.mode == 0 || options.mode == 64))
    pairs.push_back(encodedPairForKeyValue("avoids", "Toll road"));
  // Modes 1 and 2 avoid hills whatever the options say, while 8 and 9 follow the two slope
  // options. Other modes, or neither option set, send no grade setting at all.
  const char* grade = nullptr;
  if (options.mode == 1 || options.mode == 2) {
    grade = "AVOID_ALL_HILLS";
  } else if (options.mode == 8 || options.mode == 9) {
    if (options.avoidUphill && options.avoidDownhill)
      grade = "AVOID_ALL_HILLS";
    else if (options.avoidUphill)
      grade = "AVOID_UP_HILL";
    else if (options.avoidDownhill)
      grade = "AVOID_DOWN_HILL";
  }
  if (grade) pairs.push_back(encodedPairForKeyValue("roadGradeStrategy", grade));

  std::string url = SettingsManager::sharedManager()->mapQuestURL() + "/directions/v2/route?";
  for (size_t i = 0; i < pairs.size(); ++i) url += (i ? "&" : "") + pairs[i];
  return url;
}

// The outcome is false with a message only when the service gave one worth showing; the other
// failures carry an empty text.
RouteFetcher::Outcome MQRouteFetcher::Parse(UserRoute* route, UserRouteSegment* segment, const ns::Value& answer) {
  const ns::Value& info = answer["info"];
  if (info["statuscode"].integerValue() != 0) {
    // The service refused the route: asking again at the next launch would not help.
    if (RouteDatabase* database = RouteHelper::database())
      if (UserGroup* group = database->routeSegsNeedingFetch()) database->removeObjectFromGroup(segment, group);
    RouteAppDelegate* app = RouteHelper::appDelegate();
    const ns::Value::Array* messages = info["messages"].asArray();
    // The service's own message is passed on only while this route is the active object.
    if (app && app->isActiveObject(route) && messages && !messages->empty())
      if (const std::string* message = (*messages)[0].asString()) return {false, *message};
    return {false, {}};
  }
  const ns::Value& result = answer["route"];
  const std::string* shape = result["shape"]["shapePoints"].asString();
  const ns::Value::Array* indexes = result["shape"]["maneuverIndexes"].asArray();
  const ns::Value::Array* legs = result["legs"].asArray();
  if (!result.isDictionary() || !shape || !indexes || !legs) return {false, {}};

  // The request asks for unit "k", so distances arrive in kilometres and are stored in metres:
  // 12.5 becomes 12500.
  segment->distance = result["distance"].doubleValue() * 1000;
  segment->duration = result["time"].doubleValue();
  segment->ClearGeometry();
  segment->samples.clear();

  std::vector<int64_t> values;
  if (!DecodePolyline(*shape, 2, values)) return {false, {}};
  // The values alternate latitude and longitude in steps of 1e-5 degree, so 5212345 is 52.12345.
  // They are swapped here because the conversion takes longitude first; an odd value left at the
  // end is ignored.
  for (size_t i = 0; i + 1 < values.size(); i += 2)
    segment->AppendPoint(LonLatToWorldCi(values[i + 1] * 1e-5, values[i] * 1e-5));
  // The arrival instruction below takes the last point's index, which needs at least one point.
  if (segment->points.empty()) return {false, {}};

  // Declared outside the loop over the legs, so only the first manoeuvre of the whole segment
  // becomes type 1, not the first of each leg.
  bool first = true;
  for (const ns::Value& leg : *legs) {
    const ns::Value::Array* maneuvers = leg["maneuvers"].asArray();
    if (!maneuvers) continue;
    for (const ns::Value& maneuver : *maneuvers) {
      // Both lookups must stay inside what the answer holds.
      const ns::Value& at = maneuver["index"];
      if (!at.isNumber()) return {false, {}};
      double slot = at.doubleValue();
      // A manoeuvre's index picks an entry in the index list, and that entry picks the shape
      // point: index 3 with 57 stored there means point 57. The negated comparison also turns away
      // NaN before the cast.
      if (!(slot >= 0) || slot >= static_cast<double>(indexes->size())) return {false, {}};
      const ns::Value& pointValue = (*indexes)[static_cast<size_t>(slot)];
      if (!pointValue.isNumber()) return {false, {}};
      double point = pointValue.doubleValue();
      if (!(point >= 0) || point >= static_cast<double>(segment->points.size())) return {false, {}};
      RouteInstruction instruction;
      instruction.pointIndex = static_cast<uint64_t>(point);
      instruction.movementType = first ? 1 : MovementType(maneuver["turnType"].integerValue());
      if (const std::string* text = maneuver["narrative"].asString()) instruction.text = *text;
      instruction.distance = maneuver["distance"].doubleValue() * 1000;
      instruction.time = maneuver["time"].doubleValue();
      segment->instructions.push_back(std::move(instruction));
      first = false;
    }
  }
  // The request switches the destination manoeuvre off, so the arrival is added here, at the last
  // point and in the app's own wording.
  RouteInstruction arrive;
  arrive.pointIndex = segment->points.size() - 1;
  arrive.movementType = 2;
  arrive.text = LocalizedString("RouteInfo.Arrive");
  segment->instructions.push_back(std::move(arrive));
  return Finish(route, segment);
}

void MQRouteFetcher::FetchRouteData(UserRoute* route, unsigned index, Completion completion) {
  std::string language = ServiceLanguage(RouteRequestLanguage());
  const std::shared_ptr<SettingsManager> settings = SettingsManager::sharedManager();
  const RouteService service{settings->mapQuestURL(), settings->mapQuestKey(), "route-secondary-url",
                             "route-secondary-key"};
  // A null route simply yields no address; Start is called either way and receives the completion.
  std::optional<std::string> url = route ? RequestURL(route, index, service.key, language) : std::nullopt;
  Start(route, index, service, language, url, &MQRouteFetcher::Parse, std::move(completion));
}
