// URLs as the platform keeps them, and the components a URL is built from.
//
// ns::URL holds the text it was made from (absoluteString() gives it back unchanged)
// and answers its parts after the generic syntax of RFC 3986:
//   scheme ":" [ "//" [ user [ ":" password ] "@" ] host [ ":" port ] ] path [ "?" query ] [ "#" fragment ]
// A text without a scheme is a relative reference and is kept as such. URLWithString()
// refuses text that cannot stand in a URL: control characters, the space, non-ASCII
// bytes, the characters " < > \ ^ ` { | }, square brackets outside an IPv6 host, a
// second "#", a "%" not followed by two hexadecimal digits, a port that is not a number
// up to 65535, and the empty text. Text for a URL is escaped first (the urlencode
// helpers of the application, or URLComponents).
//
// The path, user, password and host come back percent-decoded, as bytes (no UTF-8 check);
// the query and the fragment come back as written, still escaped.
//
// ns::URLComponents builds a URL from decoded parts: each setter escapes what its part
// may not hold as is (RFC 3986's character set of that part), so a user "a b" and a
// password "p:ss@" give "a%20b:p%3Ass%40@host".
//
// Thread safety: both are plain values; const members may run on several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

class URL {
 public:
  // Empty optional when the text is no URL (see above).
  static std::optional<URL> URLWithString(std::string_view text);
  // "file://" and the absolute path, escaped; a relative path is taken from the current
  // working folder.
  static URL fileURLWithPath(std::string_view path);

  // The text the URL was made from.
  const std::string& absoluteString() const { return text_; }
  std::optional<std::string> scheme() const;
  std::optional<std::string> user() const;
  std::optional<std::string> password() const;
  // Without the square brackets of an IPv6 address.
  std::optional<std::string> host() const;
  std::optional<int> port() const;
  // Empty when the URL has no path.
  std::string path() const;
  std::optional<std::string> query() const;
  std::optional<std::string> fragment() const;
  // The scheme is "file" (in any case).
  bool isFileURL() const;

  // For %@: the absolute text.
  std::string description() const { return text_; }

  bool operator==(const URL& other) const { return text_ == other.text_; }

 private:
  friend class URLComponents;
  // Start and length of a part inside text_; npos start when the part is absent.
  struct Span {
    size_t start = std::string::npos;
    size_t length = 0;
    bool present() const { return start != std::string::npos; }
  };
  std::optional<std::string> raw(Span span) const;

  std::string text_;
  Span scheme_, user_, password_, host_, port_, path_, query_, fragment_;
  bool hasAuthority_ = false;
};

class URLComponents {
 public:
  URLComponents() = default;
  // Empty optional when the text is no URL.
  static std::optional<URLComponents> componentsWithString(std::string_view text);
  static URLComponents componentsWithURL(const ns::URL& url);

  // Decoded parts; an empty optional means the part is absent.
  std::optional<std::string> scheme() const { return scheme_; }
  void setScheme(std::optional<std::string> scheme) { scheme_ = std::move(scheme); }
  std::optional<std::string> user() const;
  void setUser(const std::optional<std::string>& user);
  std::optional<std::string> password() const;
  void setPassword(const std::optional<std::string>& password);
  std::optional<std::string> host() const;
  void setHost(const std::optional<std::string>& host);
  std::optional<int> port() const { return port_; }
  void setPort(std::optional<int> port) { port_ = port; }
  std::string path() const;
  void setPath(const std::string& path);
  std::optional<std::string> query() const;
  void setQuery(const std::optional<std::string>& query);
  std::optional<std::string> fragment() const;
  void setFragment(const std::optional<std::string>& fragment);

  // The path as it stands in the URL, escapes kept: split it before decoding, so an
  // escaped "/" stays inside its component.
  const std::string& percentEncodedPath() const { return path_; }
  // The query as it stands in the URL, escapes kept.
  std::optional<std::string> percentEncodedQuery() const { return query_; }
  void setPercentEncodedQuery(std::optional<std::string> query) { query_ = std::move(query); }

  // The URL these parts make; empty optional when they make none (a scheme that is not
  // a scheme, a path that would read as an authority).
  std::optional<ns::URL> URL() const;
  // The text of that URL, assembled even when it does not parse.
  std::string string() const;

 private:
  // Every part but the scheme and the port is kept escaped.
  std::optional<std::string> scheme_, user_, password_, host_, query_, fragment_;
  std::optional<int> port_;
  std::string path_;
};

// Escapes every byte of text outside `allowed` (besides ASCII letters and digits, which
// always stay) as %XX with upper-case hexadecimal digits.
std::string percentEncode(std::string_view text, std::string_view allowed);
// Decodes %XX escapes into bytes; a "%" not followed by two hexadecimal digits stays.
std::string percentDecode(std::string_view text);
// Whether text can be a URL's scheme: a letter, then letters, digits, "+", "-" or ".".
bool isURLScheme(std::string_view text);

}  // namespace ns
