#include "app/settings/ServicesConfiguration.h"

#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/Logging.h"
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

std::mutex gRefusalMutex;
std::string gRefusal;

void SetRefusal(std::string why) {
  std::lock_guard lock(gRefusalMutex);
  gRefusal = std::move(why);
}

}  // namespace

std::string ServicesConfigurationRefusal() {
  std::lock_guard lock(gRefusalMutex);
  return gRefusal;
}

std::string ServicesConfigurationPath() {
  const std::string folder = ns::ConfigFile::userFolder();
  return folder.empty() ? std::string() : folder + "/services.conf";
}

std::string ServicesConfigurationShownPath() {
  const std::string path = ServicesConfigurationPath();
  if (path.empty()) return "services.conf";
  const char* home = std::getenv("HOME");
  const std::string folder = home && home[0] == '/' ? std::string(home) : std::string();
  if (!folder.empty() && folder != "/" && path.starts_with(folder + "/")) return "~" + path.substr(folder.size());
  return path;
}

int RegisterServicesConfiguration(ns::UserDefaults& settings) {
  const std::string path = ServicesConfigurationPath();
  SetRefusal({});
  if (path.empty()) return 0;
  const ns::ConfigFile file = ns::ConfigFile::read(path);
  SetRefusal(file.refusal());
  // What went wrong with the file is said without --verbose: a user who set a service up
  // learns why it is not used. No line says anything of a value.
  for (const std::string& note : file.notes()) LOG(WARNING) << "Services: " << note;
  if (!file.found()) return 0;
  const std::string shownPath = ns::ConfigFile::printable(path);

  ns::Value::Dictionary given;
  std::string names;
  int gave = 0;
  for (const auto& [name, value] : file.values()) {
    const ServiceName* known = nullptr;
    for (const ServiceName& candidate : kServiceNames)
      if (name == candidate.name) known = &candidate;
    // The name itself is not quoted: a line that is no setting may be a key whose own
    // "=" was taken for the sign.
    if (!known) {
      LOG(WARNING) << "Services: " << shownPath << ": line " << file.line(name)
                   << " names no setting of this file; passed over";
      continue;
    }
    if (value.empty()) continue;
    std::string setting = value;
    if (known->kind != ServiceKind::Secret) {
      if (!IsWebAddress(setting)) {
        LOG(WARNING) << "Services: " << shownPath << ": line " << file.line(name) << " (" << name
                     << ") is no http or https address; passed over";
        // A route service has a built-in address: the user's key must not go there in
        // place of the user's own service. An empty address stops the service, which
        // then says on screen that its address was refused.
        if (known->kind == ServiceKind::RouteAddress) given[known->setting] = ns::Value(std::string());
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
    ++gave;
  }
  if (!given.empty()) settings.registerDefaults(given);
  ns::log("Services: %s gave %d settings%s%s", shownPath, gave, names.empty() ? "" : ": ", names);
  return gave;
}
