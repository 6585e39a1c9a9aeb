// Tests that need a right the run may not have (root's chown, a mount): where the run is
// meant to have every right, CI runs as root and says so with CI=true, a refused right
// fails the test; elsewhere the test is skipped, saying which right it lacked. Either way
// a case that needs the right never quietly becomes another.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

inline bool RightsExpected() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

}  // namespace testsupport

// Ends the test for want of a right.
#define TEST_LACKS_A_RIGHT(message)                         \
  do {                                                      \
    if (testsupport::RightsExpected()) FAIL() << message;   \
    GTEST_SKIP() << message;                                \
  } while (false)
