/*
 * Swaps the process-wide sandbox home, resources folder and shared user defaults for a test's own,
 * and puts them back in the destructor.
 */
#include "tests/support/TemporarySandbox.h"

#include <gtest/gtest.h>

#include "platform/ns/Bundle.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/UserDefaults.h"

namespace testsupport {

TemporarySandbox::TemporarySandbox(const std::string& resourcesDirectory)
    : home_((dir_.path() / "home").string()),
      previousHome_(ns::Sandbox::home()),
      previousResources_(ns::Sandbox::resourcesDirectory()) {
  if (!ns::Sandbox::setHome(home_)) ADD_FAILURE() << "cannot make the sandbox " << home_;
  home_ = ns::Sandbox::home();
  ns::Sandbox::setResourcesDirectory(resourcesDirectory);
  // Comes after setHome, so that defaults created from here on belong to the new home.
  ns::UserDefaults::resetStandardUserDefaults();
}

TemporarySandbox::~TemporarySandbox() {
  // dir_ is destroyed after this body, so the temporary home still exists while the defaults are
  // dropped.
  ns::UserDefaults::resetStandardUserDefaults();
  if (previousHome_.empty())
    ns::Sandbox::reset();
  else
    ns::Sandbox::setHome(previousHome_);
  ns::Sandbox::setResourcesDirectory(previousResources_);
}

std::string TemporarySandbox::preferencesFile() const {
  return ns::Sandbox::preferencesDirectory() + "/" + ns::Bundle::mainBundle()->bundleIdentifier() + ".plist";
}

}  // namespace testsupport
