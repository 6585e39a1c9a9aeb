#include "platform/ns/ConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ns {
namespace {

// Far above any configuration a user writes by hand.
constexpr off_t kLargestFile = 64 * 1024;

std::string WithoutBlanks(const std::string& text) {
  const char* blanks = " \t\r\f\v";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::string ConfigFile::userFolder() {
  // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return std::string(config) + "/orvanta";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/.config/orvanta";
  return {};
}

ConfigFile ConfigFile::parse(const std::string& path, const std::string& text) {
  ConfigFile file;
  file.path_ = path;
  file.found_ = true;
  size_t start = 0;
  for (int number = 1; start <= text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = WithoutBlanks(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    const std::string name = equals == std::string::npos ? std::string() : WithoutBlanks(line.substr(0, equals));
    if (name.empty()) {
      file.notes_.push_back(path + ": line " + std::to_string(number) + " is no \"name = value\"; passed over");
      continue;
    }
    std::string value = WithoutBlanks(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    file.values_[name] = value;
  }
  return file;
}

ConfigFile ConfigFile::read(const std::string& path) {
  ConfigFile file;
  file.path_ = path;
  auto fail = [&](const std::string& why) {
    file.notes_.push_back(path + ": " + why + "; not read");
    return file;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return file;
    return fail(std::strerror(errno));
  }
  struct stat st {};
  std::string text;
  const char* refused = nullptr;
  if (::fstat(fd, &st) != 0) {
    refused = "cannot be looked at";
  } else if (!S_ISREG(st.st_mode)) {
    refused = "is no regular file";
  } else if (st.st_uid != ::geteuid()) {
    refused = "belongs to another user";
  } else if (st.st_size > kLargestFile) {
    refused = "is too large for a configuration";
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0) {
    // Its secrets are the user's alone before the application relies on them.
    refused = "is readable by others and cannot be made private";
  }
  if (!refused) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) refused = "cannot be read";
      if (n <= 0) break;
      text.append(buffer, size_t(n));
      if (text.size() > size_t(kLargestFile)) {
        refused = "is too large for a configuration";
        break;
      }
    }
  }
  ::close(fd);
  if (refused) return fail(refused);
  ConfigFile parsed = parse(path, text);
  if ((st.st_mode & 077) != 0)
    parsed.notes_.insert(parsed.notes_.begin(), path + ": others could read it; made it private (0600)");
  return parsed;
}

}  // namespace ns
