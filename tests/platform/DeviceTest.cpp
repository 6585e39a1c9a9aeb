/*
 * Checks that the device and screen objects follow the current device options, and that battery
 * changes reach observers only while monitoring is on. The fixture copies the current options
 * before a test body runs and puts them back when it is destroyed, since what setCurrent() sets
 * would outlast the test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/NotificationCenter.h"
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

  // The device and screen fetched under the phone options are kept on purpose: they must read the
  // options at each call, not copy them when first handed out.
  ui::DeviceOptions tablet = ui::DeviceOptions::forIdiom(ui::UserInterfaceIdiom::Tablet);
  tablet.screenWidth = 1024;
  tablet.screenHeight = 768;
  tablet.screenScale = 1.5;
  ui::DeviceOptions::setCurrent(tablet);
  EXPECT_EQ(device->userInterfaceIdiom(), ui::UserInterfaceIdiom::Tablet);
  EXPECT_EQ(screen->bounds(), (ui::Rect{{0, 0}, {1024, 768}}));
  EXPECT_EQ(screen->scale(), 1.5);
}

TEST_F(DeviceTest, TheBatteryIsKnownAndHeardOnlyWhileMonitored) {
  auto device = ui::Device::currentDevice();
  std::vector<ui::DeviceBatteryState> heard;
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      ui::DeviceBatteryStateDidChangeNotification, {},
      [&](const ns::Notification& n) { heard.push_back(n.object.shared<ui::Device>()->batteryState()); });
  const bool wasMonitoring = device->isBatteryMonitoringEnabled();
  // Monitoring goes off before the state changes, so Charging is stored but reads as Unknown and
  // posts nothing. Turning monitoring on reveals it, again without a notification, which is why
  // heard starts at Full.
  device->setBatteryMonitoringEnabled(false);
  ui::testingSetBatteryState(ui::DeviceBatteryState::Charging);
  EXPECT_EQ(device->batteryState(), ui::DeviceBatteryState::Unknown);
  device->setBatteryMonitoringEnabled(true);
  EXPECT_EQ(device->batteryState(), ui::DeviceBatteryState::Charging);
  ui::testingSetBatteryState(ui::DeviceBatteryState::Charging);  // no change, no word
  ui::testingSetBatteryState(ui::DeviceBatteryState::Full);
  ui::testingSetBatteryState(ui::DeviceBatteryState::Unplugged);
  EXPECT_EQ(heard,
            (std::vector<ui::DeviceBatteryState>{ui::DeviceBatteryState::Full, ui::DeviceBatteryState::Unplugged}));
  // The observer holds a reference to the local heard, so it must go before the test returns.
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  device->setBatteryMonitoringEnabled(wasMonitoring);
}

}  // namespace
