/*
 * Derives the app's folder and manifest paths from the sandbox directories, and keeps a small
 * settings dictionary in memory that mirrors a property list file in the data folder. What is
 * shared sits in one State object: the folder paths are worked out on first use and then only
 * read, while the names and the settings have a lock each. Initialisation makes the folders before
 * it loads the settings; later changes go to the dictionary first and then rewrite the whole file.
 */
#include "app/datasets/DataManager.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "base/Logging.h"
#include "base/UUID.h"
#include "platform/ns/ExtendedAttributes.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/UserDefaults.h"

namespace {

// With two separate locks, a slow settings write does not hold up readers of the names. The folder
// strings need none, because call_once finishes writing them before a caller reads them.
struct State {
  std::mutex namesLock;  // the names are set on the main thread but read anywhere
  std::string manifestName = "manifest";
  std::string defaultLanguage;

  std::once_flag foldersOnce;
  std::string documentsFolder, dataFolder, udbv1Folder, udbFolder;

  std::mutex settingsLock;
  ns::Value::Dictionary settings;
};

State* state = new State;  // lives for the process; the test hook replaces it

std::string Append(const std::string& folder, const std::string& component) {
  if (!folder.empty() && folder.back() == '/') return folder + component;
  return folder + "/" + component;
}

// Callers may use the reference without a lock, but not across resetForTesting, which deletes the
// object it refers to.
const State& Folders() {
  std::call_once(state->foldersOnce, [] {
    state->documentsFolder = Append(ns::Sandbox::libraryDirectory(), "Private Documents");
    state->dataFolder = Append(state->documentsFolder, "Data");
    state->udbv1Folder = Append(state->documentsFolder, "UDB");
    state->udbFolder = Append(state->documentsFolder, "UDB2");
  });
  return *state;
}

// Each level of nesting keeps its directory open while the deeper ones are read, so depth costs
// file descriptors.
void Walk(const std::string& folder, const std::function<void(const std::string&)>& iterator) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::string prefix = folder;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = prefix + name;
    unsigned char type = entry->d_type;
    // Some file systems leave the type unfilled. lstat looks at the entry itself, so a link to a
    // folder counts as a link and cannot lead the walk into a loop; what is neither folder nor
    // regular file becomes DT_LNK, which both branches below pass over.
    if (type == DT_UNKNOWN) {
      struct stat info;
      if (::lstat(path.c_str(), &info) != 0) continue;
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR) {
      Walk(path, iterator);
    } else if (type == DT_REG) {
      iterator(path);
    }
  }
  ::closedir(dir);
}

}  // namespace

void DataManager::setManifestName(const std::string& name) {
  std::lock_guard<std::mutex> guard(state->namesLock);
  state->manifestName = name;
}

std::string DataManager::manifestName() {
  std::lock_guard<std::mutex> guard(state->namesLock);
  return state->manifestName;
}

void DataManager::setDefaultLanguage(const std::string& language) {
  std::lock_guard<std::mutex> guard(state->namesLock);
  state->defaultLanguage = language;
}

std::string DataManager::defaultLanguage() {
  std::lock_guard<std::mutex> guard(state->namesLock);
  return state->defaultLanguage;
}

void DataManager::initializeDataManager() {
  const State& folders = Folders();
  if (!ns::FileManager::fileExistsAtPath(folders.dataFolder)) {
    // A folder that cannot be made fails the data's load or the store's open, each said at launch.
    static_cast<void>(ns::FileManager::createDirectoryAtPath(folders.dataFolder, true));
  }
  // Comes after the folder is made, since an attribute can only be set on something that exists.
  assignDataFolderAttributes();
  if (!ns::FileManager::fileExistsAtPath(folders.udbFolder)) {
    // A folder that cannot be made fails the store's open, said at launch.
    static_cast<void>(ns::FileManager::createDirectoryAtPath(folders.udbFolder, true));
  }
  ns::Value::Dictionary settings = nonSyncingUserDefaults();
  std::lock_guard<std::mutex> guard(state->settingsLock);
  state->settings = std::move(settings);
}

void DataManager::assignDataFolderAttributes() {
  ns::setExtendedAttribute(dataFolder(), "com.apple.MobileBackup", std::string_view("\1", 1));
}

std::string DataManager::documentsFolder() { return Folders().documentsFolder; }
std::string DataManager::dataFolder() { return Folders().dataFolder; }
std::string DataManager::udbv1Folder() { return Folders().udbv1Folder; }
std::string DataManager::udbFolder() { return Folders().udbFolder; }
std::string DataManager::tempFolder() { return ns::Sandbox::temporaryDirectory(); }
std::string DataManager::userDocumentsFolder() { return ns::Sandbox::documentsDirectory(); }

namespace {

// Only the names the scratch folders are given: an identifier's text form, whole.
bool IsScratchFolderName(const std::string& name) {
  if (name.size() != 36) return false;
  try {
    // Writing the parsed value back and comparing refuses spellings the parser may accept but
    // ToString would not produce, such as another letter case.
    return UUID::Parse(name).ToString() == name;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

void DataManager::removeLeftoverScratchFolders() {
  namespace fs = std::filesystem;
  // Names are gathered first and removed afterwards, because deleting entries during a directory
  // iteration leaves it unspecified what the iterator still returns.
  std::vector<std::string> leftovers;
  std::error_code ec;
  // The error_code forms do not throw: a temporary folder that cannot be opened or read further
  // ends the loop, and what was found so far is still removed.
  for (fs::directory_iterator it(tempFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    // symlink_status does not follow links, so a link with a matching name is left alone; an entry
    // whose type cannot be read fails the comparison as well.
    std::error_code typeError;
    if (IsScratchFolderName(it->path().filename().string()) &&
        it->symlink_status(typeError).type() == fs::file_type::directory)
      leftovers.push_back(it->path().string());
  }
  for (const std::string& folder : leftovers) {
    std::string error;
    if (ns::FileManager::removeItemAtPath(folder, &error))
      LOG(INFO) << "Removed the private copy left in " << folder << " by an earlier run";
    else
      LOG(ERROR) << "Cannot remove the private copy left in " << folder << " by an earlier run: " << error;
  }
}

std::string DataManager::mainDataServerBase() {
  std::optional<std::string> base = ns::UserDefaults::standardUserDefaults()->stringForKey(kDataServerBaseKey);
  return base && !base->empty() ? *base : std::string("https://") + kMainDataServerHost + "/data";
}

std::string DataManager::remoteManifest() {
  // With the name "manifest" and series 9 this ends in "/manifest.9.json"; the local copies leave
  // the series out. manifestName takes namesLock itself, so the caller must not hold it.
  return mainDataServerBase() + "/" + manifestName() + "." + std::to_string(kManifestSeries) + ".json";
}

std::string DataManager::localManifest() { return Append(dataFolder(), manifestName() + ".json"); }
std::string DataManager::localUpdateManifest() { return Append(tempFolder(), manifestName() + ".json"); }
std::string DataManager::defaultLocalManifest() { return Append(dataFolder(), "manifest.json"); }
bool DataManager::isManifestInstalled() { return ns::FileManager::fileExistsAtPath(localManifest()); }

std::string DataManager::nonSyncingUserDefaultsPath() { return Append(dataFolder(), "nonSyncingUserDefaults"); }

ns::Value::Dictionary DataManager::nonSyncingUserDefaults() {
  std::optional<std::string> bytes = ns::FileManager::contentsAtPath(nonSyncingUserDefaultsPath());
  if (!bytes || bytes->empty()) return {};
  std::optional<ns::Value> value = ns::Value::fromPropertyList(*bytes);
  if (!value || !value->isDictionary()) return {};
  return *value->asDictionary();
}

// Takes no lock, which lets setObjectForNonSyncingSettingKey call it with settingsLock held;
// taking that lock here would deadlock.
bool DataManager::saveNonSyncingUserDefaults(const ns::Value::Dictionary& settings) {
  std::optional<std::string> bytes = ns::Value(settings).toPropertyList(ns::Value::PlistFormat::Binary);
  return bytes && ns::FileManager::writeFileAtomically(nonSyncingUserDefaultsPath(), *bytes, nullptr, 0600);
}

// Returns a copy, so the caller can use the value after the lock is released.
std::optional<ns::Value> DataManager::nonSyncingSettingForKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(state->settingsLock);
  auto it = state->settings.find(key);
  if (it == state->settings.end()) return std::nullopt;
  return it->second;
}

void DataManager::setObjectForNonSyncingSettingKey(std::optional<ns::Value> value, const std::string& key) {
  std::lock_guard<std::mutex> guard(state->settingsLock);
  if (value) {
    state->settings[key] = std::move(*value);
  } else {
    state->settings.erase(key);
  }
  saveNonSyncingUserDefaults(state->settings);
}

void DataManager::subpathsAtPathIterator(const std::string& folder,
                                         const std::function<void(const std::string&)>& iterator) {
  Walk(folder, iterator);
}

// A once_flag cannot be rearmed, so the whole State is replaced to have the folders worked out
// again. No other thread may be using the old one, as its locks go with it.
void DataManager::resetForTesting() {
  State* old = state;
  state = new State;
  delete old;
}
