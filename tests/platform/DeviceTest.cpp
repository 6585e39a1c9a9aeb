#include <gtest/gtest.h>

#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace {

// Puts the device of the test back afterwards.
class DeviceTest : public testing::Test {
 protected:
  ~DeviceTest() override { ui::DeviceOptions::setCurrent(saved_); }

 private:
  ui::DeviceOptions saved_ = ui::DeviceOptions::current();
};

TEST_F(DeviceTest, DeviceAndScreenAnswerWhatTheLauncherPlays) {
  ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Phone));
  auto device = ui::Device::currentDevice();
  auto screen = ui::Screen::mainScreen();
  EXPECT_EQ(device, ui::Device::currentDevice());
  EXPECT_EQ(screen, ui::Screen::mainScreen());
  EXPECT_EQ(device->userInterfaceIdiom(), ui::UserInterfaceIdiom::Phone);
  EXPECT_EQ(screen->bounds(), (ui::Rect{{0, 0}, {390, 844}}));
  EXPECT_EQ(screen->scale(), 3);

  ui::DeviceOptions tablet = ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Tablet);
  tablet.screenWidth = 1024;
  tablet.screenHeight = 768;
  tablet.screenScale = 1.5;
  ui::DeviceOptions::setCurrent(tablet);
  EXPECT_EQ(device->userInterfaceIdiom(), ui::UserInterfaceIdiom::Tablet);
  EXPECT_EQ(screen->bounds(), (ui::Rect{{0, 0}, {1024, 768}}));
  EXPECT_EQ(screen->scale(), 1.5);
}

}  // namespace
