/*
 * Checks the two ways to open a link: OpenURLWithApplication hands it to the shared application,
 * LaunchExternalURL to an installed callback. Both targets are global, so the fixture clears them
 * after each test.
 */
#include "app/base/ExternalURL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ns/Log.h"
#include "platform/ui/Application.h"

namespace {

class ExternalURLTest : public testing::Test {
 protected:
  // Member initializers run before this body, so the application declared below already exists.
  ExternalURLTest() { ui::Application::setSharedApplication(application); }
  ~ExternalURLTest() override {
    // The installed callback refers to a local of the test, which is gone by now.
    SetExternalURLLauncher(nullptr);
    ui::Application::setSharedApplication(nullptr);
  }

  ns::LogCapture log;
  std::shared_ptr<ui::Application> application = std::make_shared<ui::Application>();
};

TEST_F(ExternalURLTest, OpenURLWithApplicationOpensAtOnce) {
  OpenURLWithApplication("https://example.org/help");
  OpenURLWithApplication("mailto:support@example.org");
  EXPECT_EQ(application->openedURLs(),
            (std::vector<std::string>{"https://example.org/help", "mailto:support@example.org"}));

  ui::Application::setSharedApplication(nullptr);
  OpenURLWithApplication("https://example.org/nobody");  // no application: nothing happens
  // The fixture still owns the application, so its list can be read after it was unshared.
  EXPECT_EQ(application->openedURLs().size(), 2u);
}

TEST_F(ExternalURLTest, LaunchExternalURLGoesToTheInstalledLauncherOnly) {
  LaunchExternalURL("https://example.org/a");
  // Without a launcher the link is dropped and does not fall back to the application.
  EXPECT_TRUE(application->openedURLs().empty());

  std::vector<std::string> launched;
  SetExternalURLLauncher([&](const std::string& url) { launched.push_back(url); });
  LaunchExternalURL("https://example.org/b");
  EXPECT_EQ(launched, std::vector<std::string>{"https://example.org/b"});
  EXPECT_TRUE(application->openedURLs().empty());
}

}  // namespace
