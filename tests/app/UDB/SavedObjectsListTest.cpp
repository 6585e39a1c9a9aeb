#include "app/UDB/SavedObjectsList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "RecordTestSupport.h"
#include "tests/support/Patience.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using udbtest::CountingUUID;

// Changes go to the journal, which reads back over its base; a journal that would
// outgrow its base is folded into a new base; a journal cut short reads to its last whole
// record, a base that does not check reads as damaged, and the first version's base reads.
TEST(SavedObjectsListTest, BaseAndJournalReadBackToTheirLastWholeRecord) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  std::unordered_map<UUID, double> start;
  for (uint8_t i = 1; i <= 200; ++i) start[CountingUUID(i)] = 1000.0 + i;
  {
    SavedObjectsList list(folder);
    EXPECT_EQ(list.Read(), SavedObjectsList::ReadState::kMissing);
    std::string error;
    ASSERT_TRUE(list.Reset(start, 5, &error)) << error;
    EXPECT_EQ(list.generation(), 5u);
    list.Put(CountingUUID(1), 2000.0);
    list.Remove(CountingUUID(2));
    list.Put(CountingUUID(250), 3000.0);
    const SavedObjectsList::Summary next = list.NextSummary();
    EXPECT_EQ(next.generation, 6u);
    EXPECT_EQ(next.count, 200u);
    ASSERT_TRUE(list.Commit(&error)) << error;
    EXPECT_EQ(list.NextSummary(), next);
    list.Put(CountingUUID(3), 4000.0);
    ASSERT_TRUE(list.Commit(&error)) << error;
  }
  ASSERT_TRUE(fs::exists(dir.file("SavedObjects.journal")));
  std::unordered_map<UUID, double> expected = start;
  expected[CountingUUID(1)] = 2000.0;
  expected.erase(CountingUUID(2));
  expected[CountingUUID(250)] = 3000.0;
  expected[CountingUUID(3)] = 4000.0;
  {
    SavedObjectsList list(folder);
    ASSERT_EQ(list.Read(), SavedObjectsList::ReadState::kRead);
    EXPECT_EQ(list.generation(), 7u);
    EXPECT_TRUE(list.checked());
    EXPECT_FALSE(list.cutShort());
    EXPECT_EQ(list.entries(), expected);
    // The summary the store keeps checks and compares.
    const auto summary = SavedObjectsList::DecodeSummary(SavedObjectsList::EncodeSummary(list.NextSummary()));
    ASSERT_TRUE(summary);
    EXPECT_EQ(*summary, list.NextSummary());
    std::string bytes = SavedObjectsList::EncodeSummary(list.NextSummary());
    bytes[6] ^= 1;
    EXPECT_FALSE(SavedObjectsList::DecodeSummary(bytes));
  }
  // The last record cut: the list ends at the one before, and says so.
  fs::resize_file(dir.file("SavedObjects.journal"), fs::file_size(dir.file("SavedObjects.journal")) - 3);
  {
    SavedObjectsList list(folder);
    ASSERT_EQ(list.Read(), SavedObjectsList::ReadState::kRead);
    EXPECT_EQ(list.generation(), 6u);
    EXPECT_TRUE(list.cutShort());
    EXPECT_EQ(list.entries().at(CountingUUID(3)), 1003.0);
    // Written after a cut, the list starts a new base: nothing is appended behind the cut.
    list.Put(CountingUUID(4), 5000.0);
    std::string error;
    ASSERT_TRUE(list.Commit(&error)) << error;
    EXPECT_FALSE(fs::exists(dir.file("SavedObjects.journal")));
    SavedObjectsList again(folder);
    ASSERT_EQ(again.Read(), SavedObjectsList::ReadState::kRead);
    EXPECT_EQ(again.generation(), 7u);
    EXPECT_EQ(again.entries().at(CountingUUID(4)), 5000.0);
  }
  // A journal that would outgrow its base is folded into it. Each new base is let finish
  // before the next change: how far the background writing lags behind the changes is the
  // machine's, not the list's.
  {
    std::mutex lock;
    std::condition_variable changed;
    int installed = 0;
    SavedObjectsList::SetRewriteHookForTesting([&](SavedObjectsList::RewriteStep step) {
      if (step != SavedObjectsList::RewriteStep::kInstalled) return;
      std::lock_guard<std::mutex> guard(lock);
      ++installed;
      changed.notify_all();
    });
    struct Unhook {
      ~Unhook() { SavedObjectsList::SetRewriteHookForTesting(nullptr); }
    } unhook;
    SavedObjectsList list(folder);
    ASSERT_EQ(list.Read(), SavedObjectsList::ReadState::kRead);
    std::string error;
    for (int round = 0; round < 40; ++round) {
      for (uint8_t i = 1; i <= 200; ++i) list.Put(CountingUUID(i), 10000.0 + round * 1000 + i);
      int before;
      {
        std::lock_guard<std::mutex> guard(lock);
        before = installed;
      }
      ASSERT_TRUE(list.Commit(&error)) << error;
      if (list.rewriting()) {
        std::unique_lock<std::mutex> guard(lock);
        // A new base that never comes in place is a fault, not a slow machine.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::minutes(5), [&] { return installed > before; }));
      }
      list.Settle();
    }
    EXPECT_LE(fs::exists(dir.file("SavedObjects.journal")) ? fs::file_size(dir.file("SavedObjects.journal")) : 0,
              64u << 10);
    SavedObjectsList again(folder);
    ASSERT_EQ(again.Read(), SavedObjectsList::ReadState::kRead);
    EXPECT_EQ(again.entries(), list.entries());
    EXPECT_EQ(again.generation(), list.generation());
  }
  // A damaged base, and the first version's.
  {
    std::fstream base(dir.file("SavedObjects"), std::ios::in | std::ios::out | std::ios::binary);
    base.seekp(20).put('\x7f');
  }
  EXPECT_EQ(SavedObjectsList(folder).Read(), SavedObjectsList::ReadState::kDamaged);
  {
    std::ofstream base(dir.file("SavedObjects"), std::ios::binary | std::ios::trunc);
    base.write("OVSAVED1", 8);
    const uint64_t count = 1;
    const double modified = 42.0;
    base.write(reinterpret_cast<const char*>(&count), sizeof count);
    base.write(reinterpret_cast<const char*>(CountingUUID(9).bytes.data()), 16);
    base.write(reinterpret_cast<const char*>(&modified), sizeof modified);
  }
  SavedObjectsList first(folder);
  ASSERT_EQ(first.Read(), SavedObjectsList::ReadState::kRead);
  EXPECT_FALSE(first.checked());
  EXPECT_EQ(first.entries(), (std::unordered_map<UUID, double>{{CountingUUID(9), 42.0}}));
}

// A folder where a file of the list belongs is set aside (kept as "<name>.corrupt") and
// never read: a base in its place reads as damaged, a journal as a list cut short at its
// base; either way the next write puts a whole list in place.
TEST(SavedObjectsListTest, AFolderInPlaceOfAFileOfTheListIsSetAsideAndTheListWrittenAnew) {
  for (const char* file : {"SavedObjects", "SavedObjects.journal"}) {
    SCOPED_TRACE(file);
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    std::unordered_map<UUID, double> start{{CountingUUID(1), 10.0}, {CountingUUID(2), 20.0}};
    {
      SavedObjectsList list(folder);
      std::string error;
      ASSERT_TRUE(list.Reset(start, 3, &error)) << error;
      list.Put(CountingUUID(3), 30.0);
      ASSERT_TRUE(list.Commit(&error)) << error;
    }
    fs::remove(dir.file(file));
    fs::create_directories(fs::path(dir.file(file)) / "inside");
    const bool base = std::string(file) == "SavedObjects";
    SavedObjectsList list(folder);
    ASSERT_EQ(list.Read(), base ? SavedObjectsList::ReadState::kDamaged : SavedObjectsList::ReadState::kRead);
    EXPECT_TRUE(fs::is_directory(fs::path(dir.file(std::string(file) + ".corrupt")) / "inside"));
    EXPECT_FALSE(fs::exists(dir.file(file)));
    std::unordered_map<UUID, double> expected = start;
    if (!base) {
      EXPECT_TRUE(list.cutShort());
      EXPECT_EQ(list.entries(), start);
      list.Put(CountingUUID(3), 30.0);
      std::string error;
      ASSERT_TRUE(list.Commit(&error)) << error;
      expected[CountingUUID(3)] = 30.0;
    } else {
      expected[CountingUUID(3)] = 30.0;
      std::string error;
      ASSERT_TRUE(list.Reset(expected, 5, &error)) << error;
    }
    SavedObjectsList again(folder);
    ASSERT_EQ(again.Read(), SavedObjectsList::ReadState::kRead);
    EXPECT_FALSE(again.cutShort());
    EXPECT_EQ(again.entries(), expected);
  }
}

// What a kill leaves of the list: its files as they are at that moment, copied aside.
struct ListCut {
  std::string what;
  fs::path files;
  uint64_t generation;  // of the last commit before the cut
};

class ListSnapshots {
 public:
  explicit ListSnapshots(const std::string& folder) : folder_(folder) {}
  void Take(const std::string& what, uint64_t generation) {
    const fs::path to = dir_.path() / std::to_string(cuts_.size());
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(folder_)) fs::copy_file(entry.path(), to / entry.path().filename());
    cuts_.push_back({what, to, generation});
  }
  std::vector<ListCut>& cuts() { return cuts_; }

 private:
  std::string folder_;
  testsupport::TempDir dir_;
  std::vector<ListCut> cuts_;
};

// The journal that outgrows its base has a new base written on another thread: the commit
// returns while that is held, and commits go on into the journal meanwhile. A kill between
// any two steps (before the new base is written, while it is, once it is in place with the
// old journal, once the journal is shortened) leaves files that read as the last commit
// made: the new base is of the generation it holds, and the journal's records it holds are
// not applied again.
TEST(SavedObjectsListTest, ANewBaseIsWrittenOnAnotherThreadAndAKillAtAnyStepLeavesTheListWhole) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  ListSnapshots snapshots(folder);
  // What the list holds after each generation.
  std::map<uint64_t, std::unordered_map<UUID, double>> held;
  std::mutex lock;
  std::condition_variable changed;
  bool begun = false, released = false, installed = false;
  std::thread::id writer;
  uint64_t committed = 0;
  SavedObjectsList::SetRewriteHookForTesting([&](SavedObjectsList::RewriteStep step) {
    std::unique_lock<std::mutex> guard(lock);
    if (step == SavedObjectsList::RewriteStep::kBegun) {
      writer = std::this_thread::get_id();
      snapshots.Take("before the new base is written", committed);
      begun = true;
      changed.notify_all();
      changed.wait(guard, [&] { return released; });
    } else {
      snapshots.Take("the new base in place, the journal not yet shortened", committed);
      installed = true;
      changed.notify_all();
    }
  });
  struct Unhook {
    ~Unhook() { SavedObjectsList::SetRewriteHookForTesting(nullptr); }
  } unhook;

  SavedObjectsList list(folder);
  std::string error;
  std::unordered_map<UUID, double> now;
  for (uint8_t i = 1; i <= 200; ++i) now[CountingUUID(i)] = 1000.0 + i;
  ASSERT_TRUE(list.Reset(now, 1, &error)) << error;
  held[1] = now;
  const auto commit = [&](int round) {
    for (uint8_t i = 1; i <= 200; ++i) {
      now[CountingUUID(i)] = 2000.0 + round * 1000 + i;
      list.Put(CountingUUID(i), now[CountingUUID(i)]);
    }
    // One removal and one new entry a round, so that sets differ too.
    list.Remove(CountingUUID(uint8_t(1 + round % 200)));
    now.erase(CountingUUID(uint8_t(1 + round % 200)));
    list.Put(CountingUUID(uint8_t(201 + round % 50)), 5.0 + round);
    now[CountingUUID(uint8_t(201 + round % 50))] = 5.0 + round;
    std::string why;
    const bool written = list.Commit(&why);
    EXPECT_TRUE(written) << why;
    std::lock_guard<std::mutex> guard(lock);
    committed = list.generation();
    held[committed] = now;
  };
  const fs::path base = dir.file("SavedObjects");
  const auto baseInode = [&] {
    struct stat status {};
    return ::stat(base.c_str(), &status) == 0 ? status.st_ino : ino_t(0);
  };
  const ino_t firstBase = baseInode();
  // Records of some 5 KB: the journal passes the smallest limit (64 KB) at the 14th.
  int round = 0;
  while (!list.rewriting() && round < 20) commit(round++);
  ASSERT_TRUE(list.rewriting()) << "no new base was begun after " << round << " commits";
  const uint64_t rewritten = list.generation();
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(int(testsupport::kPatience)), [&] { return begun; }));
  }
  // What the kill finds before the new base: the commit that began it, in the journal.
  snapshots.cuts().front().generation = rewritten;
  // The commit returned while the new base waits on another thread.
  EXPECT_NE(writer, std::this_thread::get_id());
  EXPECT_EQ(baseInode(), firstBase);
  for (int more = 0; more < 2; ++more) {
    commit(round++);
    snapshots.Take("a commit appended while the new base waits", list.generation());
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    released = true;
    changed.notify_all();
  }
  // Waits for the new base and shortens the journal to what the base does not hold.
  list.Settle();
  EXPECT_TRUE(installed);
  EXPECT_FALSE(list.rewriting());
  EXPECT_NE(baseInode(), firstBase);
  snapshots.Take("the journal shortened", list.generation());
  EXPECT_LT(fs::file_size(dir.file("SavedObjects.journal")), 3 * 5100u);
  commit(round++);
  snapshots.Take("a commit after the new base", list.generation());
  // A write killed half-way leaves a temporary file beside the others, which goes.
  {
    ListCut killed = snapshots.cuts().front();
    const fs::path copy = killed.files.string() + "-killed";
    fs::copy(killed.files, copy);
    std::ofstream(copy / ".SavedObjects.x7Qp2a", std::ios::binary) << "OVSAVED2 half of a base";
    snapshots.cuts().push_back({"a kill while the new base was written", copy, killed.generation});
  }
  // The new base alone is of the generation it holds.
  {
    ListCut alone = snapshots.cuts()[3];
    ASSERT_EQ(alone.what, "the new base in place, the journal not yet shortened");
    const fs::path copy = alone.files.string() + "-alone";
    fs::copy(alone.files, copy);
    fs::remove(copy / "SavedObjects.journal");
    snapshots.cuts().push_back({"the new base alone", copy, rewritten});
  }
  ASSERT_EQ(snapshots.cuts().size(), 8u);
  for (const ListCut& cut : snapshots.cuts()) {
    SCOPED_TRACE(cut.what);
    SavedObjectsList read(cut.files.string());
    ASSERT_EQ(read.Read(), SavedObjectsList::ReadState::kRead);
    EXPECT_TRUE(read.checked());
    EXPECT_FALSE(read.cutShort());
    EXPECT_EQ(read.generation(), cut.generation);
    EXPECT_EQ(read.entries(), held.at(cut.generation));
    SavedObjectsList::Summary summary{cut.generation, held.at(cut.generation).size(), 0};
    for (const auto& [uuid, modified] : held.at(cut.generation))
      summary.digest += SavedObjectsList::EntryDigest(uuid, modified);
    EXPECT_EQ(read.NextSummary(), summary);
    for (const auto& entry : fs::directory_iterator(cut.files))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

// A list given up before the queue took its new base (the queue busy with another list's):
// the list's end and the next read do not wait for the queue, the job finds it given up and
// ends, and the queue goes on to the next base, which comes in place.
TEST(SavedObjectsListTest, ANewBaseGivenUpBeforeItBeganEndsAndTheQueueGoesOn) {
  std::mutex lock;
  std::condition_variable changed;
  int begun = 0, installed = 0;
  bool released = false;
  SavedObjectsList::SetRewriteHookForTesting([&](SavedObjectsList::RewriteStep step) {
    std::unique_lock<std::mutex> guard(lock);
    if (step == SavedObjectsList::RewriteStep::kInstalled) {
      ++installed;
    } else if (++begun == 1) {
      // The first base holds the queue.
      changed.notify_all();
      changed.wait(guard, [&] { return released; });
    }
    changed.notify_all();
  });
  struct Unhook {
    ~Unhook() { SavedObjectsList::SetRewriteHookForTesting(nullptr); }
  } unhook;
  const auto release = [&] {
    std::lock_guard<std::mutex> guard(lock);
    released = true;
    changed.notify_all();
  };
  // Records of some 5 KB: the journal passes the smallest limit (64 KB) at the 14th.
  const auto commitUntilRewriting = [](SavedObjectsList& list, int* round) {
    std::string error;
    for (int n = 0; n < 40 && !list.rewriting(); ++n, ++*round) {
      for (uint8_t i = 1; i <= 200; ++i) list.Put(CountingUUID(i), 1000.0 * (*round + 1) + i);
      EXPECT_TRUE(list.Commit(&error)) << error;
    }
    return list.rewriting();
  };
  testsupport::TempDir first, second;
  SavedObjectsList holding(first.path().string());
  int holdingRound = 0, round = 0;
  ASSERT_TRUE(commitUntilRewriting(holding, &holdingRound));
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(int(testsupport::kPatience)), [&] { return begun == 1; }));
  }
  // Held on the heap: a list that never settles is left to the process's end, not ended
  // under a thread that still uses it.
  auto* list = new SavedObjectsList(second.path().string());
  if (!commitUntilRewriting(*list, &round)) {
    release();
    FAIL() << "no new base was begun";
  }
  bool settled = false;
  std::thread settling([&] {
    list->Settle();
    std::lock_guard<std::mutex> guard(lock);
    settled = true;
    changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    const bool done =
        changed.wait_for(guard, std::chrono::seconds(int(testsupport::kPatience)), [&] { return settled; });
    if (!done) {
      guard.unlock();
      release();
      settling.detach();
      FAIL() << "the list waited for a new base that the queue had not begun";
    }
  }
  settling.join();
  EXPECT_FALSE(list->rewriting());
  EXPECT_EQ(begun, 1);
  release();
  holding.Settle();
  // The queue is free: the list's next base is written and comes in place.
  ASSERT_TRUE(commitUntilRewriting(*list, &round));
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(
        changed.wait_for(guard, std::chrono::seconds(int(testsupport::kPatience)), [&] { return installed == 2; }));
  }
  list->Settle();
  SavedObjectsList again(second.path().string());
  ASSERT_EQ(again.Read(), SavedObjectsList::ReadState::kRead);
  EXPECT_EQ(again.entries(), list->entries());
  EXPECT_EQ(again.generation(), list->generation());
  delete list;
}

}  // namespace
