/*
 * Checks string and resource lookup in ns::Bundle against a small resource tree that the fixture
 * writes anew for each test. The tree is deliberately uneven: some keys, tables and files exist in
 * one language only, so a lookup shows which folder answered it. Tests set the preferred languages
 * through a static setter, then compare what the bundle returns. Later tests cover broken tables,
 * path lookups, the main bundle and lookups from several threads.
 */
#include "platform/ns/Bundle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ns/Locale.h"
#include "platform/ns/Log.h"
#include "platform/ns/Sandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using testsupport::WriteFile;

// Writes the byte order mark FF FE, then each code unit low byte first, so "K" (U+004B) becomes 4B
// 00.
std::string UTF16LE(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += char(unit & 0xFF);
    bytes += char(unit >> 8);
  }
  return bytes;
}

class BundleTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(res("en.lproj/Localizable.strings"),
              "/* English */\n\"Map\" = \"Map\";\n\"Settings\" = \"Settings\";\n\"OnlyEnglish\" = \"English only\";\n");
    // The German table is UTF-16 while the others are plain bytes, so German lookups also test the
    // decoding. It leaves out "OnlyEnglish" to force the fallback.
    WriteFile(res("de.lproj/Localizable.strings"),
              UTF16LE(u"\"Map\" = \"Karte\";\n\"Settings\" = \"Einstellungen\";\n"));
    WriteFile(res("de.lproj/Units.strings"), "\"km\" = \"Kilometer\";");
    WriteFile(res("en.lproj/Units.strings"), "\"km\" = \"kilometres\"; \"mi\" = \"miles\";");
    WriteFile(res("fr.lproj/Units.strings"), "\"km\" = \"kilom\xC3\xA8tres\";");
    WriteFile(res("zh-Hans.lproj/Localizable.strings"), "\"Map\" = \"\xE5\x9C\xB0\xE5\x9B\xBE\";");
    // An empty table is enough here: the file makes the Base.lproj folder exist, which
    // localizations() must list.
    WriteFile(res("Base.lproj/Main.strings"), "");
    WriteFile(res("marker.png"), "png");
    WriteFile(res("help/page.html"), "<html/>");
    WriteFile(res("de.lproj/greeting.txt"), "Hallo");
    WriteFile(res("en.lproj/greeting.txt"), "Hello");
    WriteFile(res("en.lproj/english.txt"), "only here");
  }
  // The language list is not part of the fixture, so without this reset one test's choice would
  // carry over into the next.
  void TearDown() override { ns::Locale::setPreferredLanguages(std::nullopt); }

  // The bundle sits one level below the temporary folder, so a test can write a file outside the
  // bundle that is still inside dir_.
  std::string root() const { return dir_.file("Resources"); }
  std::string res(const std::string& name) const { return root() + "/" + name; }

  testsupport::TempDir dir_;
};

TEST_F(BundleTest, LocalizedLookupFallsBackToEnglishThenTheValueThenTheKey) {
  ns::Locale::setPreferredLanguages(std::vector<std::string>{"de-AT", "en"});
  ns::Bundle bundle(root());
  EXPECT_EQ(bundle.localizedStringForKeyValueTable("Map", ""), "Karte");
  EXPECT_EQ(bundle.localizedStringForKeyValueTable("OnlyEnglish", ""), "English only");
  EXPECT_EQ(bundle.localizedStringForKeyValueTable("Missing.Key", "Fallback"), "Fallback");
  EXPECT_EQ(bundle.localizedStringForKeyValueTable("Missing.Key", ""), "Missing.Key");
  EXPECT_EQ(bundle.localizedStringIfPresent("Settings"), "Einstellungen");
  EXPECT_EQ(bundle.localizedStringIfPresent("Missing.Key"), std::nullopt);
  EXPECT_EQ(bundle.localizedStringForKeyValueTable("km", "", "Units"), "Kilometer");
  EXPECT_EQ(bundle.localizedStringForKeyValueTable("mi", "", "Units"), "miles");
  // An unknown table yields the key, not "Karte" from the default table.
  EXPECT_EQ(bundle.localizedStringForKeyValueTable("Map", "", "NoSuchTable"), "Map");
}

TEST_F(BundleTest, PreferredLocalizationsMatchTheUsersLanguages) {
  ns::Bundle bundle(root());
  EXPECT_EQ(bundle.localizations(), (std::vector<std::string>{"Base", "de", "en", "fr", "zh-Hans"}));
  struct Case {
    std::vector<std::string> languages;
    std::vector<std::string> expected;
  } cases[] = {
      {{"de-AT", "en"}, {"de", "en"}},
      {{"pt-BR", "fr-CA"}, {"fr"}},
      {{"zh-Hans-CN"}, {"zh-Hans"}},
      {{"zh_hans"}, {"zh-Hans"}},
      {{"zh-TW"}, {"zh-Hans"}},  // only the language part matches
      {{"ja"}, {"en"}},
      {{}, {"en"}},
  };
  // One bundle serves all cases, so its answer must follow each change of language. For pt-BR,
  // fr-CA the first has no match and is dropped, the second is cut to fr, and English is not
  // added; it stands in only when nothing matches.
  for (const auto& c : cases) {
    ns::Locale::setPreferredLanguages(c.languages);
    EXPECT_EQ(bundle.preferredLocalizations(), c.expected) << (c.languages.empty() ? "" : c.languages[0]);
  }
  ns::Locale::setPreferredLanguages(std::vector<std::string>{"fr"});
  // French has no default table: its lookups fall back to English.
  EXPECT_EQ(bundle.localizedStringForKeyValueTable("Map", ""), "Map");
  EXPECT_EQ(bundle.localizedStringForKeyValueTable("km", "", "Units"), "kilom\xC3\xA8tres");
}

TEST_F(BundleTest, ABrokenTableCountsAsMissingAndIsReportedOnce) {
  WriteFile(res("de.lproj/Broken.strings"), "\"a\" = \"b\"\n\"c\" = \"d\";");
  WriteFile(res("en.lproj/Broken.strings"), "\"a\" = \"english\";");
  ns::Locale::setPreferredLanguages(std::vector<std::string>{"de"});
  ns::Bundle bundle(root());
  ns::LogCapture log;
  EXPECT_EQ(bundle.localizedStringForKeyValueTable("a", "", "Broken"), "english");
  // The pair for "c" is well formed, but the whole German table is dropped and English has no "c",
  // so the key comes back. This second lookup must not log again.
  EXPECT_EQ(bundle.localizedStringForKeyValueTable("c", "", "Broken"), "c");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("de.lproj/Broken.strings: line 2"), std::string::npos) << log.lines()[0];
}

TEST_F(BundleTest, ResourcePathsLookInTheRootSubfoldersAndLocalizations) {
  ns::Locale::setPreferredLanguages(std::vector<std::string>{"de"});
  ns::Bundle bundle(root());
  // The local hides the member function of the same name, so this-> is required in its own
  // initializer.
  const std::string root = this->root();
  EXPECT_EQ(bundle.pathForResourceOfType("marker", "png"), root + "/marker.png");
  EXPECT_EQ(bundle.pathForResourceOfType("marker.png", ""), root + "/marker.png");
  EXPECT_EQ(bundle.pathForResourceOfType("help", ""), root + "/help");
  EXPECT_EQ(bundle.pathForResourceOfTypeInDirectory("page", "html", "help"), root + "/help/page.html");
  EXPECT_EQ(bundle.pathForResourceOfType("greeting", "txt"), root + "/de.lproj/greeting.txt");
  // English is not among the preferred languages here, yet its folder is still searched after the
  // German one.
  EXPECT_EQ(bundle.pathForResourceOfType("english", "txt"), root + "/en.lproj/english.txt");
  EXPECT_EQ(bundle.pathForResourceOfType("missing", "png"), std::nullopt);
  EXPECT_EQ(bundle.pathForResourceOfType("page", "png"), std::nullopt);
  // Names that would leave the bundle find nothing, even when the file exists.
  WriteFile(res("../outside.txt"), "secret");
  EXPECT_EQ(bundle.pathForResourceOfType("../outside", "txt"), std::nullopt);
  // From Resources, help/../.. climbs to the folder that holds outside.txt, so only the bundle's
  // own check makes this fail.
  EXPECT_EQ(bundle.pathForResourceOfTypeInDirectory("outside", "txt", "help/../.."), std::nullopt);
  EXPECT_EQ(bundle.pathForResourceOfType(root + "/marker", "png"), std::nullopt);
  EXPECT_EQ(ns::Bundle("").pathForResourceOfType("marker", "png"), std::nullopt);
}

TEST_F(BundleTest, MainBundleFollowsTheResourcesFolderAndCarriesTheInfoValues) {
  testsupport::TemporarySandbox sandbox(root());
  auto main = ns::Bundle::mainBundle();
  EXPECT_EQ(main->resourcePath(), root());
  EXPECT_EQ(ns::Bundle::mainBundle(), main);
  EXPECT_EQ(main->bundleIdentifier(), "com.quenvale.orvanta");
  EXPECT_TRUE(main->objectForInfoDictionaryKey("CFBundleShortVersionString").isString());
  EXPECT_TRUE(main->objectForInfoDictionaryKey("CFBundleVersion").isString());
  EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleDisplayName"), ns::Value("Orvanta"));
  EXPECT_TRUE(main->objectForInfoDictionaryKey("NoSuchKey").isNull());

  testsupport::TempDir other;
  // Moving the resources folder must make the next mainBundle() call return a bundle for the new
  // place, not the one handed out above.
  ns::Sandbox::setResourcesDirectory(other.path().string());
  EXPECT_EQ(ns::Bundle::mainBundle()->resourcePath(), other.path().string());
}

TEST_F(BundleTest, LookupsFromManyThreadsAgree) {
  ns::Locale::setPreferredLanguages(std::vector<std::string>{"de"});
  // No lookup is made before the threads start, so the first use of both tables can happen on
  // several threads at once.
  ns::Bundle bundle(root());
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (bundle.localizedStringForKeyValueTable("Map", "") != "Karte") ++wrong;
        if (bundle.localizedStringForKeyValueTable("km", "", "Units") != "Kilometer") ++wrong;
      }
    });
  }
  // The threads use bundle and wrong by reference, so they must be joined before the count is read
  // and the locals go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
