/*
 * Checks that IsPadDevice follows the current device options, even when they change between two
 * calls.
 */
#include "app/base/DeviceIdiom.h"

#include <gtest/gtest.h>

#include "platform/launcher/DeviceOptions.h"

namespace {

TEST(DeviceIdiomTest, FollowsTheDevicesIdiom) {
  const ui::DeviceOptions before = ui::DeviceOptions::current();
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Tablet));
  EXPECT_TRUE(IsPadDevice());
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
  EXPECT_FALSE(IsPadDevice());
  // The options outlive the test, so the saved ones go back.
  ui::DeviceOptions::setCurrent(before);
}

}  // namespace
