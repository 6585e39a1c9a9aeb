// From start to the final picture of Monaco's harbour at zoom 15 in an 800 x 600 window,
// and the resident set once it is there: the application beside navit (the Debian package,
// its map made by its maptool from the same extract the sample maps are built from), both
// in windows of the same virtual X server, launched in turn (ours, navit, ours, ...).
//
// The picture is read from the X server's screen: a launch's picture is final once the
// screen has not changed for kQuiet seconds, and the launch took the time from starting
// the program to the screen's last change. The resident set is read when the picture is
// final. Both programs start on a home that has run once (their data in place, the view
// on the harbour), after one launch each that is not counted, so both read a warm cache.
//
// Counters: the medians of the rounds (seconds, MiB), their ratios, and the load average
// over the last minute when the run ended. ORVANTA_BENCH_ROUNDS sets the rounds (5);
// ORVANTA_BENCH_SCREENSHOT names a folder that gets each program's last final picture.
// Needs Xvfb, navit and maptool: `scripts/setup bench`.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/WorldCoordinates.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::ChildProcess;

constexpr int kWidth = 800, kHeight = 600;
// The harbour and the zoom both programs show.
constexpr double kLatitude = 43.7384, kLongitude = 7.4246;
constexpr int kZoom = 15;
// navit's zoom is a scale, smaller nearer; this one shows about the ground zoom 15 shows
// in the same window (the harbour's width on the screen compared in the two pictures).
constexpr int kNavitZoom = 64;
// A picture unchanged this long is final; a look at the screen every kLook seconds.
constexpr double kQuiet = 3.0;
constexpr double kLook = 0.02;
// The longest a launch may take to settle: minutes, on a machine with every core busy.
constexpr double kPatience = 180;

const std::string kExtract = std::string(ORVANTA_SOURCE_DIR) + "/resources/sample-data/osrm_monaco.osm.pbf";

int Rounds() {
  const char* rounds = std::getenv("ORVANTA_BENCH_ROUNDS");
  return rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 5;
}

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

bool Found(const char* program) { return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0; }

// The resident set of a process in KiB, 0 when it is gone.
double ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6);
  return 0;
}

// A virtual X server of the window's size and a connection that reads its screen.
class VirtualScreen {
 public:
  explicit VirtualScreen(const std::string& folder)
      : server_({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-br", "-screen", "0",
                 std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24"},
                {}, folder, "xvfb") {
    // The server picks a free display and says which on its standard output.
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
      const std::string out = server_.out();
      if (!out.empty() && out.back() == '\n') {
        name_ = ":" + out.substr(0, out.size() - 1);
        display_ = XOpenDisplay(name_.c_str());
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~VirtualScreen() {
    if (display_) XCloseDisplay(display_);
    server_.signal(SIGTERM);
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  bool ready() const { return display_ != nullptr; }
  const std::string& name() const { return name_; }

  // A digest of the screen's pixels now.
  size_t look() {
    XImage* image = grab();
    if (!image) return 0;
    const size_t digest = std::hash<std::string_view>()(
        std::string_view(image->data, static_cast<size_t>(image->bytes_per_line) * image->height));
    XDestroyImage(image);
    return digest;
  }

  // The screen now as a PNG file.
  bool write(const std::string& path) {
    XImage* image = grab();
    if (!image) return false;
    testsupport::RgbaImage picture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        uint8_t* out = picture.at(x, y);
        out[0] = (pixel >> 16) & 0xff;
        out[1] = (pixel >> 8) & 0xff;
        out[2] = pixel & 0xff;
        out[3] = 0xff;
      }
    }
    XDestroyImage(image);
    return testsupport::WritePng(path, picture);
  }

 private:
  XImage* grab() {
    return XGetImage(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  }

  ChildProcess server_;
  std::string name_;
  Display* display_ = nullptr;
};

struct Launch {
  double seconds = 0;
  double mebibytes = 0;
  std::string error;
};

// Starts the program, watches the screen until its picture is final, notes the time of
// the last change and the resident set, then ends the program.
Launch Measure(VirtualScreen& screen, const std::vector<std::string>& arguments, std::vector<std::string> environment,
               const std::string& folder, const std::string& name) {
  environment.push_back("DISPLAY=" + screen.name());
  size_t last = screen.look();
  const Clock::time_point start = Clock::now();
  ChildProcess program(arguments, environment, folder, name);
  Clock::time_point changed = start;
  bool drawn = false;
  Launch launch;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kLook));
    const Clock::time_point now = Clock::now();
    const size_t picture = screen.look();
    if (picture != last) {
      last = picture;
      changed = now;
      drawn = true;
    } else if (drawn && Seconds(changed, now) >= kQuiet) {
      launch.seconds = Seconds(start, changed);
      launch.mebibytes = ResidentKiB(program.pid()) / 1024;
      if (const char* folder = std::getenv("ORVANTA_BENCH_SCREENSHOT")) {
        fs::create_directories(folder);
        screen.write(std::string(folder) + "/" + name + ".png");
      }
      break;
    }
    if (program.waitFor(0)) {
      launch.error = name + " ended before its picture settled: " + program.err();
      return launch;
    }
    if (Seconds(start, now) > kPatience) {
      launch.error = name + " still changed the screen after " + std::to_string(kPatience) + " s";
      break;
    }
  }
  program.signal(SIGTERM);
  if (!program.waitFor(60)) program.signal(SIGKILL);
  program.wait();
  if (launch.error.empty() && launch.mebibytes == 0) launch.error = name + ": no resident set to read";
  return launch;
}

// navit's map of the extract, made once into the reference's work folder.
std::optional<std::string> NavitMap(std::string& error) {
  const fs::path work = NAVIT_REFERENCE_WORK;
  const fs::path map = work / "monaco.bin";
  if (fs::exists(map)) return map.string();
  fs::create_directories(work);
  const std::string command = "cd '" + work.string() + "' && maptool --protobuf -i '" + kExtract +
                              "' monaco.tmp.bin >maptool.log 2>&1 && mv monaco.tmp.bin monaco.bin";
  if (std::system(command.c_str()) != 0 || !fs::exists(map)) {
    error = "maptool could not make the map: see " + (work / "maptool.log").string();
    return std::nullopt;
  }
  return map.string();
}

// The installed navit.xml with the map, the view on the harbour, the window's size, and
// no GPS receiver to wait for.
std::optional<std::string> NavitConfig(const std::string& map, std::string& error) {
  std::string text = testsupport::ReadFile("/etc/navit/navit.xml");
  struct Change {
    std::regex pattern;
    std::string replacement;
  };
  const Change changes[] = {
      {std::regex(R"(<navit center="[^"]*" zoom="[^"]*" tracking="1")"),
       "<navit center=\"" + std::to_string(kLongitude) + " " + std::to_string(kLatitude) + "\" zoom=\"" +
           std::to_string(kNavitZoom) +
           "\" tracking=\"0\""},
      {std::regex(R"(<graphics type="gtk_drawing_area"/>)"),
       "<graphics type=\"gtk_drawing_area\" w=\"" + std::to_string(kWidth) + "\" h=\"" + std::to_string(kHeight) +
           "\"/>"},
      {std::regex(R"(<xi:include href="\$NAVIT_SHAREDIR/maps/\*\.xml"/>)"),
       "<map type=\"binfile\" enabled=\"yes\" data=\"" + map + "\"/>"},
      {std::regex(R"(name="Local GPS" profilename="car" enabled="yes")"),
       "name=\"Local GPS\" profilename=\"car\" enabled=\"no\""},
  };
  for (const Change& change : changes) {
    if (!std::regex_search(text, change.pattern)) {
      error = "/etc/navit/navit.xml is not the one this bench knows";
      return std::nullopt;
    }
    text = std::regex_replace(text, change.pattern, change.replacement, std::regex_constants::format_first_only);
  }
  return text;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_StartToHarbourBesideNavit(benchmark::State& state) {
  for (const char* program : {"Xvfb", "navit", "maptool"})
    if (!Found(program)) return state.SkipWithError((std::string(program) + " is missing: run scripts/setup bench").c_str());
  std::string error;
  const std::optional<std::string> map = NavitMap(error);
  const std::optional<std::string> config = map ? NavitConfig(*map, error) : std::nullopt;
  if (!config) return state.SkipWithError(error.c_str());

  for (auto _ : state) {
    testsupport::TempDir dir;
    VirtualScreen screen(dir.path().string());
    if (!screen.ready()) return state.SkipWithError("Xvfb did not start");

    const std::string navitHome = dir.file("navit-home");
    fs::create_directories(navitHome);
    testsupport::WriteFile(dir.file("navit.xml"), *config);
    const std::vector<std::string> navit = {"navit", "-c", dir.file("navit.xml")};
    const std::vector<std::string> navitEnvironment = {"HOME=" + navitHome};

    // Our home runs once first, with its settings on the harbour: the bundled data goes
    // into place, and the first launch's questions are asked and gone.
    const std::string home = dir.file("home");
    const Vec2Cd harbour = LonLatToWorldCd(kLongitude, kLatitude);
    testsupport::WriteFile(home + "/Library/Preferences/com.quenvale.orvanta.plist",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                           "<key>LastX</key><real>" + std::to_string(harbour.x) + "</real>\n"
                           "<key>LastY</key><real>" + std::to_string(harbour.y) + "</real>\n"
                           "<key>LastZ</key><integer>" + std::to_string(kZoom) + "</integer>\n</dict>\n</plist>\n");
    const std::vector<std::string> ours = {
        ORVANTA_EXECUTABLE, "--window", "--screen", std::to_string(kWidth) + "x" + std::to_string(kHeight) + "@1",
        "--home", home, "--resources", ORVANTA_BUNDLE_DIR};
    testsupport::WriteFile(dir.file("first.commands"), "wait-idle\nquit\n");
    std::vector<std::string> first = ours;
    first.insert(first.end(), {"--commands", dir.file("first.commands")});
    {
      ChildProcess once(first, {"DISPLAY=" + screen.name()}, dir.path().string(), "first");
      if (once.wait() != 0) return state.SkipWithError(("the first launch failed: " + once.err()).c_str());
    }

    std::vector<double> ourSeconds, navitSeconds, ourMiB, navitMiB;
    // Round 0 warms the caches and is not counted.
    for (int round = 0; round <= Rounds(); ++round) {
      const Launch a = Measure(screen, ours, {}, dir.path().string(), "orvanta");
      if (!a.error.empty()) return state.SkipWithError(a.error.c_str());
      const Launch b = Measure(screen, navit, navitEnvironment, dir.path().string(), "navit");
      if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
      if (round == 0) continue;
      ourSeconds.push_back(a.seconds);
      navitSeconds.push_back(b.seconds);
      ourMiB.push_back(a.mebibytes);
      navitMiB.push_back(b.mebibytes);
    }
    state.counters["ours_s"] = Median(ourSeconds);
    state.counters["navit_s"] = Median(navitSeconds);
    state.counters["time_ratio"] = Median(ourSeconds) / Median(navitSeconds);
    state.counters["ours_MiB"] = Median(ourMiB);
    state.counters["navit_MiB"] = Median(navitMiB);
    state.counters["memory_ratio"] = Median(ourMiB) / Median(navitMiB);
  }
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
}
BENCHMARK(BM_StartToHarbourBesideNavit)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
