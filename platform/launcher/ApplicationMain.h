// The launcher: plays the phone for the application. ApplicationMain reads the device
// options from the command line, sets up the sandbox, the resources, the locale and the
// device, creates the application object and its delegate from classes registered by
// name, delivers the launch on the main queue and runs the main run loop until the
// application terminates (or --run-for clock seconds have passed).
//
// Exit status: 0 after a run (or a hand-over to the run already on the home), 2 for a usage error (usage text on
// stderr), 1 when a class is not registered, the sandbox cannot be created, or a screenshot (--screenshot or a
// script's) cannot be written (one line on stderr each), 128 + the signal's number when SIGTERM or SIGINT ended
// the run (the application saved first; one line on stderr).
//
// A class registers itself before main runs, from a file that the executable links in
// directly (a static library would drop an otherwise unreferenced object file):
//   static const bool registered = (ui::registerDelegateClass<MyDelegate>("MyDelegate"), true);
//
// Thread safety: registration may happen on any thread; ApplicationMain belongs to the
// main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Application.h"

namespace ui {

using ApplicationFactory = std::function<std::shared_ptr<Application>()>;
using DelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;

// A later registration under the same name replaces the earlier one.
void registerApplicationClass(const std::string& name, ApplicationFactory factory);
void registerDelegateClass(const std::string& name, DelegateFactory factory);

template <class T>
void registerApplicationClass(const std::string& name) {
  registerApplicationClass(name, [] { return std::make_shared<T>(); });
}

template <class T>
void registerDelegateClass(const std::string& name) {
  registerDelegateClass(name, [] { return std::make_shared<T>(); });
}

// Lines of the usage text for the options the program reads itself before handing the
// rest of its command line to ApplicationMain (such as a mode of its own), each as
// "  --option   what it does\n". They come before the line of --help.
void setProgramUsage(const std::string& lines);

// Whether the launcher's option ("--home") takes its value from the next argument when it
// is not written "--home=DIR": how a program that reads arguments of its own first tells
// an option's value from them.
bool launcherOptionTakesValue(const std::string& option);

// Keeps the home to one run at a time (see HomeClaim): with links set, the first start on
// a home listens and hands what later starts send to its delegate's
// applicationOpenURLOptions on the main queue; a later start on the same home hands
// `links` (links and file URLs) to it instead of running, prints one line and exits 0.
// Nothing (the default) runs without a claim.
void setOneRunPerHome(std::optional<std::vector<std::string>> links);

// A null or empty applicationClassName stands for ui::Application itself.
int ApplicationMain(int argc, char** argv, const char* applicationClassName, const char* delegateClassName);

}  // namespace ui
