// Debug and test builds stop at once when a user object and its parent no longer list
// each other equally often, rather than let the graph drift.
#include <gtest/gtest.h>

#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"

namespace {

TEST(UserObjectInvariantsDeathTest, LinksOutOfStepStopTheProgram) {
#ifdef NDEBUG
  GTEST_SKIP() << "release builds compile the check out";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A parent link dropped behind the group's back is found at the group's next edit.
  EXPECT_DEATH(
      {
        RefPtr<UserGroup> group(new UserGroup);
        RefPtr<UserPin> pin(new UserPin);
        group->AddChild(pin.get());
        pin->RemoveParent(group.get());
        group->RemoveChild(pin.get());
      },
      "out of step");
  // So is one added twice, on a route's control points.
  EXPECT_DEATH(
      {
        RefPtr<UserRoute> route(new UserRoute);
        RefPtr<UserPin> pin(new UserPin);
        pin->AddParent(route.get());
        route->AddControlPoint(pin.get());
      },
      "out of step");
#endif
}

}  // namespace
