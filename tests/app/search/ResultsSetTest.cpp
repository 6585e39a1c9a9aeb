/*
 * Checks how a ResultsSet orders its rows and cuts them into titled sections, by name, distance,
 * date, contact key or with no sort. Results owns the rows, FillInto lends the set pointers to
 * them, and SortAndSection orders those pointers and fills the titles, starts and index that the
 * tests then read. A set therefore stays usable only while its Results is alive and not replaced.
 * Titles depend on the process-wide locale and distance unit, so the fixture sets the one and
 * resets the other around each test.
 */
#include "app/search/ResultsSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <string>
#include <vector>

#include "app/UDB/UserObject.h"
#include "app/UDB/UserPin.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Locale.h"
#include "tests/support/TemporarySandbox.h"

namespace {

// Turns seconds counted from 1970 into the count from 2001 that the created dates use here:
// subtract it from a 1970 time.
constexpr double kSecondsFrom1970To2001 = 978307200;
// On the equator, where a world unit is 0.009330691929342804 m.
constexpr double kUnitsPerMeter = 1 / 0.009330691929342804;

// Results that own their names and payload objects.
class Results {
 public:
  // Copies the name and keeps the row, and returns a pointer that stays good through later calls.
  // The object is passed on as a raw pointer, so the tests hold a RefPtr to each one for as long
  // as its rows are in use.
  const result_t* Add(const std::u16string& name, uint32_t x = 0, uint32_t y = 0, UserObject* object = nullptr) {
    names_.push_back(name);
    result_t r;
    r.x = x;
    r.y = y;
    // Must point into the stored copy, not the argument, which is often a temporary that is gone
    // after the call.
    r.name = names_.back().c_str();
    r.payload.object = object;
    results_.push_back(r);
    return &results_.back();
  }
  // Appends in the order of the Add calls, which is the arrival order the sort starts from.
  void FillInto(ResultsSet* set) const {
    for (const result_t& r : results_) set->results.push_back(&r);
  }

 private:
  // Deques, because push_back leaves the existing elements where they are. In a vector, growth
  // would move the strings, and a short name kept inside its string object would leave r.name
  // dangling, as would the row pointers handed out.
  std::deque<std::u16string> names_;
  std::deque<result_t> results_;
};

// A set of the results in the order, sorted and sectioned.
ResultsSet Sectioned(const Results& results, SortOrder order, Vec2Ci reference = {0, 0}, bool groupPreSort = false) {
  ResultsSet set;
  set.sectioning = true;
  set.groupPreSort = groupPreSort;
  set.order = order;
  set.reference = reference;
  results.FillInto(&set);
  // With no stop flag the work runs to its end. Returning the set by value is fine, since its
  // pointers lead into the Results and not into the set itself.
  set.SortAndSection(nullptr);
  return set;
}

std::string Names(const ResultsSet& set) {
  std::string out;
  for (const result_t* r : set.results) {
    std::u16string name = r->name;
    out += (out.empty() ? "" : ",") + std::string(name.begin(), name.end());  // ASCII names
  }
  return out;
}

// Joins titles with a bar, so that one comparison checks their text, number and order.
std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : "|") + s;
  return out;
}

// Sets up settings and locale before each test and resets them after it, because both are shared
// by the whole process and a leftover unit or language would change the titles other tests expect.
class ResultsSetTest : public testing::Test {
 protected:
  ResultsSetTest() {
    SettingsManager::resetSharedManager();
    // The expected titles are English words and Latin letters, so the language of the machine must
    // not decide them.
    ns::Locale::setCurrentLocaleIdentifier("en_US");
  }
  ~ResultsSetTest() override {
    SettingsManager::resetSharedManager();
    ns::Locale::setCurrentLocaleIdentifier(std::nullopt);
  }

  // As a member it is built before the constructor's body and destroyed after the destructor's, so
  // both settings resets run while the sandbox exists.
  testsupport::TemporarySandbox sandbox_;
};

TEST_F(ResultsSetTest, NamesGetLetterSectionsFromTwentyResults) {
  // The letter titles below need this index; without it there is no point in going on.
  ASSERT_TRUE(ResultsSet::HasAlphabeticIndex());
  // Nineteen names, one short of the threshold, in mixed case and with two that start with no
  // letter.
  const char* names[] = {"Zeta",  "alpha", "Beta",     "9 Lives", "beta 10", "beta 2", "Gamma",
                         "delta", "Echo",  "Foxtrot",  "Hotel",   "India",   "Juliet", "Kilo",
                         "Lima",  "Mike",  "November", "Oscar",   "#tag"};
  Results results;
  for (const char* n : names) results.Add(std::u16string(n, n + std::strlen(n)));
  ResultsSet nineteen = Sectioned(results, ByName);
  // No sections below 20, but the order is still bucket by bucket, the rest last.
  EXPECT_TRUE(nineteen.sectionTitles.empty());
  EXPECT_TRUE(nineteen.sectionStarts.empty());
  // Case is ignored and numbers go by value, so beta 2 comes before beta 10. The two names without
  // a letter follow Zeta.
  EXPECT_EQ(Names(nineteen),
            "alpha,Beta,beta 2,beta 10,delta,Echo,Foxtrot,Gamma,Hotel,India,Juliet,Kilo,Lima,Mike,November,Oscar,"
            "Zeta,#tag,9 Lives");

  results.Add(u"Papa");
  ResultsSet twenty = Sectioned(results, ByName);
  // Letters with no name, such as C, get no section.
  EXPECT_EQ(Join(twenty.sectionTitles), "A|B|D|E|F|G|H|I|J|K|L|M|N|O|P|Z|#");
  EXPECT_EQ(twenty.indexTitles, twenty.sectionTitles);
  EXPECT_EQ(twenty.sectionStarts.front(), 0u);
  EXPECT_EQ(twenty.sectionStarts[1], 1u);
  EXPECT_EQ(twenty.sectionStarts[2], 4u);  // the three B names
  // The starts end with the number of rows, so section i covers the rows from start i up to start
  // i + 1: 17 titles need 18 starts, and the last section, #, holds rows 18 and 19.
  EXPECT_EQ(twenty.sectionStarts.back(), 20u);
  EXPECT_EQ(twenty.sectionStarts.size(), twenty.sectionTitles.size() + 1);

  // A raised stop flag leaves the set unfinished: no closing section start.
  ResultsSet stopped;
  stopped.sectioning = true;
  results.FillInto(&stopped);
  // Raised before the call, so the outcome does not depend on timing.
  std::atomic<int32_t> stop{1};
  stopped.SortAndSection(&stop);
  EXPECT_TRUE(stopped.sectionStarts.empty());
}

// Results collected on several queues arrive in any order: those of one name must still
// come out in one order, the nearest first, with letter sections and without.
TEST_F(ResultsSetTest, OneNamesResultsComeNearestFirstWhateverOrderTheyArrivedIn) {
  const uint32_t distances[] = {300, 100, 200, 100};  // two at the same distance, apart
  // Has to begin in ascending order, or next_permutation would stop before it has gone through all
  // 24 arrangements.
  std::vector<int> order = {0, 1, 2, 3};
  std::string first;
  do {
    Results results;
    // The index goes in as y, which tells the two rows at x = 100 apart in the output: 100/1 and
    // 100/3.
    for (int i : order) results.Add(u"Cafe", distances[i], uint32_t(i));
    results.Add(u"Bar", 50);
    for (bool sectioned : {true, false}) {
      ResultsSet set;
      set.sectioning = sectioned;
      set.order = ByName;
      results.FillInto(&set);
      set.SortAndSection(nullptr);
      std::string positions;
      for (const result_t* r : set.results) positions += std::to_string(r->x) + "/" + std::to_string(r->y) + " ";
      // The first run sets the pattern for the other 47, and the check after the loop pins that
      // pattern to the exact order wanted.
      if (first.empty()) first = positions;
      EXPECT_EQ(positions, first) << (sectioned ? "with sections" : "without sections");
    }
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(first, "50/0 100/1 100/3 200/2 300/0 ");
}

TEST_F(ResultsSetTest, DistancesFallIntoTheClassesOfTheUnit) {
  Vec2Ci ref = LonLatToWorldCi(0, 0);
  // Places a point due east of the reference. Rounding down keeps a distance on a class limit just
  // inside it: 100 m is 10717.3 units, cut to 10717 or about 99.997 m, and so still "< 100m".
  auto at = [&](double meters) { return uint32_t(ref.x + std::floor(meters * kUnitsPerMeter)); };
  struct Case {
    int unit;
    double meters;
    const char* title;
    const char* index;
  } cases[] = {
      {0, 100, "< 100m", "0.1km"},   {0, 150, "< 200m", "0.2km"}, {0, 600000, "< ∞", "∞"},
      {1, 500, "< 0.5mi", "0.50mi"}, {1, 20, "< 100ft", "100ft"},  {1, 1500, "< 1mi", "1mi"},
      {2, 1500, "< 1nmi", "1NM"},    {2, 3000, "< 2nmi", "2NM"},   {2, 9000, "< 5nmi", "5NM"},
  };
  // Each distance falls below the limit in its title once converted: 1500 m is about 0.93 mi or
  // 0.81 nmi, and 20 m about 66 ft. One row is enough for a section here, as the minimum of twenty
  // applies to names.
  for (const Case& c : cases) {
    SettingsManager::sharedManager()->setDistanceUnit(c.unit);
    Results results;
    results.Add(u"r", at(c.meters), ref.y);
    ResultsSet set = Sectioned(results, ByDistance, ref);
    ASSERT_EQ(set.sectionTitles.size(), 1u) << c.meters;
    EXPECT_EQ(set.sectionTitles[0], c.title) << c.unit << " " << c.meters;
    EXPECT_EQ(set.indexTitles[0], c.index) << c.unit << " " << c.meters;
    EXPECT_EQ(set.sectionStarts, (std::vector<size_t>{0, 1}));
  }

  // Several results: sorted by distance, one section per class.
  SettingsManager::sharedManager()->setDistanceUnit(0);
  Results results;
  results.Add(u"far", at(3000), ref.y);
  results.Add(u"near", at(50), ref.y);
  results.Add(u"near too", at(90), ref.y);
  results.Add(u"middle", at(1500), ref.y);
  ResultsSet set = Sectioned(results, ByDistance, ref);
  EXPECT_EQ(Names(set), "near,near too,middle,far");
  EXPECT_EQ(Join(set.sectionTitles), "< 100m|< 2km|< 3km");
  // The index says its unit once, on the first title it shows.
  EXPECT_EQ(Join(set.indexTitles), "0.1km|2|3");
  // Rows at 50 and 90 m share the first class; 1500 and 3000 m get one each, the latter again by
  // rounding down.
  EXPECT_EQ(set.sectionStarts, (std::vector<size_t>{0, 2, 3, 4}));
}

TEST_F(ResultsSetTest, DatesGetRelativeDaySections) {
  double now = ns::wallClockNow() - kSecondsFrom1970To2001;
  auto pin = [&](double created) {
    auto* p = new UserPin;
    p->created = created;
    return RefPtr<UserObject>(p);
  };
  std::vector<RefPtr<UserObject>> objects = {pin(now - 86400), pin(now - 60), pin(now - 400 * 86400), pin(now - 30)};
  Results results;
  RefPtr<UserObject> group(new UserGroup);
  auto run = [&](bool withGroup) {
    // Frees the rows of the previous run, which leaves the earlier set with dangling pointers. The
    // checks on the first set must therefore come before the second run.
    results = Results();
    results.Add(u"yesterday", 0, 0, objects[0].get());
    results.Add(u"today", 0, 0, objects[1].get());
    results.Add(u"old", 0, 0, objects[2].get());
    results.Add(u"today 2", 0, 0, objects[3].get());
    if (withGroup) results.Add(u"group", 0, 0, group.get());
    // Groups are asked to the front in both runs; without a group row this changes nothing.
    return Sectioned(results, ByDate, {0, 0}, true);
  };

  ResultsSet set = run(false);
  // Newest first: 30 seconds, 60 seconds, one day and 400 days old.
  EXPECT_EQ(Names(set), "today 2,today,yesterday,old");
  ASSERT_EQ(set.sectionTitles.size(), 3u);
  std::string today = set.sectionTitles[0], yesterday = set.sectionTitles[1];
  // Compared in lower case, which leaves the capitals of the title open.
  for (char& c : today) c = char(std::tolower(c));
  for (char& c : yesterday) c = char(std::tolower(c));
  EXPECT_EQ(today, "today");
  EXPECT_EQ(yesterday, "yesterday");
  EXPECT_EQ(set.sectionStarts, (std::vector<size_t>{0, 2, 3, 4}));
  // This year's month for today and yesterday (one index title unless the month just
  // turned), last year's number for the old one.
  ASSERT_GE(set.indexTitles.size(), 2u);
  EXPECT_EQ(set.indexTitles[0].size(), 3u);
  EXPECT_EQ(set.indexTitles.back().size(), 4u);
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(set.indexTitles.back()[0])));
  // indexMap gives the section for each index title. The two lists can differ in length, since
  // several days may share one month.
  EXPECT_EQ(set.indexMap.back(), 2u);  // the year leads to the old result's section

  ResultsSet grouped = run(true);
  EXPECT_EQ(Names(grouped), "group,today 2,today,yesterday,old");
  EXPECT_EQ(grouped.sectionTitles.size(), 4u);
  EXPECT_EQ(grouped.indexTitles.front(), "📁");
  EXPECT_EQ(grouped.indexMap.front(), 0u);
  // The group's own section comes first and moves the old result from section 2 to 3.
  EXPECT_EQ(grouped.indexMap.back(), 3u);
}

// Objects made together (an import) share a date: they sort by name, numbers by their
// value, and a day's many rows make one section however many there are.
TEST_F(ResultsSetTest, RowsOfOneDateSortByNameAndEachDayIsOneSection) {
  // Noon UTC, and the day before a few minutes later: one day each in nearly every zone.
  const double noon = 1592222400 - kSecondsFrom1970To2001;  // 2020-06-15 12:00 UTC
  std::vector<RefPtr<UserObject>> objects;
  Results results;
  const std::vector<int> order = {7, 30, 1, 12, 2,  25, 3,  19, 10, 4,  28, 5,  21, 6,  16,
                                  8, 27, 9, 14, 11, 23, 13, 18, 15, 29, 17, 22, 20, 26, 24};
  for (int n : order) {
    auto* pin = new UserPin;
    pin->created = noon;
    // This reference keeps the pin alive while its row refers to it.
    objects.emplace_back(pin);
    const std::string name = "Pin " + std::to_string(n);
    results.Add(std::u16string(name.begin(), name.end()), 0, 0, pin);
  }
  for (int n : {3, 1, 2}) {
    auto* pin = new UserPin;
    // A higher number is a later time, so newest first gives 3, 2, 1, the reverse of the order by
    // name. This shows that the date decides before the name.
    pin->created = noon - 86400 + 60 * n;
    objects.emplace_back(pin);
    const std::string name = "Day before " + std::to_string(n);
    results.Add(std::u16string(name.begin(), name.end()), 0, 0, pin);
  }
  ResultsSet set = Sectioned(results, ByDate);
  std::string expected;
  // Compared as plain text, Pin 10 would come before Pin 2.
  for (int n = 1; n <= 30; ++n) expected += "Pin " + std::to_string(n) + ",";
  expected += "Day before 3,Day before 2,Day before 1";
  EXPECT_EQ(Names(set), expected);
  ASSERT_EQ(set.sectionTitles.size(), 2u);
  EXPECT_EQ(set.sectionStarts, (std::vector<size_t>{0, 30, 33}));
  // Only a difference is asked for, as the wording of a date title is not what is tested here.
  EXPECT_NE(set.sectionTitles[0], set.sectionTitles[1]);
}

TEST_F(ResultsSetTest, NoSortKeepsOrderWithGroupsFirstAndNoSections) {
  RefPtr<UserObject> groupB(new UserGroup), groupA(new UserGroup);
  RefPtr<UserObject> pin(new UserPin);
  Results results;
  results.Add(u"z", 0, 0, pin.get());
  results.Add(u"group b", 0, 0, groupB.get());
  results.Add(u"a", 0, 0, pin.get());
  results.Add(u"group a", 0, 0, groupA.get());
  ResultsSet set = Sectioned(results, NoSort, {0, 0}, true);
  // These 15 characters are exactly the two group names: they come out by name although group b
  // was added first.
  EXPECT_EQ(Names(set).substr(0, 15), "group a,group b");
  EXPECT_TRUE(set.sectionTitles.empty());
  EXPECT_TRUE(set.indexTitles.empty());
}

TEST_F(ResultsSetTest, ContactsAreFiledUnderTheirSortKey) {
  Results results;
  results.Add(u"Ann Smith");
  results.Add(u"Bob Adams");
  // The key replaces the shown name for sorting and sectioning: Bob Adams is filed as "Adams Bob"
  // under A, ahead of "Smith Ann" under S.
  ResultsSet::SetContactKeyFunction([](const result_t* r) {
    return std::u16string(r->name) == u"Ann Smith" ? std::string("Smith Ann") : std::string("Adams Bob");
  });
  ResultsSet set = Sectioned(results, ContactSort);
  // The function is static and would stay in force for later tests, so it is taken out as soon as
  // the set is sorted.
  ResultsSet::SetContactKeyFunction(nullptr);
  EXPECT_EQ(Join(set.sectionTitles), "A|S");
  EXPECT_EQ(Names(set), "Bob Adams,Ann Smith");
}

}  // namespace
