// The launched application as a desktop user meets it: the device turned (F4 in the
// window) while the menu and an alert are up, Return and Escape on alerts, the window
// closed or destroyed by the desktop, the first export's sheet, which the menu's hint
// must not cover, and the wheel and the right button beside the window's sides.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Value.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/Patience.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"

// Last: Xlib's header defines words such as None and Status as macros.
#include <X11/Xlib.h>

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

// ---- The window closed by the desktop, under a virtual X server.

// The shown top-level window of the process `pid` (SDL names it in _NET_WM_PID), or 0.
::Window ShownWindowOf(Display* display, long pid) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  ::Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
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
  }
  if (children) XFree(children);
  return found;
}

// A process of the test (a virtual X server, a program held or waiting for ever) ends with
// it, a failed test too: it is waited for on the way out.
struct EndedOnLeaving {
  ChildProcess& child;
  int number = SIGTERM;
  ~EndedOnLeaving() { child.signal(number); }
};

// Once the launched window's script has written ready.png: the program's display opened,
// and its window found there, for the test to send the desktop's events to.
::testing::AssertionResult ShownWhenReady(const TempDir& dir, const ChildProcess& run, const std::string& display,
                                          Display** x, ::Window* window) {
  if (!testsupport::eventually([&] { return std::filesystem::exists(dir.file("ready.png")); }))
    return ::testing::AssertionFailure() << "the script never came to ready.png\n" << run.err();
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
    ChildProcess server(testsupport::VirtualDisplayServer(), {}, dir.path().string(), "xvfb");
    const EndedOnLeaving endServer{server};
    const std::string display = testsupport::DisplayOf(server);
    ASSERT_FALSE(display.empty()) << server.err();
    const std::string script =
        testsupport::kFirstLaunchAnswers + "screenshot " + dir.file("ready.png") + "\nwait 3600\n";
    ChildProcess run(AppRun(dir, "closed", script, {"--window"}), Environment({"DISPLAY=" + display}),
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
  ChildProcess server(testsupport::VirtualDisplayServer(), {}, dir.path().string(), "xvfb");
  const EndedOnLeaving endServer{server};
  const std::string display = testsupport::DisplayOf(server);
  ASSERT_FALSE(display.empty()) << server.err();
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

// ---- The wheel and the right button beside the window's sides, under a virtual X server.

// The scale bar on the first launch's map, and once the wheel has zoomed it in.
constexpr const char kStartScale[] = "2 km";
constexpr const char kZoomedScale[] = "1 km";
// Eight notches zoom in by 1.1^8 = 2.14, a little more than a level.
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

void SendMotion(Display* x, ::Window window, int px, int py, unsigned state, uint32_t ms) {
  XEvent motion{};
  motion.xmotion = {MotionNotify, 0,  True, x,  window, DefaultRootWindow(x), 0,   ms,
                    px,           py, px,   py, state,  NotifyNormal,         True};
  XSendEvent(x, window, False, PointerMotionMask, &motion);
}

void SendButton(Display* x, ::Window window, int type, unsigned button, int px, int py, unsigned state, uint32_t ms) {
  XEvent event{};
  event.xbutton = {type, 0, True, x, window, DefaultRootWindow(x), 0, ms, px, py, px, py, state, button, True};
  XSendEvent(x, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
}

// The wheel zooms the map in about the pointer at the middle of the phone's window and
// beside either side alike: the scale bar reads the next step. A right drag beside the
// left side turns the map as one in the middle does: the button that turns it upright
// again shows.
TEST(WindowReachTest, UnderXvfbTheWheelZoomsAndTheRightButtonTurnsBesideTheSides) {
  if (!std::getenv("ORVANTA_WINDOW_XVFB")) GTEST_SKIP() << "run by the ctest labelled window";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is missing: no X test";
  struct Case {
    const char* name;
    int wheelX;
    int dragX;  // 0: no right drag first
  };
  TempDir dir;
  const Case cases[] = {{"wheel at 40", 40, 0},
                        {"wheel at 195", 195, 0},
                        {"wheel at 350", 350, 0},
                        {"right drag at 195", 195, 195},
                        {"right drag at 100", 195, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "run" + std::to_string(&c - cases);
    AllowTurning(dir.file(name + "-home"));
    ChildProcess server(testsupport::VirtualDisplayServer(), {}, dir.path().string(), name + "-xvfb");
    const EndedOnLeaving endServer{server};
    const std::string display = testsupport::DisplayOf(server);
    ASSERT_FALSE(display.empty()) << server.err();
    std::filesystem::remove(dir.file("ready.png"));
    const std::string script = testsupport::kFirstLaunchAnswers + "wait-text " + kStartScale +
                               "\nwait-idle\nscreenshot " + dir.file("ready.png") + "\nwait-gone " + kStartScale +
                               "\nwait-text " + kZoomedScale + "\nwait-idle\nscreenshot " + dir.file(name + ".png") +
                               "\nquit\n";
    ChildProcess run(AppRun(dir, name, script, {"--window"}), Environment({"DISPLAY=" + display}), dir.path().string(),
                     name);
    Display* x = nullptr;
    ::Window window = 0;
    ASSERT_TRUE(ShownWhenReady(dir, run, display, &x, &window));
    constexpr int kY = 422;
    // Stamped as a local X server stamps (milliseconds of the monotonic clock), 50 ms a
    // step, and held still at the end, so that the turn flings no further.
    const auto nowMs = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    uint32_t at = nowMs - 2000;
    if (c.dragX) {
      SendMotion(x, window, c.dragX, kY, 0, at);
      SendButton(x, window, ButtonPress, Button3, c.dragX, kY, 0, at);
      for (int step = 1; step <= 6; ++step) SendMotion(x, window, c.dragX + 10 * step, kY, Button3Mask, at += 50);
      SendMotion(x, window, c.dragX + 61, kY, Button3Mask, at += 500);
      SendMotion(x, window, c.dragX + 62, kY, Button3Mask, at += 500);
      SendButton(x, window, ButtonRelease, Button3, c.dragX + 62, kY, Button3Mask, at);
    }
    SendMotion(x, window, c.wheelX, kY, 0, at += 10);
    for (int notch = 0; notch < kNotches; ++notch) {
      SendButton(x, window, ButtonPress, Button4, c.wheelX, kY, 0, at);
      SendButton(x, window, ButtonRelease, Button4, c.wheelX, kY, Button4Mask, at);
    }
    XSync(x, False);

    constexpr double kEndPatience = 400;
    ASSERT_TRUE(EndedWithin(run, kEndPatience, x)) << "still running " << kEndPatience << " s after the input\n"
                                                   << run.err();
    EXPECT_EQ(run.wait(), 0) << run.err();
  }
  for (const char* name : {"run3.png", "run4.png"}) {
    SCOPED_TRACE(name);
    testsupport::RgbaImage picture;
    ASSERT_TRUE(testsupport::ReadPng(dir.file(name), &picture));
    const auto [x0, y0, x1, y1] = kUprightButton;
    EXPECT_LT(Brightness(picture, x0, y0, x1, y1), 100);
  }
}

}  // namespace
