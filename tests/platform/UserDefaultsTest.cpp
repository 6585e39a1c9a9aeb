/*
 * Exercises the settings store: registered defaults, written values that hide them, and the
 * property list file that carries written values from one store object to the next. Cases that
 * touch the file work in a temporary sandbox or folder, while an empty path gives a store without
 * a file. To prove that a value reached the disk, a test reads it through a fresh store on the
 * same path, since the object that wrote it could answer from memory. Where log lines are counted,
 * the capture starts before the store is made, so that complaints about loading are caught too.
 */
#include "platform/ns/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/Sandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using ns::UserDefaults;
using ns::Value;
using testsupport::ReadFile;
using testsupport::WriteFile;

// One entry for each of several kinds, with two empty containers among them: an empty array must
// read back as an empty array, not as a missing value.
Value::Dictionary SomeDefaults() {
  return {
      {"UpdateInterval", 5},          {"SecondaryMapLanguage", "name"},  {"LocationCircle", true},
      {"GPSTrackMinAccuracy", 200.0}, {"HintDisplayed", Value::Array{}}, {"ActivityOptions", Value::Dictionary{}},
  };
}

TEST(UserDefaultsTest, ARegisteredDefaultReadsBackUntilWritten) {
  testsupport::TemporarySandbox sandbox;
  auto defaults = UserDefaults::standardUserDefaults();
  // Both calls must hand out the same object, or a value written through one handle could be
  // missed through another.
  EXPECT_EQ(defaults, UserDefaults::standardUserDefaults());
  EXPECT_EQ(defaults->path(), sandbox.preferencesFile());
  EXPECT_NE(defaults->path().find("Library/Preferences/com.quenvale.orvanta.plist"), std::string::npos);
  defaults->registerDefaults(SomeDefaults());

  EXPECT_EQ(defaults->integerForKey("UpdateInterval"), 5);
  EXPECT_EQ(defaults->stringForKey("SecondaryMapLanguage"), "name");
  EXPECT_TRUE(defaults->boolForKey("LocationCircle"));
  EXPECT_EQ(defaults->doubleForKey("GPSTrackMinAccuracy"), 200.0);
  EXPECT_EQ(defaults->arrayForKey("HintDisplayed"), Value::Array{});
  EXPECT_TRUE(defaults->objectForKey("NeverRegistered").isNull());
  // The integer getter has no way to say "missing" and answers 0; the string getter answers
  // nullopt.
  EXPECT_EQ(defaults->integerForKey("NeverRegistered"), 0);
  EXPECT_EQ(defaults->stringForKey("NeverRegistered"), std::nullopt);
  // Registration writes nothing.
  EXPECT_FALSE(ns::FileManager::fileExistsAtPath(defaults->path()));

  defaults->setIntegerForKey(2, "UpdateInterval");
  defaults->setBoolForKey(false, "LocationCircle");
  EXPECT_EQ(defaults->integerForKey("UpdateInterval"), 2);
  EXPECT_FALSE(defaults->boolForKey("LocationCircle"));
  // A default registered later does not hide a written value.
  defaults->registerDefaults({{"UpdateInterval", 1}});
  EXPECT_EQ(defaults->integerForKey("UpdateInterval"), 2);

  // Removing the written 2 uncovers the registered value, which is 1 by now and no longer 5: the
  // second registration replaced the first one's entry.
  defaults->removeObjectForKey("UpdateInterval");
  EXPECT_EQ(defaults->integerForKey("UpdateInterval"), 1);
  EXPECT_TRUE(defaults->setObjectForKey(Value(), "LocationCircle"));  // null removes
  // The written false is gone, so the registered true shows again.
  EXPECT_TRUE(defaults->boolForKey("LocationCircle"));
}

TEST(UserDefaultsTest, WrittenValuesSurviveANewStoreOnTheSameSandbox) {
  testsupport::TemporarySandbox sandbox;
  const Value::Dictionary options{{"osm.standard.hillshading", true}, {"nested", Value::Dictionary{{"a", 1}}}};
  const Value::Array hints{"intro", "gps"};
  {
    auto defaults = UserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults->setObjectForKey(Value(options), "ActivityOptions"));
    EXPECT_TRUE(defaults->setObjectForKey(Value(hints), "HintDisplayed"));
    // 2147483648 is 2^31, one more than a signed 32-bit integer holds, so a detour through such an
    // integer would show.
    defaults->setDoubleForKey(2147483648.0, "LastX");
    defaults->setFloatForKey(1.1f, "TextSize");
    defaults->setIntegerForKey(-3, "AutomaticDownloadOptionalMaps");
    EXPECT_TRUE(defaults->setObjectForKey(Value("name:de"), "PrimaryMapLanguage"));
    EXPECT_TRUE(defaults->setObjectForKey(Value(Value::Data{0, 1, 2}), "Token"));
    EXPECT_TRUE(defaults->synchronize());
  }
  EXPECT_EQ(ReadFile(sandbox.preferencesFile()).substr(0, 8), "bplist00");

  // Without the reset the next call would hand back the same object, and the checks below could
  // pass from memory without the file being read.
  UserDefaults::resetStandardUserDefaults();
  auto defaults = UserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults->dictionaryForKey("ActivityOptions"), options);
  EXPECT_EQ(defaults->arrayForKey("HintDisplayed"), hints);
  EXPECT_EQ(defaults->stringArrayForKey("HintDisplayed"), (std::vector<std::string>{"intro", "gps"}));
  EXPECT_EQ(defaults->doubleForKey("LastX"), 2147483648.0);
  // Exact equality is right here: a float widened to a double and narrowed again is the same
  // float.
  EXPECT_EQ(defaults->floatForKey("TextSize"), 1.1f);
  EXPECT_EQ(defaults->integerForKey("AutomaticDownloadOptionalMaps"), -3);
  EXPECT_EQ(defaults->stringForKey("PrimaryMapLanguage"), "name:de");
  EXPECT_EQ(defaults->dataForKey("Token"), (Value::Data{0, 1, 2}));

  // A second object on the same file sees the same values.
  UserDefaults again(sandbox.preferencesFile());
  EXPECT_EQ(again.stringForKey("PrimaryMapLanguage"), "name:de");
}

TEST(UserDefaultsTest, TheSettingsFileIsForTheUsersEyesOnly) {
  testsupport::TemporarySandbox sandbox;
  const std::string path = sandbox.preferencesFile();
  // A file left readable by everyone becomes private with the next write.
  ASSERT_TRUE(ns::FileManager::createDirectoryAtPath(path.substr(0, path.rfind('/')), true));
  // An empty dictionary is a valid settings file, so the store loads it and does not move it aside
  // as corrupt.
  ASSERT_TRUE(ns::FileManager::writeFileAtomically(
      path, Value(Value::Dictionary{}).toPropertyList(Value::PlistFormat::Binary).value_or("")));
  UserDefaults defaults(path);
  EXPECT_TRUE(defaults.setObjectForKey(Value("ABCDEFGH-1234"), "UserId"));
  EXPECT_TRUE(defaults.synchronize());
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The mask drops the file type bits of st_mode. What is left must be read and write for the
  // owner and nothing for group and others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(UserDefaultsTest, TypedGettersConvertAsThePlatformDoes) {
  UserDefaults defaults("");  // memory only
  defaults.registerDefaults({{"Flag", 1},
                             {"Zero", 0},
                             {"Text", "12.5"},
                             {"Yes", "YES"},
                             {"Double", 2.75},
                             {"Bool", true},
                             {"Mixed", Value::Array{"a", 1}},
                             {"Dict", Value::Dictionary{{"k", "v"}}}});
  EXPECT_TRUE(defaults.boolForKey("Flag"));
  EXPECT_FALSE(defaults.boolForKey("Zero"));
  EXPECT_TRUE(defaults.boolForKey("Yes"));
  // Text is read as a number from its start: "12.5" gives 12 as an integer and 12.5 as a double.
  // The double 2.75 below is cut to 2, not rounded to 3.
  EXPECT_EQ(defaults.integerForKey("Text"), 12);
  EXPECT_EQ(defaults.doubleForKey("Text"), 12.5);
  EXPECT_EQ(defaults.integerForKey("Double"), 2);
  EXPECT_EQ(defaults.integerForKey("Bool"), 1);
  EXPECT_EQ(defaults.stringForKey("Double"), "2.75");
  EXPECT_EQ(defaults.stringForKey("Bool"), "1");
  EXPECT_EQ(defaults.stringForKey("Dict"), std::nullopt);
  EXPECT_EQ(defaults.arrayForKey("Dict"), std::nullopt);
  EXPECT_EQ(defaults.dictionaryForKey("Mixed"), std::nullopt);
  // One element that is no string spoils the whole list: "Mixed" holds "a" and 1, so there is no
  // string array, though the plain array is still there.
  EXPECT_EQ(defaults.stringArrayForKey("Mixed"), std::nullopt);
  EXPECT_TRUE(defaults.arrayForKey("Mixed"));
  EXPECT_EQ(defaults.dataForKey("Text"), std::nullopt);
  EXPECT_EQ(defaults.integerForKey("Dict"), 0);
  // With no file to write, synchronize still reports success.
  EXPECT_TRUE(defaults.synchronize());
}

TEST(UserDefaultsTest, RefusesValuesThatAreNoPropertyLists) {
  UserDefaults defaults("");
  defaults.setIntegerForKey(1, "Key");
  // The null inside the array makes the whole value unfit for a property list. The refused write
  // must leave the earlier 1 in place.
  EXPECT_FALSE(defaults.setObjectForKey(Value(Value::Array{1, Value()}), "Key"));
  EXPECT_EQ(defaults.integerForKey("Key"), 1);
  // A bad entry is dropped on its own; the good one registered in the same call still counts.
  defaults.registerDefaults({{"Bad", Value::Dictionary{{"x", Value()}}}, {"Good", 2}});
  EXPECT_TRUE(defaults.objectForKey("Bad").isNull());
  EXPECT_EQ(defaults.integerForKey("Good"), 2);
}

TEST(UserDefaultsTest, ACorruptPreferencesFileIsMovedAsideAndTheDefaultsApply) {
  testsupport::TemporarySandbox sandbox;
  const std::string garbage = "bplist00 this is not a property list";
  // The text begins like a binary property list, so a look at the first eight bytes alone would
  // accept it.
  WriteFile(sandbox.preferencesFile(), garbage);
  ns::LogCapture log;
  auto defaults = UserDefaults::standardUserDefaults();
  defaults->registerDefaults(SomeDefaults());

  EXPECT_EQ(defaults->integerForKey("UpdateInterval"), 5);
  // The unreadable bytes are kept unchanged under the new name, and the old path is free for the
  // next write.
  EXPECT_EQ(ReadFile(sandbox.preferencesFile() + ".corrupt"), garbage);
  EXPECT_FALSE(ns::FileManager::fileExistsAtPath(sandbox.preferencesFile()));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(".corrupt"), std::string::npos) << log.lines()[0];

  defaults->setIntegerForKey(3, "UpdateInterval");
  // No synchronize comes before this, so the setter itself must have written the file. The log
  // stays at one line because the new file loads without complaint.
  UserDefaults reread(sandbox.preferencesFile());
  EXPECT_EQ(reread.integerForKey("UpdateInterval"), 3);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(UserDefaultsTest, AFileHoldingNoDictionaryCountsAsCorrupt) {
  testsupport::TempDir dir;
  // The file is a well-formed property list, but its top object is an array, where the store needs
  // a dictionary of keys.
  WriteFile(dir.file("prefs.plist"), *Value(Value::Array{1}).toPropertyList(Value::PlistFormat::XML));
  ns::LogCapture log;
  UserDefaults defaults(dir.file("prefs.plist"));
  EXPECT_TRUE(defaults.objectForKey("anything").isNull());
  EXPECT_TRUE(ns::FileManager::fileExistsAtPath(dir.file("prefs.plist.corrupt")));
  EXPECT_EQ(log.lines().size(), 1u);
}

// A binary file whose dictionary key holds a NUL once ended the process inside libplist.
TEST(UserDefaultsTest, ABinaryFileWithANulInAKeyIsMovedAside) {
  testsupport::TempDir dir;
  // The length is given because the bytes contain NULs; without it the string would end at the
  // first one.
  std::string bytes("bplist00\xD1\x01\x02\x62\x00\x61\x00\x00\x09\x08\x0B\x10", 20);
  bytes += std::string(6, '\0') + "\x01\x01";
  for (uint64_t v : {uint64_t(3), uint64_t(0), uint64_t(17)})
    for (int shift = 56; shift >= 0; shift -= 8) bytes += char((v >> shift) & 0xFF);
  WriteFile(dir.file("prefs.plist"), bytes);
  ns::LogCapture log;
  UserDefaults defaults(dir.file("prefs.plist"));
  EXPECT_TRUE(defaults.objectForKey("a").isNull());
  EXPECT_EQ(ReadFile(dir.file("prefs.plist.corrupt")), bytes);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(UserDefaultsTest, AFailedWriteIsLoggedAndRetriedBySynchronize) {
  testsupport::TempDir dir;
  // A plain file in the folder's place makes the write fail whatever the user's rights, where a
  // read-only folder would not stop root.
  WriteFile(dir.file("blocker"), "a file where the folder should be");
  ns::LogCapture log;
  UserDefaults defaults(dir.file("blocker/prefs.plist"));
  defaults.setIntegerForKey(7, "Migration");
  EXPECT_EQ(defaults.integerForKey("Migration"), 7);  // kept in memory
  EXPECT_FALSE(defaults.synchronize());
  // One line comes from the setter's own attempt and one from synchronize trying again.
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[0].find("cannot write"), std::string::npos);

  EXPECT_TRUE(ns::FileManager::removeItemAtPath(dir.file("blocker")));
  // With the blocker gone, the folder can be made and the value still held in memory is written,
  // without being set a second time.
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(UserDefaults(dir.file("blocker/prefs.plist")).integerForKey("Migration"), 7);
}

TEST(UserDefaultsTest, ReadsFromOtherThreadsDuringWritesAreSafe) {
  testsupport::TemporarySandbox sandbox;
  auto defaults = UserDefaults::standardUserDefaults();
  defaults->registerDefaults({{"Counter", 0}, {"Name", "start"}});
  // Both are shared with the readers: done ends their loops, and wrong collects what they find, to
  // be checked once after the joins.
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      int64_t last = 0;
      while (!done) {
        int64_t counter = defaults->integerForKey("Counter");
        // Values only grow: a reader never sees an older one after a newer one.
        if (counter < last) ++wrong;
        last = counter;
        auto name = defaults->stringForKey("Name");
        if (!name || name->empty()) ++wrong;
        // "List" has no registered default, so it may be absent until the first write. Once there
        // it must have all three elements; another size would mean a half-written value was seen.
        auto list = defaults->arrayForKey("List");
        if (list && list->size() != 3) ++wrong;
      }
    });
  }
  for (int i = 1; i <= 100; ++i) {
    defaults->setIntegerForKey(i, "Counter");
    defaults->setObjectForKey(Value("name " + std::to_string(i)), "Name");
    defaults->setObjectForKey(Value(Value::Array{i, i + 1, i + 2}), "List");
  }
  // Set after the last write, so the readers run through all hundred rounds. They must be joined
  // before the vector goes, as destroying a running std::thread ends the process.
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(UserDefaults(sandbox.preferencesFile()).integerForKey("Counter"), 100);
}

}  // namespace
