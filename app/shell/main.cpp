// The process entry point: sets up the log and the foundation library (with the readers
// of the settings it follows), then hands the process to the launcher with the
// application class and its delegate class by name.

#include "app/shell/ProgramLog.h"
#include "app/shell/SettingReaders.h"
#include "app/shell/VexilApplication.h"
#include "base/System.h"
#include "platform/launcher/ApplicationMain.h"
#include "platform/window/DesktopWindow.h"

namespace {

[[maybe_unused]] const bool kApplicationClassRegistered =
    (ui::registerApplicationClass<VexilApplication>("VexilApplication"), true);

}  // namespace

int main(int argc, char** argv) {
  SetUpProgramLog();
  base::Initialize();
  InstallSettingReaders();
  desktop::installDesktopWindow();
  return ui::ApplicationMain(argc, argv, "VexilApplication", "VexilAppDelegate");
}
