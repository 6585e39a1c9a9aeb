// What the launched tests of a home's store share: the program started on the home of a
// test's folder as the journeys' phone, drawn at one pixel a point, and the scripts it
// runs. ORVANTA_EXECUTABLE and ORVANTA_BUNDLE_DIR are the including test program's.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace reachlaunch {

inline std::string Home(const testsupport::TempDir& dir) { return dir.file("home"); }
inline std::string Store(const testsupport::TempDir& dir) { return Home(dir) + "/Library/Private Documents/UDB2"; }

inline std::vector<std::string> AppRun(const testsupport::TempDir& dir, const std::string& script) {
  return {ORVANTA_EXECUTABLE, "--home",    Home(dir), "--resources", ORVANTA_BUNDLE_DIR,
          "--screen",         "390x844@1", "--commands", script};
}

inline std::string WriteScript(const testsupport::TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  std::ofstream(path) << text;
  return path;
}

}  // namespace reachlaunch
