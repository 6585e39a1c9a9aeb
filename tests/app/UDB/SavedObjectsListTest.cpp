#include "app/UDB/SavedObjectsList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

#include "RecordTestSupport.h"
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
  // A journal that would outgrow its base is folded into it.
  {
    SavedObjectsList list(folder);
    ASSERT_EQ(list.Read(), SavedObjectsList::ReadState::kRead);
    std::string error;
    for (int round = 0; round < 40; ++round) {
      for (uint8_t i = 1; i <= 200; ++i) list.Put(CountingUUID(i), 10000.0 + round * 1000 + i);
      ASSERT_TRUE(list.Commit(&error)) << error;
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

}  // namespace
