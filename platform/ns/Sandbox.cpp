/*
 * Keeps the home and resources paths for the whole process under one mutex. setHome() creates the
 * folder tree first and stores the path only then; the folder getters create nothing and join a
 * fixed name to a fresh copy of the home at each call. While no home is set that copy is empty, so
 * they give relative paths.
 */
#include "platform/ns/Sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace ns {
namespace {

std::mutex g_mutex;
std::string g_home;
std::string g_resources;

std::string Join(const std::string& base, const char* name) { return (std::filesystem::path(base) / name).string(); }

}  // namespace

bool Sandbox::setHome(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* sub : {"Library/Caches", "Library/Preferences", "Documents", "tmp"}) {
    // A folder that already exists is no error, so the same home can be set again. A failure
    // returns before g_home changes.
    fs::create_directories(fs::path(path) / sub, ec);
    if (ec) return false;
  }
  // The user's alone whatever the umask, also a home made by an older version.
  for (const char* folder : {"", "Library", "Library/Caches", "Library/Preferences", "Documents", "tmp"})
    fs::permissions(fs::path(path) / folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  std::lock_guard lock(g_mutex);
  g_home = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) g_home = path;
  // Normalizing keeps a trailing slash: /data/app/ is stored as /data/app, while the root / stays
  // whole.
  if (g_home.size() > 1 && g_home.back() == '/') g_home.pop_back();
  return true;
}

void Sandbox::setResourcesDirectory(const std::string& path) {
  std::lock_guard lock(g_mutex);
  g_resources = path;
}

void Sandbox::reset() {
  std::lock_guard lock(g_mutex);
  g_home.clear();
  g_resources.clear();
}

std::string Sandbox::defaultHome() {
  // A variable that is set but empty counts as unset, here and for HOME below.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return Join(data, "orvanta");
  const char* home = std::getenv("HOME");
  return Join(Join(home && *home ? home : ".", ".local/share"), "orvanta");
}

std::string Sandbox::home() {
  std::lock_guard lock(g_mutex);
  return g_home;
}

std::string Sandbox::libraryDirectory() { return Join(home(), "Library"); }
std::string Sandbox::cachesDirectory() { return Join(home(), "Library/Caches"); }
std::string Sandbox::preferencesDirectory() { return Join(home(), "Library/Preferences"); }
std::string Sandbox::documentsDirectory() { return Join(home(), "Documents"); }
std::string Sandbox::temporaryDirectory() { return Join(home(), "tmp"); }

std::string Sandbox::resourcesDirectory() {
  std::lock_guard lock(g_mutex);
  return g_resources;
}

}  // namespace ns
