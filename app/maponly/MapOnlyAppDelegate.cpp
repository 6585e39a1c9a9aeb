/*
 * Launch opens a window, resolves the sample data into sources and shows the map view, then either
 * leaves the view up or starts a repeating timer. Each tick gives the same FrameWatch one look; a
 * finished watch or a wait beyond kPatience leads to finish, which writes the snapshot and
 * terminates the application. The outcome stays in a file-level flag, so failed() can be asked
 * without a delegate at hand. setStaysOpen must come before launch, since the choice is read once
 * there.
 */
#include "app/maponly/MapOnlyAppDelegate.h"

#include <cstdio>

#include "app/maponly/MapOnlyScene.h"
#include "mapview/MapView.h"
#include "platform/launcher/FrameCompletion.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace maponly {

namespace {

bool g_failed = false;
bool g_staysOpen = false;
constexpr double kPollInterval = 0.05;

}  // namespace

bool MapOnlyAppDelegate::failed() { return g_failed; }

void MapOnlyAppDelegate::setStaysOpen(bool staysOpen) { g_staysOpen = staysOpen; }

bool MapOnlyAppDelegate::applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                                  const ui::LaunchOptions&) {
  g_failed = false;
  window_ = ui::Window::create();
  window_->makeKeyAndVisible();
  const std::string folder = ns::Sandbox::resourcesDirectory() + "/sample-data/data";
  Sources sources;
  std::string error;
  // view_ stays null if either step fails, and error then holds the message of the one that did.
  if (SourcesFromDataFolder(folder, &sources, &error)) view_ = ShowMap(*window_, sources, kSampleHarbour, &error);
  if (!view_) {
    std::fprintf(stderr, "orvanta: --map: %s\n", error.c_str());
    g_failed = true;
    application.terminate();
    return false;
  }
  // Two fingers turn the map (a right drag in the desktop window).
  view_->setMapRotationGestureEnabled(true);
  if (g_staysOpen) {
    // A picture of the run (a script's screenshot, --screenshot) waits for the whole frame.
    ui::setFrameCompleteCheck([weak = std::weak_ptr<MapView>(view_), watch = FrameWatch()]() mutable {
      // A view that is gone counts as complete, so nothing waits for it.
      auto view = weak.lock();
      return !view || watch.look(*view);
    });
    return true;
  }
  started_ = ns::Clock::current()->now();
  std::weak_ptr<ui::Application> weak = application.weak_from_this();
  // The block keeps a plain this, so the delegate must outlive the timer; finish stops it.
  timer_ = ns::Timer::scheduledTimer(kPollInterval, true, [this, weak](ns::Timer&) {
    if (auto app = weak.lock()) poll(*app);
  });
  return true;
}

void MapOnlyAppDelegate::poll(ui::Application& application) {
  // The look comes before the time check, so a frame completing on the last tick still succeeds.
  if (watch_.look(*view_)) {
    finish(application, true);
  } else if (ns::Clock::current()->now() - started_ > kPatience) {
    finish(application, false);
  }
}

void MapOnlyAppDelegate::finish(ui::Application& application, bool complete) {
  if (timer_) timer_->invalidate();
  timer_.reset();
  const std::string path = ns::Sandbox::home() + "/map.png";
  std::shared_ptr<ui::Image> image = Snapshot(*view_);
  if (!image || !image->writePNG(path)) {
    std::fprintf(stderr, "orvanta: --map: cannot write the snapshot to %s\n", path.c_str());
    g_failed = true;
  } else if (!complete) {
    // The picture is kept for a look at what did draw, but it is not the map asked for.
    std::fprintf(stderr, "orvanta: --map: the frame was still incomplete after %g s; what did draw is in %s\n",
                 kPatience, path.c_str());
    g_failed = true;
  } else {
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
  }
  application.terminate();
}

}  // namespace maponly
