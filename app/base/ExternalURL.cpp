/*
 * Opens URLs either directly through the application object or through one replaceable handler
 * shared by the whole program.
 */
#include "app/base/ExternalURL.h"

#include <utility>

#include "platform/ui/Application.h"

namespace {

// A function-local static is built on first use, so installing a handler during static
// initialization works too.
ExternalURLLauncher& Launcher() {
  static ExternalURLLauncher launcher;
  return launcher;
}

}  // namespace

void OpenURLWithApplication(const std::string& url) {
  if (auto application = ui::Application::sharedApplication()) application->openURL(url);
}

void LaunchExternalURL(const std::string& url) {
  // Held for the call: the handler may install another one.
  if (ExternalURLLauncher launcher = Launcher()) launcher(url);
}

void SetExternalURLLauncher(ExternalURLLauncher launcher) { Launcher() = std::move(launcher); }

bool ExternalURLLauncherInstalled() { return static_cast<bool>(Launcher()); }
