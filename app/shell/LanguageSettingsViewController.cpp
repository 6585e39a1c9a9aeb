/*
 * Builds a settings table whose rows each open a single-choice list, and stores a choice in the
 * settings manager or in a dataset as soon as the list reports it. Setup fills two parallel
 * vectors, stored codes and shown names; a list displays the names, and its selected index is
 * turned back into a code. The map-language rows and the dataset rows share one list controller
 * that is configured anew before each push, while the transliteration row makes its own. List
 * callbacks hold the screen and the rows weakly, so they check what is still there before touching
 * it.
 */
#include "app/shell/LanguageSettingsViewController.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <utility>

#include "app/base/Localization.h"
#include "app/datasets/DataManifest.h"
#include "app/shell/SettingsRows.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/SelectionTableViewController.h"
#include "platform/ns/Locale.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

namespace {

using Info = ActionTableViewCellInfo;
using Section = ActionTableViewSectionInfo;

// The map languages beyond the special name tags, as language codes.
constexpr std::array<const char*, 8> kStandardLanguages = {"en", "de", "fr", "es", "it", "nl", "cs", "ru"};

// The transliteration choices in the list's order, with their stored values.
constexpr std::array<KeyedChoice, 3> kTransliterations = {{
    {"Settings.Transliteration.ToLatin", 1},
    {"Settings.Transliteration.ToCyrillic", 2},
    {"Settings.Transliteration.Disabled", 0},
}};

// A device without a locale reads names in the application's development language.
constexpr char kFallbackDisplayLocale[] = "en";

// Goes from the stored number to the table's key, so 1 gives the ToLatin key. A number the table
// does not hold, say 7, reads as Disabled.
std::string TransliterationKey(int32_t value) {
  return KeyOfValue(kTransliterations, value).value_or("Settings.Transliteration.Disabled");
}

SettingsManager& Settings() { return *SettingsManager::sharedManager(); }

// Asks the delegate for its current manifest on each call, so a callback that runs later works on
// the dataset in force then. The result is null without a manifest.
std::shared_ptr<Dataset> DatasetNamed(const std::string& name) {
  auto manifest = sharedAppDelegate().manifest();
  return manifest ? manifest->datasetWithName(name) : nullptr;
}

}  // namespace

std::shared_ptr<LanguageSettingsViewController> LanguageSettingsViewController::create() {
  return make<LanguageSettingsViewController>();
}

std::string LanguageSettingsViewController::displayNameForLanguage(const std::string& code) {
  // An empty code has no name to look up and comes back empty.
  if (code.empty()) return code;
  std::string display = ns::Locale::currentLocaleIdentifier();
  if (display.empty()) display = kFallbackDisplayLocale;
  icu::UnicodeString name;
  // ICU names just the language part of the code, in the display locale: with an English display
  // locale "de_AT" gives "German".
  icu::Locale(code.c_str()).getDisplayLanguage(icu::Locale(display.c_str()), name);
  std::string text;
  name.toUTF8String(text);
  return text.empty() ? code : text;
}

// Both vectors must grow together, because a position in one is used as an index into the other.
// Duplicates are not filtered: adding a code twice lists it twice.
void LanguageSettingsViewController::addStandardLang(const std::string& code) {
  mapLanguageCodes_.push_back("name:" + code);
  mapLanguages_.push_back(displayNameForLanguage(code));
}

void LanguageSettingsViewController::initialize() {
  ActionTableViewController::initialize();
  setTitle(LocalizedString("Settings.Languages.Title"));
  tableViewController_ = SelectionTableViewController::create();

  // The special tags come first and in the same order as their names below. With the eight
  // standard languages the vectors end up with 11 entries, where index 0 is "name" and index 3 is
  // "name:en".
  mapLanguageCodes_ = {"name", "int_name", "loc_name"};
  mapLanguages_ = {LocalizedString("Settings.DataCache.SpecialLanguages.Default"),
                   LocalizedString("Settings.DataCache.SpecialLanguages.InternationalName"),
                   LocalizedString("Settings.DataCache.SpecialLanguages.LocalName")};
  for (const char* code : kStandardLanguages) addStandardLang(code);

  // The rows' actions reach the screen weakly: the screen holds the rows.
  auto weakSelf = std::weak_ptr<LanguageSettingsViewController>(
      std::static_pointer_cast<LanguageSettingsViewController>(shared_from_this()));
  // The two map-language rows start without a detail text; updateDetailText fills it in from the
  // settings, and they are kept as members for that.
  mapLang1Cell_ = Info::infoWithTypeNameAction(DisclosureActionTableViewCellType,
                                               "Settings.DataCache.PrimaryMapLanguage", [weakSelf](Info&) {
                                                 if (auto self = weakSelf.lock()) self->pushMapLanguages(true);
                                               });
  mapLang2Cell_ = Info::infoWithTypeNameAction(DisclosureActionTableViewCellType,
                                               "Settings.DataCache.SecondaryMapLanguage", [weakSelf](Info&) {
                                                 if (auto self = weakSelf.lock()) self->pushMapLanguages(false);
                                               });
  auto transliteration =
      Info::infoWithTypeNameActionValueDetail(DisclosureActionTableViewCellType, "Settings.Transliteration", nullptr, 0,
                                              TransliterationKey(Settings().transliterate()));
  // The tapped row is handed on so that the list's callback can change its detail text. This row
  // is not a member, unlike the two above.
  transliteration->setAction([weakSelf](Info& row) {
    if (auto self = weakSelf.lock()) self->pushTransliterations(row.shared_from_this());
  });

  std::vector<Info::Ref> rows = {mapLang1Cell_, mapLang2Cell_, transliteration};
  if (auto manifest = sharedAppDelegate().manifest()) {
    for (const auto& dataset : manifest->datasets()) {
      // With fewer than two languages there is nothing to choose, so such a dataset gets no row.
      // Null entries are skipped too.
      if (!dataset || dataset->supportedLanguages().size() < 2) continue;
      const std::string name = dataset->name();
      auto row = Info::infoWithTypeNameActionValueDetail(DisclosureActionTableViewCellType, dataset->label(), nullptr,
                                                         0, displayNameForLanguage(dataset->language()));
      // The action keeps the dataset's name and not the dataset, so the row does not prolong its
      // life and pushDatasetLanguages looks it up at the tap.
      row->setAction([weakSelf, name](Info& tapped) {
        if (auto self = weakSelf.lock()) self->pushDatasetLanguages(name, tapped.shared_from_this());
      });
      rows.push_back(row);
    }
  }
  setSections({Section::infoWithTitleAndItems(std::nullopt, rows)});
}

void LanguageSettingsViewController::viewWillAppear(bool animated) {
  ActionTableViewController::viewWillAppear(animated);
  updateDetailText();
  // Coming back from a pushed list, the row that opened it would otherwise stay highlighted.
  if (auto selected = tableView()->indexPathForSelectedRow()) tableView()->deselectRowAtIndexPath(*selected, false);
  // Reloads here as well because updateDetailText returns before its own reload when the screen
  // does not count as on screen.
  tableView()->reloadData();
}

std::string LanguageSettingsViewController::mapLanguageName(const std::string& code) const {
  // The position of the code picks the name from the parallel vector: "int_name" is found at 1 and
  // gives the international-name entry.
  const auto found = std::find(mapLanguageCodes_.begin(), mapLanguageCodes_.end(), code);
  if (found != mapLanguageCodes_.end()) return mapLanguages_[static_cast<size_t>(found - mapLanguageCodes_.begin())];
  // A language the list does not offer (the first run takes the user's own): its name,
  // so that the row says what the labels show; the list then marks no entry.
  constexpr std::string_view kNamePrefix = "name:";
  // For example "name:pl" loses its five-character prefix, and "pl" becomes "Polish" in an English
  // locale. A code without the prefix is shown as it is.
  if (code.starts_with(kNamePrefix)) return displayNameForLanguage(code.substr(kNamePrefix.size()));
  return code;
}

void LanguageSettingsViewController::updateDetailText() {
  if (!onscreen()) return;
  // Both rows are read back from the settings, so one call suits a change of either language.
  mapLang1Cell_->setDetail(mapLanguageName(Settings().primaryMapLanguage()));
  mapLang2Cell_->setDetail(mapLanguageName(Settings().secondaryMapLanguage()));
  tableView()->reloadData();
}

void LanguageSettingsViewController::pushMapLanguages(bool primary) {
  // The title key is also the stem of the footer key, as in
  // "Settings.DataCache.PrimaryMapLanguage.Footer", so the two must be renamed together.
  const std::string title =
      primary ? "Settings.DataCache.PrimaryMapLanguage" : "Settings.DataCache.SecondaryMapLanguage";
  const std::string current = primary ? Settings().primaryMapLanguage() : Settings().secondaryMapLanguage();
  auto weakSelf = std::weak_ptr<LanguageSettingsViewController>(
      std::static_pointer_cast<LanguageSettingsViewController>(shared_from_this()));
  // The shared controller may still hold the content of another row, so it is configured before it
  // is pushed. The current choice is passed as its shown name, which is why it goes through
  // mapLanguageName.
  tableViewController_->configureTableWithTitleFooterItemsDetailItemsSelectedItemOnChange(
      title, title + ".Footer", mapLanguages_, std::nullopt, mapLanguageName(current), [weakSelf, primary] {
        auto self = weakSelf.lock();
        if (!self) return;
        const int64_t index = self->tableViewController_->selectedIndex();
        // An index outside the code vector, such as a negative one, leaves the setting as it was.
        // Within it, index 4 stands for "name:de".
        if (index < 0 || static_cast<size_t>(index) >= self->mapLanguageCodes_.size()) return;
        const std::string& code = self->mapLanguageCodes_[static_cast<size_t>(index)];
        if (primary) {
          Settings().setPrimaryMapLanguage(code);
        } else {
          Settings().setSecondaryMapLanguage(code);
        }
        self->updateDetailText();
      });
  if (auto navigation = navigationController()) navigation->pushViewController(tableViewController_, true);
}

void LanguageSettingsViewController::pushTransliterations(const Info::Ref& row) {
  auto list = SelectionTableViewController::create();
  std::vector<std::string> items;
  // The list receives the keys themselves, so the callback can map the selected text straight back
  // to a value.
  for (const KeyedChoice& choice : kTransliterations) items.emplace_back(choice.key);
  // The callback is handed to the list itself; a strong reference in it would let the list keep
  // itself alive.
  std::weak_ptr<SelectionTableViewController> weakList = list;
  std::weak_ptr<Info> weakRow = row;
  auto weakSelf = std::weak_ptr<LanguageSettingsViewController>(
      std::static_pointer_cast<LanguageSettingsViewController>(shared_from_this()));
  list->configureTableWithTitleFooterItemsDetailItemsSelectedItemOnChange(
      "Settings.Transliteration.Title", "Settings.Transliteration.Footer", items, std::nullopt,
      TransliterationKey(Settings().transliterate()), [weakList, weakRow, weakSelf] {
        auto list = weakList.lock();
        if (!list) return;
        // The value comes from the key and not from the position, since the two differ: the first
        // entry stores 1 and the last stores 0. An unknown key counts as 0, Disabled.
        const int32_t value = ValueOfKey(kTransliterations, list->selected()).value_or(0);
        Settings().setTransliterate(value);
        if (auto row = weakRow.lock()) row->setDetail(TransliterationKey(value));
        if (auto self = weakSelf.lock()) self->tableView()->reloadData();
      });
  if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}

void LanguageSettingsViewController::pushDatasetLanguages(const std::string& datasetName, const Info::Ref& row) {
  auto dataset = DatasetNamed(datasetName);
  // A dataset that has left the manifest since the row was built opens no list.
  if (!dataset) return;
  std::vector<std::string> names;
  // The names follow the order of supportedLanguages, which lets the callback use the selected
  // index on that list.
  for (const std::string& code : dataset->supportedLanguages()) names.push_back(displayNameForLanguage(code));
  std::weak_ptr<Info> weakRow = row;
  auto weakSelf = std::weak_ptr<LanguageSettingsViewController>(
      std::static_pointer_cast<LanguageSettingsViewController>(shared_from_this()));
  tableViewController_->configureTableWithTitleFooterItemsDetailItemsSelectedItemOnChange(
      dataset->label(), "Settings.DataCache.Language.Footer", names, std::nullopt,
      displayNameForLanguage(dataset->language()), [weakSelf, weakRow, datasetName] {
        auto self = weakSelf.lock();
        // Looked up again because the manifest may have changed while the list was open. The index
        // is then checked against the languages of the dataset found now.
        auto dataset = DatasetNamed(datasetName);
        if (!self || !dataset) return;
        const int64_t index = self->tableViewController_->selectedIndex();
        const auto& languages = dataset->supportedLanguages();
        if (index < 0 || static_cast<size_t>(index) >= languages.size()) return;
        // Chosen again, the language is still handed over: the dataset's pending
        // downloads and install state are brought in line either way.
        dataset->setLanguage(languages[static_cast<size_t>(index)]);
        sharedAppDelegate().datasetLanguageChangedForSet(dataset);
        // The detail text is read back from the dataset after the change, so the row shows what
        // the dataset reports as its language.
        if (auto row = weakRow.lock()) row->setDetail(displayNameForLanguage(dataset->language()));
        self->tableView()->reloadData();
      });
  if (auto navigation = navigationController()) navigation->pushViewController(tableViewController_, true);
}
