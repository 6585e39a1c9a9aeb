// Where a desktop user sets up the online services: the two route services' addresses
// and keys and the sync service's address and credential, in the plain-text file
// services.conf of the user's configuration folder (ns::ConfigFile), for example
//
//   route-primary-url = https://routes.example.org
//   route-primary-key = ...
//   sync-url = https://sync.example.org/api/v1/
//
// Names: route-primary-url, route-primary-key, route-secondary-url, route-secondary-key
// (the secondary service's key also serves the address look-ups), sync-url, sync-user,
// sync-password. Each fills its setting ("GraphHopperURL", "GraphHopperKey",
// "MapQuestURL", "MapQuestKey", "WebServicesBaseURL", "WebServicesUser",
// "WebServicesPassword") as a registered default: a value written in the home's settings
// still wins over the file, the file over the built-in defaults. The file's values are
// never written into the home.
//
// What the log says of the file names the settings it gave and the lines it passed
// over, never a value.
#pragma once

#include <string>

namespace ns {
class UserDefaults;
}

// The file's path ("<configuration folder>/services.conf"); empty without a folder.
std::string ServicesConfigurationPath();

// Reads the file and registers what it gives on the settings. Call after the built-in
// defaults are registered. Returns how many settings it gave.
int RegisterServicesConfiguration(ns::UserDefaults& settings);
