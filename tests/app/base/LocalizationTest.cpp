#include "app/base/Localization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/LocalizedMessage.h"
#include "platform/ns/Locale.h"
#include "tests/support/TemporarySandbox.h"

namespace {

TEST(LocalizationTest, LookupsAndTheirFallbacks) {
  testsupport::TemporarySandbox sandbox(ORVANTA_TEST_DATA_DIR "/data/Bundle");

  EXPECT_EQ(LocalizedString("Greeting"), "Hello");
  EXPECT_EQ(LocalizedString("Missing.Key"), "Missing.Key");
  EXPECT_EQ(LocalizedString("Empty"), "");

  EXPECT_EQ(LocalizedStringWithFallback("Greeting", "fallback"), "Hello");
  EXPECT_EQ(LocalizedStringWithFallback("Missing.Key", "fallback"), "fallback");
  EXPECT_EQ(LocalizedStringWithFallback("Same", "fallback"), "Same");
  EXPECT_EQ(LocalizedStringWithFallback("Empty", "fallback"), "");

  EXPECT_EQ(LocalizedStringOrNil("Greeting"), "Hello");
  EXPECT_EQ(LocalizedStringOrNil("Missing.Key"), std::nullopt);
  EXPECT_EQ(LocalizedStringOrNil("Same"), "Same");
}

TEST(LocalizationTest, MessagesTakeTheirCountsInTheLanguagesPluralForms) {
  testsupport::TemporarySandbox sandbox(ORVANTA_TEST_DATA_DIR "/data/Bundle");
  struct Case {
    std::vector<std::string> languages;
    std::string key;
    std::vector<MessageArgument> arguments;
    std::string expected;
  };
  const Case cases[] = {
      {{"en"}, "Apples", {int64_t{0}, std::string("Nice")}, "0 apples in Nice"},
      {{"en"}, "Apples", {int64_t{1}, std::string("Nice")}, "1 apple in Nice"},
      {{"en"}, "Apples", {int64_t{2}, std::string("Nice")}, "2 apples in Nice"},
      {{"en"}, "Apples", {int64_t{1000}, std::string("Nice")}, "1,000 apples in Nice"},
      {{"ru"}, "Files", {int64_t{1}}, "1 файл"},
      {{"ru"}, "Files", {int64_t{2}}, "2 файла"},
      {{"ru"}, "Files", {int64_t{5}}, "5 файлов"},
      {{"ru"}, "Files", {int64_t{21}}, "21 файл"},
      // The English text under Russian rules: "few" is not in it, so "other" stands.
      {{"ru"}, "Apples", {int64_t{3}, std::string("Nice")}, "3 apples in Nice"},
      // A text without a message gets its arguments by number.
      {{"en"}, "Numbered", {int64_t{3}, int64_t{5}}, "5 of 3"},
      // A message that does not parse shows as written rather than as nothing.
      {{"en"}, "Unbalanced", {int64_t{1}}, "{0, plural, one {# pear}"},
      // A text with no place for its count, a missing key or an old entry holding only
      // the noun, keeps the count in front of it.
      {{"en"}, "Missing.Key", {int64_t{1}}, "1 Missing.Key"},
      {{"en"}, "Noun", {int64_t{0}}, "0 pears"},
      {{"en"}, "Noun", {int64_t{2}}, "2 pears"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languages.front() + " " + c.key);
    ns::Locale::setPreferredLanguages(c.languages);
    EXPECT_EQ(LocalizedMessage(c.key, c.arguments), c.expected);
  }
  ns::Locale::setPreferredLanguages(std::nullopt);
}

// A count standing alone is grouped as the same count in a message: the two read alike
// on neighbouring screens.
TEST(LocalizationTest, CountsAreGroupedAsInTheMessages) {
  testsupport::TemporarySandbox sandbox(ORVANTA_TEST_DATA_DIR "/data/Bundle");
  struct Case {
    std::string language;
    int64_t count;
    std::string text;
  } cases[] = {
      {"en", 0, "0"},
      {"en", 999, "999"},
      {"en", 91880, "91,880"},
      {"en", 1000000, "1,000,000"},
      {"en", -1234, "-1,234"},
      {"ru", 91880, "91\u00a0880"},
      {"ru", 1000000, "1\u00a0000\u00a0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language + " " + std::to_string(c.count));
    ns::Locale::setPreferredLanguages(std::vector<std::string>{c.language});
    EXPECT_EQ(LocalizedCount(c.count), c.text);
    if (c.count > 1) {
      EXPECT_EQ(LocalizedMessage("Files", {c.count}).find(c.text), 0u);
    }
  }
  ns::Locale::setPreferredLanguages(std::nullopt);
}

TEST(LocalizationTest, TheApplicationsCountsReadInTheSingularForOne) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  ns::Locale::setPreferredLanguages(std::vector<std::string>{"en"});
  struct Case {
    std::string key;
    std::vector<MessageArgument> arguments;
    std::string expected;
  };
  const Case cases[] = {
      {"items", {int64_t{0}}, "0 items"},
      {"items", {int64_t{1}}, "1 item"},
      {"items", {int64_t{2}}, "2 items"},
      {"Import.InfoLabelPins", {int64_t{0}}, "0 pins"},
      {"Import.InfoLabelPins", {int64_t{1}}, "1 pin"},
      {"Import.InfoLabelPins", {int64_t{2}}, "2 pins"},
      {"Import.InfoLabelTracks", {int64_t{0}, int64_t{0}, int64_t{0}}, "0 tracks with 0 segments and 0 waypoints"},
      {"Import.InfoLabelTracks", {int64_t{1}, int64_t{1}, int64_t{1}}, "1 track with 1 segment and 1 waypoint"},
      {"Import.InfoLabelTracks", {int64_t{2}, int64_t{2}, int64_t{2}}, "2 tracks with 2 segments and 2 waypoints"},
      {"Import.InfoLabelRoutes", {int64_t{1}, int64_t{2}}, "1 route with 2 destinations"},
      {"Import.InfoLabelGroups", {int64_t{2}, int64_t{1}}, "2 groups with 1 member"},
      {"Import.InfoLabelListings", {int64_t{1}}, "1 place"},
      {"Search.Local.ShowAllResultCount", {int64_t{1}}, "1 result"},
      {"Search.Contacts.MultipleAddresses", {int64_t{2}}, "2 addresses"},
      {"Favorites.DeleteMultiple", {int64_t{1}}, "Delete 1 item?"},
      {"DeleteGroupMenu.Title", {std::string("Trip's end"), int64_t{1}}, "Delete the group Trip's end with its 1 item?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.expected);
    EXPECT_EQ(LocalizedMessage(c.key, c.arguments), c.expected);
  }
  ns::Locale::setPreferredLanguages(std::nullopt);
}

TEST(LocalizationTest, TheApplicationsTableHasTheUnitNames) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  EXPECT_EQ(LocalizedStringOrNil("Settings.DistanceUnit.KilometersShort"), "km");
  EXPECT_EQ(LocalizedStringOrNil("Settings.DistanceUnit.MilesShort"), "mi");
  EXPECT_EQ(LocalizedStringOrNil("Settings.DistanceUnit.NauticalMilesShort"), "nmi");
}

}  // namespace
