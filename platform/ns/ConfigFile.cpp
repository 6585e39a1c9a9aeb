#include "platform/ns/ConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ns/String.h"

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

// Letters, digits and "-", "_", ".": what a setting's name is made of. Anything else
// before the sign (blanks inside, quotes) means the line is something else.
bool IsName(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

// The length of the well-formed UTF-8 sequence of a character other than ASCII at the
// start of text; 0 when none starts there.
size_t Utf8Length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  return length && length <= text.size() && isValidUTF8(text.substr(0, length)) ? length : 0;
}

}  // namespace

std::string ConfigFile::printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += char(c);
      ++i;
    } else if (const size_t length = c >= 0x80 ? Utf8Length(text.substr(i)) : 0) {
      // Two- and more-byte characters other than the C1 controls (U+0080..U+009F).
      if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
        shown += "\\xc2\\x";
        shown += kHex[static_cast<unsigned char>(text[i + 1]) >> 4];
        shown += kHex[static_cast<unsigned char>(text[i + 1]) & 15];
      } else {
        shown.append(text.substr(i, length));
      }
      i += length;
    } else {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
      ++i;
    }
  }
  return shown;
}

int ConfigFile::line(const std::string& name) const {
  const auto it = lines_.find(name);
  return it == lines_.end() ? 0 : it->second;
}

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
  const std::string shownPath = printable(path);
  size_t start = 0;
  for (int number = 1; start <= text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = WithoutBlanks(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // The notes name the line by its number only: a line that is not what it should be
    // may hold a secret anywhere (a key whose "=" was taken for the sign, say).
    auto passOver = [&](const char* why) {
      file.notes_.push_back(shownPath + ": line " + std::to_string(number) + " " + why + "; passed over");
    };
    const size_t equals = line.find('=');
    const std::string name = equals == std::string::npos ? std::string() : WithoutBlanks(line.substr(0, equals));
    if (!IsName(name)) {
      passOver("is no \"name = value\"");
      continue;
    }
    std::string value = WithoutBlanks(line.substr(equals + 1));
    std::string rest;
    if (!value.empty() && value.front() == '"') {
      const size_t closing = value.find('"', 1);
      if (closing == std::string::npos) {
        passOver("opens a quote it does not close");
        continue;
      }
      rest = WithoutBlanks(value.substr(closing + 1));
      value = value.substr(1, closing - 1);
    } else {
      // A "#" that begins the value or follows a blank begins a comment; one inside a
      // word (a password's, an address's fragment) belongs to the value.
      for (size_t at = value.find('#'); at != std::string::npos; at = value.find('#', at + 1)) {
        if (at == 0 || value[at - 1] == ' ' || value[at - 1] == '\t') {
          value = WithoutBlanks(value.substr(0, at));
          break;
        }
      }
    }
    if (!rest.empty() && rest.front() != '#') {
      passOver("has more after its quoted value");
      continue;
    }
    file.values_[name] = value;
    file.lines_[name] = number;
  }
  return file;
}

ConfigFile ConfigFile::read(const std::string& path) {
  ConfigFile file;
  file.path_ = path;
  const std::string shownPath = printable(path);
  auto fail = [&](const std::string& why) {
    file.refusal_ = why;
    file.notes_.push_back(shownPath + ": " + why + "; not read");
    return file;
  };
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  int fd = ::open(path.c_str(), kFlags);
  // A link is followed, but the mode of its target is changed only when the target lies
  // in the file's own folder: a file elsewhere may be shared on purpose, and a link
  // must not make the application change files it was never given.
  bool ownFolder = true;
  if (fd < 0 && errno == ELOOP) {
    char* target = ::realpath(path.c_str(), nullptr);
    if (!target) return fail(std::string("is a link that leads nowhere (") + std::strerror(errno) + ")");
    const std::string resolved = target;
    std::free(target);
    const size_t slash = path.rfind('/');
    char* folder = ::realpath(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str(), nullptr);
    ownFolder = folder && resolved.starts_with(std::string(folder) + "/");
    std::free(folder);
    fd = ::open(resolved.c_str(), kFlags);
  }
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return file;
    return fail(std::string("cannot be opened (") + std::strerror(errno) + ")");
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
    refused = "is too large for a configuration (more than 64 KB)";
  } else if ((st.st_mode & 077) != 0 && ownFolder && ::fchmod(fd, st.st_mode & 0700) != 0) {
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
        refused = "is too large for a configuration (more than 64 KB)";
        break;
      }
    }
  }
  ::close(fd);
  if (refused) return fail(refused);
  ConfigFile parsed = parse(path, text);
  if ((st.st_mode & 077) != 0)
    parsed.notes_.insert(parsed.notes_.begin(),
                         shownPath + (ownFolder ? ": others could read it; made it private (0600)"
                                                : ": links to a file outside its folder that others can read; left "
                                                  "as it is (make it private with chmod 600)"));
  return parsed;
}

}  // namespace ns
