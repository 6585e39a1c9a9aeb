#include "platform/launcher/ApplicationMain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/dispatch/Queue.h"
#include "platform/launcher/Commands.h"
#include "platform/launcher/DesktopHost.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/launcher/FrameCompletion.h"
#include "platform/launcher/HomeClaim.h"
#include "platform/launcher/TerminationSignals.h"
#include "platform/launcher/TouchInjector.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Locale.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/Timer.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

#ifndef ORVANTA_BUNDLE_DIR
#error "ORVANTA_BUNDLE_DIR must name the build's bundle folder"
#endif
#ifndef ORVANTA_INSTALLED_RESOURCES
#error "ORVANTA_INSTALLED_RESOURCES must name the installed bundle, relative to the program's folder"
#endif

namespace ui {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, ApplicationFactory> applications;
  std::map<std::string, DelegateFactory> delegates;
  DesktopHostFactory desktopHost;
  std::string programUsage;
  std::optional<std::vector<std::string>> oneRunLinks;
};

Registry& TheRegistry() {
  // Never destroyed: classes register during static initialisation in any order.
  static Registry* registry = new Registry;
  return *registry;
}

template <class Factory>
Factory Find(const std::map<std::string, Factory>& factories, const std::string& name) {
  std::lock_guard lock(TheRegistry().mutex);
  auto found = factories.find(name);
  return found == factories.end() ? Factory() : found->second;
}

const char kUsageHead[] =
    "usage: %s [options]\n"
    "  --home DIR          the application's sandbox (default: $XDG_DATA_HOME/orvanta,\n"
    "                      else ~/.local/share/orvanta)\n"
    "  --resources DIR     the application bundle's resources (default: the installed\n"
    "                      bundle, " ORVANTA_INSTALLED_RESOURCES
    " from the program's folder,\n"
    "                      else the build's bundle)\n"
    "  --device phone|tablet\n"
    "  --screen WxH@SCALE  the screen in points and its scale, e.g. 390x844@3\n"
    "  --locale ID         the device's locale, e.g. de_DE\n"
    "  --run-for SECONDS   quit after this much time\n"
    "  --screenshot PNG    draw the key window to this file at exit\n";
const char kUsageWindow[] =
    "  --window            run in a desktop window, mouse and keys as touches and presses\n"
    "  --window-zoom Z     window pixels per point (default: 1 with --screen, else the\n"
    "                      largest up to 1 that fits the display)\n";
const char kUsageHelp[] = "  --help              show this text\n";

// The --commands option with every verb a script takes, wrapped under its description.
std::string CommandsUsage() {
  constexpr size_t kIndent = 22, kWidth = 88;
  std::string usage = "  --commands FILE|-   scripted input, a command a line:\n";
  std::string line(kIndent, ' ');
  const std::vector<std::string> verbs = commandVerbs();
  for (size_t i = 0; i < verbs.size(); ++i) {
    const std::string word = verbs[i] + (i + 1 < verbs.size() ? ", " : "\n");
    if (line.size() + word.size() > kWidth && line.size() > kIndent) {
      usage += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
      line.assign(kIndent, ' ');
    }
    line += word;
  }
  return usage + line;
}

void PrintUsage(FILE* stream, const std::string& program) {
  std::string programUsage;
  {
    std::lock_guard lock(TheRegistry().mutex);
    programUsage = TheRegistry().programUsage;
  }
  std::fprintf(stream, kUsageHead, program.c_str());
  std::fputs(CommandsUsage().c_str(), stream);
  std::fputs(kUsageWindow, stream);
  std::fputs(programUsage.c_str(), stream);
  std::fputs(kUsageHelp, stream);
}

struct Arguments {
  bool help = false;
  std::string home;
  std::string resources;
  UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
  std::optional<DeviceOptions> screen;
  std::optional<std::string> locale;
  std::optional<double> runFor;
  std::string screenshot;
  std::string commands;
  bool window = false;
  std::optional<double> windowZoom;
};

const char* const kWithValue[] = {"--home",    "--resources",  "--device",   "--screen",     "--locale",
                                  "--run-for", "--screenshot", "--commands", "--window-zoom"};

// The bundle installed with the program, when it runs from an installed place; else the
// bundle of the build it was made in.
std::string DefaultResources() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path installed = (self.parent_path() / ORVANTA_INSTALLED_RESOURCES).lexically_normal();
    if (fs::is_directory(installed, ec)) return installed.string();
  }
  return ORVANTA_BUNDLE_DIR;
}

// A whole finite decimal number, nothing before or after it.
std::optional<double> ParseNumber(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789.+-eE") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// "390x844@3": width and height in points, then the scale; all positive.
std::optional<DeviceOptions> ParseScreen(const std::string& text) {
  const size_t x = text.find('x');
  const size_t at = text.find('@');
  if (x == std::string::npos || at == std::string::npos || at < x) return std::nullopt;
  auto width = ParseNumber(text.substr(0, x));
  auto height = ParseNumber(text.substr(x + 1, at - x - 1));
  auto scale = ParseNumber(text.substr(at + 1));
  if (!width || !height || !scale || *width <= 0 || *height <= 0 || *scale <= 0) return std::nullopt;
  DeviceOptions screen;
  screen.screenWidth = *width;
  screen.screenHeight = *height;
  screen.screenScale = *scale;
  return screen;
}

// A language of two or three letters, then subtags of letters and digits after "_" or
// "-": "de", "de_DE", "zh-Hant-TW". Returned with "_" between the parts.
std::optional<std::string> ParseLocale(const std::string& text) {
  std::string id;
  size_t part = 0;
  size_t partLength = 0;
  for (char c : text) {
    if (c == '_' || c == '-') {
      if (partLength < (part == 0 ? 2 : 1)) return std::nullopt;
      id += '_';
      ++part;
      partLength = 0;
      continue;
    }
    const bool letter = std::isalpha(static_cast<unsigned char>(c));
    if (!(letter || (part > 0 && std::isdigit(static_cast<unsigned char>(c))))) return std::nullopt;
    if (++partLength > (part == 0 ? 3 : 8)) return std::nullopt;
    id += c;
  }
  if (partLength < (part == 0 ? 2 : 1)) return std::nullopt;
  return id;
}

// Returns an error text, or nothing when the arguments are good.
std::optional<std::string> Parse(int argc, char** argv, Arguments& arguments) {
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    std::optional<std::string> value;
    if (option.rfind("--", 0) != 0) return "unexpected argument \"" + option + "\"";
    if (size_t equals = option.find('='); equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
    }
    if (option == "--help" || option == "--window") {
      if (value) return option + " takes no value";
      (option == "--help" ? arguments.help : arguments.window) = true;
      continue;
    }
    if (!launcherOptionTakesValue(option)) return "unknown option " + option;
    if (!value) {
      if (i + 1 >= argc) return option + " needs a value";
      value = argv[++i];
    }
    auto malformed = [&](const char* expected) { return option + ": \"" + *value + "\" is not " + expected; };
    if (option == "--home" || option == "--resources") {
      if (value->empty()) return malformed("a folder");
      (option == "--home" ? arguments.home : arguments.resources) = *value;
    } else if (option == "--device") {
      if (*value == "phone")
        arguments.idiom = UserInterfaceIdiom::Phone;
      else if (*value == "tablet")
        arguments.idiom = UserInterfaceIdiom::Tablet;
      else
        return malformed("phone or tablet");
    } else if (option == "--screen") {
      arguments.screen = ParseScreen(*value);
      if (!arguments.screen) return malformed("WxH@SCALE");
    } else if (option == "--locale") {
      arguments.locale = ParseLocale(*value);
      if (!arguments.locale) return malformed("a locale identifier");
    } else if (option == "--screenshot") {
      if (value->empty()) return malformed("a file");
      arguments.screenshot = *value;
    } else if (option == "--run-for") {
      arguments.runFor = ParseNumber(*value);
      if (!arguments.runFor || *arguments.runFor < 0) return malformed("a number of seconds");
    } else if (option == "--commands") {
      if (value->empty()) return malformed("a file or -");
      arguments.commands = *value;
    } else if (option == "--window-zoom") {
      auto zoom = ParseNumber(*value);
      if (!zoom || *zoom <= 0 || *zoom > 8) return malformed("a zoom from 0 to 8");
      arguments.windowZoom = *zoom;
    }
  }
  return std::nullopt;
}

void PressKey(const std::string& key) {
  Event event;
  event.type = Event::Type::Presses;
  event.timestamp = ns::monotonicNow();
  event.presses = {Press{key}};
  sendToKeyWindow(event);
  event.phase = Event::Phase::Ended;
  sendToKeyWindow(event);
}

// The key window as the screen shows it; a black screen when there is none.
bool WriteScreenshot(const std::string& path) {
  const DeviceOptions device = DeviceOptions::current();
  std::shared_ptr<Image> image;
  if (Window* window = Window::keyWindow()) {
    image = renderView(*window, device.screenScale);
  } else {
    image = ImageRenderer({device.screenWidth, device.screenHeight}, device.screenScale, true).image({});
  }
  return image && image->writePNG(path);
}

// Where a script's input goes; remembers whether a screenshot it asked for could not be
// written (the message is the script runner's) or a step failed, for the exit status.
class ScriptTarget : public CommandTarget {
 public:
  bool writeScreenshot(const std::string& path) final {
    const bool written = write(path);
    screenshotFailed_ = screenshotFailed_ || !written;
    return written;
  }
  void fail(const std::string& message) final {
    CommandTarget::fail(message);
    stepFailed_ = true;
  }
  bool failed() const { return screenshotFailed_ || stepFailed_; }

 protected:
  virtual bool write(const std::string& path) = 0;

 private:
  bool screenshotFailed_ = false;
  bool stepFailed_ = false;
};

// Scripted input for the headless device: touches and keys go straight to the key window.
class HeadlessTarget : public ScriptTarget {
 public:
  void sendTouches(TouchPhase phase, const std::vector<Point>& points, double timestamp) override {
    if (auto event = touches_.touches(phase, points, timestamp)) sendToKeyWindow(*event);
  }
  void pressKey(const std::string& key) override { PressKey(key); }

 protected:
  bool write(const std::string& path) override { return WriteScreenshot(path); }

 private:
  TouchInjector touches_;
};

// Scripted input for a desktop window: touches go in as the window's own input.
class HostTarget : public ScriptTarget {
 public:
  explicit HostTarget(DesktopHost& host) : host_(host) {}
  void sendTouches(TouchPhase phase, const std::vector<Point>& points, double timestamp) override {
    host_.sendTouches(phase, points, timestamp);
  }
  void pressKey(const std::string& key) override {
    if (!host_.pressKey(key)) PressKey(key);
  }

 protected:
  bool write(const std::string& path) override { return host_.writeScreenshot(path); }

 private:
  DesktopHost& host_;
};

// The script's text, or nothing and why. A folder opens as a file does and fails only
// when read, by throwing, so it is refused by its kind before it is opened.
// A script is a page of verbs: a file far larger than this is no script (a device such as
// /dev/zero, or the wrong file), and would be read without end.
constexpr size_t kMaxScriptBytes = 1u << 20;

std::optional<std::string> ReadScript(const std::string& source, std::string* why) {
  const auto tooLarge = [&] {
    *why = "it is larger than " + std::to_string(kMaxScriptBytes) + " bytes";
    return std::nullopt;
  };
  int fd = STDIN_FILENO;
  if (source != "-") {
    // Without blocking: opening a pipe with no writer would wait for ever.
    fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      *why = std::generic_category().message(errno);
      return std::nullopt;
    }
    struct stat status {};
    const bool stated = ::fstat(fd, &status) == 0;
    const int statError = errno;
    if (!stated || !S_ISREG(status.st_mode) || uint64_t(status.st_size) > kMaxScriptBytes) {
      ::close(fd);
      if (!stated) {
        *why = std::generic_category().message(statError);
        return std::nullopt;
      }
      if (S_ISDIR(status.st_mode))
        *why = "it is a folder";
      else if (!S_ISREG(status.st_mode))
        *why = "it is not a regular file";
      else
        return tooLarge();
      return std::nullopt;
    }
  }
  // Standard input may be a pipe or a device: read to its end, within the bound.
  std::string script;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      if (fd != STDIN_FILENO) ::close(fd);
      *why = std::generic_category().message(error);
      return std::nullopt;
    }
    if (n == 0) break;
    if (script.size() + size_t(n) > kMaxScriptBytes) {
      if (fd != STDIN_FILENO) ::close(fd);
      return tooLarge();
    }
    script.append(buffer, size_t(n));
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return script;
}

// The run's window, which another start brings forward (main thread only), and whether
// there is one (read on the claim's listener thread).
DesktopHost* g_window = nullptr;
std::atomic<bool> g_hasWindow{false};

// Another start on the home brings the run's window forward, and the links it handed
// over reach the delegate as the platform hands links over.
bool DeliverToApplication(std::vector<std::string> links) {
  dispatch::async(dispatch::mainQueue(), [links = std::move(links)] {
    if (g_window) g_window->bringForward();
    if (links.empty()) return;
    std::shared_ptr<Application> application = Application::sharedApplication();
    std::shared_ptr<ApplicationDelegate> delegate = application ? application->delegate() : nullptr;
    if (!delegate) return;
    for (const std::string& link : links) delegate->applicationOpenURLOptions(*application, link, {});
  });
  return g_hasWindow;
}

enum class Claim { Ours, HandedOver, Failed };

// Claims the home for this run, or hands the links to the run that holds it. A claimant
// that is still starting (or has just ended) is looked for again for a few seconds. A
// claim that cannot be made at all leaves the run without one.
Claim ClaimHome(const std::string& program, const std::string& home, const std::vector<std::string>& links,
                std::unique_ptr<HomeClaim>* claim) {
  const std::string caches = ns::Sandbox::cachesDirectory();
  constexpr int kAttempts = 50;
  std::string error;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    error.clear();
    *claim = HomeClaim::claim(caches, DeliverToApplication, &error);
    if (*claim) return Claim::Ours;
    if (!error.empty()) {
      // A folder that takes no lock (or no socket) keeps no later start out; it does not
      // keep this one from running either.
      std::fprintf(stderr, "%s: warning: %s; another start on this home would not be noticed\n", program.c_str(),
                   error.c_str());
      return Claim::Ours;
    }
    bool windowForward = false;
    const HandOver handed = handLinksToClaimant(caches, links, &error, &windowForward);
    if (handed == HandOver::Delivered) {
      if (!links.empty() || !windowForward)
        std::printf("%s: handed %zu link%s to the application already running on %s\n", program.c_str(), links.size(),
                    links.size() == 1 ? "" : "s", home.c_str());
      if (windowForward)
        std::printf("%s: Orvanta is already running for this home; its window was brought forward\n", program.c_str());
      return Claim::HandedOver;
    }
    if (handed == HandOver::Refused) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "%s: another run holds %s and did not take the links: %s\n", program.c_str(), home.c_str(),
               error.c_str());
  return Claim::Failed;
}

std::string ProgramName(int argc, char** argv) {
  if (argc < 1 || !argv[0] || !*argv[0]) return "orvanta";
  return std::filesystem::path(argv[0]).filename().string();
}

}  // namespace

void registerApplicationClass(const std::string& name, ApplicationFactory factory) {
  std::lock_guard lock(TheRegistry().mutex);
  TheRegistry().applications[name] = std::move(factory);
}

void registerDelegateClass(const std::string& name, DelegateFactory factory) {
  std::lock_guard lock(TheRegistry().mutex);
  TheRegistry().delegates[name] = std::move(factory);
}

void setProgramUsage(const std::string& lines) {
  std::lock_guard lock(TheRegistry().mutex);
  TheRegistry().programUsage = lines;
}

bool launcherOptionTakesValue(const std::string& option) {
  return std::find(std::begin(kWithValue), std::end(kWithValue), option) != std::end(kWithValue);
}

void setOneRunPerHome(std::optional<std::vector<std::string>> links) {
  std::lock_guard lock(TheRegistry().mutex);
  TheRegistry().oneRunLinks = std::move(links);
}

void setDesktopHostFactory(DesktopHostFactory factory) {
  std::lock_guard lock(TheRegistry().mutex);
  TheRegistry().desktopHost = std::move(factory);
}

int ApplicationMain(int argc, char** argv, const char* applicationClassName, const char* delegateClassName) {
  const std::string program = ProgramName(argc, argv);
  Arguments arguments;
  if (auto error = Parse(argc, argv, arguments)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error->c_str());
    PrintUsage(stderr, program);
    return 2;
  }
  if (arguments.help) {
    PrintUsage(stdout, program);
    return 0;
  }

  const std::string delegateName = delegateClassName ? delegateClassName : "";
  DelegateFactory makeDelegate = Find(TheRegistry().delegates, delegateName);
  if (!makeDelegate) {
    std::fprintf(stderr, "%s: no application delegate class \"%s\" is registered yet\n", program.c_str(),
                 delegateName.c_str());
    return 1;
  }
  const std::string applicationName = applicationClassName ? applicationClassName : "";
  ApplicationFactory makeApplication = applicationName.empty()
                                           ? ApplicationFactory([] { return std::make_shared<Application>(); })
                                           : Find(TheRegistry().applications, applicationName);
  if (!makeApplication) {
    std::fprintf(stderr, "%s: no application class \"%s\" is registered yet\n", program.c_str(),
                 applicationName.c_str());
    return 1;
  }

  // The device, before the application sees any of it. Speech is heard on the machine's
  // own output (tests leave it silent).
  speech::setAudioOutput("");
  std::error_code ec;
  if (!arguments.resources.empty() && !std::filesystem::is_directory(arguments.resources, ec)) {
    std::fprintf(stderr, "%s: no resources folder at %s\n", program.c_str(), arguments.resources.c_str());
    return 1;
  }
  // Like a phone's sandbox, what the application makes is its user's alone: folders 0700,
  // files 0600 (LevelDB's and the libraries' too), whatever the shell's umask.
  ::umask(077);
  const std::string home = arguments.home.empty() ? ns::Sandbox::defaultHome() : arguments.home;
  if (!ns::Sandbox::setHome(home)) {
    std::fprintf(stderr, "%s: cannot create the sandbox in %s\n", program.c_str(), home.c_str());
    return 1;
  }
  std::optional<std::vector<std::string>> oneRunLinks;
  {
    std::lock_guard lock(TheRegistry().mutex);
    oneRunLinks = TheRegistry().oneRunLinks;
  }
  std::unique_ptr<HomeClaim> claim;
  if (oneRunLinks) {
    switch (ClaimHome(program, home, *oneRunLinks, &claim)) {
      case Claim::Ours:
        break;
      case Claim::HandedOver:
        return 0;
      case Claim::Failed:
        return 1;
    }
  }
  ns::Sandbox::setResourcesDirectory(arguments.resources.empty() ? DefaultResources() : arguments.resources);
  if (arguments.locale) {
    std::string language = *arguments.locale;
    std::replace(language.begin(), language.end(), '_', '-');
    ns::Locale::setCurrentLocaleIdentifier(*arguments.locale);
    ns::Locale::setPreferredLanguages(std::vector<std::string>{language});
  }
  DeviceOptions device = arguments.screen.value_or(DeviceOptions::forIdiom(arguments.idiom));
  device.idiom = arguments.idiom;
  DeviceOptions::setCurrent(device);

  std::optional<std::vector<Command>> commands;
  if (!arguments.commands.empty()) {
    std::string why;
    auto script = ReadScript(arguments.commands, &why);
    if (!script) {
      std::fprintf(stderr, "%s: cannot read the commands in %s: %s\n", program.c_str(), arguments.commands.c_str(),
                   why.c_str());
      return 1;
    }
    std::string error;
    commands = parseCommands(*script, error);
    if (!commands) {
      std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), arguments.commands.c_str(), error.c_str());
      return 2;
    }
  }
  // The window comes before the application: every GL context must be made on its display.
  std::unique_ptr<DesktopHost> host;
  if (arguments.window) {
    DesktopHostFactory makeHost;
    {
      std::lock_guard lock(TheRegistry().mutex);
      makeHost = TheRegistry().desktopHost;
    }
    host = makeHost ? makeHost() : nullptr;
    if (!host) {
      std::fprintf(stderr, "%s: this program has no desktop window\n", program.c_str());
      return 1;
    }
    std::string error;
    // A screen asked for is shown point for point unless a zoom is asked for too; the
    // device's own screen is fitted to the display.
    const std::optional<double> zoom = arguments.windowZoom ? arguments.windowZoom
                                       : arguments.screen   ? std::optional<double>(1)
                                                            : std::nullopt;
    if (!host->open(zoom, error)) {
      std::fprintf(stderr, "%s: cannot open a window: %s\n", program.c_str(), error.c_str());
      return 1;
    }
    g_window = host.get();
    g_hasWindow = true;
  }

  // A termination signal ends the run as a quit does, in every mode: the application
  // saves, then the run loop stops. The line comes at once, however long the main
  // thread's work at that moment takes, and says what becomes of that work.
  TerminationSignals signals(
      [program](int number, const std::string& work) {
        std::fprintf(stderr, "%s: %s: saving and ending%s%s\n", program.c_str(),
                     number == SIGINT ? "SIGINT" : "SIGTERM", work.empty() ? "" : "; ", work.c_str());
      },
      [](int) {
        if (auto application = Application::sharedApplication()) application->terminate();
      },
      program + ": a second signal: ending at once, without saving\n");

  setFrameCompleteCheck(nullptr);  // the application installs its own
  std::shared_ptr<Application> application = makeApplication();
  std::shared_ptr<ApplicationDelegate> delegate = application ? makeDelegate() : nullptr;
  if (!application || !delegate) {
    std::fprintf(stderr, "%s: the application could not be created\n", program.c_str());
    return 1;
  }
  application->setDelegate(std::move(delegate));
  Application::setSharedApplication(application);

  std::weak_ptr<Application> weakApplication = application;
  dispatch::async(dispatch::mainQueue(), [weakApplication] {
    if (auto app = weakApplication.lock()) app->finishLaunching({});
  });
  std::shared_ptr<ScriptTarget> target;
  if (commands) {
    if (host)
      target = std::make_shared<HostTarget>(*host);
    else
      target = std::make_shared<HeadlessTarget>();
    runCommands(*commands, target);
  }
  std::shared_ptr<ns::Timer> deadline;
  // A picture of an incomplete frame is kept for a look, but the run did not do what it was asked.
  auto incomplete = std::make_shared<bool>(false);
  if (arguments.runFor) {
    // The picture at the end shows a complete frame, however long it takes to draw.
    const bool picture = !arguments.screenshot.empty();
    deadline = ns::Timer::scheduledTimer(*arguments.runFor, false, [weakApplication, picture, incomplete](ns::Timer&) {
      auto end = [weakApplication, incomplete](bool complete) {
        if (!complete) std::fprintf(stderr, "the frame was still incomplete after %g s\n", kFramePatience);
        *incomplete = !complete;
        if (auto app = weakApplication.lock()) app->terminate();
      };
      if (picture)
        whenFrameComplete(end);
      else
        end(true);
    });
  }
  while (!application->isTerminating()) ns::RunLoop::main().run();
  if (deadline) deadline->invalidate();
  int status = (target && target->failed()) || *incomplete ? 1 : 0;
  if (const int caught = TerminationSignals::received()) status = 128 + caught;
  const bool shot = arguments.screenshot.empty() ||
                    (host ? host->writeScreenshot(arguments.screenshot) : WriteScreenshot(arguments.screenshot));
  if (!shot) {
    std::fprintf(stderr, "%s: cannot write the screenshot to %s\n", program.c_str(), arguments.screenshot.c_str());
    status = 1;
  }
  g_hasWindow = false;
  g_window = nullptr;
  if (host) host->runEnds(status);
  Application::setSharedApplication(nullptr);
  return status;
}

}  // namespace ui
