// The two route services' answer parsers on a damaged or hostile answer. A segment an
// answer filled has instructions on its own line only, and its bulk data, as the store
// would keep it, reads back into a fresh segment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/UDB/RecordReader.h"
#include "app/UDB/RecordWriter.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/routing/RouteFetcher.h"
#include "platform/ns/Value.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

RefPtr<UserRoute> TwoPointRoute() {
  RefPtr<UserRoute> route(new UserRoute);
  for (Vec2Ci at : {Vec2Ci{1000, 2000}, Vec2Ci{3000, 4000}}) {
    RefPtr<UserPin> pin(new UserPin);
    pin->pinType = UserPin::kRouteControlPoint;
    pin->location = at;
    route->AppendDestination(pin.get(), nullptr);
  }
  return route;
}

template <class Parse>
void Check(Parse parse, const ns::Value& answer) {
  RefPtr<UserRoute> route = TwoPointRoute();
  UserRouteSegment* segment = route->segmentAt(0);
  if (!segment) std::abort();
  if (!parse(route.get(), segment, answer).success) return;
  for (const RouteInstruction& instruction : segment->instructions) {
    if (instruction.pointIndex >= segment->points.size()) std::abort();
  }
  std::string bytes;
  if (!udb::SerializeUserObjectAux(udb::kModernRecordOptions, &bytes, segment)) std::abort();
  RefPtr<UserRoute> again = TwoPointRoute();
  if (!udb::ApplyUserObjectAux(bytes, again->segmentAt(0))) std::abort();
  if (again->segmentAt(0)->points != segment->points) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::UseScratchSandbox();
  std::optional<ns::Value> answer = ns::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!answer) return 0;
  Check(&GHRouteFetcher::Parse, *answer);
  Check(&MQRouteFetcher::Parse, *answer);
  return 0;
}
