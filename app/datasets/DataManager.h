// Where the application keeps its data on the device, and the non-syncing settings: a
// small dictionary of settings that must stay on this device, kept as one file in the
// data folder (which is excluded from backups) instead of in the user defaults.
//
// Class operations over process-wide state; never instantiated. The application
// delegate sets the manifest name, then calls initializeDataManager, then sets the
// default language, all early in launch on the main thread. Settings may be read and
// changed from any thread afterwards: every access holds the settings lock, and the file
// is rewritten under it, so files follow the order of the changes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ns/Value.h"

class DataManager {
 public:
  DataManager() = delete;

  // The host of the main data server.
  static constexpr const char* kMainDataServerHost = "data.orvanta.app";
  // The user default that replaces the main data server: a scheme, a host and "/data".
  static constexpr const char* kDataServerBaseKey = "DataServerBase";
  // The manifest series this version of the application asks the server for.
  static constexpr int kManifestSeries = 9;

  static void setManifestName(const std::string& name);
  static std::string manifestName();
  static void setDefaultLanguage(const std::string& language);
  static std::string defaultLanguage();

  // Creates the data folder and the key-value user database folder when missing, marks
  // the data folder excluded from backup and loads the settings file.
  static void initializeDataManager();
  // Sets "com.apple.MobileBackup" = 1 on the data folder; a failure is ignored.
  static void assignDataFolderAttributes();

  // Library, then "Private Documents"; computed once.
  static std::string documentsFolder();
  // The three below are computed once from documentsFolder: "Data", "UDB" (the
  // version-1 user database) and "UDB2" (the key-value user database).
  static std::string dataFolder();
  static std::string udbv1Folder();
  static std::string udbFolder();
  static std::string tempFolder();
  // Exports and archive imports copy the user's data into folders of their own under the
  // temporary folder, named by a fresh identifier, and remove them when done. A run that
  // ended during one, or a removal that failed, leaves such a copy behind: called at
  // launch, before any export or import can start, this removes them. What cannot be
  // removed is logged with its reason.
  static void removeLeftoverScratchFolders();
  static std::string userDocumentsFolder();

  // Formatted anew on each call, so a new manifest name takes effect at once. The
  // remote manifest comes over https like the data files it lists: it names them.
  static std::string remoteManifest();
  // The main data server's base: the "DataServerBase" user default when set, else the
  // built-in server. Downloads and the update check both ask it.
  static std::string mainDataServerBase();
  static std::string localManifest();
  static std::string localUpdateManifest();
  static std::string defaultLocalManifest();
  static bool isManifestInstalled();

  static std::string nonSyncingUserDefaultsPath();
  // The dictionary in the settings file; empty when the file is missing or is not a
  // property list of a dictionary.
  static ns::Value::Dictionary nonSyncingUserDefaults();
  // Writes the dictionary to the settings file, atomically. False when it cannot.
  static bool saveNonSyncingUserDefaults(const ns::Value::Dictionary& settings);
  static std::optional<ns::Value> nonSyncingSettingForKey(const std::string& key);
  // No value removes the key. The file is rewritten; a failed write leaves the change in
  // memory for the next successful one to carry.
  static void setObjectForNonSyncingSettingKey(std::optional<ns::Value> value, const std::string& key);

  // Every regular file below the folder, depth first, each folder's entries in the order
  // the file system gives them; symbolic links and other special files are skipped, and
  // a folder that cannot be opened is passed over silently.
  static void subpathsAtPathIterator(const std::string& folder,
                                     const std::function<void(const std::string&)>& iterator);

  // Test hook: forgets the computed folders, the names and the settings, as before
  // launch, so that a test can point the sandbox elsewhere.
  static void resetForTesting();
};
