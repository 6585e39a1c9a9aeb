// The launched application as a desktop user meets it: the device turned (F4 in the
// window) while the menu and an alert are up, Return and Escape on alerts, the window
// closed or destroyed by the desktop, the first export's sheet, which the menu's hint
// must not cover, and the wheel and the right button beside the window's sides.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/WorldCoordinates.h"
#include "platform/ns/Value.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/Patience.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"

// Last: Xlib's header defines words such as None and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

// The phone's screen the journeys run on.
constexpr const char kScreen[] = "390x844@1";

std::vector<std::string> AppRun(const TempDir& dir, const std::string& name, const std::string& script,
                                std::vector<std::string> more = {}) {
  const std::string path = dir.file(name + ".commands");
  testsupport::WriteFile(path, script);
  std::vector<std::string> args = {
      ORVANTA_EXECUTABLE, "--home", dir.file(name + "-home"), "--resources", ORVANTA_BUNDLE_DIR, "--screen", kScreen,
      "--commands",       path};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The launched program's environment and the test's own variables.
std::vector<std::string> Environment(const std::vector<std::string>& more = {}) {
  std::vector<std::string> all = testsupport::LaunchEnvironment();
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

std::optional<ns::Value> StoredSettings(const std::string& home) {
  std::ifstream file(home + "/Library/Preferences/com.quenvale.orvanta.plist", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  return ns::Value::fromPropertyList(bytes);
}

std::optional<bool> StoredFlag(const std::string& home, const char* key) {
  const std::optional<ns::Value> settings = StoredSettings(home);
  const ns::Value* value = settings ? settings->find(key) : nullptr;
  if (!value) return std::nullopt;
  return value->boolValue();
}

// The mean brightness of a rectangle of a picture.
double Brightness(const testsupport::RgbaImage& image, int x0, int y0, int x1, int y1) {
  double sum = 0;
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = image.at(x, y);
      sum += (p[0] + p[1] + p[2]) / 3.0;
      ++count;
    }
  }
  return count ? sum / count : 0;
}

// The menu's first hint comes over the menu; the device turns under both. The alert,
// its dimming and the menu take the landscape window whole: OK is still on screen and
// answers, and the dimming covers the part that was beyond the portrait screen.
TEST(WindowReachTest, TurnedWithTheMenuAndAnAlertUpBothFollowTheWindow) {
  TempDir dir;
  const std::string script = testsupport::kFirstLaunchAnswers + testsupport::kMenuButton +
                             "wait-text Hint\n"
                             "key F4\n"
                             "wait-idle\n"
                             "screenshot " +
                             dir.file("alert.png") +
                             "\n"
                             "tap-text OK\n"
                             "wait-gone Hint\n"
                             "wait-idle\n"
                             "screenshot " +
                             dir.file("menu.png") + "\nquit\n";
  ChildProcess run(AppRun(dir, "turned", script, {"--window"}), Environment({"SDL_VIDEODRIVER=offscreen"}),
                   dir.path().string(), "turned");
  ASSERT_EQ(run.wait(), 0) << run.err();
  testsupport::RgbaImage alert, menu;
  ASSERT_TRUE(testsupport::ReadPng(dir.file("alert.png"), &alert));
  ASSERT_TRUE(testsupport::ReadPng(dir.file("menu.png"), &menu));
  ASSERT_EQ(alert.width, 844);
  ASSERT_EQ(alert.height, 390);
  ASSERT_EQ(menu.width, 844);
  // Beyond the portrait width the alert's dimming lies over the menu's rows, and goes with it.
  const double dimmed = Brightness(alert, 600, 280, 840, 385), clear = Brightness(menu, 600, 280, 840, 385);
  EXPECT_LT(dimmed, clear - 15) << "dimmed " << dimmed << ", clear " << clear;
}

// Return presses an alert's default action and Escape its cancel one: the first launch's
// hint has only OK, which either key answers; the offer of sync has Yes as its default
// and No as its cancel action, and the answer is stored.
TEST(WindowReachTest, ReturnAndEscapeAnswerTheAlertOnTop) {
  struct Case {
    const char* hintKey;
    const char* offerKey;
    bool syncEnabled;
  };
  for (const Case& c : {Case{"Escape", "Return", true}, Case{"Return", "Escape", false}}) {
    SCOPED_TRACE(c.offerKey);
    TempDir dir;
    const std::string script = std::string("wait-text OK\nkey ") + c.hintKey + "\nwait-text No\nkey " + c.offerKey +
                               "\nwait-gone No\nwait-gone Yes\nwait-idle\nquit\n";
    ChildProcess run(AppRun(dir, "keys", script, {"--window"}), Environment({"SDL_VIDEODRIVER=offscreen"}),
                     dir.path().string(), "keys");
    ASSERT_EQ(run.wait(), 0) << run.err();
    EXPECT_EQ(StoredFlag(dir.file("keys-home"), "SyncEnabled").value_or(false), c.syncEnabled) << run.err();
  }
}

// Menu > Export > GPX on a new home: the sheet's "Save to Documents" takes the tap at once.
// The closed menu's hint waits until the sheet and what it said are gone.
TEST(WindowReachTest, TheFirstExportSheetIsNotCoveredByTheMenusHint) {
  TempDir dir;
  const std::string script = testsupport::kFirstLaunchAnswers + testsupport::kMenuButton +
                             "tap-text OK\n"
                             "drag 195 700 195 200 0.5\n"
                             "wait-idle\n"
                             "tap-text Export\n"
                             "tap-text GPX\n"
                             "tap-text Save to Documents\n"
                             "tap-text OK\n"
                             "wait-text Hint\n"
                             "tap-text OK\n"
                             "wait-gone Hint\n"
                             "quit\n";
  ChildProcess run(AppRun(dir, "export", script), Environment(), dir.path().string(), "export");
  ASSERT_EQ(run.wait(), 0) << run.err();
  size_t saved = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("export-home") + "/Documents"))
    saved += entry.path().extension() == ".gpx";
  EXPECT_EQ(saved, 1u);
}

// Escape leaves each screen as its own way out does: the menu as its Map button (the hint
// of how to open it again follows), the menu's search as its Cancel, the pushed screens
// (Favorites, a group and a pin, Settings, Travel Guides and an article, Help, Maps and
// Offline Maps) as their back buttons; on the map it does nothing.
TEST(WindowReachTest, EscapeLeavesEachScreenByItsOwnWayOut) {
  struct Screen {
    const char* name;
    std::string reach;  // from the menu's top, until the screen shows
    std::string left;   // after Escape, until its way out has been taken
  };
  const std::string menu = "wait-text Nearby\nwait-idle\n";
  const std::string lower = "drag 200 700 200 150 1\nwait-idle\n", upper = "drag 200 150 200 700 1\nwait-idle\n";
  const Screen screens[] = {
      {"the menu's search",
       "tap-text Search places, pins and guides\ntype Monaco\nwait-idle\nwait-text Cancel\n",
       "wait-gone Cancel\nwait-text Search places, pins and guides\n" + menu},
      {"Favorites", "tap-text Favorites\nwait-text Search in Favorites\nwait-gone Nearby\nwait-idle\n",
       "wait-gone Search in Favorites\n" + menu},
      {"a group", "tap-text Groups\ntap-text cafes\nwait-text La Rascasse\nwait-idle\n",
       "wait-gone La Rascasse\nwait-text cafes\nkey Escape\n" + menu},
      {"a pin", "tap-text Groups\ntap-text cafes\ntap-text La Rascasse\nwait-text Add Photo\nwait-idle\n",
       "wait-gone Add Photo\nwait-text Cafe de Paris\nkey Escape\nwait-text cafes\nkey Escape\n" + menu},
      {"Settings", "tap-text Settings\nwait-text Distance Unit\nwait-idle\n", "wait-gone Distance Unit\n" + menu},
      {"Travel Guides", "tap-text Travel Guides\nwait-text Bodmin Moor\nwait-idle\n", "wait-gone Bodmin Moor\n" + menu},
      {"an article", "tap-text Travel Guides\nwait-text Bodmin Moor\nwait-idle\ntap-text Bodmin\nwait-gone Bodmin Moor\nwait-idle\n",
       "wait-text Bodmin Moor\nwait-idle\nkey Escape\nwait-gone Bodmin Moor\n" + menu},
      {"Help", lower + "tap-text Help\nwait-text General Usage\nwait-idle\n",
       "wait-gone General Usage\nwait-text Help\n" + upper + menu},
      {"Maps", "tap-text Maps\nwait-text Offline Maps\nwait-gone Nearby\nwait-idle\n", "wait-gone Offline Maps\n" + menu},
      {"Offline Maps", "tap-text Maps\ntap-text Offline Maps\nwait-text ~1 MB - Downloaded\nwait-idle\n",
       "wait-gone ~1 MB - Downloaded\nwait-text Offline Maps\nwait-idle\nkey Escape\n" + menu},
  };
  TempDir dir;
  const std::string csv = dir.file("cafes.csv");
  testsupport::WriteFile(csv, "name,lat,lon\nCafe de Paris,43.73930,7.42740\nLa Rascasse,43.73520,7.42290\n");
  std::string script = testsupport::kFirstLaunchAnswers +
                       "wait-text cafes\nwait-idle\ntap-text Import\ntap-text Close\nwait-idle\n" +
                       testsupport::kOpenMenu + menu;
  for (const Screen& screen : screens)
    script += std::string("# ") + screen.name + "\n" + screen.reach + "key Escape\n" + screen.left;
  // The menu's own way out is its Map button, after which the hint of how to open it
  // again comes; on the map Escape changes nothing.
  script += "key Escape\nwait-gone Nearby\nwait-text Hint\ntap-text OK\nwait-gone Hint\nwait-idle\n"
            "screenshot " + dir.file("map.png") + "\nkey Escape\nwait-idle\nscreenshot " + dir.file("still.png") +
            "\nquit\n";
  ChildProcess run(AppRun(dir, "escape", script, {"--window", "--open", csv}),
                   Environment({"SDL_VIDEODRIVER=offscreen"}), dir.path().string(), "escape");
  ASSERT_EQ(run.wait(), 0) << run.err();
  testsupport::RgbaImage map, still;
  ASSERT_TRUE(testsupport::ReadPng(dir.file("map.png"), &map));
  ASSERT_TRUE(testsupport::ReadPng(dir.file("still.png"), &still));
  EXPECT_EQ(map.pixels, still.pixels);
}

// On a tablet the import's sheet leaves by its Cancel: nothing is imported.
TEST(WindowReachTest, EscapeCancelsTheTabletsImportSheet) {
  TempDir dir;
  const std::string csv = dir.file("cafes.csv");
  testsupport::WriteFile(csv, "name,lat,lon\nCafe de Paris,43.73930,7.42740\nLa Rascasse,43.73520,7.42290\n");
  const std::string home = dir.file("tablet-home");
  testsupport::WriteFile(dir.file("tablet.commands"),
                         "wait-idle\ntap-text OK\nwait-idle\ntap-text OK\ntap-text No\nwait-idle\n"
                         "wait-text cafes\nwait-text Cancel\nwait-idle\nkey Escape\nwait-gone cafes\nwait-idle\n"
                         "tap-text Favorites\nwait-idle\nwait-gone cafes\nquit\n");
  ChildProcess run({ORVANTA_EXECUTABLE, "--home", home, "--resources", ORVANTA_BUNDLE_DIR, "--device", "tablet",
                    "--screen", "1024x768@1", "--window", "--commands", dir.file("tablet.commands"), "--open", csv},
                   Environment({"SDL_VIDEODRIVER=offscreen"}), dir.path().string(), "tablet");
  ASSERT_EQ(run.wait(), 0) << run.err();
}

// ---- The window closed by the desktop, under a virtual X server.

// The shown window of the process `pid` (SDL names it in _NET_WM_PID) at any depth below
// `under`: a window manager puts a client's window inside a frame of its own. 0 when there
// is none.
::Window ClientWindowOf(Display* display, ::Window under, long pid) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  ::Window found = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1 && format == 32 && *reinterpret_cast<long*>(data) == pid)
      found = children[i];
    if (data) XFree(data);
    if (!found) found = ClientWindowOf(display, children[i], pid);
  }
  if (children) XFree(children);
  return found;
}

// The shown window of the process `pid`, or 0.
::Window ShownWindowOf(Display* display, long pid) { return ClientWindowOf(display, DefaultRootWindow(display), pid); }

// A process of the test (a virtual X server, a program held or waiting for ever) ends with
// it, a failed test too: it is waited for on the way out.
struct EndedOnLeaving {
  ChildProcess& child;
  int number = SIGTERM;
  ~EndedOnLeaving() { child.signal(number); }
};

// A virtual X server of the test's own (the default screen, or the one given), ended when
// the test leaves; `display` is empty when it did not start.
struct VirtualDisplay {
  explicit VirtualDisplay(const TempDir& dir, const std::string& screen = "")
      : server(screen.empty() ? testsupport::VirtualDisplayServer()
                              : std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                                         screen},
               {}, dir.path().string(), "xvfb"),
        display(testsupport::DisplayOf(server)) {}
  ChildProcess server;
  const EndedOnLeaving end{server};
  const std::string display;
};

// The first launch's questions answered, then ready.png written and the program left standing.
std::string StandingScript(const TempDir& dir) {
  return testsupport::kFirstLaunchAnswers + "screenshot " + dir.file("ready.png") + "\nwait 3600\n";
}

// Once the launched window's script has written `ready` (ready.png): the program's display
// opened, and its window found there, for the test to send the desktop's events to.
::testing::AssertionResult ShownWhenReady(const TempDir& dir, const ChildProcess& run, const std::string& display,
                                          Display** x, ::Window* window, const std::string& ready = "ready.png") {
  if (!testsupport::eventually([&] { return std::filesystem::exists(dir.file(ready)); }))
    return ::testing::AssertionFailure() << "the script never came to " << ready << "\n" << run.err();
  *x = XOpenDisplay(display.c_str());
  if (!*x) return ::testing::AssertionFailure() << "cannot open the display " << display;
  if (!testsupport::eventually([&] { return (*window = ShownWindowOf(*x, run.pid())) != 0; }))
    return ::testing::AssertionFailure() << "no window of the program is shown\n" << run.err();
  return ::testing::AssertionSuccess();
}

// Input that the X server makes as from its own devices (XTEST's FakeInput): each event
// is stamped with the server's time when it is made, `delayMs` after the request comes.
// The request as the protocol lays it out, put in Xlib's buffer as its extension
// libraries put theirs.
extern "C" void* _XGetRequest(Display* display, unsigned char type, size_t bytes);

bool FakeInput(Display* x, int type, unsigned detail, int rootX, int rootY, uint32_t delayMs) {
  struct Request {
    uint8_t major, minor;
    uint16_t length;
    uint8_t type, detail;
    uint16_t pad0;
    uint32_t delayMs, root, pad1, pad2;
    int16_t rootX, rootY;
    uint32_t pad3;
    uint16_t pad4;
    uint8_t pad5, device;
  };
  static_assert(sizeof(Request) == 36);
  constexpr uint8_t kFakeInput = 2;
  int major = 0, firstEvent = 0, firstError = 0;
  if (!XQueryExtension(x, "XTEST", &major, &firstEvent, &firstError)) return false;
  auto* request = static_cast<Request*>(_XGetRequest(x, static_cast<unsigned char>(major), sizeof(Request)));
  if (!request) return false;
  // Xlib has set the major opcode and the length.
  request->minor = kFakeInput;
  request->type = static_cast<uint8_t>(type);
  request->detail = static_cast<uint8_t>(detail);
  request->pad0 = 0;
  request->delayMs = delayMs;
  // None: the pointer's screen. A motion's position is absolute (detail 0).
  request->root = 0;
  request->pad1 = request->pad2 = request->pad3 = 0;
  request->rootX = static_cast<int16_t>(rootX);
  request->rootY = static_cast<int16_t>(rootY);
  request->pad4 = 0;
  request->pad5 = request->device = 0;
  return true;
}

// Whether the program ended within `seconds` of what the test sent; it is killed if not.
bool EndedWithin(ChildProcess& run, double seconds, Display* x) {
  const bool ended = run.waitFor(seconds);
  if (!ended) run.signal(SIGKILL);
  XCloseDisplay(x);
  return ended;
}

// A desktop's close button asks the window with WM_DELETE_WINDOW; a tool such as xdotool
// (windowclose) destroys it. Either way the program says so in one line, saves and ends.
TEST(WindowReachTest, UnderXvfbAWindowClosedFromOutsideSavesAndEnds) {
  if (!std::getenv("ORVANTA_WINDOW_XVFB")) GTEST_SKIP() << "run by the ctest labelled window";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is missing: no X test";
  struct Case {
    const char* name;
    bool destroy;
    const char* said;
  };
  for (const Case& c : {Case{"delete", false, "the window was closed: saving and ending"},
                        Case{"destroy", true, "the window was destroyed: saving and ending"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const VirtualDisplay xvfb(dir);
    const std::string& display = xvfb.display;
    ASSERT_FALSE(display.empty()) << xvfb.server.err();
    ChildProcess run(AppRun(dir, "closed", StandingScript(dir), {"--window"}), Environment({"DISPLAY=" + display}),
                     dir.path().string(), "window");
    Display* x = nullptr;
    ::Window window = 0;
    ASSERT_TRUE(ShownWhenReady(dir, run, display, &x, &window));
    if (c.destroy) {
      XDestroyWindow(x, window);
    } else {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(x, window, False, NoEventMask, &event);
    }
    XSync(x, False);

    constexpr double kEndPatience = 120;
    ASSERT_TRUE(EndedWithin(run, kEndPatience, x)) << "still running " << kEndPatience << " s after the window went\n"
                                                   << run.err();
    const std::string err = run.err();
    EXPECT_EQ(run.wait(), 0) << err;
    ASSERT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(err.find("saving and ending"), err.rfind("saving and ending")) << err;
    EXPECT_EQ(err.find("X Error"), std::string::npos) << err;
    EXPECT_EQ(StoredFlag(dir.file("closed-home"), "AppExitedNormally"), true);
  }
}

// A member of a group held a second while the program was too busy to read the desktop's
// input: the press and its release are read together, yet the hold is the one the X
// server stamped, so the member is shown on the map as a long press shows it, and its
// screen, which a tap opens, is never shown.
TEST(WindowReachTest, UnderXvfbAMemberHeldWhileTheProgramWasBusyIsStillALongPress) {
  if (!std::getenv("ORVANTA_WINDOW_XVFB")) GTEST_SKIP() << "run by the ctest labelled window";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is missing: no X test";
  TempDir dir;
  const std::string csv = dir.file("cafes.csv");
  testsupport::WriteFile(csv, "name,lat,lon\nCafe de Paris,43.73930,7.42740\nLa Rascasse,43.73520,7.42290\n");
  const VirtualDisplay xvfb(dir);
  const std::string& display = xvfb.display;
  ASSERT_FALSE(display.empty()) << xvfb.server.err();
  const std::string script = testsupport::kFirstLaunchAnswers +
                             "wait-text cafes\nwait-idle\n"
                             "tap-text Import\ntap-text Close\nwait-idle\n" +
                             testsupport::kMenuButton +
                             "tap-text OK\ntap-text Groups\ntap-text cafes\nwait-text 2 items\nwait-idle\n"
                             "screenshot " +
                             dir.file("ready.png") +
                             "\n"
                             // The group's screen goes either way; a tap would open the
                             // member's screen, with its Rename.
                             "wait-gone 2 items\nwait-idle\nwait-gone Rename\nquit\n";
  ChildProcess run(AppRun(dir, "held", script, {"--window", "--open", csv}), Environment({"DISPLAY=" + display}),
                   dir.path().string(), "window");
  const EndedOnLeaving endRun{run, SIGKILL};
  Display* x = nullptr;
  ::Window window = 0;
  ASSERT_TRUE(ShownWhenReady(dir, run, display, &x, &window));
  // La Rascasse's row, the group's second, pressed for a second while the program is held
  // (SIGSTOP): the X server makes and stamps the press and the release itself, and the
  // program, continued, reads them together.
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  ASSERT_TRUE(XTranslateCoordinates(x, window, DefaultRootWindow(x), 200, 562, &rootX, &rootY, &child));
  ASSERT_TRUE(FakeInput(x, MotionNotify, 0, rootX, rootY, 0));
  XSync(x, False);
  run.signal(SIGSTOP);
  ASSERT_TRUE(testsupport::eventually([&] { return testsupport::Stopped(run.pid()); })) << run.err();
  ASSERT_TRUE(FakeInput(x, ButtonPress, Button1, 0, 0, 0));
  ASSERT_TRUE(FakeInput(x, ButtonRelease, Button1, 0, 0, 1000));
  // Answered once the server has released the button.
  XSync(x, False);
  run.signal(SIGCONT);

  constexpr double kEndPatience = 180;
  ASSERT_TRUE(EndedWithin(run, kEndPatience, x)) << "still running " << kEndPatience << " s after the press\n"
                                                 << run.err();
  EXPECT_EQ(run.wait(), 0) << run.err();
}

// ---- The wheel and the right button over the map, under a virtual X server.

// The scale bar on the first launch's map, and once the wheel has zoomed it in.
constexpr const char kStartScale[] = "2 km";
constexpr const char kZoomedScale[] = "1 km";
// Eight notches zoom in by 1.1^8 = 2.14, a little more than a level; as many out go back.
constexpr int kNotches = 8;
// The button that turns the map upright again, which shows once a hand has turned it: a
// dark disc over the map at the middle of the phone's bottom row.
constexpr int kUprightButton[] = {180, 775, 210, 805};

// The preferences of a home whose user lets two fingers turn the map.
void AllowTurning(const std::string& home) {
  std::filesystem::create_directories(home + "/Library/Preferences");
  std::ofstream(home + "/Library/Preferences/com.quenvale.orvanta.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "<key>RotationGesture</key><true/>\n</dict>\n</plist>\n";
}

// The pointer to the window's pixel (px, py), through the X server's own input.
bool FakeMotion(Display* x, ::Window window, int px, int py, uint32_t delayMs) {
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  return XTranslateCoordinates(x, window, DefaultRootWindow(x), px, py, &rootX, &rootY, &child) &&
         FakeInput(x, MotionNotify, 0, rootX, rootY, delayMs);
}

// A right drag from (px, py), `dx` pixels sideways in steps 50 ms apart, held still at its
// end so that the turn flings no further; then the wheel's notches there, up (in) or down.
bool FakeDragAndWheel(Display* x, ::Window window, int px, int py, int dx, bool in) {
  bool ok = FakeMotion(x, window, px, py, 0) && FakeInput(x, ButtonPress, Button3, 0, 0, 0);
  for (int step = 1; step <= 6; ++step) ok = ok && FakeMotion(x, window, px + dx * step / 6, py, 50);
  ok = ok && FakeMotion(x, window, px + dx + (dx > 0 ? 1 : -1), py, 500) && FakeInput(x, ButtonRelease, Button3, 0, 0, 500);
  ok = ok && FakeMotion(x, window, px, py, 10);
  for (int notch = 0; ok && notch < kNotches; ++notch) {
    ok = FakeInput(x, ButtonPress, in ? Button4 : Button5, 0, 0, 0) &&
         FakeInput(x, ButtonRelease, in ? Button4 : Button5, 0, 0, 0);
  }
  XSync(x, False);
  return ok;
}

// The wheel zooms the map about the pointer and a right drag turns it wherever the pointer
// is over the map: in the middle, beside either side, in the corners by the bars and the
// buttons above and below it. At each place the map is turned and zoomed (in and out by
// turns: the scale bar reads the next step), then turned upright again by its button. The
// X server makes and stamps the input itself.
TEST(WindowReachTest, UnderXvfbTheWheelZoomsAndTheRightButtonTurnsAllOverTheMap) {
  if (!std::getenv("ORVANTA_WINDOW_XVFB")) GTEST_SKIP() << "run by the ctest labelled window";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is missing: no X test";
  struct Place {
    int x, y;
  };
  const Place places[] = {{195, 422}, {40, 422}, {350, 422}, {15, 110}, {375, 110},
                          {15, 760},  {375, 760}, {100, 100}, {300, 740}};
  constexpr size_t kPlaces = std::size(places);
  TempDir dir;
  AllowTurning(dir.file("turns-home"));
  const VirtualDisplay xvfb(dir);
  const std::string& display = xvfb.display;
  ASSERT_FALSE(display.empty()) << xvfb.server.err();
  std::string script = testsupport::kFirstLaunchAnswers + "wait-text " + kStartScale + "\nwait-idle\nscreenshot " +
                       dir.file("ready0.png") + "\n";
  for (size_t i = 0; i < kPlaces; ++i) {
    const std::string from = i % 2 ? kZoomedScale : kStartScale, to = i % 2 ? kStartScale : kZoomedScale;
    script += "wait-gone " + from + "\nwait-text " + to + "\nwait-idle\nscreenshot " +
              dir.file("turned" + std::to_string(i) + ".png") + "\ntap 195 790\nwait-idle\nscreenshot " +
              dir.file("ready" + std::to_string(i + 1) + ".png") + "\n";
  }
  script += "quit\n";
  ChildProcess run(AppRun(dir, "turns", script, {"--window"}), Environment({"DISPLAY=" + display}),
                   dir.path().string(), "turns");
  const EndedOnLeaving endRun{run, SIGKILL};
  Display* x = nullptr;
  ::Window window = 0;
  ASSERT_TRUE(ShownWhenReady(dir, run, display, &x, &window, "ready0.png"));
  for (size_t i = 0; i < kPlaces; ++i) {
    SCOPED_TRACE("at " + std::to_string(places[i].x) + "," + std::to_string(places[i].y));
    const std::string ready = dir.file("ready" + std::to_string(i) + ".png");
    ASSERT_TRUE(testsupport::eventually([&] { return std::filesystem::exists(ready); })) << run.err();
    // Sideways towards the middle.
    const int dx = places[i].x < 195 ? 60 : -60;
    ASSERT_TRUE(FakeDragAndWheel(x, window, places[i].x, places[i].y, dx, i % 2 == 0));
  }
  constexpr double kEndPatience = 400;
  ASSERT_TRUE(EndedWithin(run, kEndPatience, x)) << "still running " << kEndPatience << " s after the input\n"
                                                 << run.err();
  EXPECT_EQ(run.wait(), 0) << run.err();
  const auto [x0, y0, x1, y1] = kUprightButton;
  for (size_t i = 0; i < kPlaces; ++i) {
    SCOPED_TRACE("at " + std::to_string(places[i].x) + "," + std::to_string(places[i].y));
    testsupport::RgbaImage turned;
    ASSERT_TRUE(testsupport::ReadPng(dir.file("turned" + std::to_string(i) + ".png"), &turned));
    EXPECT_LT(Brightness(turned, x0, y0, x1, y1), 100);
  }
}

// On the tablet the wheel zooms the map beside the sidebar too: a pinch there used to put
// a finger on the sidebar, and the map only panned.
TEST(WindowReachTest, UnderXvfbTheWheelZoomsTheTabletsMapBesideTheSidebar) {
  if (!std::getenv("ORVANTA_WINDOW_XVFB")) GTEST_SKIP() << "run by the ctest labelled window";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is missing: no X test";
  TempDir dir;
  const VirtualDisplay xvfb(dir, "1024x1280x24");
  const std::string& display = xvfb.display;
  ASSERT_FALSE(display.empty()) << xvfb.server.err();
  // Two hints over the sidebar first, then the offer of sync.
  const std::string script = std::string("wait-idle\ntap-text OK\nwait-idle\ntap-text OK\ntap-text No\nwait-idle\n") +
                             "wait-text " + kStartScale + "\nwait-idle\nscreenshot " + dir.file("ready.png") +
                             "\nwait-gone " + kStartScale + "\nwait-text " + kZoomedScale + "\nwait-idle\nquit\n";
  testsupport::WriteFile(dir.file("tablet.commands"), script);
  ChildProcess run({ORVANTA_EXECUTABLE, "--home", dir.file("tablet-home"), "--resources", ORVANTA_BUNDLE_DIR, "--device",
                    "tablet", "--screen", "820x1180@1", "--window", "--commands", dir.file("tablet.commands")},
                   Environment({"DISPLAY=" + display}), dir.path().string(), "tablet");
  const EndedOnLeaving endRun{run, SIGKILL};
  Display* x = nullptr;
  ::Window window = 0;
  ASSERT_TRUE(ShownWhenReady(dir, run, display, &x, &window));
  // 40 points left of the sidebar, which begins at 480.
  ASSERT_TRUE(FakeMotion(x, window, 440, 590, 0));
  for (int notch = 0; notch < kNotches; ++notch)
    ASSERT_TRUE(FakeInput(x, ButtonPress, Button4, 0, 0, 0) && FakeInput(x, ButtonRelease, Button4, 0, 0, 0));
  XSync(x, False);
  constexpr double kEndPatience = 400;
  ASSERT_TRUE(EndedWithin(run, kEndPatience, x)) << "still running " << kEndPatience << " s after the input\n"
                                                 << run.err();
  EXPECT_EQ(run.wait(), 0) << run.err();
}

// A group of forty pins, in the order of their names at one place: whatever the list's
// sort, Pin 01 comes first.
std::string FortyPins() {
  std::string csv = "name,lat,lon\n";
  for (int i = 1; i <= 40; ++i) csv += (i < 10 ? "Pin 0" : "Pin ") + std::to_string(i) + ",43.73930,7.42740\n";
  return csv;
}

// Wheel notches over a list scroll it: the first pin goes out of sight above, later ones
// come in, and no pin's screen opens (a notch was a two-finger touch that a row took for
// a tap).
TEST(WindowReachTest, UnderXvfbTheWheelScrollsAListAndOpensNothing) {
  if (!std::getenv("ORVANTA_WINDOW_XVFB")) GTEST_SKIP() << "run by the ctest labelled window";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is missing: no X test";
  TempDir dir;
  const std::string csv = dir.file("pins.csv");
  testsupport::WriteFile(csv, FortyPins());
  const VirtualDisplay xvfb(dir);
  const std::string& display = xvfb.display;
  ASSERT_FALSE(display.empty()) << xvfb.server.err();
  const std::string script = testsupport::kFirstLaunchAnswers +
                             "wait-text pins\nwait-idle\ntap-text Import\ntap-text Close\nwait-idle\n" +
                             testsupport::kOpenMenu +
                             "tap-text Groups\ntap-text pins\nwait-text Pin 01\nwait-idle\nscreenshot " +
                             dir.file("ready.png") +
                             "\nwait-gone Pin 01\nwait-text Pin 16\nwait-idle\nwait-gone Add Photo\nquit\n";
  ChildProcess run(AppRun(dir, "wheel", script, {"--window", "--open", csv}), Environment({"DISPLAY=" + display}),
                   dir.path().string(), "wheel");
  const EndedOnLeaving endRun{run, SIGKILL};
  Display* x = nullptr;
  ::Window window = 0;
  ASSERT_TRUE(ShownWhenReady(dir, run, display, &x, &window));
  // Fifteen notches down, 40 points each, over the list's rows.
  ASSERT_TRUE(FakeMotion(x, window, 195, 400, 0));
  for (int notch = 0; notch < 15; ++notch)
    ASSERT_TRUE(FakeInput(x, ButtonPress, Button5, 0, 0, 0) && FakeInput(x, ButtonRelease, Button5, 0, 0, 0));
  XSync(x, False);
  constexpr double kEndPatience = 300;
  ASSERT_TRUE(EndedWithin(run, kEndPatience, x)) << "still running " << kEndPatience << " s after the wheel\n"
                                                 << run.err();
  EXPECT_EQ(run.wait(), 0) << run.err();
}

// ---- The window on the desktop's display, under a virtual X server.

// Where the window lies on the screen, in the root's pixels.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
Geometry GeometryOf(Display* x, ::Window window) {
  Geometry g;
  XWindowAttributes attributes;
  ::Window child = 0;
  if (!XGetWindowAttributes(x, window, &attributes) ||
      !XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &g.x, &g.y, &child))
    return {};
  g.width = attributes.width;
  g.height = attributes.height;
  return g;
}

// The window as a desktop entry starts it (the device's own screen, no zoom asked for) on
// a display lower than the phone's screen: it lies whole on the display, and its menu
// button opens the menu. Resized by the desktop, it scales the screen to its new size,
// the screen's aspect kept, and the map still takes the wheel about the pointer.
TEST(WindowReachTest, UnderXvfbTheDefaultWindowFitsASmallDisplayAndFollowsAResize) {
  if (!std::getenv("ORVANTA_WINDOW_XVFB")) GTEST_SKIP() << "run by the ctest labelled window";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is missing: no X test";
  constexpr int kDisplayWidth = 1366, kDisplayHeight = 768;
  constexpr double kPhoneWidth = 390, kPhoneHeight = 844;  // the phone's screen in points
  TempDir dir;
  const VirtualDisplay xvfb(dir, "1366x768x24");
  const std::string& display = xvfb.display;
  ASSERT_FALSE(display.empty()) << xvfb.server.err();
  const std::string script = testsupport::kFirstLaunchAnswers + "wait-text " + kStartScale +
                             "\nwait-idle\nscreenshot " + dir.file("ready.png") + "\nwait-gone " + kStartScale +
                             "\nwait-text " + kZoomedScale + "\nwait-idle\nscreenshot " + dir.file("zoomed.png") +
                             "\nwait-text Hint\ntap-text OK\nwait-idle\nquit\n";
  testsupport::WriteFile(dir.file("fit.commands"), script);
  ChildProcess run({ORVANTA_EXECUTABLE, "--home", dir.file("fit-home"), "--resources", ORVANTA_BUNDLE_DIR, "--window",
                    "--commands", dir.file("fit.commands")},
                   Environment({"DISPLAY=" + display}), dir.path().string(), "fit");
  const EndedOnLeaving endRun{run, SIGKILL};
  Display* x = nullptr;
  ::Window window = 0;
  ASSERT_TRUE(ShownWhenReady(dir, run, display, &x, &window));
  const Geometry opened = GeometryOf(x, window);
  EXPECT_GE(opened.x, 0);
  EXPECT_GE(opened.y, 0);
  EXPECT_LE(opened.x + opened.width, kDisplayWidth);
  EXPECT_LE(opened.y + opened.height, kDisplayHeight);
  EXPECT_NEAR(opened.width / kPhoneWidth, opened.height / kPhoneHeight, 0.01);

  // Wider than the screen's aspect: the window takes the height's zoom.
  constexpr int kAskedWidth = 420, kAskedHeight = 600;
  XResizeWindow(x, window, kAskedWidth, kAskedHeight);
  XSync(x, False);
  const double zoom = kAskedHeight / kPhoneHeight;
  Geometry resized;
  ASSERT_TRUE(testsupport::eventually([&] {
    resized = GeometryOf(x, window);
    return std::abs(resized.width - zoom * kPhoneWidth) <= 1 && resized.height == kAskedHeight;
  })) << "the window is " << resized.width << " x " << resized.height << "\n"
      << run.err();
  // The wheel in the middle of the map, then the menu button, where the screen shows them now.
  ASSERT_TRUE(FakeMotion(x, window, resized.width / 2, resized.height / 2, 0));
  for (int notch = 0; notch < kNotches; ++notch)
    ASSERT_TRUE(FakeInput(x, ButtonPress, Button4, 0, 0, 0) && FakeInput(x, ButtonRelease, Button4, 0, 0, 0));
  XSync(x, False);
  ASSERT_TRUE(testsupport::eventually([&] { return std::filesystem::exists(dir.file("zoomed.png")); })) << run.err();
  ASSERT_TRUE(FakeMotion(x, window, static_cast<int>(22 * zoom), static_cast<int>(789 * zoom), 0));
  ASSERT_TRUE(FakeInput(x, ButtonPress, Button1, 0, 0, 0) && FakeInput(x, ButtonRelease, Button1, 0, 0, 50));
  XSync(x, False);

  constexpr double kEndPatience = 300;
  ASSERT_TRUE(EndedWithin(run, kEndPatience, x)) << "still running " << kEndPatience << " s after the input\n"
                                                 << run.err();
  EXPECT_EQ(run.wait(), 0) << run.err();
  testsupport::RgbaImage zoomed;
  ASSERT_TRUE(testsupport::ReadPng(dir.file("zoomed.png"), &zoomed));
  EXPECT_EQ(zoomed.height, kAskedHeight);
}


// Whether a window manager has said it runs (the root's _NET_SUPPORTING_WM_CHECK).
bool WindowManagerRuns(Display* x) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool runs = XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False), 0,
                                       1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
                    data && items == 1;
  if (data) XFree(data);
  return runs;
}

// What the window shows: every pixel beside the screen (drawn scaled to fit and centred,
// a pixel's rounding either way left out) is black, and the screen is not. Empty when so,
// else what is wrong.
// Xlib's default handler ends the test on any error. A window the window manager is still
// resizing answers a read of a picture of its former size with BadMatch: worth another try.
int readErrors = 0;
int CountReadError(Display*, XErrorEvent*) {
  ++readErrors;
  return 0;
}

std::string WholeWindowShown(Display* x, ::Window window, int width, int height, double screenWidth,
                             double screenHeight) {
  readErrors = 0;
  const auto previous = XSetErrorHandler(CountReadError);
  XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
  XSync(x, False);
  XSetErrorHandler(previous);
  if (image && readErrors > 0) {
    XDestroyImage(image);
    image = nullptr;
  }
  if (!image) return "the window's picture cannot be read";
  const double zoom = std::min(width / screenWidth, height / screenHeight);
  const int w = static_cast<int>(std::lround(screenWidth * zoom)), h = static_cast<int>(std::lround(screenHeight * zoom));
  const int x0 = (width - w) / 2, y0 = (height - h) / 2;
  std::string wrong;
  long lit = 0;
  for (int y = 0; y < height && wrong.empty(); ++y) {
    for (int px = 0; px < width; ++px) {
      const bool beside = px < x0 - 1 || px > x0 + w || y < y0 - 1 || y > y0 + h;
      const bool inside = px > x0 + 1 && px < x0 + w - 2 && y > y0 + 1 && y < y0 + h - 2;
      const unsigned long pixel = XGetPixel(image, px, y) & 0xffffff;
      if (beside && pixel != 0) {
        wrong = "the pixel at " + std::to_string(px) + "," + std::to_string(y) + " beside the screen (" +
                std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(w) + " x " + std::to_string(h) +
                ") is not black";
        break;
      }
      if (inside && pixel != 0) ++lit;
    }
  }
  XDestroyImage(image);
  if (wrong.empty() && lit < static_cast<long>(w) * h / 2) wrong = "the screen is mostly black";
  return wrong;
}

// Maximised by a window manager, the window shows the phone's screen scaled to fit and
// centred in it, the rest black, and a click on the menu button where it now lies opens
// the menu; the script's own taps land where the screen now shows their targets too.
TEST(WindowReachTest, UnderXvfbAMaximisedWindowShowsTheScreenCentredAndTakesClicksThere) {
  if (!std::getenv("ORVANTA_WINDOW_XVFB")) GTEST_SKIP() << "run by the ctest labelled window";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is missing: no X test";
  if (std::system("command -v openbox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "openbox is missing: no window manager to maximise the window";
  constexpr double kPhoneWidth = 390, kPhoneHeight = 844;  // the phone's screen in points
  TempDir dir;
  const VirtualDisplay xvfb(dir, "1366x768x24");
  const std::string& display = xvfb.display;
  ASSERT_FALSE(display.empty()) << xvfb.server.err();
  ChildProcess manager({"openbox", "--sm-disable"}, Environment({"DISPLAY=" + display}), dir.path().string(),
                       "openbox");
  const EndedOnLeaving endManager{manager};
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_TRUE(x) << "cannot open the display " << display;
  ASSERT_TRUE(testsupport::eventually([&] { return WindowManagerRuns(x); })) << manager.err();
  const std::string script = testsupport::kFirstLaunchAnswers + "wait-text " + kStartScale +
                             "\nwait-idle\nscreenshot " + dir.file("ready.png") +
                             "\nwait-text Hint\ntap-text OK\nwait-gone Hint\nwait-text Nearby\nwait-idle\nquit\n";
  testsupport::WriteFile(dir.file("max.commands"), script);
  ChildProcess run({ORVANTA_EXECUTABLE, "--home", dir.file("max-home"), "--resources", ORVANTA_BUNDLE_DIR, "--window",
                    "--commands", dir.file("max.commands")},
                   Environment({"DISPLAY=" + display}), dir.path().string(), "max");
  const EndedOnLeaving endRun{run, SIGKILL};
  ASSERT_TRUE(testsupport::eventually([&] { return std::filesystem::exists(dir.file("ready.png")); })) << run.err();
  ::Window window = 0;
  ASSERT_TRUE(testsupport::eventually([&] { return (window = ShownWindowOf(x, run.pid())) != 0; }))
      << "no window of the program is shown\n"
      << run.err();
  const Geometry opened = GeometryOf(x, window);

  // Maximised as a desktop's button asks the window manager.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 1;
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(x, False);
  Geometry maximised;
  ASSERT_TRUE(testsupport::eventually([&] {
    maximised = GeometryOf(x, window);
    return maximised.width > 1000;
  })) << "the window is " << maximised.width << " x " << maximised.height << "\n"
      << run.err();
  ASSERT_GT(maximised.height, opened.height);
  std::string wrong;
  EXPECT_TRUE(testsupport::eventually([&] {
    maximised = GeometryOf(x, window);
    wrong = WholeWindowShown(x, window, maximised.width, maximised.height, kPhoneWidth, kPhoneHeight);
    return wrong.empty();
  })) << wrong;
  // Still maximised: the window kept the size the window manager gave it.
  EXPECT_GT(maximised.width, 1000);

  // The menu button, bottom left of the screen where the window shows it now.
  const double zoom = std::min(maximised.width / kPhoneWidth, maximised.height / kPhoneHeight);
  const int x0 = (maximised.width - static_cast<int>(std::lround(kPhoneWidth * zoom))) / 2;
  const int y0 = (maximised.height - static_cast<int>(std::lround(kPhoneHeight * zoom))) / 2;
  ASSERT_TRUE(FakeMotion(x, window, x0 + static_cast<int>(22 * zoom), y0 + static_cast<int>(789 * zoom), 0));
  ASSERT_TRUE(FakeInput(x, ButtonPress, Button1, 0, 0, 0) && FakeInput(x, ButtonRelease, Button1, 0, 0, 50));
  XSync(x, False);
  constexpr double kEndPatience = 300;
  ASSERT_TRUE(EndedWithin(run, kEndPatience, x)) << "still running " << kEndPatience << " s after the click\n"
                                                 << run.err();
  EXPECT_EQ(run.wait(), 0) << run.err();
}

// Whether the window is mapped (shown), as xwininfo's "Map State" tells.
bool Mapped(Display* x, ::Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable;
}

// Minimises the window as a window manager does: unmapped, iconic, hidden.
void Minimise(Display* x, ::Window window) {
  XUnmapWindow(x, window);
  const long iconic[] = {IconicState, 0};
  const Atom wmState = XInternAtom(x, "WM_STATE", False);
  XChangeProperty(x, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(iconic), 2);
  const Atom hidden = XInternAtom(x, "_NET_WM_STATE_HIDDEN", False);
  XChangeProperty(x, window, XInternAtom(x, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&hidden), 1);
  XSync(x, False);
}

// A second start on the home of a running window, with a link or without, brings the
// minimised window back and says so; the link reaches the running application.
TEST(WindowReachTest, UnderXvfbASecondStartBringsTheMinimisedWindowForward) {
  if (!std::getenv("ORVANTA_WINDOW_XVFB")) GTEST_SKIP() << "run by the ctest labelled window";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is missing: no X test";
  TempDir dir;
  const VirtualDisplay xvfb(dir);
  const std::string& display = xvfb.display;
  ASSERT_FALSE(display.empty()) << xvfb.server.err();
  ChildProcess run(AppRun(dir, "first", StandingScript(dir), {"--window"}), Environment({"DISPLAY=" + display}),
                   dir.path().string(), "first");
  const EndedOnLeaving endRun{run, SIGKILL};
  Display* x = nullptr;
  ::Window window = 0;
  ASSERT_TRUE(ShownWhenReady(dir, run, display, &x, &window));
  struct Case {
    const char* name;
    std::vector<std::string> links;
  };
  // A place and zoom the run shows only once the link reached it, inside the sample data's
  // bounds (the map keeps its centre within them).
  const Case cases[] = {{"without a link", {}}, {"with a link", {"quenmap://l/43.7250/7.4150/13/"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Minimise(x, window);
    ASSERT_FALSE(Mapped(x, window));
    std::vector<std::string> args = {ORVANTA_EXECUTABLE, "--home", dir.file("first-home"), "--window"};
    args.insert(args.end(), c.links.begin(), c.links.end());
    ChildProcess second(args, Environment({"DISPLAY=" + display}), dir.path().string(), "second");
    ASSERT_EQ(second.wait(), 0) << second.err();
    EXPECT_THAT(second.out(), testing::HasSubstr(
                                  "Orvanta is already running for this home; its window was brought forward\n"));
    ASSERT_TRUE(testsupport::eventually([&] { return Mapped(x, window); }, 120)) << run.err();
  }
  run.signal(SIGTERM);
  constexpr double kEndPatience = 300;
  ASSERT_TRUE(EndedWithin(run, kEndPatience, x)) << "still running " << kEndPatience << " s after SIGTERM\n"
                                                 << run.err();
  EXPECT_EQ(run.wait(), 128 + SIGTERM) << run.err();
  // The link moved the running program's map, which kept where it was as it ended.
  const std::optional<ns::Value> settings = StoredSettings(dir.file("first-home"));
  ASSERT_TRUE(settings);
  const ns::Value* zoom = settings->find("LastZ");
  const ns::Value* worldX = settings->find("LastX");
  const ns::Value* worldY = settings->find("LastY");
  ASSERT_TRUE(zoom && worldX && worldY);
  EXPECT_EQ(zoom->integerValue(), 13);
  Vec2Cd place{worldX->doubleValue(), worldY->doubleValue()};
  ASSERT_TRUE(WorldToLonLatInPlace(&place));
  EXPECT_NEAR(place.x, 7.4150, 1e-3);
  EXPECT_NEAR(place.y, 43.7250, 1e-3);
}

}  // namespace
