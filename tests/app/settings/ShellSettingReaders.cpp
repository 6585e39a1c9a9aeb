// The foundation runs in the test programs of the foundation and the shell as it does in
// the application: with the readers of the settings model that the entry point installs.
#include <gtest/gtest.h>

#include "app/settings/SettingReaders.h"

namespace {

class ShellSettingReaders : public testing::Environment {
 public:
  void SetUp() override { InstallSettingReaders(); }
};

[[maybe_unused]] testing::Environment* const kShellSettingReaders =
    testing::AddGlobalTestEnvironment(new ShellSettingReaders);

}  // namespace
