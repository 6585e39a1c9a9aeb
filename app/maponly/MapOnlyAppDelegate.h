// The application delegate of `orvanta --map`: until the application's own delegate
// exists, the launcher shows the map view alone on the bundled sample data folder,
// waits for a complete frame, writes it as "map.png" into the run's home, prints the
// file's path and ends the run. A frame still incomplete after a while is written all
// the same, but the run fails with a line that says so instead of the path.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/maponly/MapOnlyScene.h"
#include "platform/ui/Application.h"

class MapView;

namespace ns {
class Timer;
}
namespace ui {
class Window;
}

namespace maponly {

class MapOnlyAppDelegate : public ui::ApplicationDelegate {
 public:
  // The longest wait for a complete frame, in clock seconds: minutes, for a machine with
  // every core busy.
  static constexpr double kPatience = 300;

  bool applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                const ui::LaunchOptions& options) override;

  // Whether the last run could not show the map (the process then exits with status 1).
  static bool failed();

  // In a desktop window, or driven by a script, the map stays until the run ends (the
  // user quits, --run-for passes or the script says quit) and no snapshot of its own is
  // written: the launcher's --screenshot is the picture then.
  static void setStaysOpen(bool staysOpen);

 private:
  void poll(ui::Application& application);
  void finish(ui::Application& application, bool complete);

  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<MapView> view_;
  std::shared_ptr<ns::Timer> timer_;
  double started_ = 0;
  FrameWatch watch_;
};

}  // namespace maponly
