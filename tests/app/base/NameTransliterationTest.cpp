#include "app/base/NameTransliteration.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/settings/SettingsManager.h"
#include "tests/support/TemporarySandbox.h"

namespace {

class NameTransliterationTest : public testing::Test {
 protected:
  NameTransliterationTest() { SettingsManager::resetSharedManager(); }
  ~NameTransliterationTest() override { SettingsManager::resetSharedManager(); }
  void SetSetting(int value) { SettingsManager::sharedManager()->setTransliterate(value); }

  testsupport::TemporarySandbox sandbox_;
};

struct Row {
  int setting;
  const char* name;
  const char* expected;
};

const Row kRows[] = {
    {0, "Москва", "Москва"}, {0, "Αθήνα", "Αθήνα"},   {0, "Berlin", "Berlin"},  {1, "Москва", "Moskva"},
    {1, "Αθήνα", "Athḗna"},  {1, "Berlin", "Berlin"}, {2, "Москва", "Москва"},  {2, "Αθήνα", "Αθήνα"},
    {2, "Berlin", "Берлин"}, {3, "Москва", "Москва"}, {-1, "Berlin", "Berlin"},
};

TEST_F(NameTransliterationTest, FollowsTheSettingOnEveryCall) {
  for (const Row& row : kRows) {
    SetSetting(row.setting);
    EXPECT_EQ(TransliterateName(row.name), row.expected) << "setting " << row.setting << ": " << row.name;
  }
}

TEST_F(NameTransliterationTest, TwoThreadsAtOnce) {
  // Each setting in turn, while two threads transliterate the same names.
  for (int setting : {0, 1, 2}) {
    SetSetting(setting);
    std::vector<int> failures(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([t, setting, &failures] {
        for (int round = 0; round < 100; ++round)
          for (const Row& row : kRows)
            if (row.setting == setting && TransliterateName(row.name) != row.expected) ++failures[t];
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(2, 0)) << "setting " << setting;
  }
}

}  // namespace
