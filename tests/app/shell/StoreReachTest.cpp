// The user database as the launched application meets it: a store that lost saved objects
// to a damaged table says how many and where the damaged copy is, and a store that could
// not be opened is opened again by the next save once its cause is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserPin.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Patience.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::TempDir;

// The phone the journeys use, drawn at one pixel a point.
std::vector<std::string> AppRun(const TempDir& dir, const std::string& script) {
  return {ORVANTA_EXECUTABLE, "--home",   dir.file("home"), "--resources", ORVANTA_BUNDLE_DIR,
          "--screen",         "390x844@1", "--commands",    script};
}

std::vector<std::string> Environment() {
  return {"MESA_GLES_VERSION_OVERRIDE=2.0", "LIBGL_ALWAYS_SOFTWARE=1", "ASAN_OPTIONS=detect_leaks=0"};
}

std::string WriteScript(const TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  std::ofstream(path) << text;
  return path;
}

std::string Store(const TempDir& dir) { return dir.file("home") + "/Library/Private Documents/UDB2"; }

// The first launch's hint and offer of sync answered, so that later launches show only
// what the store has to say.
void FirstLaunch(const TempDir& dir) {
  ChildProcess run(AppRun(dir, WriteScript(dir, "first.commands", "tap-text OK\ntap-text No\nwait-idle\nquit\n")),
                   Environment(), dir.path().string(), "first");
  ASSERT_EQ(run.wait(), 0) << run.err();
}

// Saves pins into the favourites of the store, then opens it once more so that LevelDB
// moves its log into a table of its own.
void SavePinsIntoATable(const std::string& store, uint32_t first, uint32_t count) {
  {
    UDBHelper helper(store, nullptr);
    ASSERT_FALSE(helper.isReadOnly());
    for (uint32_t i = first; i < first + count; ++i) {
      RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, {1000 + i, 2000 + i}, "Pin " + std::to_string(i));
      ASSERT_TRUE(helper.saveObject(pin.get()));
    }
    ASSERT_TRUE(helper.flushPendingWrites());
  }
  udb::UDBV2 reopened;
  ASSERT_TRUE(reopened.Open(store));
}

// The first file of the store that holds the text (records are stored uncompressed).
fs::path FileHolding(const std::string& store, const std::string& text, const std::string& extension = "") {
  for (const auto& entry : fs::directory_iterator(store)) {
    if (!extension.empty() && entry.path().extension() != extension) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.find(text) != std::string::npos) return entry.path();
  }
  return {};
}

// Seven pins in the older table, four and the favourites' newest record (naming all
// eleven) in the newer one: the older table's damage loses seven, which LevelDB's repair
// does not count when the table is gone or empty.
TEST(StoreReachTest, SavedObjectsLostToADamagedTableAreSaidWithTheirCount) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> damage;
  } cases[] = {
      {"deleted", [](const fs::path& table) { fs::remove(table); }},
      {"emptied", [](const fs::path& table) { fs::resize_file(table, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FirstLaunch(dir);
    const std::string store = Store(dir);
    SavePinsIntoATable(store, 1, 7);
    SavePinsIntoATable(store, 8, 4);
    const fs::path older = FileHolding(store, "Pin 7", ".ldb");
    ASSERT_FALSE(older.empty());
    ASSERT_TRUE(FileHolding(store, "Pin 11", ".ldb") != older);
    c.damage(older);

    const std::string script = WriteScript(
        dir, "damaged.commands",
        "wait-text Saved objects that could not be read back: 7. Your saved places were damaged; the damaged copy is "
        "kept in " + store + ".damaged.\ntap-text OK\nwait-idle\nquit\n");
    ChildProcess run(AppRun(dir, script), Environment(), dir.path().string(), "damaged");
    ASSERT_EQ(run.wait(), 0) << run.err();
    EXPECT_TRUE(fs::is_directory(store + ".damaged"));
  }
}

// Another program holds the store at launch; once it lets go, the next save of a pin
// opens the store and is kept. The script waits at a pipe (the `memory` verb writes to
// it) until the test has let go, so that the order does not hang on timing.
TEST(StoreReachTest, ASaveOnAStoreThatDidNotOpenOpensItOnceItCan) {
  TempDir dir;
  FirstLaunch(dir);
  const std::string store = Store(dir);
  const int lock = testsupport::LockWholeFile(store + "/LOCK");
  ASSERT_GE(lock, 0);
  const std::string refused = dir.file("refused.note"), gate = dir.file("gate.pipe");
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);

  const std::string save =
      "tap 324 72\n"  // the info panel's star, top right
      "wait-text Save Pin\n"
      "type Harbour View\n"
      "tap-text Save\n";
  const std::string script = WriteScript(
      dir, "locked.commands",
      "wait-text Saved Places Unavailable\ntap-text OK\nwait-idle\nlong-press 250 420\nwait-idle\n" + save +
          "wait-text Nothing was saved: your saved places could not be opened (Resource temporarily unavailable). "
          "Quit the other program using them, then save again.\n"
          "tap-text OK\nwait-idle\n"
          "memory " + refused + "\nmemory " + gate + "\nwait-idle\n" + save +
          "wait-idle\nquit\n");
  ChildProcess run(AppRun(dir, script), Environment(), dir.path().string(), "locked");
  const bool atGate = testsupport::eventually([&] {
    std::error_code error;
    const uintmax_t noted = fs::file_size(refused, error);
    return (!error && noted > 0) || run.waitFor(0);
  });
  ::close(lock);
  // The reader lets the script's write to the pipe go through; it stays open until the
  // run ends, so that the write never meets a pipe without a reader.
  const int reader = ::open(gate.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int status = run.wait();
  if (reader >= 0) ::close(reader);
  ASSERT_TRUE(atGate);
  ASSERT_EQ(status, 0) << run.err();
  EXPECT_FALSE(FileHolding(store, "Harbour View").empty());
}

}  // namespace
