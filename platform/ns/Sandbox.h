// The application's sandbox as the phone lays it out: a home folder holding Library/,
// Library/Caches/, Library/Preferences/, Documents/ and tmp/, and the read-only
// resources folder of the application bundle. The launcher sets both before the
// application starts (--home, --resources); tests point them at temporary folders.
// Safe to call from any thread.
#pragma once

#include <string>

namespace ns {

class Sandbox {
 public:
  // Makes path the home folder and creates the standard sub-folders. Returns false
  // when a folder cannot be created.
  static bool setHome(const std::string& path);
  static void setResourcesDirectory(const std::string& path);
  // Test hook: forgets the home and the resources folder, as before the launcher ran.
  static void reset();

  // The default home when the launcher gets none: $XDG_DATA_HOME/orvanta, else
  // ~/.local/share/orvanta.
  static std::string defaultHome();

  static std::string home();
  static std::string libraryDirectory();
  static std::string cachesDirectory();
  static std::string preferencesDirectory();
  static std::string documentsDirectory();
  static std::string temporaryDirectory();
  static std::string resourcesDirectory();
};

}  // namespace ns
