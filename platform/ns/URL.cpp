/*
 * Splits URL text into parts by position and builds URL text again from parts held separately.
 * URLWithString() checks every character, then stores each part as a start and length inside its
 * own copy of the text; the accessors cut those spans out, and some decode them. Scheme, authority
 * and path are read in that order, since each starts where the one before ended. URLComponents
 * takes the spans over still escaped, its setters escape new values, and string() joins them.
 * URLComponents::URL() passes that text through URLWithString() again, so built and given text
 * meet the same checks.
 */
#include "platform/ns/URL.h"

#include <cstring>
#include <filesystem>

namespace ns {
namespace {

// RFC 3986's unreserved marks and sub-delimiters; letters and digits are always allowed.
constexpr std::string_view kUnreservedMarks = "-._~";
constexpr std::string_view kSubDelims = "!$&'()*+,;=";

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  // Setting bit 0x20 folds upper case to lower: 'A' (0x41) becomes 'a' (0x61) and gives 10. The
  // result means something for a hexadecimal digit only, so callers test IsHex() first.
  return (c | 0x20) - 'a' + 10;
}

// Characters that may stand in a URL at all (brackets are checked apart, by position).
bool IsURLCharacter(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  // strchr would also match the terminating NUL of the set, but a zero byte has already been
  // refused by the range check above.
  return std::strchr("\"<>\\^`{|}", c) == nullptr;
}

std::string Allowed(std::string_view extra) {
  std::string set(kUnreservedMarks);
  set += kSubDelims;
  set += extra;
  return set;
}

const std::string& UserAllowed() {
  // Built on the first call and shared afterwards; C++ makes the initialisation of a local static
  // run once even when threads race for it.
  static const std::string set = Allowed("");
  return set;
}
const std::string& HostAllowed() {
  // The colon stays so that an IPv6 address keeps its form: setHost("::1") stores "::1", and
  // string() puts the brackets around it.
  static const std::string set = Allowed(":");
  return set;
}
const std::string& PathAllowed() {
  // A "/" given to setPath() stays a separator, while a "%" is escaped: "/50%" becomes "/50%25".
  static const std::string set = Allowed(":@/");
  return set;
}
const std::string& QueryAllowed() {
  // "&", "=" and "+" are among the sub-delimiters, so setQuery() leaves them as they are. A value
  // that must hold one of them as data has to be escaped beforehand and set with
  // setPercentEncodedQuery().
  static const std::string set = Allowed(":@/?");
  return set;
}

std::optional<std::string> Encode(const std::optional<std::string>& text, const std::string& allowed) {
  // An absent part stays absent; a part that is present but empty comes back present and empty.
  if (!text) return std::nullopt;
  return percentEncode(*text, allowed);
}
std::optional<std::string> Decode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return percentDecode(*text);
}

}  // namespace

bool isURLScheme(std::string_view text) {
  if (text.empty() || !IsAlpha(text[0])) return false;
  for (char c : text) {
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string percentEncode(std::string_view text, std::string_view allowed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The shift below needs the unsigned value, as char may be signed. Byte 0xC3 gives 0xC3 >> 4 =
    // 12 and 0xC3 & 15 = 3, hence "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (IsAlpha(c) || IsDigit(c) || (byte < 0x80 && allowed.find(c) != std::string_view::npos)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // One pass from left to right, with no second look at the output: "%2541" yields "%41", not
    // "A".
    if (text[i] == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<URL> URL::URLWithString(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsURLCharacter(static_cast<unsigned char>(text[i]))) return std::nullopt;
    if (text[i] == '%' && (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2]))) {
      return std::nullopt;
    }
  }
  URL url;
  url.text_ = std::string(text);
  const size_t end = text.size();

  const size_t hash = text.find('#');
  // Everything from the first "#" on belongs to the fragment; path and query must end before
  // bodyEnd.
  const size_t bodyEnd = hash == std::string_view::npos ? end : hash;
  if (hash != std::string_view::npos) {
    if (text.find('#', hash + 1) != std::string_view::npos) return std::nullopt;
    url.fragment_ = {hash + 1, end - hash - 1};
  }

  size_t pos = 0;
  const size_t colon = text.find(':');
  // The colon counts only ahead of the first "/", "?" or "#": in "a/b:c" it belongs to the path.
  // With none of these in the text find_first_of() gives npos, the largest value, so "mailto:x"
  // still has a scheme.
  if (colon != std::string_view::npos && colon < text.find_first_of("/?#") && isURLScheme(text.substr(0, colon))) {
    url.scheme_ = {0, colon};
    pos = colon + 1;
  }

  // Square brackets belong only around an IPv6 host.
  size_t bracketsFrom = std::string_view::npos, bracketsTo = std::string_view::npos;
  if (text.substr(pos, 2) == "//") {
    url.hasAuthority_ = true;
    const size_t start = pos + 2;
    size_t authorityEnd = text.find_first_of("/?#", start);
    if (authorityEnd == std::string_view::npos) authorityEnd = end;
    std::string_view authority = text.substr(start, authorityEnd - start);
    size_t hostStart = start;
    // The last "@" ends the user part, and the first ":" before it starts the password. Both
    // positions are relative to the authority, so start is added when the spans are stored.
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      const size_t userColon = authority.substr(0, at).find(':');
      if (userColon == std::string_view::npos) {
        url.user_ = {start, at};
      } else {
        url.user_ = {start, userColon};
        url.password_ = {start + userColon + 1, at - userColon - 1};
      }
      hostStart = start + at + 1;
    }
    size_t portColon = std::string_view::npos;
    // Colons inside the brackets belong to the address, so the port is looked for only right after
    // the "]".
    if (hostStart < authorityEnd && text[hostStart] == '[') {
      const size_t close = text.find(']', hostStart);
      if (close == std::string_view::npos || close >= authorityEnd) return std::nullopt;
      url.host_ = {hostStart + 1, close - hostStart - 1};
      bracketsFrom = hostStart, bracketsTo = close;
      if (close + 1 < authorityEnd) {
        if (text[close + 1] != ':') return std::nullopt;
        portColon = close + 1;
      }
    } else {
      const size_t c = text.find(':', hostStart);
      // A missing colon is npos, which is larger than authorityEnd, so the host then runs to the
      // end of the authority. The same holds for a colon found later, in the path.
      const size_t hostEnd = c < authorityEnd ? c : authorityEnd;
      url.host_ = {hostStart, hostEnd - hostStart};
      if (c < authorityEnd) portColon = c;
    }
    if (portColon != std::string_view::npos) {
      std::string_view port = text.substr(portColon + 1, authorityEnd - portColon - 1);
      // Five digits at most keep std::stoi within int; 99999 still gets through here and is
      // refused by the range test. A colon with nothing after it is accepted and leaves the port
      // absent.
      if (port.size() > 5) return std::nullopt;
      for (char c : port) {
        if (!IsDigit(c)) return std::nullopt;
      }
      if (!port.empty()) {
        if (std::stoi(std::string(port)) > 65535) return std::nullopt;
        url.port_ = {portColon + 1, port.size()};
      }
    }
    pos = authorityEnd;
  }
  for (size_t i = 0; i < end; ++i) {
    // Without a bracketed host both positions are still npos, so any bracket is refused.
    if ((text[i] == '[' && i != bracketsFrom) || (text[i] == ']' && i != bracketsTo)) return std::nullopt;
  }

  size_t pathEnd = text.find('?', pos);
  // A "?" behind the "#" is fragment text: in "a#b?c" the search finds 3, beyond bodyEnd 1, and
  // the path ends at 1. "a?" has a query that is present and empty.
  if (pathEnd == std::string_view::npos || pathEnd > bodyEnd) pathEnd = bodyEnd;
  url.path_ = {pos, pathEnd - pos};
  if (pathEnd < bodyEnd) url.query_ = {pathEnd + 1, bodyEnd - pathEnd - 1};
  return url;
}

URL URL::fileURLWithPath(std::string_view path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(std::string(path)), ec);
  // If the working folder cannot be read, the path is used as given; the leading slash added below
  // keeps its first component from being read as a host.
  std::string full = ec ? std::string(path) : absolute.string();
  if (full.empty() || full[0] != '/') full.insert(full.begin(), '/');
  std::optional<URL> url = URLWithString("file://" + percentEncode(full, PathAllowed()));
  return *url;  // an escaped absolute path always parses
}

std::optional<std::string> URL::raw(Span span) const {
  if (!span.present()) return std::nullopt;
  return text_.substr(span.start, span.length);
}

std::optional<std::string> URL::scheme() const { return raw(scheme_); }
std::optional<std::string> URL::user() const { return Decode(raw(user_)); }
std::optional<std::string> URL::password() const { return Decode(raw(password_)); }
std::optional<std::string> URL::host() const { return Decode(raw(host_)); }
std::optional<int> URL::port() const {
  if (!port_.present()) return std::nullopt;
  return std::stoi(text_.substr(port_.start, port_.length));
}
std::string URL::path() const { return percentDecode(raw(path_).value_or("")); }
std::optional<std::string> URL::query() const { return raw(query_); }
std::optional<std::string> URL::fragment() const { return raw(fragment_); }

bool URL::isFileURL() const {
  const std::optional<std::string> s = scheme();
  return s && s->size() == 4 && (((*s)[0] | 0x20) == 'f') && (((*s)[1] | 0x20) == 'i') && (((*s)[2] | 0x20) == 'l') &&
         (((*s)[3] | 0x20) == 'e');
}

std::optional<URLComponents> URLComponents::componentsWithString(std::string_view text) {
  std::optional<ns::URL> url = ns::URL::URLWithString(text);
  if (!url) return std::nullopt;
  return componentsWithURL(*url);
}

URLComponents URLComponents::componentsWithURL(const ns::URL& url) {
  URLComponents components;
  // The parts are copied still escaped, so a "%2F" in a path does not turn into a separator when
  // the URL is put together again.
  components.scheme_ = url.raw(url.scheme_);
  components.user_ = url.raw(url.user_);
  components.password_ = url.raw(url.password_);
  components.host_ = url.raw(url.host_);
  // An authority with an empty host ("file:///tmp") keeps its empty host.
  if (url.hasAuthority_ && !components.host_) components.host_ = "";
  components.port_ = url.port();
  components.path_ = url.raw(url.path_).value_or("");
  components.query_ = url.raw(url.query_);
  components.fragment_ = url.raw(url.fragment_);
  return components;
}

std::optional<std::string> URLComponents::user() const { return Decode(user_); }
void URLComponents::setUser(const std::optional<std::string>& user) { user_ = Encode(user, UserAllowed()); }
std::optional<std::string> URLComponents::password() const { return Decode(password_); }
void URLComponents::setPassword(const std::optional<std::string>& password) {
  password_ = Encode(password, UserAllowed());
}
std::optional<std::string> URLComponents::host() const { return Decode(host_); }
void URLComponents::setHost(const std::optional<std::string>& host) { host_ = Encode(host, HostAllowed()); }
std::string URLComponents::path() const { return percentDecode(path_); }
void URLComponents::setPath(const std::string& path) { path_ = percentEncode(path, PathAllowed()); }
std::optional<std::string> URLComponents::query() const { return Decode(query_); }
void URLComponents::setQuery(const std::optional<std::string>& query) { query_ = Encode(query, QueryAllowed()); }
std::optional<std::string> URLComponents::fragment() const { return Decode(fragment_); }
void URLComponents::setFragment(const std::optional<std::string>& fragment) {
  fragment_ = Encode(fragment, QueryAllowed());
}

std::string URLComponents::string() const {
  std::string text;
  if (scheme_) text += *scheme_ + ":";
  if (host_ || user_ || password_ || port_) {
    text += "//";
    if (user_ || password_) {
      text += user_.value_or("");
      if (password_) text += ":" + *password_;
      text += "@";
    }
    const std::string host = host_.value_or("");
    text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port_) text += ":" + std::to_string(*port_);
  }
  text += path_;
  if (query_) text += "?" + *query_;
  if (fragment_) text += "#" + *fragment_;
  return text;
}

std::optional<URL> URLComponents::URL() const {
  // Checked here because the parser would not refuse it: "1a:b" simply parses as a path without a
  // scheme.
  if (scheme_ && !isURLScheme(*scheme_)) return std::nullopt;
  if (port_ && (*port_ < 0 || *port_ > 65535)) return std::nullopt;
  const bool authority = host_ || user_ || password_ || port_;
  // Host "h" and path "a" would join to "//ha" and read as another host.
  if (authority && !path_.empty() && path_[0] != '/') return std::nullopt;
  // Without an authority, the path "//x/y" would parse as host "x" and path "/y".
  if (!authority && path_.rfind("//", 0) == 0) return std::nullopt;
  return ns::URL::URLWithString(string());
}

}  // namespace ns
