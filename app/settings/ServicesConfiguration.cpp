#include "app/settings/ServicesConfiguration.h"

#include <string_view>
#include <utility>

#include "platform/ns/ConfigFile.h"
#include "platform/ns/Log.h"
#include "platform/ns/UserDefaults.h"

namespace {

enum class ServiceKind { RouteAddress, SyncAddress, Secret };

struct ServiceName {
  const char* name;
  const char* setting;
  ServiceKind kind;
};

constexpr ServiceName kServiceNames[] = {
    {"route-primary-url", "GraphHopperURL", ServiceKind::RouteAddress},
    {"route-primary-key", "GraphHopperKey", ServiceKind::Secret},
    {"route-secondary-url", "MapQuestURL", ServiceKind::RouteAddress},
    {"route-secondary-key", "MapQuestKey", ServiceKind::Secret},
    {"sync-url", "WebServicesBaseURL", ServiceKind::SyncAddress},
    {"sync-user", "WebServicesUser", ServiceKind::Secret},
    {"sync-password", "WebServicesPassword", ServiceKind::Secret},
};

bool IsWebAddress(std::string_view text) {
  for (std::string_view scheme : {"https://", "http://"})
    if (text.size() > scheme.size() && text.substr(0, scheme.size()) == scheme &&
        text.find_first_of(" \t\"<>\\") == std::string_view::npos)
      return true;
  return false;
}

}  // namespace

std::string ServicesConfigurationPath() {
  const std::string folder = ns::ConfigFile::userFolder();
  return folder.empty() ? std::string() : folder + "/services.conf";
}

int RegisterServicesConfiguration(ns::UserDefaults& settings) {
  const std::string path = ServicesConfigurationPath();
  if (path.empty()) return 0;
  const ns::ConfigFile file = ns::ConfigFile::read(path);
  for (const std::string& note : file.notes()) ns::log("Services: %s", note);
  if (!file.found()) return 0;

  ns::Value::Dictionary given;
  std::string names;
  for (const auto& [name, value] : file.values()) {
    const ServiceName* known = nullptr;
    for (const ServiceName& candidate : kServiceNames)
      if (name == candidate.name) known = &candidate;
    if (!known) {
      ns::log("Services: %s: \"%s\" is no setting of this file; passed over", path, name);
      continue;
    }
    if (value.empty()) continue;
    std::string setting = value;
    if (known->kind != ServiceKind::Secret) {
      if (!IsWebAddress(setting)) {
        ns::log("Services: %s: %s is no http or https address; passed over", path, name);
        continue;
      }
      // The route services' paths are added to the address, the sync service's
      // endpoints to its folder.
      if (known->kind == ServiceKind::RouteAddress) {
        while (setting.back() == '/') setting.pop_back();
      } else if (setting.back() != '/') {
        setting += '/';
      }
    }
    given[known->setting] = ns::Value(std::move(setting));
    names += (names.empty() ? "" : ", ") + name;
  }
  if (!given.empty()) settings.registerDefaults(given);
  ns::log("Services: %s gave %lu settings%s%s", path, (unsigned long)given.size(), names.empty() ? "" : ": ", names);
  return int(given.size());
}
