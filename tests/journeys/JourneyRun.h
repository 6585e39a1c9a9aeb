// One run of the real application for a journey: the executable on a home of the test's
// own, the script from tests/journeys/scripts, the phone's screen, the software GL. Its
// pictures land in the test's folder. With ORVANTA_JOURNEYS_WINDOW set the same run goes
// into a desktop window under a virtual X server.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/GoldenImage.h"
#include "tests/support/NetworkUp.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"

namespace journeys {

struct Run {
  int status = -1;
  std::string err;
  // The run's peak resident memory in KiB (with a window, the most of any of its processes).
  long peakKilobytes = 0;
  // The bytes the run read (with a window, its processes together); -1 when not known.
  long long readBytes = -1;
};

// Whether this process runs the journeys in a window (the "window" label).
bool InWindow();
// Null when the window run cannot happen here (the reason, for the skip message).
const char* WindowMissing();

// Runs the script (a file name in tests/journeys/scripts, or an absolute path to one a
// test wrote) with the extra arguments and
// environment on `home`; the working folder is dir's.
Run RunScript(const testsupport::TempDir& dir, const std::string& home, const std::string& script,
              const std::vector<std::string>& extra = {}, const std::vector<std::string>& environment = {});

// The launch options that replay a fix file of tests/journeys/fixes to the application.
// Headless on a virtual clock: a walk's minutes pass as fast as the application takes its
// fixes, and what it records keeps the fixes' own times. In a window on the real clock (the
// program refuses a virtual one there), so the recording journeys also run as a walk does,
// with fixes that come while the program is busy.
std::vector<std::string> ReplayedFixes(const std::string& fixes);

// A picture the script wrote into dir, compared with tests/journeys/golden/<name>.png, in
// a window run as in a headless one, within JourneyTolerance() unless the golden's
// tolerance file says otherwise.
::testing::AssertionResult EndPictureMatches(const testsupport::TempDir& dir, const std::string& picture,
                                             const std::string& golden);

// What a journey's picture may differ from its golden when no tolerance file beside the
// golden says otherwise: nothing but a channel's rounding.
testsupport::GoldenTolerance JourneyTolerance();

// The lines of the log that are warnings or errors.
std::vector<std::string> Warnings(const std::string& log);

// Whether a file in the folder (the user database's, say) holds the text.
bool FolderHolds(const std::string& folder, const std::string& text);

// The application's settings before its first launch, as a user sets them: the plist of
// its preferences with the given strings.
void WritePreferences(const std::string& home, const std::vector<std::pair<std::string, std::string>>& strings);

// A home whose first launch's hints and offer of sync are already answered, for journeys
// that do not look at how many alerts come first, or in which order.
void AnswerFirstLaunch(const std::string& home);

// A journey's test: a home of its own in a temporary folder; skipped in a window run where
// no virtual X server can be had.
class Journey : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* missing = WindowMissing()) GTEST_SKIP() << missing;
  }
  std::string home() const { return dir.file("home"); }
  std::string dataFolder() const { return home() + "/Library/Private Documents/Data"; }
  testsupport::TempDir dir;
};

using testsupport::ANetworkIsUp;

// The map files over Monaco's place, below the data folder, sorted.
std::vector<std::string> MonacoMapFiles(const std::string& dataFolder);

}  // namespace journeys
