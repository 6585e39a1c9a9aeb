/*
 * Holds the process's one device description behind a mutex, copied whole in and out, so a reader
 * never sees a mix of two devices.
 */
#include "platform/launcher/DeviceOptions.h"

#include <mutex>

namespace ui {
namespace {

std::mutex g_mutex;
DeviceOptions g_current;

}  // namespace

DeviceOptions DeviceOptions::forIdiom(UserInterfaceIdiom idiom) {
  DeviceOptions options;
  options.idiom = idiom;
  // A phone needs no branch: the members' default values already describe its screen.
  if (idiom == UserInterfaceIdiom::Tablet) {
    options.screenWidth = 820;
    options.screenHeight = 1180;
    options.screenScale = 2;
  }
  return options;
}

DeviceOptions DeviceOptions::current() {
  std::lock_guard lock(g_mutex);
  return g_current;
}

void DeviceOptions::setCurrent(const DeviceOptions& options) {
  std::lock_guard lock(g_mutex);
  g_current = options;
}

}  // namespace ui
