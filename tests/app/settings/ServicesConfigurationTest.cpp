// The services a desktop user sets up in services.conf of the configuration folder: what
// the file's lines give, that the file is made private, and that a value written in the
// home's settings still wins over it.
#include "app/settings/ServicesConfiguration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ns/ConfigFile.h"
#include "platform/ns/Log.h"
#include "platform/ns/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace {

class ServicesConfigurationTest : public testing::Test {
 protected:
  ServicesConfigurationTest() {
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    previous_ = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  }
  ~ServicesConfigurationTest() override { ::setenv("XDG_CONFIG_HOME", previous_.c_str(), 1); }

  void write(const std::string& text, mode_t mode) {
    std::filesystem::create_directories(dir.file("config/orvanta"));
    const std::string path = ServicesConfigurationPath();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
  }

  testsupport::TempDir dir;
  std::string previous_;
};

TEST_F(ServicesConfigurationTest, TheFileGivesTheServicesBeneathTheHomesSettings) {
  EXPECT_EQ(ServicesConfigurationPath(), dir.file("config") + "/orvanta/services.conf");
  write(
      "# Route and sync services\n"
      "route-primary-url = https://routes.example.org/\n"
      "  route-primary-key=\"primary-secret\"\n"
      "route-secondary-url = ftp://elsewhere.example.org\n"
      "route-secondary-key = secondary-secret\n"
      "sync-url = http://127.0.0.1:8080/api/v1\n"
      "sync-user = me\n"
      "sync-password = sync-secret\n"
      "colour = blue\n"
      "a line without its sign\n",
      0644);
  ns::UserDefaults settings("");
  settings.registerDefaults(
      {{"GraphHopperURL", "https://built-in.example.org"}, {"MapQuestURL", "https://mq.example"}});
  // A value the home's settings hold wins over the file.
  settings.setObjectForKey(ns::Value("home-user"), "WebServicesUser");
  ns::LogCapture log;
  EXPECT_EQ(RegisterServicesConfiguration(settings), 6);

  EXPECT_EQ(settings.stringForKey("GraphHopperURL"), "https://routes.example.org");
  EXPECT_EQ(settings.stringForKey("GraphHopperKey"), "primary-secret");
  EXPECT_EQ(settings.stringForKey("MapQuestURL"), "https://mq.example");  // not http(s): passed over
  EXPECT_EQ(settings.stringForKey("MapQuestKey"), "secondary-secret");
  EXPECT_EQ(settings.stringForKey("WebServicesBaseURL"), "http://127.0.0.1:8080/api/v1/");
  EXPECT_EQ(settings.stringForKey("WebServicesUser"), "home-user");
  EXPECT_EQ(settings.stringForKey("WebServicesPassword"), "sync-secret");
  // The file's values stay out of the home.
  settings.removeObjectForKey("WebServicesUser");
  EXPECT_EQ(settings.stringForKey("WebServicesUser"), "me");

  // Made the user's alone; what was passed over is said by line or name, no secret is.
  struct stat st {};
  ASSERT_EQ(::stat(ServicesConfigurationPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string said;
  for (const std::string& line : log.lines()) said += line + "\n";
  EXPECT_NE(said.find("line 10"), std::string::npos) << said;
  EXPECT_NE(said.find("colour"), std::string::npos) << said;
  EXPECT_NE(said.find("made it private"), std::string::npos) << said;
  for (const char* secret : {"primary-secret", "secondary-secret", "sync-secret", "ftp://"})
    EXPECT_EQ(said.find(secret), std::string::npos) << secret << " in " << said;
}

TEST_F(ServicesConfigurationTest, NoFileGivesNothingAndAFileOfAnotherKindIsNotRead) {
  ns::UserDefaults settings("");
  EXPECT_EQ(RegisterServicesConfiguration(settings), 0);
  std::filesystem::create_directories(ServicesConfigurationPath());  // a folder of that name
  ns::LogCapture log;
  EXPECT_EQ(RegisterServicesConfiguration(settings), 0);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("not read"), std::string::npos) << log.lines()[0];
}

}  // namespace
