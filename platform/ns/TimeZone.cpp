/*
 * Works out a zone name from the environment or system files, moving on when a source yields
 * nothing; the name is not checked against the zones that exist.
 */
#include "platform/ns/TimeZone.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace ns {
namespace {

// "/usr/share/zoneinfo/Europe/Berlin" -> "Europe/Berlin"; other text unchanged.
std::string StripZoneinfo(std::string name) {
  constexpr std::string_view kMarker = "zoneinfo/";
  const size_t at = name.rfind(kMarker);
  // The last marker counts, so a relative link such as "../usr/share/zoneinfo/Asia/Tokyo" also
  // gives "Asia/Tokyo".
  if (at != std::string::npos) name.erase(0, at + kMarker.size());
  return name;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::string TimeZone::localTimeZoneIdentifier() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    // A TZ of ":" alone leaves nothing and falls through.
    if (!name.empty()) return StripZoneinfo(name);
  }
  if (std::ifstream file("/etc/timezone"); file) {
    std::string line;
    if (std::getline(file, line) && !Trimmed(line).empty()) return Trimmed(line);
  }
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", ec);
  // Without the marker test, StripZoneinfo would hand back an unrelated path unchanged as the
  // name.
  if (!ec && target.string().find("zoneinfo/") != std::string::npos) return StripZoneinfo(target.string());
  return "GMT";
}

}  // namespace ns
