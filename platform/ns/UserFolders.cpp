/*
 * Finds the user's home and named folders from the environment, the password database and the
 * user's own configuration file. folder() gets the home first, since both the configuration path
 * and the fallback are built on it, then passes the file's text to parse(), which works line by
 * line and returns a map. A file that cannot be used yields empty text and so an empty map, and
 * the lookup then falls through to the fixed folder names. Nothing is kept between calls.
 */
#include "platform/ns/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace ns {
namespace {

// No user's list of folders is this long; a longer file is not such a list.
constexpr std::streamsize kMostRead = 64 * 1024;

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The length test keeps the root: "/home/u//" becomes "/home/u", but "/" stays as it is.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string ReadUserDirsFile(const std::string& path) {
  // Nothing but a file: a pipe of that name would keep the reader waiting.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  // Asking for one byte past the limit tells a file of exactly 65536 bytes, which is accepted,
  // from a longer one.
  std::string text(static_cast<size_t>(kMostRead) + 1, '\0');
  file.read(text.data(), kMostRead + 1);
  // A shorter file puts the stream in a failed state, yet gcount() still gives the bytes that
  // arrived.
  text.resize(static_cast<size_t>(file.gcount()));
  if (text.size() > static_cast<size_t>(kMostRead)) return {};
  return text;
}

// The value of one line, XDG_<KEY>_DIR="<value>", when it is one.
bool ParseUserDirsLine(std::string_view line, const std::string& home, std::string* key, std::string* value) {
  size_t at = 0;
  auto skipBlanks = [&] {
    while (at < line.size() && IsLineBlank(line[at])) ++at;
  };
  skipBlanks();
  constexpr std::string_view kPrefix = "XDG_";
  if (line.substr(at, kPrefix.size()) != kPrefix) return false;
  at += kPrefix.size();
  const size_t nameStart = at;
  while (at < line.size() && line[at] != '=' && !IsLineBlank(line[at])) ++at;
  std::string_view name = line.substr(nameStart, at - nameStart);
  constexpr std::string_view kSuffix = "_DIR";
  // The name must be longer than the suffix, so XDG__DIR, whose key would be empty, is refused.
  if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
  name.remove_suffix(kSuffix.size());
  skipBlanks();
  if (at >= line.size() || line[at] != '=') return false;
  ++at;
  skipBlanks();
  if (at >= line.size() || line[at] != '"') return false;
  ++at;
  std::string text;
  bool closed = false;
  for (; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      closed = true;
      break;
    }
    if (c == '\\' && at + 1 < line.size()) ++at;
    text += line[at];
  }
  if (!closed) return false;
  constexpr std::string_view kHome = "$HOME";
  std::string path;
  // The character after $HOME must be a slash or the end, so "$HOMEWORK/x" is not taken for the
  // home.
  if (text.compare(0, kHome.size(), kHome) == 0 && (text.size() == kHome.size() || text[kHome.size()] == '/')) {
    if (home.empty()) return false;
    // A home of "/" is dropped before joining, so "$HOME/Music" gives "/Music" and not "//Music";
    // a bare "$HOME" then leaves nothing and is set back to "/".
    path = (home == "/" ? std::string() : home) + text.substr(kHome.size());
    if (path.empty()) path = "/";
  } else if (!text.empty() && text[0] == '/') {
    path = text;
  } else {
    return false;
  }
  *key = std::string(name);
  *value = WithoutTrailingSlash(std::move(path));
  return true;
}

std::string UserConfigHome(const std::string& home) {
  // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return config;
  return home.empty() ? std::string() : home + "/.config";
}

}  // namespace

std::string UserFolders::home() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return WithoutTrailingSlash(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system names no limit, hence the fixed size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives a zero result with found left null, so both are tested. pw_dir
  // points into buffer and is copied out before the return.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      found->pw_dir[0] != '/')
    return {};
  return WithoutTrailingSlash(found->pw_dir);
}

std::string UserFolders::folder(UserFolder which) {
  const std::string home = UserFolders::home();
  if (home.empty()) return {};
  const char* key = which == UserFolder::Documents   ? "DOCUMENTS"
                    : which == UserFolder::Downloads ? "DOWNLOAD"
                                                     : "PICTURES";
  const char* fallback = which == UserFolder::Documents   ? "/Documents"
                         : which == UserFolder::Downloads ? "/Downloads"
                                                          : "/Pictures";
  const std::string config = UserConfigHome(home);
  if (!config.empty()) {
    const std::map<std::string, std::string> named = parse(ReadUserDirsFile(config + "/user-dirs.dirs"), home);
    if (auto it = named.find(key); it != named.end()) return it->second;
  }
  return home + fallback;
}

std::map<std::string, std::string> UserFolders::parse(std::string_view text, const std::string& home) {
  std::map<std::string, std::string> folders;
  const std::string base = WithoutTrailingSlash(home);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string key, value;
    // Of a folder named twice, the last line counts, as a shell reading the file would have it.
    if (ParseUserDirsLine(text.substr(start, end - start), base, &key, &value)) folders[key] = value;
    // When the last line has no newline, end is the text's size and this step ends the loop.
    start = end + 1;
  }
  return folders;
}

}  // namespace ns
