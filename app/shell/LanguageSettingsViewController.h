// Which names the map labels show: the primary and secondary map language (name tags the
// renderer prefers), the transliteration of names, and the language of every dataset
// that comes in several. Every choice opens a single-choice list and is stored at once.
//
// Languages show as the current locale names them, or as their bare code where the
// locale has no name.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/toolkit/ActionTableViewController.h"

class SelectionTableViewController;

class LanguageSettingsViewController : public ActionTableViewController {
 public:
  static std::shared_ptr<LanguageSettingsViewController> create();
  std::string className() const override { return "LanguageSettingsViewController"; }

  // The current locale's name of a language code ("de" -> "German"); the code itself
  // when the locale has none.
  static std::string displayNameForLanguage(const std::string& code);

  // Adds "name:" and the code to the map languages, with the language's name.
  void addStandardLang(const std::string& code);
  void viewWillAppear(bool animated) override;
  // The primary and secondary rows show their languages' names; only while on screen.
  void updateDetailText();

  const std::vector<std::string>& mapLanguageCodes() const { return mapLanguageCodes_; }
  const std::vector<std::string>& mapLanguages() const { return mapLanguages_; }
  // The list reused for the map languages and the dataset languages.
  const std::shared_ptr<SelectionTableViewController>& tableViewController() const { return tableViewController_; }
  const ActionTableViewCellInfo::Ref& mapLang1Cell() const { return mapLang1Cell_; }
  const ActionTableViewCellInfo::Ref& mapLang2Cell() const { return mapLang2Cell_; }

 protected:
  LanguageSettingsViewController() = default;
  void initialize() override;
  friend class ui::ViewController;

 private:
  // The name shown for a stored map-language code.
  std::string mapLanguageName(const std::string& code) const;
  void pushMapLanguages(bool primary);
  void pushTransliterations(const ActionTableViewCellInfo::Ref& row);
  void pushDatasetLanguages(const std::string& datasetName, const ActionTableViewCellInfo::Ref& row);

  std::vector<std::string> mapLanguageCodes_;
  std::vector<std::string> mapLanguages_;
  std::shared_ptr<SelectionTableViewController> tableViewController_;
  ActionTableViewCellInfo::Ref mapLang1Cell_;
  ActionTableViewCellInfo::Ref mapLang2Cell_;
};
