// A fresh application sandbox for one test: a new home under a temporary folder made the
// sandbox's home, the resources folder pointed at the given folder (the test's bundle,
// usually ORVANTA_BUNDLE_DIR, which this library cannot see), and the shared user
// defaults started afresh on it. On destruction the previous home and resources folder
// come back, the shared user defaults are forgotten again and the folder is removed.
// When no home was set before, the sandbox keeps naming the removed folder: setting an
// empty home would create its sub-folders in the working directory.
#pragma once

#include <string>

#include "tests/support/TempDir.h"

namespace testsupport {

class TemporarySandbox {
 public:
  explicit TemporarySandbox(const std::string& resourcesDirectory = "");
  ~TemporarySandbox();
  TemporarySandbox(const TemporarySandbox&) = delete;
  TemporarySandbox& operator=(const TemporarySandbox&) = delete;

  const std::string& home() const { return home_; }
  // The preferences file of the shared user defaults.
  std::string preferencesFile() const;

 private:
  TempDir dir_;
  std::string home_;
  std::string previousHome_;
  std::string previousResources_;
};

}  // namespace testsupport
