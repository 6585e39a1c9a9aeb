// The services a desktop user sets up in services.conf of the configuration folder: what
// the file's lines give, that the file is made private (but not through a link out of its
// folder), that a value written in the home's settings still wins over it, and that the
// log says what was passed over without a word of a value.
#include "app/settings/ServicesConfiguration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "base/Logging.h"
#include "platform/ns/ConfigFile.h"
#include "platform/ns/Log.h"
#include "platform/ns/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace {

std::string* g_warnings = nullptr;
void CaptureWarning(const logging::LogEntry& entry) {
  if (g_warnings && entry.level() >= logging::LOG_WARNING) *g_warnings += entry.text() + "\n";
}

// The warnings logged while the action runs, as the program shows them without --verbose.
std::string WarningsOf(const std::function<void()>& action) {
  std::string warnings;
  g_warnings = &warnings;
  logging::SetLogHandler(CaptureWarning);
  action();
  logging::SetLogHandler(nullptr);
  g_warnings = nullptr;
  return warnings;
}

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
      "route-primary-url = https://routes.example.org/  # my router\n"
      "  route-primary-key=\"primary # secret\" # quoted, with a comment\n"
      "route-secondary-url = ftp://elsewhere.example.org\n"
      "route-secondary-key = secondary-secret\n"
      "sync-url = http://127.0.0.1:8080/api/v1\n"
      "sync-user = me\n"
      "sync-password = sync#secret\n"
      "colour = blue\n"
      "a line without its sign\n"
      "route-secondary-key Zm9vYmFyYmF6==\n",
      0644);
  ns::UserDefaults settings("");
  settings.registerDefaults(
      {{"GraphHopperURL", "https://built-in.example.org"}, {"MapQuestURL", "https://mq.example"}});
  // A value the home's settings hold wins over the file.
  settings.setObjectForKey(ns::Value("home-user"), "WebServicesUser");
  ns::LogCapture log;
  int gave = 0;
  const std::string warned = WarningsOf([&] { gave = RegisterServicesConfiguration(settings); });
  EXPECT_EQ(gave, 6);

  EXPECT_EQ(settings.stringForKey("GraphHopperURL"), "https://routes.example.org");
  EXPECT_EQ(settings.stringForKey("GraphHopperKey"), "primary # secret");
  // Its own address refused, the secondary service's key goes to no built-in one.
  EXPECT_EQ(settings.stringForKey("MapQuestURL"), "");
  EXPECT_EQ(settings.stringForKey("MapQuestKey"), "secondary-secret");
  EXPECT_EQ(settings.stringForKey("WebServicesBaseURL"), "http://127.0.0.1:8080/api/v1/");
  EXPECT_EQ(settings.stringForKey("WebServicesUser"), "home-user");
  EXPECT_EQ(settings.stringForKey("WebServicesPassword"), "sync#secret");
  // The file's values stay out of the home.
  settings.removeObjectForKey("WebServicesUser");
  EXPECT_EQ(settings.stringForKey("WebServicesUser"), "me");

  // Made the user's alone; what was passed over is said by line as a warning, no secret
  // and no name the file does not know is.
  struct stat st {};
  ASSERT_EQ(::stat(ServicesConfigurationPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const char* said : {"line 4 (route-secondary-url) is no http or https address", "line 9 names no setting",
                           "line 10 is no", "line 11 is no", "made it private"})
    EXPECT_NE(warned.find(said), std::string::npos) << said << " not in " << warned;
  std::string all = warned;
  for (const std::string& line : log.lines()) all += line + "\n";
  for (const char* secret : {"secret", "Zm9v", "ftp://", "colour", "blue", "my router"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in " << all;
}

// The lines as the file's reader takes them: a "#" begins a comment at the start of a
// line, or of a value, or after a blank outside quotes; a line that is not a name, its
// sign and a value is passed over, said by its number only.
TEST(ConfigFileTest, CommentsQuotesAndLinesPassedOver) {
  struct Case {
    const char* line;
    const char* value;  // nullptr: passed over
  };
  const Case cases[] = {
      {"key = k123 # my key", "k123"},
      {"key = k123\t# my key", "k123"},
      {"key = pass#word", "pass#word"},
      {"key = http://host/page#part", "http://host/page#part"},
      {"key = # nothing but a comment", ""},
      {"key = \"a # b\" # and a comment", "a # b"},
      {"key=\"quoted\"", "quoted"},
      {"key = Zm9vYmFy==", "Zm9vYmFy=="},
      {"key Zm9vYmFy==", nullptr},
      {"two words = value", nullptr},
      {"key = \"open", nullptr},
      {"key = \"closed\" more", nullptr},
      {"= value", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ns::ConfigFile file = ns::ConfigFile::parse("/p", std::string("# head\n\n") + c.line + "\n");
    if (c.value) {
      ASSERT_EQ(file.values().count("key"), 1u);
      EXPECT_EQ(file.values().at("key"), c.value);
      EXPECT_EQ(file.line("key"), 3);
      EXPECT_TRUE(file.notes().empty());
    } else {
      EXPECT_TRUE(file.values().empty());
      ASSERT_EQ(file.notes().size(), 1u);
      EXPECT_EQ(file.notes()[0].rfind("/p: line 3 ", 0), 0u) << file.notes()[0];
      EXPECT_EQ(file.notes()[0].find("Zm9v"), std::string::npos) << file.notes()[0];
    }
  }
}

// A log line quotes a path as printable text: controls and broken UTF-8 as escapes.
TEST(ConfigFileTest, PrintableEscapesWhatATerminalWouldTakeForCommands) {
  EXPECT_EQ(ns::ConfigFile::printable("/home/ann/.config"), "/home/ann/.config");
  EXPECT_EQ(ns::ConfigFile::printable("/home/z\xC3\xA9/\xE2\x82\xAC"), "/home/z\xC3\xA9/\xE2\x82\xAC");
  EXPECT_EQ(ns::ConfigFile::printable("a\x1b[2Jb\n\x7f"), "a\\x1b[2Jb\\x0a\\x7f");
  EXPECT_EQ(ns::ConfigFile::printable("\xC3(\xFF\xC2\x9B\xED\xA0\x80\\"), "\\xc3(\\xff\\xc2\\x9b\\xed\\xa0\\x80\\x5c");
}

// A services.conf that links to a file outside its folder is read, but the file's mode is
// left as it is; one that links inside the folder is made private as the file itself
// would be. The folder's name is logged printable.
TEST_F(ServicesConfigurationTest, ALinkOutOfTheFolderIsReadButItsTargetKeepsItsMode) {
  ::setenv("XDG_CONFIG_HOME", dir.file("con\x1b]fig\xff").c_str(), 1);
  const std::string folder = dir.file("con\x1b]fig\xff/orvanta");
  std::filesystem::create_directories(folder);
  const std::string outside = dir.file("shared.conf"), inside = folder + "/real.conf";
  for (const std::string& target : {outside, inside}) {
    SCOPED_TRACE(target);
    std::ofstream(target) << "route-primary-key = linked\n";
    ::chmod(target.c_str(), 0644);
    std::filesystem::remove(ServicesConfigurationPath());
    std::filesystem::create_symlink(target, ServicesConfigurationPath());
    ns::UserDefaults settings("");
    ns::LogCapture settingsGiven;
    int gave = 0;
    const std::string warned = WarningsOf([&] { gave = RegisterServicesConfiguration(settings); });
    EXPECT_EQ(gave, 1);
    EXPECT_EQ(settings.stringForKey("GraphHopperKey"), "linked");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, target == outside ? 0644u : 0600u);
    EXPECT_NE(warned.find("con\\x1b]fig\\xff/orvanta/services.conf"), std::string::npos) << warned;
    EXPECT_EQ(warned.find('\x1b'), std::string::npos);
  }
}

TEST_F(ServicesConfigurationTest, NoFileGivesNothingAndAFileOfAnotherKindIsNotRead) {
  ns::UserDefaults settings("");
  EXPECT_EQ(RegisterServicesConfiguration(settings), 0);
  std::filesystem::create_directories(ServicesConfigurationPath());  // a folder of that name
  const std::string warned = WarningsOf([&] { EXPECT_EQ(RegisterServicesConfiguration(settings), 0); });
  EXPECT_NE(warned.find("not read"), std::string::npos) << warned;
}

// A file that is there and refused leaves why for the alerts of the services it would
// have set up; a file read, or none, leaves nothing.
TEST_F(ServicesConfigurationTest, ARefusedFileLeavesWhyItWasNotRead) {
  struct Case {
    std::string text;  // empty: no file
    std::string refusal;
  } cases[] = {
      {"", ""},
      {"route-primary-key = k\n" + std::string(70 * 1024, '#') + "\n",
       "is too large for a configuration (more than 64 KB)"},
      {"route-primary-key = k\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    std::filesystem::remove(ServicesConfigurationPath());
    if (!c.text.empty()) write(c.text, 0600);
    ns::UserDefaults settings("");
    WarningsOf([&] { RegisterServicesConfiguration(settings); });
    EXPECT_EQ(ServicesConfigurationRefusal(), c.refusal);
    EXPECT_EQ(settings.stringForKey("GraphHopperKey").has_value(), c.text.size() > 0 && c.refusal.empty());
  }
}

}  // namespace
