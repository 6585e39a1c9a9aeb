/*
 * Answers locale questions from explicitly stored settings or, when none are stored, from the
 * POSIX environment, which is read afresh on each such call. One mutex guards both settings, and
 * preferredLanguages falls back to currentLocaleIdentifier when LANGUAGE yields nothing.
 */
#include "platform/ns/Locale.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace ns {
namespace {

std::mutex g_localeMutex;
// No value means the environment decides; a stored empty string or empty list is still an override
// and is returned as it is.
std::optional<std::string> g_identifier;
std::optional<std::vector<std::string>> g_languages;

std::string FirstSetVariable(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so an empty LC_ALL still lets LANG decide.
    if (value && *value) return value;
  }
  return {};
}

// Language identifiers separate their parts with "-" ("de-DE"), locales with "_".
std::string LanguageIdentifier(std::string id) {
  std::replace(id.begin(), id.end(), '_', '-');
  return id;
}

}  // namespace

std::string Locale::identifierFromPosix(const std::string& posixName) {
  std::string id = posixName.substr(0, posixName.find_first_of(".@"));
  if (id == "C" || id == "POSIX") return {};
  return id;
}

std::string Locale::currentLocaleIdentifier() {
  std::lock_guard lock(g_localeMutex);
  if (g_identifier) return *g_identifier;
  return identifierFromPosix(FirstSetVariable({"LC_ALL", "LC_MESSAGES", "LANG"}));
}

std::vector<std::string> Locale::preferredLanguages() {
  std::unique_lock lock(g_localeMutex);
  if (g_languages) return *g_languages;
  // The mutex is not recursive and currentLocaleIdentifier locks it again below, so holding it
  // here would deadlock.
  lock.unlock();
  std::vector<std::string> languages;
  // LANGUAGE is a colon-separated priority list ("de_DE:en").
  std::string list = FirstSetVariable({"LANGUAGE"});
  size_t start = 0;
  // "de_DE:en" gives de-DE and en. An empty list runs once, and its empty id is dropped.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string id = LanguageIdentifier(identifierFromPosix(list.substr(start, end - start)));
    if (!id.empty()) languages.push_back(id);
    start = end + 1;
  }
  if (languages.empty()) {
    std::string id = LanguageIdentifier(currentLocaleIdentifier());
    if (!id.empty()) languages.push_back(id);
  }
  return languages;
}

void Locale::setCurrentLocaleIdentifier(std::optional<std::string> identifier) {
  std::lock_guard lock(g_localeMutex);
  g_identifier = std::move(identifier);
}

void Locale::setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
  std::lock_guard lock(g_localeMutex);
  g_languages = std::move(languages);
}

}  // namespace ns
