#include "app/base/TextDirection.h"

#include <gtest/gtest.h>

namespace {

TEST(TextDirectionTest, TheScriptWithMostLettersDecides) {
  struct Case {
    const char* text;
    int direction;
  } cases[] = {
      {"", 0},        {"123 - 456!", 0}, {"Main Street", 1},      {"Москва", 1}, {"東京駅", 1},      {"القاهرة", 2},
      {"תל אביב", 2}, {"کابل", 2},       {"A1 שדרות רוטשילד", 2}, {"Café ב", 1}, {"123 القاهرة", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(TextDirectionOfString(c.text), c.direction) << c.text;
}

TEST(TextDirectionTest, RightToLeftLabels) {
  EXPECT_FALSE(IsRightToLeftText(nullptr));
  EXPECT_FALSE(IsRightToLeftText("Paris"));
  EXPECT_TRUE(IsRightToLeftText("بيروت"));
}

}  // namespace
