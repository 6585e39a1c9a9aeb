// A stand-in for the application delegate, linked with the real entry point into
// orvanta_entry_probe: it logs one line from the launch and quits, so a test can see
// what the program's first log line looks like once the launcher has started.

#include "app/shell/VexilApplication.h"
#include "base/Logging.h"
#include "platform/launcher/ApplicationMain.h"

namespace {

class ProbeDelegate : public ui::ApplicationDelegate {
 public:
  bool applicationDidFinishLaunchingWithOptions(ui::Application& application, const ui::LaunchOptions&) override {
    LOG(INFO) << "launched " << (dynamic_cast<VexilApplication*>(&application) ? "VexilApplication" : "another class");
    application.terminate();
    return true;
  }
};

[[maybe_unused]] const bool kRegistered = (ui::registerDelegateClass<ProbeDelegate>("VexilAppDelegate"), true);

}  // namespace
