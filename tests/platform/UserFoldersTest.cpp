// The user's own folders: user-dirs.dirs read as data (only "$HOME" expanded, nothing
// run), the folders it does not name in the home, and a configuration folder or home that
// is not there. HOME and XDG_CONFIG_HOME name temporary folders for each case.
#include "platform/ns/UserFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ns::UserFolder;
using ns::UserFolders;
using Folders = std::map<std::string, std::string>;

TEST(UserFoldersTest, TheFileIsReadAsDataWithOnlyHomeExpanded) {
  const std::string text =
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "  XDG_DOWNLOAD_DIR = \"$HOME/T\u00e9l\u00e9chargements/\"\r\n"
      "XDG_DOCUMENTS_DIR=\"/srv/shared/Docs\"\n"
      "XDG_PICTURES_DIR=\"$HOME\"\n"
      "XDG_MUSIC_DIR=\"$HOME/a \\\"quoted\\\" \\\\name\"\n"
      "XDG_VIDEOS_DIR=\"$(touch /tmp/ran)\"\n"
      "XDG_TEMPLATES_DIR=\"$HOMEWORK/x\"\n"
      "XDG_PUBLICSHARE_DIR=\"Public\"\n"
      "XDG_OPEN_DIR=\"$HOME/never closed\n"
      "XDG_NAKED_DIR=$HOME/unquoted\n"
      "DOWNLOAD_DIR=\"/not/xdg\"\n"
      "XDG_DESKTOP_DIR=\"$HOME/$(whoami)/`id`\"\n";
  EXPECT_EQ(UserFolders::parse(text, "/home/alice/"), (Folders{{"DESKTOP", "/home/alice/$(whoami)/`id`"},
                                                               {"DOCUMENTS", "/srv/shared/Docs"},
                                                               {"DOWNLOAD", "/home/alice/T\u00e9l\u00e9chargements"},
                                                               {"MUSIC", "/home/alice/a \"quoted\" \\name"},
                                                               {"PICTURES", "/home/alice"}}));
  EXPECT_FALSE(fs::exists("/tmp/ran"));
  // Without a home, "$HOME" names nothing.
  EXPECT_EQ(UserFolders::parse("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DOCUMENTS_DIR=\"/d\"\n", ""),
            (Folders{{"DOCUMENTS", "/d"}}));
  EXPECT_EQ(UserFolders::parse("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", "/"), (Folders{{"DOWNLOAD", "/Downloads"}}));
}

// HOME and XDG_CONFIG_HOME as a case sets them, as they were afterwards.
class UserFoldersEnvironmentTest : public testing::Test {
 protected:
  UserFoldersEnvironmentTest() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  ~UserFoldersEnvironmentTest() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  std::vector<std::string> folders() {
    return {UserFolders::folder(UserFolder::Documents), UserFolders::folder(UserFolder::Downloads),
            UserFolders::folder(UserFolder::Pictures)};
  }

  testsupport::TempDir dir_;
  const std::string home_ = dir_.file("alice");
  const std::string config_ = dir_.file("config");

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(UserFoldersEnvironmentTest, TheFileNamesTheFoldersAndTheHomeHasTheOthers) {
  EXPECT_EQ(UserFolders::home(), home_);
  // No file: the home's folders, whether they exist or not.
  EXPECT_EQ(folders(), (std::vector<std::string>{home_ + "/Documents", home_ + "/Downloads", home_ + "/Pictures"}));

  fs::create_directories(config_);
  testsupport::WriteFile(config_ + "/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
  EXPECT_EQ(folders(), (std::vector<std::string>{home_ + "/Documents", home_ + "/Incoming", home_ + "/Pictures"}));

  // A relative XDG_CONFIG_HOME counts for nothing: the home's .config is read.
  ::setenv("XDG_CONFIG_HOME", "config", 1);
  testsupport::WriteFile(home_ + "/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/Photos\"\n");
  EXPECT_EQ(folders(), (std::vector<std::string>{home_ + "/Documents", home_ + "/Downloads", "/srv/Photos"}));

  // A HOME with a trailing slash is the same home.
  ::setenv("HOME", (home_ + "/").c_str(), 1);
  EXPECT_EQ(UserFolders::home(), home_);
}

TEST_F(UserFoldersEnvironmentTest, APipeOrAFolderInThePlaceOfTheFileIsNotRead) {
  fs::create_directories(config_);
  ASSERT_EQ(::mkfifo((config_ + "/user-dirs.dirs").c_str(), 0600), 0);
  EXPECT_EQ(UserFolders::folder(UserFolder::Downloads), home_ + "/Downloads");
  fs::remove(config_ + "/user-dirs.dirs");
  fs::create_directories(config_ + "/user-dirs.dirs");
  EXPECT_EQ(UserFolders::folder(UserFolder::Downloads), home_ + "/Downloads");
  // A file far longer than any list of folders is none.
  fs::remove(config_ + "/user-dirs.dirs");
  testsupport::WriteFile(config_ + "/user-dirs.dirs",
                         "XDG_DOWNLOAD_DIR=\"/srv/in\"\n" + std::string(100 * 1024, '#') + "\n");
  EXPECT_EQ(UserFolders::folder(UserFolder::Downloads), home_ + "/Downloads");
}

TEST_F(UserFoldersEnvironmentTest, WithoutAnAbsoluteHomeThePasswordDatabaseHasIt) {
  ::setenv("HOME", "relative/home", 1);
  const std::string home = UserFolders::home();
  EXPECT_TRUE(home.empty() || home[0] == '/') << home;
  ::unsetenv("HOME");
  EXPECT_EQ(UserFolders::home(), home);
}

}  // namespace
