// The user database as the launched application meets it: a store that lost saved objects
// to a damaged table says how many and where the damaged copy is, and a store that could
// not be opened is opened again by the next save once its cause is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/Export/UDBArchiver.h"
#include "app/UDB/SavedObjectsList.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV1.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserDest.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPin.h"
#include "platform/ns/UserDefaults.h"
#include "tests/app/shell/ReachLaunch.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/LongWalkGpx.h"
#include "tests/support/Patience.h"
#include "tests/support/PinRows.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::TempDir;

// The import that fills the home's disk, and what the disk keeps free before it.
constexpr int kSurveyRows = 60000;
const std::string kSurveyPins = "60,000 pins";
constexpr uint64_t kBallastLeaves = 10u << 20;

using reachlaunch::AppRun;
using reachlaunch::Store;
using reachlaunch::WriteScript;

// A file system mounted on a folder for the length of a test, taken away before the
// folder is removed.
class Mount {
 public:
  // A tmpfs of the size, or (readOnlyBind) the folder itself again, read-only.
  static std::unique_ptr<Mount> Make(const std::string& target, const std::string& tmpfsSize, bool readOnlyBind,
                                     std::string* failure) {
    fs::create_directories(target);
    int result = 0;
    if (readOnlyBind) {
      result = ::mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr);
      if (result == 0) {
        auto made = std::unique_ptr<Mount>(new Mount(target));
        if (::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
          *failure = std::string("remounting it read-only failed: ") + std::strerror(errno);
          return nullptr;
        }
        return made;
      }
    } else {
      const std::string options = "size=" + tmpfsSize + ",mode=0700";
      result = ::mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str());
    }
    if (result != 0) {
      *failure = std::string("mount failed: ") + std::strerror(errno);
      return nullptr;
    }
    return std::unique_ptr<Mount>(new Mount(target));
  }
  ~Mount() { ::umount2(target_.c_str(), MNT_DETACH); }

 private:
  explicit Mount(std::string target) : target_(std::move(target)) {}
  std::string target_;
};

// A disk of its own for the home: an ext4 file system in a file, mounted through a loop
// device. A disk's errors can make it read-only under a program that has files open for
// writing on it, as "abort" does here; a remount read-only is refused while they are open.
class LoopDisk {
 public:
  // Null, with why, where the tools or the loop devices are not there to use.
  static std::unique_ptr<LoopDisk> Make(const TempDir& dir, const std::string& target, std::string* failure) {
    const std::string mkfs = Program("mkfs.ext4"), mount = Program("mount");
    if (mkfs.empty() || mount.empty()) {
      *failure = "mkfs.ext4 or mount is missing";
      return nullptr;
    }
    auto disk = std::unique_ptr<LoopDisk>(new LoopDisk(dir, target, mount));
    { std::ofstream image(disk->image_, std::ios::binary); }
    fs::resize_file(disk->image_, 64u << 20);
    ChildProcess made({mkfs, "-q", "-F", disk->image_}, {}, dir.path().string(), "mkfs");
    if (made.wait() != 0) {
      *failure = "mkfs.ext4 failed: " + made.err();
      return nullptr;
    }
    if (!disk->Attach(failure)) return nullptr;
    return disk;
  }
  // A disk still busy (a program of a failed test) goes once nothing holds it any more.
  ~LoopDisk() {
    if (!Detach()) ::umount2(target_.c_str(), MNT_DETACH);
  }

  bool Attach(std::string* failure) {
    fs::create_directories(target_);
    // Read-write or not at all: mount would otherwise fall back to read-only in silence.
    ChildProcess mounted({mount_, "-w", "-o", "loop,errors=remount-ro", image_, target_}, {}, folder_, "mount");
    if (mounted.wait() != 0) {
      *failure = "mounting it on a loop device failed: " + mounted.err();
      return false;
    }
    attached_ = true;
    return true;
  }
  // Takes the disk away and mounts a copy of it in its place. A program that copied the
  // mount table (another mount namespace) keeps the file system that went read-only alive,
  // and a mount of the same file would be given that one again.
  bool ReattachACopy(std::string* failure) {
    if (!Detach()) {
      *failure = std::string("the disk is still busy: ") + std::strerror(errno);
      return false;
    }
    const std::string copy = image_ + ".copy";
    std::error_code error;
    if (!fs::copy_file(image_, copy, fs::copy_options::overwrite_existing, error)) {
      *failure = "copying the disk failed: " + error.message();
      return false;
    }
    image_ = copy;
    return Attach(failure);
  }
  // Once nothing has it open (the loop device goes with it).
  bool Detach() {
    if (attached_ && ::umount2(target_.c_str(), 0) == 0) attached_ = false;
    return !attached_;
  }
  // What was written is made durable first; every later write, through files open already
  // too, fails with "Read-only file system".
  bool GoReadOnly() {
    const int folder = ::open(target_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && ::syncfs(folder) == 0;
    if (folder >= 0) ::close(folder);
    return synced && ::mount(nullptr, target_.c_str(), nullptr, MS_REMOUNT, "abort") == 0;
  }

 private:
  LoopDisk(const TempDir& dir, std::string target, std::string mount)
      : image_(dir.file("disk.img")),
        target_(std::move(target)),
        mount_(std::move(mount)),
        folder_(dir.path().string()) {}

  // The system tools are in the administrator's folders, which a PATH may leave out.
  static std::string Program(const std::string& name) {
    for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
      const std::string path = std::string(folder) + "/" + name;
      if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
  }

  std::string image_, target_, mount_, folder_;
  bool attached_ = false;
};

// Whether the run is meant to have every right a test here needs: CI runs as root and
// says so with CI=true. There a test refused a mount fails; elsewhere it is skipped.
bool RightsExpected() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// Ends the test for want of a right: a failure where the run is meant to have it.
#define REFUSED_A_RIGHT(message)             \
  do {                                       \
    if (RightsExpected()) FAIL() << message; \
    GTEST_SKIP() << message;                 \
  } while (false)

// The first launch's hint and offer of sync answered, so that later launches show only
// what the store has to say.
void FirstLaunch(const TempDir& dir) {
  ChildProcess run(AppRun(dir, WriteScript(dir, "first.commands", testsupport::kFirstLaunchAnswers + "quit\n")),
                   testsupport::LaunchEnvironment(), dir.path().string(), "first");
  ASSERT_EQ(run.wait(), 0) << run.err();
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

// Inverts 16 bytes in the middle of the file; false when it could not.
bool InvertMiddle(const fs::path& file) {
  std::error_code error;
  const uintmax_t size = fs::file_size(file, error);
  if (error || size < 32) return false;
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  const std::streamoff middle = static_cast<std::streamoff>(size / 2);
  char bytes[16];
  if (!io.seekg(middle).read(bytes, sizeof bytes)) return false;
  for (char& byte : bytes) byte = static_cast<char>(~byte);
  return static_cast<bool>(io.seekp(middle).write(bytes, sizeof bytes).flush());
}

fs::path FileNamed(const std::string& store, const std::string& prefix, const std::string& extension = "") {
  for (const auto& entry : fs::directory_iterator(store)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && (extension.empty() || entry.path().extension() == extension)) return entry.path();
  }
  return {};
}

// The store's log of the highest number: the one its last writes went to.
fs::path NewestLog(const std::string& store) {
  fs::path newest;
  uint64_t highest = 0;
  for (const auto& entry : fs::directory_iterator(store)) {
    if (entry.path().extension() != ".log") continue;
    const uint64_t number = std::stoull(entry.path().stem().string());
    if (newest.empty() || number > highest) newest = entry.path(), highest = number;
  }
  return newest;
}

// Where the record of LevelDB's log (blocks of 32 KiB, records with a 7-byte header whose
// bytes 4 and 5 are the length) that holds the byte at the offset begins.
std::optional<size_t> LogRecordHolding(const std::string& bytes, size_t offset) {
  constexpr size_t kBlock = 32768, kHeader = 7;
  size_t at = 0;
  while (at + kHeader <= bytes.size()) {
    const size_t left = kBlock - at % kBlock;
    if (left < kHeader) {
      at += left;
      continue;
    }
    const size_t length = uint8_t(bytes[at + 4]) | size_t(uint8_t(bytes[at + 5])) << 8;
    if (offset < at + kHeader + length) return offset >= at ? std::optional<size_t>(at) : std::nullopt;
    at += kHeader + length;
  }
  return std::nullopt;
}

// The pins as the user left them: uuid and name.
using Pins = std::map<UUID, std::string>;

// One session of the store: saves pins into the favourites, each in a turn of its own as
// the star does, then renames saved pins (their newer records go after them); with a
// table, the store is then opened once more so that LevelDB moves its log into a table.
void Session(const std::string& store, uint32_t first, uint32_t count, bool intoATable, uint32_t renameFirst,
             uint32_t renames, Pins* pins) {
  {
    UDBHelper helper(store, nullptr);
    ASSERT_FALSE(helper.isReadOnly());
    for (uint32_t i = first; i < first + count; ++i) {
      RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, {1000 + i, 2000 + i}, "Pin " + std::to_string(i));
      ASSERT_TRUE(helper.saveObject(pin.get()));
      ASSERT_TRUE(helper.flushPendingWrites());
      (*pins)[pin->uuid] = pin->name;
    }
    for (const RefPtr<UserObject>& child : helper.favorites()->children()) {
      for (uint32_t i = renameFirst; i < renameFirst + renames; ++i) {
        if (child->name != "Pin " + std::to_string(i)) continue;
        child->name = "Renamed " + std::to_string(i);
        helper.updateObject(child.get());
        ASSERT_TRUE(helper.flushPendingWrites());
        (*pins)[child->uuid] = child->name;
      }
    }
  }
  if (!intoATable) return;
  udb::UDBV2 reopened;
  ASSERT_TRUE(reopened.Open(store));
}

// The pins that do not come back as the user left them (gone, or without the name given
// them), read by the store's own classes from a copy of the damaged store.
size_t PinsNotBack(const std::string& store, const std::string& copy, const Pins& pins) {
  fs::copy(store, copy, fs::copy_options::recursive);
  Pins back;
  {
    UDBHelper helper(copy, nullptr);
    for (const RefPtr<UserObject>& child : helper.favorites()->children()) back[child->uuid] = child->name;
  }
  size_t missing = 0;
  for (const auto& [uuid, name] : pins) {
    const auto found = back.find(uuid);
    if (found == back.end() || found->second != name) ++missing;
  }
  return missing;
}

// Eleven pins in one table; six more and new names for pins 1 to 3 in the log. Whatever
// the damage, the alert counts the pins that do not come back as the user left them (a
// damaged table says nothing of what it held, a cut log neither, and a pin whose newest
// record is lost comes back with its older name), and damage that loses nothing has no
// alert. A lost table takes pins 4 to 11 with it (1 to 3 live on in the log under their
// new names); a log cut inside pin 15's record loses 15 to 17 and the three new names.
TEST(StoreReachTest, TheDamagedAlertCountsThePinsThatDoNotComeBack) {
  const struct {
    const char* what;
    std::function<bool(const std::string& store)> damage;  // false when nothing was damaged
    size_t lost;
    bool setAside;  // the store is repaired and its damaged copy kept beside it
  } cases[] = {
      {"table deleted",
       [](const std::string& store) {
         const fs::path table = FileHolding(store, "Pin 7", ".ldb");
         return !table.empty() && fs::remove(table);
       },
       8, true},
      {"table emptied",
       [](const std::string& store) {
         const fs::path table = FileHolding(store, "Pin 7", ".ldb");
         if (table.empty()) return false;
         fs::resize_file(table, 0);
         return true;
       },
       8, true},
      {"table inverted",
       [](const std::string& store) {
         const fs::path table = FileHolding(store, "Pin 7", ".ldb");
         return !table.empty() && InvertMiddle(table);
       },
       8, true},
      {"log cut inside pin 15's record",
       [](const std::string& store) {
         const fs::path log = FileHolding(store, "Pin 15", ".log");
         if (log.empty()) return false;
         std::ifstream in(log, std::ios::binary);
         const std::string bytes((std::istreambuf_iterator<char>(in)), {});
         fs::resize_file(log, bytes.find("Pin 15"));
         return true;
       },
       6, false},
      // Neither of these is said by LevelDB: a log gone whole leaves the table as it was,
      // and zeroes where records were read as the end of the log. The list beside the
      // store, newer than the summary the store kept of it, tells.
      {"newest log deleted",
       [](const std::string& store) {
         const fs::path log = NewestLog(store);
         return !log.empty() && fs::remove(log);
       },
       9, false},
      {"log zeroed from pin 15's write to its end, as a power cut leaves it",
       [](const std::string& store) {
         const fs::path log = FileHolding(store, "Pin 15", ".log");
         if (log.empty() || log != NewestLog(store)) return false;
         std::ifstream in(log, std::ios::binary);
         const std::string bytes((std::istreambuf_iterator<char>(in)), {});
         const std::optional<size_t> start = LogRecordHolding(bytes, bytes.find("Pin 15"));
         if (!start) return false;
         std::fstream io(log, std::ios::in | std::ios::out | std::ios::binary);
         const std::string zeroes(bytes.size() - *start, '\0');
         return static_cast<bool>(
             io.seekp(std::streamoff(*start)).write(zeroes.data(), std::streamsize(zeroes.size())));
       },
       6, false},
      {"manifest inverted",
       [](const std::string& store) {
         const fs::path manifest = FileNamed(store, "MANIFEST-");
         return !manifest.empty() && InvertMiddle(manifest);
       },
       0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FirstLaunch(dir);
    const std::string store = Store(dir);
    Pins pins;
    Session(store, 1, 11, true, 0, 0, &pins);
    Session(store, 12, 6, false, 1, 3, &pins);
    // The store as the counts above take it: pins 1 to 11 in one table, in one block of it
    // (LevelDB writes a table's records in blocks of 4 KiB), the rest in the log.
    ASSERT_EQ(pins.size(), 17u);
    const fs::path table = FileHolding(store, "Pin 7", ".ldb");
    ASSERT_FALSE(table.empty());
    for (int pin = 2; pin <= 11; ++pin) ASSERT_EQ(FileHolding(store, "Pin " + std::to_string(pin), ".ldb"), table);
    ASSERT_LT(fs::file_size(table), 4096u);
    ASSERT_TRUE(FileHolding(store, "Pin 12", ".ldb").empty());
    ASSERT_FALSE(FileHolding(store, "Pin 17", ".log").empty());
    ASSERT_FALSE(FileHolding(store, "Renamed 3", ".log").empty());
    ASSERT_TRUE(c.damage(store));
    // What the store holds now, read from a copy: exactly the pins counted above are not back.
    EXPECT_EQ(PinsNotBack(store, dir.file("copy"), pins), c.lost);

    const std::string folder = fs::path(store).parent_path().string();
    std::string script;
    if (c.lost == 0) {
      script = "wait-idle\nwait-gone Saved Places Damaged\nquit\n";
    } else if (c.setAside) {
      script =
          "wait-text Saved pins, routes and tracks that did not come back as you left them: " + std::to_string(c.lost) +
          ". Your saved places were damaged and have been repaired. A copy of them as they were is kept in the "
          "folder “UDB2.damaged”, inside the folder " +
          folder + "; keep it as long as you may want what was lost.\ntap-text OK\nwait-idle\nquit\n";
    } else {
      script =
          "wait-text Saved pins, routes and tracks that did not come back as you left them: " + std::to_string(c.lost) +
          ". Your saved places were damaged.\ntap-text OK\nwait-idle\nquit\n";
    }
    ChildProcess run(AppRun(dir, WriteScript(dir, "damaged.commands", script)), testsupport::LaunchEnvironment(),
                     dir.path().string(), "damaged");
    ASSERT_EQ(run.wait(), 0) << run.err();
    EXPECT_EQ(fs::is_directory(store + ".damaged"), c.setAside);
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
          "memory " +
          refused + "\nmemory " + gate + "\nwait-idle\n" + save + "wait-idle\nquit\n");
  ChildProcess run(AppRun(dir, script), testsupport::LaunchEnvironment(), dir.path().string(), "locked");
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

// A home on a disk mounted read-only: the launch and a save say that the folder cannot be
// written, not to free space or quit another program, which would not help.
TEST(StoreReachTest, AReadOnlyHomeSaysItsFolderCannotBeWritten) {
  TempDir dir;
  FirstLaunch(dir);
  std::string failure;
  const auto readOnly = Mount::Make(dir.file("home"), "", true, &failure);
  if (!readOnly) REFUSED_A_RIGHT("a read-only home needs a bind mount, which this machine refuses: " << failure);
  const std::string folder = fs::path(Store(dir)).parent_path().string();
  const std::string script = WriteScript(
      dir, "readonly.commands",
      "wait-text Your saved places could not be opened: the folder " + folder +
          " that holds them cannot be written (Read-only file system). Nothing you save now will be kept.\n"
          "tap-text OK\nwait-idle\nlong-press 250 420\nwait-idle\n"
          "tap 324 72\nwait-text Save Pin\ntype Harbour View\ntap-text Save\n"
          "wait-text Nothing was saved: the folder " +
          folder +
          " that holds your saved places cannot be written (Read-only file system). Make it writable, then save "
          "again.\ntap-text OK\nwait-idle\nquit\n");
  ChildProcess run(AppRun(dir, script), testsupport::LaunchEnvironment(), dir.path().string(), "readonly");
  ASSERT_EQ(run.wait(), 0) << run.err();
}

// A CSV of pins whose records fit the home's small disk once, in the store's log, but not
// twice, as the table they are then written into needs: the import asks first, says at once
// that the disk is full and how much room the store needs (never that it is complete), and
// the next launch says how much to free. Once that is freed, every pin is back.
TEST(StoreReachTest, AnImportThatFillsTheDiskIsSaidAtOnceAndAtTheNextLaunchWithTheRoomNeeded) {
  TempDir dir;
  std::string failure;
  const auto disk = Mount::Make(dir.file("home"), "48m", false, &failure);
  if (!disk) REFUSED_A_RIGHT("a small disk for the home needs a tmpfs mount (as root), which was refused: " << failure);
  FirstLaunch(dir);
  const std::string csv = dir.file("Survey.csv");
  std::ofstream(csv) << "name,lat,lon\n" << testsupport::PinRows(1, kSurveyRows);
  // What the disk has free beyond the store's needs is taken, as other files would.
  {
    struct statvfs free {};
    ASSERT_EQ(::statvfs(dir.file("home").c_str(), &free), 0);
    const uint64_t room = uint64_t(free.f_bavail) * free.f_frsize;
    ASSERT_GT(room, kBallastLeaves);
    std::ofstream ballast(dir.file("home") + "/ballast", std::ios::binary);
    const std::string block(1 << 20, 'b');
    for (uint64_t left = room - kBallastLeaves; left > 0;) {
      const uint64_t n = std::min<uint64_t>(left, block.size());
      ballast.write(block.data(), std::streamsize(n));
      left -= n;
    }
    ASSERT_TRUE(ballast.flush());
  }

  const std::string import =
      WriteScript(dir, "import.commands",
                  "wait-text " + kSurveyPins +
                      "\nwait-idle\ntap-text Import\n"
                      "wait-text Import Anyway\ntap-text Import Anyway\n"
                      "wait-text Not Saved\ntap-text OK\nwait-idle\nwait-gone The import is complete.\n"
                      "wait-gone The import is complete. Would you like to view what was imported?\nquit\n");
  std::vector<std::string> arguments = AppRun(dir, import);
  arguments.insert(arguments.end(), {"--open", csv, "--verbose"});
  ChildProcess run(arguments, testsupport::LaunchEnvironment(), dir.path().string(), "import");
  ASSERT_EQ(run.wait(), 0) << run.err();
  const std::string told = run.err();
  EXPECT_NE(told.find("User database alert: Not Saved: Your change could not be stored: the device is full. Free up "),
            std::string::npos)
      << told;

  const std::string relaunch =
      WriteScript(dir, "relaunch.commands", "wait-text Saved Places Unavailable\ntap-text OK\nwait-idle\nquit\n");
  std::vector<std::string> again = AppRun(dir, relaunch);
  again.push_back("--verbose");
  ChildProcess second(again, testsupport::LaunchEnvironment(), dir.path().string(), "relaunch");
  ASSERT_EQ(second.wait(), 0) << second.err();
  const std::string said = "Your saved places could not be opened because the device is full. Free up ";
  const size_t at = second.err().find(said);
  ASSERT_NE(at, std::string::npos) << second.err();
  EXPECT_NE(second.err().find("; until then, nothing you save will be kept.", at), std::string::npos);

  fs::remove(dir.file("home") + "/ballast");
  const std::string freed = WriteScript(dir, "freed.commands", "wait-idle\nwait-gone Saved Places Unavailable\nquit\n");
  ChildProcess third(AppRun(dir, freed), testsupport::LaunchEnvironment(), dir.path().string(), "freed");
  ASSERT_EQ(third.wait(), 0) << third.err();
  udb::UDBV2 store;
  ASSERT_TRUE(store.Open(Store(dir)));
  RefPtr<UserGroup> root;
  ASSERT_TRUE(store.ReadAll(&root));
  // Each pin once, by its name, wherever the tree holds it.
  std::set<std::string> rows;
  std::function<void(const UserObject*)> count = [&](const UserObject* object) {
    if (object->name.rfind("Row ", 0) == 0) rows.insert(object->name);
    if (object->kind != UK_GROUP) return;
    for (const RefPtr<UserObject>& member : static_cast<const UserGroup*>(object)->children()) count(member.get());
  };
  count(root.get());
  EXPECT_EQ(rows.size(), size_t(kSurveyRows));
}

// The home's disk goes read-only while the program shows a saved pin's screen: the rename
// that follows is said not to be stored, without the promise that it will be, and the next
// launch, on the disk made writable again, has every pin as it was.
TEST(StoreReachTest, ARenameOnADiskThatWentReadOnlyIsSaidNotToBeStored) {
  TempDir dir;
  std::string failure;
  auto disk = LoopDisk::Make(dir, dir.file("home"), &failure);
  if (!disk)
    REFUSED_A_RIGHT("a disk that goes read-only needs a loop device (as root), which was refused: " << failure);
  FirstLaunch(dir);
  Pins pins;
  {
    UDBHelper helper(Store(dir), nullptr);
    ASSERT_FALSE(helper.isReadOnly());
    for (const char* name : {"Harbour View", "Old Mill"}) {
      RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, {1000, 2000 + uint32_t(pins.size())}, name);
      ASSERT_TRUE(helper.saveObject(pin.get()));
      ASSERT_TRUE(helper.flushPendingWrites());
      pins[pin->uuid] = pin->name;
    }
  }
  // The script notes that the pin's screen is up, then waits at a pipe (the `memory` verb
  // writes to it) until the disk is read-only.
  const std::string shown = dir.file("shown.note"), gate = dir.file("gate.pipe");
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  const std::string folder = fs::path(Store(dir)).parent_path().string();
  const std::string script = WriteScript(
      dir, "rename.commands",
      "wait-idle\n"
      "tap 22 789\n"  // the menu button, bottom left
      "tap-text OK\ntap-text Favorites\ntap-text Harbour View\nwait-text Rename\nwait-idle\n"
      "memory " +
          shown + "\nmemory " + gate +
          "\ntap-text Rename\nkey Backspace\nkey Backspace\nkey Backspace\nkey Backspace\ntype Quay\nkey Return\n"
          "wait-text Your change could not be stored: the folder " +
          folder +
          " that holds your saved places cannot be written (Read-only file system).\n"
          "tap-text OK\nwait-idle\nquit\n");
  std::vector<std::string> arguments = AppRun(dir, script);
  arguments.push_back("--verbose");
  ChildProcess run(arguments, testsupport::LaunchEnvironment(), dir.path().string(), "rename");
  const bool atGate = testsupport::eventually([&] {
    std::error_code error;
    const uintmax_t noted = fs::file_size(shown, error);
    return (!error && noted > 0) || run.waitFor(0);
  });
  const bool readOnly = atGate && disk->GoReadOnly();
  // On a disk still writable the rename would be stored: the run is of no use then.
  if (!readOnly) run.signal(SIGKILL);
  // The reader lets the script's write to the pipe go through; it stays open until the
  // run ends, so that the write never meets a pipe without a reader.
  const int reader = ::open(gate.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int status = run.wait();
  if (reader >= 0) ::close(reader);
  ASSERT_TRUE(atGate) << run.err();
  ASSERT_TRUE(readOnly) << std::strerror(errno);
  ASSERT_EQ(status, 0) << run.err();
  // Nothing told the user that the new name would be kept.
  EXPECT_EQ(run.err().find("What still shows as saved is stored"), std::string::npos) << run.err();

  ASSERT_TRUE(disk->ReattachACopy(&failure)) << failure;
  const std::string relaunch =
      WriteScript(dir, "relaunch.commands",
                  "wait-idle\nwait-gone Saved Places Damaged\nwait-gone Saved Places "
                  "Unavailable\ntap 22 789\ntap-text Favorites\n"
                  "wait-text Harbour View\nwait-text Old Mill\nwait-gone Harbour Quay\nquit\n");
  ChildProcess second(AppRun(dir, relaunch), testsupport::LaunchEnvironment(), dir.path().string(), "relaunch");
  ASSERT_EQ(second.wait(), 0) << second.err();
  Pins back;
  {
    UDBHelper helper(Store(dir), nullptr);
    for (const RefPtr<UserObject>& child : helper.favorites()->children()) back[child->uuid] = child->name;
  }
  EXPECT_EQ(back, pins);
}

// The files of the list of saved objects kept beside the store.
std::vector<fs::path> ListFiles(const std::string& store) {
  std::vector<fs::path> files;
  for (const char* name : {"SavedObjects", "SavedObjects.journal"})
    if (fs::exists(fs::path(store) / name)) files.push_back(fs::path(store) / name);
  return files;
}

void CopyList(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  for (const fs::path& file : ListFiles(to)) fs::remove(file);
  for (const fs::path& file : ListFiles(from)) fs::copy_file(file, fs::path(to) / file.filename());
}

// The bytes of the store's own files (tables, logs, manifests).
uintmax_t StoreBytes(const std::string& store) {
  uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(store)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    if (extension == ".ldb" || extension == ".log" || name.rfind("MANIFEST-", 0) == 0) bytes += entry.file_size();
  }
  return bytes;
}

// The store as an older version kept it, with neither the list of saved objects beside it
// nor a summary of the list inside: pins 1 to 4 saved, each in one write with the
// favourites' record, then pin 5's save, whose write the damage may cut short.
void OlderVersionStore(const std::string& store, Pins* pins) {
  fs::remove_all(store);
  RefPtr<UserGroup> favorites(new UserGroup);
  favorites->uuid = UDBHelper::kFavoritesUUID;
  favorites->name = "Favorites";
  udb::UDBV2 older;
  ASSERT_TRUE(older.Open(store));
  for (uint32_t i = 1; i <= 5; ++i) {
    RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, {1000 + i, 2000 + i}, "Pin " + std::to_string(i));
    favorites->AddChild(pin.get());
    older.BeginBatch();
    ASSERT_TRUE(older.WriteObject(pin.get()));
    ASSERT_TRUE(older.WriteObject(favorites.get()));
    ASSERT_TRUE(older.CommitBatch());
    if (i < 5) (*pins)[pin->uuid] = pin->name;
  }
}

// The list beside the store as a crash or a restore from an older copy may leave it: gone,
// older than the store (without the newest pins), or naming a pin deleted since. A damage
// that loses pins is said without a number, which such a list could not give right (too
// few: never lower than what was lost); a repair that loses nothing has no alert. A store
// that never kept a list, whose log ends inside its last save as a process killed while
// saving leaves it, has lost only that save, which had not returned: no alert, and every
// pin saved before it is there.
TEST(StoreReachTest, ADamageWithAListThatIsNotTheStoresIsSaidWithoutACountOrNotAtAll) {
  enum class List { kDeleted, kStale, kNamingADeletedPin, kNeverKept };
  // Each damage says whether it was done: a case whose damage found nothing to damage
  // would pass as one that loses nothing.
  const auto cutLog = [](const std::string& store) {
    // The newest log is the one the last session wrote to.
    fs::path log;
    for (const auto& entry : fs::directory_iterator(store))
      if (entry.path().extension() == ".log" && (log.empty() || entry.path().filename() > log.filename()))
        log = entry.path();
    std::error_code error;
    const uintmax_t size = log.empty() ? 0 : fs::file_size(log, error);
    if (error || size < 2) return false;
    fs::resize_file(log, size / 2, error);
    return !error;
  };
  const auto removed = [](const fs::path& file) {
    std::error_code error;
    return !file.empty() && fs::remove(file, error);
  };
  const struct {
    const char* what;
    List list;
    std::function<bool(const std::string& store)> damage;
    bool loses, repaired;
  } cases[] = {
      {"list deleted, log cut in half", List::kDeleted, cutLog, true, false},
      {"list deleted, table inverted", List::kDeleted,
       [](const std::string& store) { return InvertMiddle(FileHolding(store, "Pin 7", ".ldb")); }, true, true},
      {"list stale, log cut in half", List::kStale, cutLog, true, false},
      {"list naming a deleted pin, MANIFEST deleted", List::kNamingADeletedPin,
       [removed](const std::string& store) { return removed(FileNamed(store, "MANIFEST-")); }, false, true},
      {"list naming a deleted pin, CURRENT deleted", List::kNamingADeletedPin,
       [removed](const std::string& store) { return removed(fs::path(store) / "CURRENT"); }, false, true},
      {"no list ever kept, log cut inside the last save", List::kNeverKept,
       [](const std::string& store) {
         const fs::path log = FileHolding(store, "Pin 5", ".log");
         if (log.empty()) return false;
         std::ifstream in(log, std::ios::binary);
         const std::string bytes((std::istreambuf_iterator<char>(in)), {});
         const size_t at = bytes.find("Pin 5");
         if (at == std::string::npos || at == 0) return false;
         std::error_code error;
         fs::resize_file(log, at, error);
         return !error;
       },
       false, false},
  };
  TempDir first;
  FirstLaunch(first);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::copy(first.file("home"), dir.file("home"), fs::copy_options::recursive);
    const std::string store = Store(dir);
    Pins pins;
    if (c.list == List::kNeverKept) {
      OlderVersionStore(store, &pins);
    } else {
      Session(store, 1, 11, true, 0, 0, &pins);
      CopyList(store, dir.file("list"));
      if (c.list == List::kNamingADeletedPin) {
        UDBHelper helper(store, nullptr);
        RefPtr<UserObject> deleted;
        for (const RefPtr<UserObject>& child : helper.favorites()->children())
          if (child->name == "Pin 5") deleted = child;
        ASSERT_TRUE(deleted);
        pins.erase(deleted->uuid);
        helper.deleteObject(deleted);
        ASSERT_TRUE(helper.flushPendingWrites());
      } else {
        Session(store, 12, 6, false, 1, 3, &pins);
      }
      if (c.list == List::kDeleted)
        for (const fs::path& file : ListFiles(store)) fs::remove(file);
      else
        CopyList(dir.file("list"), store);
    }
    ASSERT_TRUE(c.damage(store)) << "nothing was damaged";
    const size_t lost = PinsNotBack(store, dir.file("copy"), pins);
    ASSERT_EQ(lost > 0, c.loses) << lost;

    const std::string folder = fs::path(store).parent_path().string();
    const std::string said =
        "Some saved pins, routes and tracks may not have come back as you left them, and how many cannot be told. ";
    std::string script = "wait-idle\nwait-gone Saved Places Damaged\nquit\n";
    if (c.list == List::kNeverKept)
      script =
          "wait-idle\nwait-gone Saved Places Damaged\ntap 22 789\ntap-text OK\ntap-text Favorites\nwait-text Pin "
          "1\nwait-text Pin "
          "2\nwait-text Pin 3\nwait-text Pin 4\nwait-gone Pin 5\nquit\n";
    else if (c.loses && c.repaired)
      script = "wait-text " + said +
               "Your saved places were damaged and have been repaired. A copy of them as they were is kept in the "
               "folder “UDB2.damaged”, inside the folder " +
               folder + "; keep it as long as you may want what was lost.\ntap-text OK\nwait-idle\nquit\n";
    else if (c.loses)
      script = "wait-text " + said + "Your saved places were damaged.\ntap-text OK\nwait-idle\nquit\n";
    ChildProcess run(AppRun(dir, WriteScript(dir, "damaged.commands", script)), testsupport::LaunchEnvironment(),
                     dir.path().string(), "damaged");
    ASSERT_EQ(run.wait(), 0) << run.err();
  }
}

// A home whose list of saved objects is one change short of having its base written anew:
// the save of a pin has the new base written beside the program's work, which goes on
// meanwhile (the script's next steps run), and a kill while it is under way leaves a list
// that reads whole and is the store's; the next launch says nothing of damage. The run
// holds the new base (ORVANTA_HOLD_LIST_REWRITE), so that the kill comes while it is under
// way however fast the machine writes it.
TEST(StoreReachTest, AKillWhileTheListOfSavedObjectsIsWrittenAnewLeavesItWhole) {
  TempDir dir;
  FirstLaunch(dir);
  const std::string store = Store(dir);
  const std::string base = store + "/SavedObjects", journal = base + ".journal";
  const auto size = [](const std::string& path) {
    std::error_code error;
    const uintmax_t bytes = fs::file_size(path, error);
    return error ? uintmax_t(0) : bytes;
  };
  const auto inode = [](const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : ino_t(0);
  };
  // The journal is written anew once it passes its base, or 64 KiB for a small home; a
  // record of n changes takes 24 + 25 n bytes.
  const uintmax_t limit = std::max<uintmax_t>(size(base), 64u << 10);
  {
    UDBHelper helper(store, nullptr);
    ASSERT_FALSE(helper.isReadOnly());
    std::vector<RefPtr<UserObject>> pins;
    for (uint32_t i = 0; i < (limit - size(journal) - 24) / 25; ++i) {
      RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, {1000 + i, 2000}, "Pin " + std::to_string(i));
      pins.emplace_back(pin.get());
    }
    ASSERT_TRUE(helper.addObjectsToGroup(pins, helper.favorites()));
    ASSERT_TRUE(helper.flushPendingWrites());
  }
  ASSERT_LE(size(journal), limit);
  ASSERT_GT(size(journal) + 24 + 25, limit);
  const ino_t oldBase = inode(base);

  // The script notes that the save is done (not that the program is idle: the new base
  // being written is work in progress), then waits at a pipe (the `memory` verb writes to
  // it) for the kill.
  const std::string saved = dir.file("saved.note"), gate = dir.file("gate.pipe");
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  const std::string script = WriteScript(dir, "save.commands",
                                         "wait-idle\nlong-press 250 420\nwait-idle\n"
                                         "tap 324 72\nwait-text Save Pin\ntype Harbour View\ntap-text Save\n"
                                         "wait-gone Save Pin\nwait-text Harbour View\nmemory " +
                                             saved + "\nmemory " + gate + "\nquit\n");
  ChildProcess run(AppRun(dir, script), testsupport::LaunchEnvironment({"ORVANTA_HOLD_LIST_REWRITE=1"}),
                   dir.path().string(), "save");
  const bool done = testsupport::eventually([&] { return size(saved) > 0 || run.waitFor(0); });
  // The save's commit is in the journal, and the new base is still being written.
  const uintmax_t journalAtKill = size(journal);
  const ino_t baseAtKill = inode(base);
  run.signal(SIGKILL);
  run.wait();
  ASSERT_TRUE(done && size(saved) > 0) << run.err();
  EXPECT_GT(journalAtKill, limit);
  EXPECT_EQ(baseAtKill, oldBase);

  // The list as the kill left it is the store's: what the store's summary of it says, and
  // the saved objects the store holds, the new pin among them.
  SavedObjectsList list(store);
  ASSERT_EQ(list.Read(), SavedObjectsList::ReadState::kRead);
  EXPECT_FALSE(list.cutShort());
  {
    udb::UDBV2 raw;
    ASSERT_TRUE(raw.Open(store));
    const std::optional<std::string> bytes = raw.ReadRecord(udb::UDBV2::Key(udb::UDBV2::kFacadeKey, UUID()));
    ASSERT_TRUE(bytes);
    const std::optional<SavedObjectsList::Summary> summary = SavedObjectsList::DecodeSummary(*bytes);
    ASSERT_TRUE(summary);
    EXPECT_EQ(*summary, list.NextSummary());
    RefPtr<UserGroup> root;
    ASSERT_TRUE(raw.ReadAll(&root));
    std::unordered_map<UUID, double> held;
    bool pinSaved = false;
    std::function<void(const UserObject*, bool)> visit = [&](const UserObject* object, bool listed) {
      if (listed) held[object->uuid] = object->modified;
      pinSaved = pinSaved || (listed && object->name == "Harbour View");
      if (object->kind != UK_GROUP) return;
      for (const RefPtr<UserObject>& member : static_cast<const UserGroup*>(object)->children())
        visit(member.get(), listed || object->uuid == UDBHelper::kFavoritesUUID);
    };
    visit(root.get(), false);
    EXPECT_TRUE(pinSaved);
    EXPECT_EQ(list.entries(), held);
  }

  const std::string after = WriteScript(dir, "after.commands", "wait-idle\nwait-gone Saved Places Damaged\nquit\n");
  std::vector<std::string> arguments = AppRun(dir, after);
  arguments.push_back("--verbose");
  ChildProcess next(arguments, testsupport::LaunchEnvironment(), dir.path().string(), "after");
  ASSERT_EQ(next.wait(), 0) << next.err();
  EXPECT_EQ(next.err().find("did not come back"), std::string::npos) << next.err();
}

// The saved objects that the store holds (below the favourites, through groups), by uuid
// with their modified times, read by the store's own classes.
std::unordered_map<UUID, double> SavedInStore(const std::string& store) {
  udb::UDBV2 raw;
  std::unordered_map<UUID, double> held;
  EXPECT_TRUE(raw.Open(store));
  RefPtr<UserGroup> root;
  if (!raw.ReadAll(&root)) return held;
  std::function<void(const UserObject*, bool)> visit = [&](const UserObject* object, bool listed) {
    if (listed) held[object->uuid] = object->modified;
    if (object->kind != UK_GROUP) return;
    for (const RefPtr<UserObject>& member : static_cast<const UserGroup*>(object)->children())
      visit(member.get(), listed || object->uuid == UDBHelper::kFavoritesUUID);
  };
  visit(root.get(), false);
  return held;
}

// A folder where a file of the list of saved objects belongs (a restore gone wrong, a
// user's mistake) does not stop the launch: it is set aside beside the store as
// "<name>.corrupt" and the list written anew from the store, which lost nothing: no alert,
// and every pin is there.
TEST(StoreReachTest, AFolderInPlaceOfAFileOfTheListIsSetAsideAtLaunch) {
  for (const char* file : {"SavedObjects", "SavedObjects.journal"}) {
    SCOPED_TRACE(file);
    TempDir dir;
    FirstLaunch(dir);
    const std::string store = Store(dir);
    Pins pins;
    Session(store, 1, 3, false, 0, 0, &pins);
    const fs::path path = fs::path(store) / file;
    ASSERT_TRUE(fs::is_regular_file(path));
    fs::remove(path);
    fs::create_directories(path / "inside");
    ChildProcess run(
        AppRun(dir, WriteScript(dir, "folder.commands", "wait-idle\nwait-gone Saved Places Damaged\nquit\n")),
        testsupport::LaunchEnvironment(), dir.path().string(), "folder");
    ASSERT_EQ(run.wait(), 0) << run.err();
    EXPECT_TRUE(fs::is_directory(fs::path(store) / (std::string(file) + ".corrupt") / "inside"));
    EXPECT_FALSE(fs::is_directory(path));
    SavedObjectsList list(store);
    ASSERT_EQ(list.Read(), SavedObjectsList::ReadState::kRead);
    EXPECT_FALSE(list.cutShort());
    const std::unordered_map<UUID, double> held = SavedInStore(store);
    EXPECT_EQ(list.entries(), held);
    for (const auto& [uuid, name] : pins) EXPECT_EQ(held.count(uuid), 1u) << name;
  }
}

// A home of an older release, its data migrated from 33 on: the destinations of the saved
// map areas and of the recents go, but one the user also saved in a group stays there with
// its record, and the list of saved objects beside the store is what the store holds.
TEST(StoreReachTest, ADataMigrationThatDropsDestinationsLeavesTheListOfSavedObjectsTheStores) {
  TempDir dir;
  FirstLaunch(dir);
  const std::string store = Store(dir);
  UUID areaOnly, alsoInTrip, recentInTrip;
  {
    UDBHelper helper(store, nullptr);
    ASSERT_FALSE(helper.isReadOnly());
    const auto dest = [](const char* name, UUID* uuid) {
      RefPtr<UserDest> made(new UserDest);
      made->InitIdentity(true);
      made->name = name;
      *uuid = made->uuid;
      return made;
    };
    RefPtr<UserDest> lake = dest("Lake", &areaOnly), pass = dest("Pass", &alsoInTrip), hut = dest("Hut", &recentInTrip);
    RefPtr<UserGroup> trip(new UserGroup);
    trip->InitIdentity(true);
    trip->name = "Trip";
    ASSERT_TRUE(helper.addObjectToGroup(trip.get(), helper.favorites()));
    ASSERT_TRUE(helper.addObjectToGroup(pass.get(), trip.get()));
    ASSERT_TRUE(helper.addObjectToGroup(hut.get(), trip.get()));
    ASSERT_TRUE(helper.addObjectToGroup(hut.get(), helper.recents()));
    // The saved map areas of older releases: a group of its own at the root.
    RefPtr<UserGroup> areas(new UserGroup);
    areas->uuid = UDBHelper::kSavedMapAreasUUID;
    areas->name = "Areas";
    areas->AddChild(lake.get());
    areas->AddChild(pass.get());
    ASSERT_TRUE(helper.udb()->WriteObject(lake.get()));
    ASSERT_TRUE(helper.udb()->WriteObject(areas.get()));
    ASSERT_TRUE(helper.flushPendingWrites());
  }
  {
    // The migrations up to 32 done, as in a home of that release.
    fs::path preferences;
    for (const auto& entry : fs::directory_iterator(dir.file("home") + "/Library/Preferences"))
      if (entry.path().extension() == ".plist") preferences = entry.path();
    ASSERT_FALSE(preferences.empty());
    ns::UserDefaults defaults(preferences.string());
    defaults.setIntegerForKey(32, "Migration");
    ASSERT_TRUE(defaults.synchronize());
  }
  const std::string script = WriteScript(dir, "migrate.commands", "wait-idle\nwait-gone Saved Places Damaged\nquit\n");
  ChildProcess run(AppRun(dir, script), testsupport::LaunchEnvironment(), dir.path().string(), "migrate");
  ASSERT_EQ(run.wait(), 0) << run.err();

  const std::unordered_map<UUID, double> held = SavedInStore(store);
  EXPECT_EQ(held.count(alsoInTrip), 1u);
  EXPECT_EQ(held.count(recentInTrip), 1u);
  EXPECT_EQ(held.count(areaOnly), 0u);
  SavedObjectsList list(store);
  ASSERT_EQ(list.Read(), SavedObjectsList::ReadState::kRead);
  EXPECT_EQ(list.entries(), held);
}

// The room an import asks for, on a small disk, beside the room it then takes: within a
// factor of two. The question is declined (its way out) and the disk given room; the same
// file is then imported without a question.
TEST(StoreReachTest, TheRoomAnImportAsksForIsNearTheRoomItTakes) {
  TempDir dir;
  std::string failure;
  const auto disk = Mount::Make(dir.file("home"), "64m", false, &failure);
  if (!disk) REFUSED_A_RIGHT("a small disk for the home needs a tmpfs mount (as root), which was refused: " << failure);
  FirstLaunch(dir);
  const std::string csv = dir.file("Survey.csv");
  std::ofstream(csv) << "name,lat,lon\n" << testsupport::PinRows(1, kSurveyRows);
  const auto freeBytes = [&] {
    struct statvfs free {};
    EXPECT_EQ(::statvfs(dir.file("home").c_str(), &free), 0);
    return uint64_t(free.f_bavail) * free.f_frsize;
  };
  uint64_t freeBefore = 0;
  {
    const uint64_t room = freeBytes();
    ASSERT_GT(room, 4u << 20);
    std::ofstream ballast(dir.file("home") + "/ballast", std::ios::binary);
    const std::string block(1 << 20, 'b');
    for (uint64_t left = room - (4u << 20); left > 0;) {
      const uint64_t n = std::min<uint64_t>(left, block.size());
      ballast.write(block.data(), std::streamsize(n));
      left -= n;
    }
    ASSERT_TRUE(ballast.flush());
  }
  freeBefore = freeBytes();
  const std::string asked = WriteScript(dir, "asked.commands",
                                        "wait-text " + kSurveyPins +
                                            "\nwait-idle\ntap-text Import\nwait-text Import Anyway\n"
                                            "tap-text Cancel\nwait-idle\nquit\n");
  std::vector<std::string> arguments = AppRun(dir, asked);
  arguments.insert(arguments.end(), {"--open", csv, "--verbose"});
  ChildProcess ask(arguments, testsupport::LaunchEnvironment(), dir.path().string(), "asked");
  ASSERT_EQ(ask.wait(), 0) << ask.err();
  const std::string said = "Import: ";
  const std::string more = " bytes of free space more than the device has may be needed";
  const size_t end = ask.err().find(more);
  ASSERT_NE(end, std::string::npos) << ask.err();
  const size_t begin = ask.err().rfind(said, end);
  ASSERT_NE(begin, std::string::npos);
  const uint64_t needed = std::stoull(ask.err().substr(begin + said.size(), end - begin - said.size())) + freeBefore;

  fs::remove(dir.file("home") + "/ballast");
  const uintmax_t before = StoreBytes(Store(dir));
  const std::string import = WriteScript(dir, "import.commands",
                                         "wait-text " + kSurveyPins +
                                             "\nwait-idle\ntap-text Import\nwait-text The import is complete. "
                                             "Would you like to view what was imported?\ntap-text Close\n"
                                             "wait-idle\nquit\n");
  arguments = AppRun(dir, import);
  arguments.insert(arguments.end(), {"--open", csv});
  ChildProcess imported(arguments, testsupport::LaunchEnvironment(), dir.path().string(), "import");
  ASSERT_EQ(imported.wait(), 0) << imported.err();
  const uintmax_t used = StoreBytes(Store(dir)) - before;
  RecordProperty("needed", std::to_string(needed));
  RecordProperty("used", std::to_string(used));
  EXPECT_LE(needed, 2 * used) << "asked for " << needed << " bytes, took " << used;
  EXPECT_GE(2 * needed, used) << "asked for " << needed << " bytes, took " << used;
}

// A run killed while it writes a large GPX import, then a launch: the store holds the track
// with the group that names it, or neither, and no dead data. Records that no group names
// (as a kill between an import's records and its group's record once left) are reclaimed
// at the next launch, not kept in the store's files for good.
TEST(StoreReachTest, AKilledImportLeavesNoDeadDataAfterTheNextLaunch) {
  TempDir dir;
  FirstLaunch(dir);
  const std::string store = Store(dir);
  const uintmax_t empty = StoreBytes(store);
  const std::string gpx = dir.file("Long Walk.gpx");
  testsupport::WriteLongWalkGpx(gpx, 300000, 1e-6);
  const std::string import = WriteScript(dir, "import.commands", "wait-idle\ntap-text Import\nwait 3600\n");
  std::vector<std::string> arguments = AppRun(dir, import);
  arguments.insert(arguments.end(), {"--open", gpx});
  ChildProcess run(arguments, testsupport::LaunchEnvironment(), dir.path().string(), "import");
  struct KillUnlessEnded {
    ChildProcess& run;
    ~KillUnlessEnded() {
      if (run.pid() > 0) run.signal(SIGKILL);
    }
  } killUnlessEnded{run};
  // Killed once the import's records are being written into the store's log.
  const auto logBytes = [&] {
    uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(store, error))
      if (entry.path().extension() == ".log") bytes += entry.file_size(error);
    return bytes;
  };
  ASSERT_TRUE(testsupport::eventually([&] { return logBytes() > (4u << 20) || run.waitFor(0); })) << run.err();
  run.signal(SIGKILL);
  run.wait();
  // The write the kill cut short is dropped, and that is no loss of what the user had.
  const std::string after = WriteScript(dir, "after.commands", "wait-idle\nwait-gone Saved Places Damaged\nquit\n");
  ChildProcess first(AppRun(dir, after), testsupport::LaunchEnvironment(), dir.path().string(), "after");
  ASSERT_EQ(first.wait(), 0) << first.err();

  // What a kill between the two writes left: a track's worth of records that no group names.
  uint32_t orphans = 0;
  {
    udb::UDBV2 written;
    ASSERT_TRUE(written.Open(store));
    written.BeginBatch();
    const std::string notes(16 << 10, 'n');
    for (; orphans < 1000; ++orphans) {
      RefPtr<UserPin> pin =
          CreateUserPin(UserPin::kNewPin, {1000 + orphans, 2000}, "Orphan " + std::to_string(orphans));
      pin->notes = notes;
      ASSERT_TRUE(written.WriteObject(pin.get()));
    }
    ASSERT_TRUE(written.CommitBatch());
  }
  ASSERT_GT(StoreBytes(store), empty + (15u << 20));

  const std::string relaunch = WriteScript(dir, "relaunch.commands", "wait-idle\nquit\n");
  ChildProcess second(AppRun(dir, relaunch), testsupport::LaunchEnvironment(), dir.path().string(), "relaunch");
  ASSERT_EQ(second.wait(), 0) << second.err();
  udb::UDBV2 reread;
  ASSERT_TRUE(reread.Open(store));
  RefPtr<UserGroup> root;
  ASSERT_TRUE(reread.ReadAll(&root));
  bool trackKept = false;
  std::function<void(const UserObject*)> find = [&](const UserObject* object) {
    if (object->kind == UK_TRACK && object->name == "Long Walk") trackKept = true;
    if (object->kind != UK_GROUP) return;
    for (const RefPtr<UserObject>& member : static_cast<const UserGroup*>(object)->children()) find(member.get());
  };
  find(root.get());
  RecordProperty("track_kept", trackKept ? "yes" : "no");
  RecordProperty("store_bytes", std::to_string(StoreBytes(store)));
  // The orphans' 16 MB are gone; a track the kill left whole stays with its group.
  EXPECT_LT(StoreBytes(store), empty + (trackKept ? fs::file_size(gpx) : uintmax_t(2u << 20)));
}

// A home of 200,000 pins (as many as the sanitised build takes in a few minutes), every
// one in Favorites and again in a group "Trip" of that size. In the launched program,
// Favorites opened while the home is still read says so at once and lists the home once
// it is in place, nothing having waited for it on the main thread; then the star saves a pin, its groups add it to Trip and its star deletes it, each a write of its
// own records and journal entries (not the 3 MB of each group's record, which the
// store's writer folds later, and at the quit); after each one a tap on the menu is
// answered. At the next open the pin is gone again and every pin and the group are as
// they were, their records folded as the quit left them. In the same home a CSV's import
// then leaves the screen answering while it is stored, and an archive's import meets the
// pins it shares with the home: both are in Favorites at the next open.
TEST(StoreReachTest, ASaveAJoinAndADeleteInAHomeOf200000PinsLeaveTheMenuAnswering) {
  constexpr int kPins = 200000;
  TempDir dir;
  FirstLaunch(dir);
  const std::string store = Store(dir);
  // Pins of the home that the archive below holds too, newer there.
  std::vector<UUID> shared;
  {
    UDBHelper helper(store, nullptr);
    RefPtr<UserGroup> trip(new UserGroup);
    trip->uuid = UUID::Generate();
    trip->name = "Trip";
    std::vector<RefPtr<UserObject>> pins;
    pins.reserve(kPins);
    for (uint32_t i = 0; i < uint32_t(kPins); ++i)
      pins.emplace_back(CreateUserPin(UserPin::kNewPin, {1000 + i, 2000 + i}, "Pin " + std::to_string(i)));
    ASSERT_TRUE(helper.addObjectToGroup(trip.get(), helper.favorites()));
    ASSERT_TRUE(helper.addObjectsToGroup(pins, helper.favorites()));
    ASSERT_TRUE(helper.addObjectsToGroup(pins, trip.get()));
    ASSERT_TRUE(helper.persist());
    for (size_t i = 0; i < 1000; ++i) shared.push_back(pins[i * 7]->uuid);
  }
  // The menu button, bottom left, answers with the menu; the map again from its top left.
  const std::string menuAnswers = "tap 22 789\nwait-text Favorites\ntap-text Map\nwait-idle\n";
  // The home's read waits for this file, which the memory line makes.
  const std::string homeRead = dir.file("release-home-read");
  const std::string loading = "Loading your saved places…";
  const std::string script = WriteScript(
      dir, "save-join-delete.commands",
      // While the home is read, Favorites opens at once and says so; then it lists the home.
      // The menu's first opening and first closing each show a hint.
      "wait-text " + loading + "\ntap 22 789\ntap-text OK\ntap-text Favorites\nwait-text " + loading +
          "\nmemory " + homeRead + "\nwait-gone " + loading + "\nwait-text Pin 0\nback\n" +
          "wait-text Favorites\ntap-text Map\ntap-text OK\nwait-idle\n"
          "long-press 250 420\nwait-idle\n"
          "tap 324 72\n"  // the info panel's star, top right
          "wait-text Save Pin\n"
          "type Harbour View\n"
          "tap-text Save\n"
          "wait-idle\n"
          "tap 120 70\n"  // the info panel's title opens the pin's screen
      "tap-text No groups\n"
      "tap-text Trip\n"
      "back\n"
      "wait-text Trip\n"
      "wait-idle\n"
      "tap-text Map\nwait-idle\n" +
          menuAnswers +
          "tap 120 70\n"
          "wait-text Trip\n"
          "tap 270 125\n"  // the pin's screen's star, "Saved"
          "wait-text Delete Harbour View?\n"
          "tap-text Delete\n"
          "wait-gone Harbour View\n"
          "wait-idle\n" +
          menuAnswers + "quit\n");
  std::vector<std::string> verbose = AppRun(dir, script);
  verbose.push_back("--verbose");
  std::vector<std::string> readHeld = testsupport::LaunchEnvironment();
  readHeld.push_back("ORVANTA_HOLD_HOME_READ=" + homeRead);
  ChildProcess run(verbose, readHeld, dir.path().string(), "save-join-delete");
  ASSERT_EQ(run.wait(), 0) << run.err();
  // Nothing waited for the home on the main thread.
  EXPECT_EQ(run.err().find("asked for before its read ended"), std::string::npos) << run.err();
  // The quit folded every journal into its group's record: the next open finds none.
  const double foldDelay = udb::UDBV2::foldDelay();
  udb::UDBV2::foldDelay() = 24 * 3600;
  {
    udb::UDBV2 raw;
    RefPtr<UserGroup> root;
    ASSERT_TRUE(raw.Open(store));
    ASSERT_TRUE(raw.ReadAll(&root));
    EXPECT_EQ(raw.journalEntries(), 0u);
  }
  udb::UDBV2::foldDelay() = foldDelay;
  {
    UDBHelper reopened(store, nullptr);
    size_t saved = 0, groups = 0;
    for (const RefPtr<UserObject>& child : reopened.favorites()->children()) {
      if (child->name == "Harbour View") ++saved;
      if (child->kind == UK_GROUP && child->name == "Trip") {
        ++groups;
        EXPECT_EQ(static_cast<const UserGroup*>(child.get())->children().size(), size_t(kPins));
      }
    }
    EXPECT_EQ(saved, 0u);
    EXPECT_EQ(groups, 1u);
    EXPECT_EQ(reopened.favorites()->children().size(), size_t(kPins) + 1);
    EXPECT_EQ(reopened.unreadSavedObjects(), 0u);
  }

  // An archive of 2,000 pins: 1,000 the home has (changed later there, so the default
  // "Keep the newest" takes them) and 1,000 it has not.
  const std::string archived = dir.file("archived");
  {
    fs::create_directories(archived);
    auto archive = UDBV1::userdbWithPath(archived);
    UserGroup* favorites = FindOrCreateChildGroup(archive->root().get(), UDBHelper::kFavoritesUUID, "Favorites");
    for (size_t i = 0; i < shared.size(); ++i) {
      RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {3000 + unsigned(i), 4000}, "Newer " + std::to_string(i)));
      pin->uuid = shared[i];
      pin->modified += 3600;
      favorites->AddChild(pin.get());
    }
    for (unsigned i = 0; i < 1000; ++i) {
      RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {5000 + i, 6000}, "Archived " + std::to_string(i)));
      favorites->AddChild(pin.get());
    }
    ASSERT_TRUE(archive->save());
  }
  const std::string archivePath = dir.file("Pins.orvanta_archive");
  UDBArchiver archiver;
  archiver.setCompressionLevel(2);
  ASSERT_TRUE(archiver.exportUDB(archived, archivePath));
  // In one run: a CSV of 3,000 pins, its writing held until the file "release-commit"
  // exists (the memory line makes it), the screen offering no way out and taking a tap
  // meanwhile; released, the import is complete. Then the archive, merged: the writing of
  // the pins new to the home held the same way, the screen showing its progress and
  // answering meanwhile. Then the same archive again, which adds nothing.
  const std::string csv = dir.file("Survey.csv");
  std::ofstream(csv) << "name,lat,lon\n" << testsupport::PinRows(1, 3000);
  // In the test's own folder: the program runs in the runner's.
  const std::string release = dir.file("release-commit");
  const std::string importing =
      WriteScript(dir, "import.commands",
                  "wait-text 3,000 pins\nwait-idle\ntap-text Import\n"
                  "wait-text Storing the import…\nwait-gone Cancel\n"
                  "tap-text Contents\nmemory " +
                      release +
                      "\n"
                      "wait-text The import is complete. Would you like to view what was "
                      "imported?\ntap-text Close\nwait-idle\n"
                      "open " +
                      archivePath +
                      "\nwait-text Existing Objects\nwait-idle\n"
                      "tap-text Import\nwait-text Storing the import…\nwait-gone Cancel\n"
                      "tap-text Storing the import…\nwait-text Writing to storage…\nmemory " +
                      release +
                      "\nwait-text The import is complete.\ntap-text OK\nwait-idle\n"
                      "open " +
                      archivePath +
                      "\nwait-text Existing Objects\nwait-idle\n"
                      "tap-text Import\nwait-text The import is complete.\nwait-idle\nquit\n");
  std::vector<std::string> withCsv = AppRun(dir, importing);
  // Verbose: the commit's hold is told in the log.
  withCsv.insert(withCsv.end(), {"--verbose", "--open", csv});
  std::vector<std::string> holding = testsupport::LaunchEnvironment();
  holding.push_back("ORVANTA_HOLD_IMPORT_COMMIT=" + release);
  ChildProcess imports(withCsv, holding, dir.path().string(), "imports");
  ASSERT_EQ(imports.wait(), 0) << imports.err();
  // The CSV's commit and the archive's first waited for their release beside the main
  // thread; the second found nothing new to write there.
  const std::string said = imports.err();
  size_t held = 0;
  for (size_t at = said.find("Import: the commit waits for"); at != std::string::npos;
       at = said.find("Import: the commit waits for", at + 1))
    ++held;
  EXPECT_EQ(held, 2u) << said;

  UDBHelper reopened(store, nullptr);
  size_t rows = 0, newer = 0, added = 0, surveys = 0;
  for (const RefPtr<UserObject>& child : reopened.favorites()->children()) {
    if (child->name.rfind("Row ", 0) == 0) ++rows;
    if (child->name.rfind("Newer ", 0) == 0) ++newer;
    if (child->name.rfind("Archived ", 0) == 0) ++added;
    if (child->kind == UK_GROUP && child->name == "Survey") {
      ++surveys;
      EXPECT_EQ(static_cast<const UserGroup*>(child.get())->children().size(), 3000u);
    }
  }
  EXPECT_EQ(rows, 3000u);
  EXPECT_EQ(surveys, 1u);
  EXPECT_EQ(newer, shared.size());
  EXPECT_EQ(added, 1000u);
  // The shared pins were met, not added again.
  EXPECT_EQ(reopened.favorites()->children().size(), size_t(kPins) + 1 + 3001 + 1000);
  EXPECT_EQ(reopened.unreadSavedObjects(), 0u);
}

}  // namespace
