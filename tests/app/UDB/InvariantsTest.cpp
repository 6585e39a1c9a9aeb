// Debug and test builds stop at once when a user object and its parent no longer list
// each other equally often, rather than let the graph drift.
#include <gtest/gtest.h>

#include <vector>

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
  // In a group of a few children and in one of thousands, whose checks count the child
  // another way.
  for (const size_t members : {size_t(3), size_t(5000)}) {
    EXPECT_DEATH(
        {
          RefPtr<UserGroup> group(new UserGroup);
          std::vector<RefPtr<UserPin>> pins;
          for (size_t i = 0; i < members; ++i) {
            pins.emplace_back(new UserPin);
            group->AddChild(pins.back().get());
          }
          UserPin* lost = pins[members / 2].get();
          lost->RemoveParent(group.get());
          group->RemoveChild(lost);
        },
        "out of step")
        << members << " children";
  }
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
