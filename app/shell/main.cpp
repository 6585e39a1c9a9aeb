// The process entry point: sets up the log and the foundation library (with the readers
// of the settings it follows), then hands the process to the launcher with the
// application class and its delegate class by name. Without --map the delegate is the
// application's own; with it, the map-only one: the map view alone on the sample data,
// headless, one snapshot.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/maponly/MapOnlyAppDelegate.h"
#include "app/shell/ProgramLog.h"
#include "app/shell/VexilAppDelegate.h"
#include "app/shell/VexilApplication.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingReaders.h"
#include "base/System.h"
#include "platform/launcher/ApplicationMain.h"
#include "platform/ns/Clock.h"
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
      "                      (with --window or --commands the map stays until the run ends)\n"
      "  --open URL_OR_FILE  hands a link or a file to import to the launched application\n"
      "                      (may be given more than once, and without --open when it is\n"
      "                      not an option's value: orvanta quenmap://l/43.73/7.42/15/)\n"
      "  --location FILE     the location service replays this fix file instead of gpsd\n"
      "  --virtual-clock     time moves on only when the application waits for it: a fix\n"
      "                      file or a script's waits pass as fast as the program takes\n"
      "                      them, while dates, fixes and durations keep their own times\n"
      "                      (not with --window, whose input keeps the real time)\n"
      "  --verbose           also prints the program's log of what it does (information and\n"
      "                      debug lines, the platform log); without it only warnings and\n"
      "                      errors reach the terminal\n"
      "A start on a home where the application already runs hands it the links and files\n"
      "and exits 0.\n"
      "Without --map, --window, --commands or --run-for the application runs headless\n"
      "until it has launched and drawn its first frame, writes orvanta.png into the home\n"
      "and prints its path.\n");
  // --map, --open, --location, --virtual-clock and --verbose are this program's own
  // options; the launcher sees the rest.
  std::vector<char*> arguments;
  std::vector<std::string> links;
  bool mapOnly = false;
  bool verbose = false;
  bool virtualClock = false;
  bool interactive = false;    // a window or a script decides when the run ends
  bool timed = false;          // so does a run time, for the application
  bool window = false;         // a person at a desktop
  bool launcherValue = false;  // argv[i] is the value of the launcher's option before it
  for (int i = 0; i < argc; ++i) {
    if (launcherValue) {
      launcherValue = false;
      arguments.push_back(argv[i]);
      continue;
    }
    // A link or a file on its own, as a desktop's launcher hands it over ("orvanta %u").
    if (i > 0 && argv[i][0] != '-' && argv[i][0] != 0) {
      links.emplace_back(argv[i]);
      continue;
    }
    if (i > 0 && std::strcmp(argv[i], "--map") == 0) {
      mapOnly = true;
      continue;
    }
    if (i > 0 && std::strcmp(argv[i], "--verbose") == 0) {
      verbose = true;
      continue;
    }
    if (i > 0 && std::strcmp(argv[i], "--virtual-clock") == 0) {
      virtualClock = true;
      continue;
    }
    if (i > 0 && (std::strcmp(argv[i], "--open") == 0 || std::strcmp(argv[i], "--location") == 0)) {
      if (i + 1 >= argc || !*argv[i + 1]) {
        std::fprintf(stderr, "orvanta: %s needs a value\n", argv[i]);
        return 2;
      }
      if (argv[i][2] == 'o')
        links.emplace_back(argv[i + 1]);
      else
        VexilAppDelegate::setLocationReplayFile(argv[i + 1]);
      ++i;
      continue;
    }
    if (i > 0 && (std::strcmp(argv[i], "--window") == 0 || std::strncmp(argv[i], "--commands", 10) == 0))
      interactive = true;
    if (i > 0 && std::strcmp(argv[i], "--window") == 0) window = true;
    if (i > 0 && std::strncmp(argv[i], "--run-for", 9) == 0) timed = true;
    launcherValue = i > 0 && ui::launcherOptionTakesValue(argv[i]);
    arguments.push_back(argv[i]);
  }
  // A person's clicks and presses in a window come on the real clock.
  if (virtualClock && window) {
    std::fprintf(stderr,
                 "orvanta: --virtual-clock cannot be used with --window: a window's input keeps the real time\n");
    return 2;
  }
  if (!verbose) QuietenProgramLog();
  // Before anything reads the time: the clock starts at the real date, so that what the
  // run stores is dated as it would be, and then moves on only with the run loop.
  if (virtualClock) ns::Clock::setCurrent(std::make_shared<ns::VirtualClock>(ns::monotonicNow(), ns::wallClockNow()));
  maponly::MapOnlyAppDelegate::setStaysOpen(interactive);
  VexilAppDelegate::setLaunchURLs(std::move(links));
  // The application keeps its home to one run: a second start hands its links over. The
  // map view alone reads the bundle only.
  if (!mapOnly) ui::setOneRunPerHome(VexilAppDelegate::launchURLs());
  VexilAppDelegate::setWritesPicture(!interactive && !timed);
  VexilAppDelegate::setOpensLinksOnDesktop(window);
  const int status = ui::ApplicationMain(static_cast<int>(arguments.size()), arguments.data(), "VexilApplication",
                                         mapOnly ? "MapOnlyAppDelegate" : "VexilAppDelegate");
  // The delegate goes while the program's threads and their state still exist.
  installAppDelegate(nullptr);
  const bool failed = mapOnly ? maponly::MapOnlyAppDelegate::failed() : VexilAppDelegate::failed();
  return status == 0 && failed ? 1 : status;
}
