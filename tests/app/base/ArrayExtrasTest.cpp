/*
 * Checks that the two array helpers return matching elements in their original order, and that
 * objectsPassingTest can end its walk early.
 */
#include "app/base/Array+Extras.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ArrayExtrasTest, ObjectsPassingTestStopsWhereTheTestSaysAndKeepsThatElement) {
  const std::vector<int> numbers = {1, 2, 3, 4, 5, 6};
  std::vector<size_t> indexes;
  auto evens = objectsPassingTest(numbers, [&](int n, size_t index, bool* stop) {
    // Recorded before the decision, so the list shows every visited element: 4 at index 3 sets
    // stop yet is kept, and 5 is not reached.
    indexes.push_back(index);
    *stop = n == 4;
    return n % 2 == 0;
  });
  EXPECT_EQ(evens, (std::vector<int>{2, 4}));
  EXPECT_EQ(indexes, (std::vector<size_t>{0, 1, 2, 3}));
  auto none = objectsPassingTest(numbers, [](int, size_t, bool* stop) {
    *stop = true;
    return false;
  });
  EXPECT_TRUE(none.empty());
}

TEST(ArrayExtrasTest, FilterKeepsOrder) {
  const std::vector<std::string> words = {"map", "", "pin", "", "track"};
  EXPECT_EQ(filter(words, [](const std::string& w) { return !w.empty(); }),
            (std::vector<std::string>{"map", "pin", "track"}));
  EXPECT_TRUE(filter(std::vector<int>{}, [](int) { return true; }).empty());
}

}  // namespace
