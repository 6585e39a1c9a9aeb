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
// An address line that is no http or https address is passed over; for a route service
// the address then becomes empty rather than the built-in one, so that the user's key
// never goes to a service the user did not name (the route says the address was
// refused).
//
// A file that is there and is not read at all (too large, another user's ...) leaves its
// reason for the alerts of the services it would have set up (ServicesConfigurationRefusal).
//
// The lines passed over and what was wrong with the file are logged as warnings (shown
// without --verbose), by line number and setting name, never a value nor a name the file
// does not know; the settings it gave go to the platform log.
#pragma once

#include <string>

namespace ns {
class UserDefaults;
}

// The file's path ("<configuration folder>/services.conf"); empty without a folder.
std::string ServicesConfigurationPath();

// The file's path as a message to the user names it: "~/" for the home folder, and
// "services.conf" alone when there is no configuration folder.
std::string ServicesConfigurationShownPath();

// Reads the file and registers what it gives on the settings. Call after the built-in
// defaults are registered. Returns how many settings it gave.
int RegisterServicesConfiguration(ns::UserDefaults& settings);

// Why the file, which is there, was not read at the last RegisterServicesConfiguration
// ("is too large for a configuration (more than 64 KB)"); empty when it was read or is
// missing. A service then not set up says so rather than that nothing is set up.
std::string ServicesConfigurationRefusal();
