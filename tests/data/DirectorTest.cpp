/*
 * Checks the process-wide table of data sources: its base entries, kind names, lookup,
 * registration and size limit. The tests share one table and leave their entries in it, so they
 * compare ds_count() before and after, or use names of their own, instead of expecting fixed
 * totals. Refusals are expected as null results with the count unchanged.
 */
#include "data/Director.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class DirectorTest : public testing::Test {
 protected:
  // Runs before each test, so director_init() is called again on a table that is already set up.
  // This relies on later calls adding nothing.
  void SetUp() override { director_init(); }
};

TEST_F(DirectorTest, BaseSourcesAreTheFirstThreeIdsAndInitRunsOnce) {
  unsigned before = ds_count();
  director_init();
  EXPECT_EQ(ds_count(), before);
  const char* names[] = {"poi", "way", "rel"};
  for (int id = 0; id < 3; ++id) {
    const data_source_t* entry = ds_entry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, names[id]);
    EXPECT_EQ(entry->kind, id);
    EXPECT_EQ(entry->id, id);
    EXPECT_EQ(find_ds(names[id]), entry);
  }
}

TEST_F(DirectorTest, KindNames) {
  EXPECT_EQ(ds_kind_from_name("poi"), 0);
  EXPECT_EQ(ds_kind_from_name("WAY"), 1);
  EXPECT_EQ(ds_kind_from_name("Rel"), 2);
  EXPECT_EQ(ds_kind_from_name("node"), -1);
  EXPECT_EQ(ds_kind_from_name(""), -1);
  EXPECT_STREQ(ds_kind_name(2), "rel");
  EXPECT_STREQ(ds_kind_name(255), "all");
}

TEST_F(DirectorTest, LookupIsExactAndFindsTheFirstOfTwinNames) {
  const data_source_t* first = register_ds("director_twin", 1);
  const data_source_t* second = register_ds("director_twin", 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // A name can be registered twice with the same kind. Ids are handed out in order, and find_ds()
  // gives the entry with the lower id.
  EXPECT_EQ(second->id, first->id + 1);
  EXPECT_EQ(find_ds("director_twin"), first);
  EXPECT_EQ(find_ds("Director_Twin"), nullptr);
  EXPECT_EQ(ds_kind(first->id), 1);
  EXPECT_EQ(ds_kind(MAX_SOURCES), -1);
}

TEST_F(DirectorTest, RegisterRefusesABadKindOrAKindClashWithoutEndingTheProcess) {
  unsigned before = ds_count();
  EXPECT_EQ(register_ds("director_bad_kind", -1), nullptr);
  EXPECT_EQ(register_ds("director_bad_kind", 3), nullptr);
  // 255 has a name in ds_kind_name(), "all", but no source can be registered with it.
  EXPECT_EQ(register_ds("director_bad_kind", 255), nullptr);
  EXPECT_EQ(register_ds(nullptr, 0), nullptr);
  EXPECT_EQ(register_ds("poi", 1), nullptr);
  EXPECT_EQ(find_or_register_ds("poi", 1), nullptr);
  EXPECT_EQ(find_or_register_ds("director_bad_kind", -1), nullptr);
  EXPECT_EQ(ds_count(), before);
  EXPECT_EQ(find_or_register_ds("poi", 0), find_ds("poi"));
}

// The table is process-wide, so filling it happens in a child process.
TEST_F(DirectorTest, The129thSourceIsRefusedAndLeavesTheTableUnchanged) {
  EXPECT_EXIT(
      {
        while (ds_count() < MAX_SOURCES) {
          // Each step leaves with its own exit code, so a failure tells which one broke: 2 means a
          // slot below the limit was refused, 3 and 4 that a source past it was accepted.
          if (!register_ds(("director_fill_" + std::to_string(ds_count())).c_str(), 0)) std::exit(2);
        }
        if (register_ds("director_one_too_many", 0) != nullptr) std::exit(3);
        if (find_or_register_ds("director_one_too_many", 0) != nullptr) std::exit(4);
        if (ds_count() != MAX_SOURCES || find_ds("director_one_too_many")) std::exit(5);
        if (ds_entry(MAX_SOURCES - 1)->id != MAX_SOURCES - 1) std::exit(6);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(DirectorTest, ConcurrentRegistrationOfOneNameGivesOneEntry) {
  for (int round = 0; round < 8; ++round) {
    std::string name = "director_race_" + std::to_string(round);
    unsigned before = ds_count();
    const data_source_t* results[2] = {};
    // Both threads look up and add the same new name. If those two steps could interleave, each
    // thread might add an entry and the count would rise by two.
    std::thread a([&] { results[0] = find_or_register_ds(name, 1); });
    std::thread b([&] { results[1] = find_or_register_ds(name, 1); });
    a.join();
    b.join();
    ASSERT_NE(results[0], nullptr);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(ds_count(), before + 1);
  }
}

}  // namespace
