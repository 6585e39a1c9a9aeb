// The device the launcher plays: phone or tablet and its screen. The launcher sets it
// from --device and --screen before the application starts; ui::Device and ui::Screen
// answer from it.
//
// Thread safety: current() and setCurrent() may be called from any thread.
#pragma once

namespace ui {

enum class UserInterfaceIdiom { Phone, Tablet };

struct DeviceOptions {
  UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
  // The screen in points and its pixels per point.
  double screenWidth = 390;
  double screenHeight = 844;
  double screenScale = 3;
  // The accessibility setting that asks for opaque backgrounds instead of translucent ones.
  bool reduceTransparency = false;

  // An idiom with its usual screen: a phone of 390 × 844 @3, a tablet of 820 × 1180 @2.
  static DeviceOptions forIdiom(UserInterfaceIdiom idiom);

  // A phone until the launcher (or a test) sets another device.
  static DeviceOptions current();
  static void setCurrent(const DeviceOptions& options);
};

}  // namespace ui
