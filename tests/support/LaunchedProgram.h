// What every test that launches the program gives it: the environment of the GL tests and
// the answers to the first launch's questions.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Mesa's software rasteriser as the GL tests have it; leaks are the unit tests' business.
inline std::vector<std::string> LaunchEnvironment() {
  return {"MESA_GLES_VERSION_OVERRIDE=2.0", "LIBGL_ALWAYS_SOFTWARE=1", "ASAN_OPTIONS=detect_leaks=0"};
}

// The first launch's questions: the hint about the map and the offer of sync.
inline const std::string kFirstLaunchAnswers = R"(wait-idle
tap-text OK
tap-text No
wait-idle
)";

}  // namespace testsupport
