#include "app/base/GoogleMapsURLCoordInputParser.h"

#include <algorithm>
#include <cmath>

#include "base/StringUtil.h"

namespace {

using Result = CoordInputParser::Result;

constexpr std::string_view kServiceLabel = "google";

bool IsHostChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.';
}
bool IsLowerLabel(std::string_view label) {
  return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}
bool IsGroupStop(char c) { return c == ',' || c == '/' || c == '?'; }
bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// Whether the part before the top-level labels is the service's label, alone or after a dot.
bool EndsWithServiceLabel(std::string_view s) {
  return s.ends_with(kServiceLabel) &&
         (s.size() == kServiceLabel.size() || s[s.size() - kServiceLabel.size() - 1] == '.');
}

// Whether a whole host run matches (?:[0-9A-Za-z-.]*\.)?google(?:\.[a-z]+){1,2}. The run
// must be used up: "/maps" follows the top-level labels, and "/" ends a run.
bool HostMatches(std::string_view host) {
  const size_t last = host.rfind('.');
  if (last == std::string_view::npos || !IsLowerLabel(host.substr(last + 1))) return false;
  if (EndsWithServiceLabel(host.substr(0, last))) return true;
  if (last == 0) return false;
  const size_t secondLast = host.rfind('.', last - 1);
  if (secondLast == std::string_view::npos || !IsLowerLabel(host.substr(secondLast + 1, last - secondLast - 1))) {
    return false;
  }
  return EndsWithServiceLabel(host.substr(0, secondLast));
}

// The end of the [^,/?]* run from `from`.
size_t GroupEnd(std::string_view text, size_t from) {
  while (from < text.size() && !IsGroupStop(text[from])) ++from;
  return from;
}

// `([^,/?]*),([^,/?]*)` and, with `third`, `(?:,([^,/?]*))?` from `from`.
std::optional<MapLinkMatch> MatchGroups(std::string_view text, size_t from, bool third) {
  const size_t comma = GroupEnd(text, from);
  if (comma >= text.size() || text[comma] != ',') return std::nullopt;
  MapLinkMatch match;
  match.latitude = text.substr(from, comma - from);
  const size_t end = GroupEnd(text, comma + 1);
  match.longitude = text.substr(comma + 1, end - comma - 1);
  if (third && end < text.size() && text[end] == ',') {
    match.third = text.substr(end + 1, GroupEnd(text, end + 1) - end - 1);
  }
  return match;
}

bool TailMatches(std::string_view text, size_t from) {
  const size_t comma = GroupEnd(text, from);
  return comma < text.size() && text[comma] == ',';
}

// Calls `form(pathStart)` for every place in the text, left to right, where
// `https?\://(?:[0-9A-Za-z-.]*\.)?google(?:\.[a-z]+){1,2}` matches; pathStart is the
// position after the host. The first answer that is not empty is the search's answer.
template <class Form>
std::optional<MapLinkMatch> SearchLinks(std::string_view text, Form form) {
  for (size_t start = text.find("http"); start != std::string_view::npos; start = text.find("http", start + 1)) {
    size_t p = start + 4;
    if (p < text.size() && text[p] == 's') ++p;
    if (text.substr(p, 3) != "://") continue;
    const size_t hostStart = p + 3;
    size_t hostEnd = hostStart;
    while (hostEnd < text.size() && IsHostChar(text[hostEnd])) ++hostEnd;
    if (!HostMatches(text.substr(hostStart, hostEnd - hostStart))) continue;
    if (auto match = form(hostEnd)) return match;
  }
  return std::nullopt;
}

// strtod's whole-text reading without the process locale: leading white space is
// skipped, and an empty text reads as 0.
bool ReadWholeNumber(std::string_view text, double* value) {
  if (text.empty()) {
    *value = 0;
    return true;
  }
  return base::ParseDouble(base::TrimAsciiWhitespacePiece(base::StringPiece(text), base::kTrimLeading), value);
}

}  // namespace

std::optional<MapLinkMatch> FindMapLinkAtForm(std::string_view text) {
  // `(?:.*/)?@` takes the last "/@" of the line (whose groups match) before trying "@"
  // right after "/maps/". Every start on one line sees the same last "/@", so it is
  // found once per line.
  size_t cachedLineEnd = std::string_view::npos;
  size_t cachedLastAt = std::string_view::npos;
  return SearchLinks(text, [&](size_t path) -> std::optional<MapLinkMatch> {
    if (text.substr(path, 6) != "/maps/") return std::nullopt;
    const size_t q = path + 6;
    // Starts come left to right, so a start before the cached line's end is on that line.
    if (cachedLineEnd == std::string_view::npos || q > cachedLineEnd) {
      size_t lineEnd = q;
      while (lineEnd < text.size() && !IsLineBreak(text[lineEnd])) ++lineEnd;
      cachedLineEnd = lineEnd;
      cachedLastAt = std::string_view::npos;
      for (size_t r = lineEnd; r-- > q;) {
        if (text[r] == '/' && r + 1 < text.size() && text[r + 1] == '@' && TailMatches(text, r + 2)) {
          cachedLastAt = r + 1;
          break;
        }
      }
    }
    if (cachedLastAt != std::string_view::npos && cachedLastAt > q) return MatchGroups(text, cachedLastAt + 1, true);
    if (q < text.size() && text[q] == '@') return MatchGroups(text, q + 1, true);
    return std::nullopt;
  });
}

std::optional<MapLinkMatch> FindMapLinkQueryForm(std::string_view text) {
  return SearchLinks(text, [&](size_t path) -> std::optional<MapLinkMatch> {
    if (text.substr(path, 6) != "/maps?") return std::nullopt;
    size_t t = path + 6;
    if (text.substr(t, 3) == "ll=") {
      t += 3;
    } else if (text.substr(t, 2) == "q=") {
      t += 2;
      if (text.substr(t, 4) == "loc:") t += 4;
    } else {
      return std::nullopt;
    }
    return MatchGroups(text, t, false);
  });
}

CoordInputParser::Result GoogleMapsURLCoordInputParser::Parse(const std::string& text) const {
  std::optional<MapLinkMatch> match = FindMapLinkAtForm(text);
  const bool atForm = match.has_value();
  if (!atForm) match = FindMapLinkQueryForm(text);
  if (!match) return Result{};

  double latitude = NAN, longitude = NAN;
  if (!ReadWholeNumber(match->latitude, &latitude) || !std::isfinite(latitude)) return Result{};
  if (!ReadWholeNumber(match->longitude, &longitude) || !std::isfinite(longitude)) return Result{};
  if (longitude < 0 || longitude >= 360) longitude -= std::floor(longitude / 360) * 360;
  if (longitude >= 180) longitude -= 360;
  latitude = std::clamp(latitude, -90.0, 90.0);

  Result result = Reading(latitude, longitude, "Google Maps (TM) URL");
  if (atForm && match->third && match->third->size() > 1 && match->third->back() == 'z') {
    double zoom = NAN;
    if (ReadWholeNumber(match->third->substr(0, match->third->size() - 1), &zoom) && std::isfinite(zoom)) {
      result.zoom = zoom;
    }
  }
  return result;
}
