// The process entry point: sets up the log and the foundation library (with the readers
// of the settings it follows), then hands the process to the launcher with the
// application class and its delegate class by name. With --map the delegate is the
// map-only one: the map view alone on the sample data, headless, one snapshot.
#include <cstring>
#include <vector>

#include "app/maponly/MapOnlyAppDelegate.h"
#include "app/shell/ProgramLog.h"
#include "app/shell/VexilApplication.h"
#include "app/shell/settings/SettingReaders.h"
#include "base/System.h"
#include "platform/launcher/ApplicationMain.h"
#include "platform/window/DesktopWindow.h"

namespace {

[[maybe_unused]] const bool kApplicationClassRegistered =
    (ui::registerApplicationClass<VexilApplication>("VexilApplication"), true);
[[maybe_unused]] const bool kMapOnlyDelegateRegistered =
    (ui::registerDelegateClass<maponly::MapOnlyAppDelegate>("MapOnlyAppDelegate"), true);

}  // namespace

int main(int argc, char** argv) {
  SetUpProgramLog();
  base::Initialize();
  InstallSettingReaders();
  desktop::installDesktopWindow();
  ui::setProgramUsage(
      "  --map               the map view alone on the bundled sample data: writes map.png\n"
      "                      into the home once the frame is complete and prints its path\n"
      "                      (with --window or --commands the map stays until the run ends)\n");
  // --map is this program's own option; the launcher sees the rest.
  std::vector<char*> arguments;
  bool mapOnly = false;
  bool interactive = false;  // a window or a script decides when the run ends
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--map") == 0) {
      mapOnly = true;
      continue;
    }
    if (i > 0 && (std::strcmp(argv[i], "--window") == 0 || std::strncmp(argv[i], "--commands", 10) == 0))
      interactive = true;
    arguments.push_back(argv[i]);
  }
  maponly::MapOnlyAppDelegate::setStaysOpen(interactive);
  const int status = ui::ApplicationMain(static_cast<int>(arguments.size()), arguments.data(), "VexilApplication",
                                         mapOnly ? "MapOnlyAppDelegate" : "VexilAppDelegate");
  return status == 0 && mapOnly && maponly::MapOnlyAppDelegate::failed() ? 1 : status;
}
