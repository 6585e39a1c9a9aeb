// The install rules as `make install` runs them, into a prefix of the test's own: the
// installed tree, the desktop entry (checked by desktop-file-validate where it is
// installed) and the installed program, which must run from the prefix with the bundle
// installed beside it, as the desktop starts it for a "quenmap:" link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::ReadFile;
using testsupport::TempDir;

// The launched program's environment, its windows in SDL's offscreen driver.
const std::vector<std::string> kEnvironment = testsupport::LaunchEnvironment({"SDL_VIDEODRIVER=offscreen"});

// Runs the install rules into the prefix; the output of the run on failure.
std::string Install(const std::string& prefix, const std::string& logs) {
  ChildProcess run({CMAKE_PROGRAM, "-DCMAKE_INSTALL_PREFIX=" + prefix, "-P", INSTALL_SCRIPT},
                   {"DESTDIR=", "LD_PRELOAD="}, logs, "install");
  if (run.wait() == 0) return {};
  return "install failed:\n" + run.out() + run.err();
}

// The desktop entry's [Desktop Entry] group: key to value, with the value escapes undone.
std::map<std::string, std::string> EntryKeys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  std::string line;
  bool inGroup = false;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!inGroup || equals == std::string::npos) continue;
    std::string value;
    for (size_t i = equals + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[++i];
        value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
      } else {
        value += line[i];
      }
    }
    keys[line.substr(0, equals)] = value;
  }
  return keys;
}

// An Exec value split into arguments as a desktop does: spaces separate them, and inside
// double quotes '"', '`', '$' and '\' are escaped by a backslash.
std::vector<std::string> ExecArguments(const std::string& exec) {
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false, any = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted && c == '\\' && i + 1 < exec.size()) {
      current += exec[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any || !current.empty()) arguments.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
    }
  }
  if (any || !current.empty()) arguments.push_back(current);
  return arguments;
}

// The Exec line with its field code as a desktop expands it for the link (none: the
// code goes).
std::vector<std::string> Expand(const std::vector<std::string>& exec, const std::string& link) {
  std::vector<std::string> arguments;
  for (const std::string& argument : exec) {
    if (argument != "%u")
      arguments.push_back(argument);
    else if (!link.empty())
      arguments.push_back(link);
  }
  return arguments;
}

std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A PNG's width and height from its header; 0 x 0 when it is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// One installed prefix for the suite: installing copies the whole bundle.
class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // A space in the prefix: the entry's command line must quote the program's path.
    prefix_ = new std::string(dir_->file("prefix with space"));
    installError_ = new std::string(Install(*prefix_, dir_->path().string()));
  }
  static void TearDownTestSuite() {
    delete installError_;
    delete prefix_;
    delete dir_;
  }
  void SetUp() override { ASSERT_EQ(*installError_, "") << "into " << *prefix_; }

  static std::string InPrefix(const std::string& path) { return *prefix_ + "/" + path; }
  static std::string Bundle() { return InPrefix(std::string(INSTALLED_DATADIR) + "/orvanta"); }
  static std::string Program() { return InPrefix(std::string(INSTALLED_BINDIR) + "/orvanta"); }
  static std::map<std::string, std::string> Entry() {
    return EntryKeys(ReadFile(InPrefix(std::string(INSTALLED_DATADIR) + "/applications/orvanta.desktop")));
  }

  static TempDir* dir_;
  static std::string* prefix_;
  static std::string* installError_;
};

TempDir* InstallTest::dir_ = nullptr;
std::string* InstallTest::prefix_ = nullptr;
std::string* InstallTest::installError_ = nullptr;

TEST_F(InstallTest, PutsTheProgramItsBundleAndItsIconsIntoThePrefix) {
  struct stat status {};
  ASSERT_EQ(stat(Program().c_str(), &status), 0) << Program();
  EXPECT_TRUE(S_ISREG(status.st_mode) && (status.st_mode & S_IXOTH)) << Program();
  // What the program reads of its bundle: texts, the tag schema, the compiled style and
  // the data folder a first launch copies.
  for (const char* file :
       {"en.lproj/Localizable.strings", "metadata/osm.json", "styles/osm.standard/osm.standard.mbs.gz",
        "sample-data/data/manifest.json", "sample-data/README.md"}) {
    EXPECT_TRUE(fs::is_regular_file(Bundle() + "/" + file)) << file;
  }
  const std::string icons = InPrefix(std::string(INSTALLED_DATADIR) + "/icons/hicolor/");
  for (uint32_t size : {48u, 128u, 256u}) {
    const std::string side = std::to_string(size);
    EXPECT_EQ(PngSize(icons + side + "x" + side + "/apps/orvanta.png"), std::make_pair(size, size)) << side;
  }
  EXPECT_NE(ReadFile(icons + "scalable/apps/orvanta.svg").find("<svg"), std::string::npos);
}

TEST_F(InstallTest, TheDesktopEntryStartsTheInstalledProgramForQuenmapLinks) {
  const std::map<std::string, std::string> entry = Entry();
  EXPECT_EQ(entry.count("Name"), 1u);
  EXPECT_EQ(entry.count("Type") ? entry.at("Type") : "", "Application");
  EXPECT_EQ(entry.count("Icon") ? entry.at("Icon") : "", "orvanta");
  EXPECT_EQ(entry.count("TryExec") ? entry.at("TryExec") : "", Program());
  const std::vector<std::string> exec = ExecArguments(entry.count("Exec") ? entry.at("Exec") : "");
  ASSERT_FALSE(exec.empty());
  EXPECT_EQ(exec.front(), Program());
  EXPECT_EQ(std::count(exec.begin(), exec.end(), "%u"), 1);
  const std::string types = entry.count("MimeType") ? entry.at("MimeType") : "";
  EXPECT_NE((";" + types).find(";x-scheme-handler/quenmap;"), std::string::npos) << types;

  const std::string validate = ProgramOnPath("desktop-file-validate");
  if (validate.empty()) {
    std::cout << "desktop-file-validate is not installed: the entry was checked by this test alone\n";
    return;
  }
  ChildProcess run({validate, InPrefix(std::string(INSTALLED_DATADIR) + "/applications/orvanta.desktop")},
                   {"LD_PRELOAD="}, dir_->path().string(), "validate");
  EXPECT_EQ(run.wait(), 0) << run.out() << run.err();
  EXPECT_EQ(run.out() + run.err(), "");
}

TEST_F(InstallTest, TheInstalledProgramRunsOnTheBundleInstalledBesideIt) {
  TempDir dir;
  ChildProcess help({Program(), "--help"}, kEnvironment, dir.path().string(), "help");
  EXPECT_EQ(help.wait(), 0) << help.err();
  EXPECT_NE(help.out().find("--map"), std::string::npos) << help.out();

  const std::vector<std::string> map = {Program(), "--map", "--home", dir.file("home"), "--screen", "400x300@1"};
  {
    ChildProcess run(map, kEnvironment, dir.path().string(), "map");
    ASSERT_EQ(run.wait(), 0) << run.err();
    EXPECT_EQ(run.out(), dir.file("home") + "/map.png\n");
  }
  // Without the installed data folder's manifest the run fails: the data came from the
  // prefix, not from the build the program was made in.
  const std::string manifest = Bundle() + "/sample-data/data/manifest.json";
  fs::rename(manifest, manifest + ".aside");
  ChildProcess run(map, kEnvironment, dir.path().string(), "map-without-data");
  const int status = run.wait();
  fs::rename(manifest + ".aside", manifest);
  EXPECT_EQ(status, 1) << run.out() << run.err();
}

TEST_F(InstallTest, TheDesktopEntryHandsALinkToTheProgram) {
  const std::map<std::string, std::string> entry = Entry();
  const std::vector<std::string> exec = ExecArguments(entry.count("Exec") ? entry.at("Exec") : "");
  ASSERT_FALSE(exec.empty());
  // Launched from a menu (no link) and by xdg-open for a link; the window is SDL's
  // offscreen one, and the run ends by itself with a picture of a complete frame.
  for (const std::string link : {"", "quenmap://l/43.7384/7.4246/13/"}) {
    TempDir dir;
    std::vector<std::string> arguments = Expand(exec, link);
    // The link taken is a note, which reaches the terminal with --verbose.
    arguments.insert(arguments.end(), {"--home", dir.file("home"), "--screen", "400x300@1", "--run-for", "1",
                                       "--screenshot", dir.file("shot.png"), "--verbose"});
    ChildProcess run(arguments, kEnvironment, dir.path().string(), "entry");
    ASSERT_EQ(run.wait(), 0) << "link \"" << link << "\":\n" << run.err();
    EXPECT_TRUE(fs::is_regular_file(dir.file("shot.png"))) << link;
    EXPECT_EQ(run.err().find("Opening the link") != std::string::npos, !link.empty()) << run.err();
    if (!link.empty()) {
      EXPECT_NE(run.err().find("Opening the link " + link + "\n"), std::string::npos) << run.err();
    }
  }
}

}  // namespace
