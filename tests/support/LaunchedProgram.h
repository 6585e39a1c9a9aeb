// What every test that launches the program gives it: the environment of the GL tests,
// the answers to the first launch's questions and the way to the menu; and whether a
// program held with SIGSTOP has stopped.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

// Mesa's software rasteriser as the GL tests have it; leaks are the unit tests' business
// (and SDL's and the X libraries' are not ours). `more` comes first, so that a test's
// own settings stand beside these.
inline std::vector<std::string> LaunchEnvironment(std::vector<std::string> more = {}) {
  more.insert(more.end(), {"MESA_GLES_VERSION_OVERRIDE=2.0", "LIBGL_ALWAYS_SOFTWARE=1", "ASAN_OPTIONS=detect_leaks=0"});
  return more;
}

// The first launch's questions: the hint about the map and the offer of sync.
inline const std::string kFirstLaunchAnswers = R"(wait-idle
tap-text OK
tap-text No
wait-idle
)";

// Whether every thread of the process has stopped (SIGSTOP): until it is continued, what
// it wrote is all it writes and the input sent to it waits unread. kill() returns before
// the threads on other cores have stopped.
inline bool Stopped(pid_t pid) {
  std::error_code error;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream file(task.path() / "stat");
    std::string stat;
    std::getline(file, stat);
    // The state follows the name in parentheses, which may hold any character.
    const size_t name = stat.rfind(')');
    if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'T') return false;
    any = true;
  }
  return any && !error;
}

// The map's menu button, bottom left on the phone's screen (390 x 844 points) that the
// reach tests and the journeys launch on.
inline const std::string kMenuButton = "tap 22 789\n";
// The menu opened from the map past the hint it shows the first time.
inline const std::string kOpenMenu = kMenuButton + "tap-text OK\n";

}  // namespace testsupport
