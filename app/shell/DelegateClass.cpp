// Registers the application's delegate class under the name the entry point gives the
// launcher. Linked into the orvanta executable alone, so that a program built on the same
// entry point may register a stand-in under that name instead.
#include "app/shell/VexilAppDelegate.h"
#include "platform/launcher/ApplicationMain.h"

namespace {

[[maybe_unused]] const bool kDelegateRegistered =
    (ui::registerDelegateClass<VexilAppDelegate>("VexilAppDelegate"), true);

}  // namespace
