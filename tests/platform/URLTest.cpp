#include "platform/ns/URL.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ns/Format.h"

namespace {

using ns::URL;
using ns::URLComponents;

std::string Show(const std::optional<std::string>& part) { return part ? "'" + *part + "'" : "-"; }

// Every part of a URL in one line: scheme user password host port path query fragment.
std::string Parts(const URL& url) {
  return Show(url.scheme()) + " " + Show(url.user()) + " " + Show(url.password()) + " " + Show(url.host()) + " " +
         (url.port() ? std::to_string(*url.port()) : "-") + " '" + url.path() + "' " + Show(url.query()) + " " +
         Show(url.fragment());
}

TEST(URLTest, SplitsTheGenericSyntaxAndKeepsTheText) {
  struct Case {
    const char* text;
    const char* parts;
  } cases[] = {
      {"http://example.org", "'http' - - 'example.org' - '' - -"},
      {"https://u:p@host:8080/a/b/?x=1&y=%20#top", "'https' 'u' 'p' 'host' 8080 '/a/b/' 'x=1&y=%20' 'top'"},
      {"http://[::1]:99/p", "'http' - - '::1' 99 '/p' - -"},
      {"http://user@h", "'http' 'user' - 'h' - '' - -"},
      {"http://a%20b:c%3Ad@h/%C3%A9", "'http' 'a b' 'c:d' 'h' - '/é' - -"},
      {"quenmap://m/Pin/1.5/2.5/16/?x=1", "'quenmap' - - 'm' - '/Pin/1.5/2.5/16/' 'x=1' -"},
      {"file:///tmp/a%20b", "'file' - - '' - '/tmp/a b' - -"},
      {"mailto:someone@example.org", "'mailto' - - - - 'someone@example.org' - -"},
      {"a/b?c", "- - - - - 'a/b' 'c' -"},
      {"?only", "- - - - - '' 'only' -"},
      {"http://h:/p", "'http' - - 'h' - '/p' - -"},
  };
  for (const Case& c : cases) {
    std::optional<URL> url = URL::URLWithString(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(Parts(*url), c.parts) << c.text;
    EXPECT_EQ(url->absoluteString(), c.text);
    EXPECT_EQ(ns::format("%@", *url), c.text);
  }
}

TEST(URLTest, RefusesTextThatCannotStandInAURL) {
  for (const char* text :
       {"", "http://a b", "http://h/é", "http://h/a\"b", "http://h/<", "http://h/{x}", "http://h/a|b", "http://h/%",
        "http://h/%4", "http://h/%zz", "http://h:65536/", "http://h:8x/", "http://h/#a#b", "http://h/[x]",
        "http://[::1/", "http://[::1]x/", "http://h/\t"}) {
    EXPECT_FALSE(URL::URLWithString(text)) << text;
  }
}

TEST(URLTest, FileURLsEscapeThePathAndReadItBack) {
  URL url = URL::fileURLWithPath("/tmp/My Maps/50% off#1.gpx");
  EXPECT_EQ(url.absoluteString(), "file:///tmp/My%20Maps/50%25%20off%231.gpx");
  EXPECT_TRUE(url.isFileURL());
  EXPECT_EQ(url.path(), "/tmp/My Maps/50% off#1.gpx");
  EXPECT_FALSE(URL::URLWithString("http://h/")->isFileURL());
  EXPECT_TRUE(URL::URLWithString("FILE:///x")->isFileURL());
}

TEST(URLTest, ComponentsEscapeWhatTheirPartCannotHold) {
  URLComponents components = *URLComponents::componentsWithString("https://example.org:8443/data/a.json?v=1#f");
  components.setUser("a b");
  components.setPassword("p:ss@/");
  EXPECT_EQ(components.string(), "https://a%20b:p%3Ass%40%2F@example.org:8443/data/a.json?v=1#f");
  std::optional<URL> url = components.URL();
  ASSERT_TRUE(url);
  EXPECT_EQ(url->user(), "a b");
  EXPECT_EQ(url->password(), "p:ss@/");
  EXPECT_EQ(components.user(), "a b");

  components.setUser(std::nullopt);
  components.setPassword(std::nullopt);
  EXPECT_EQ(components.URL()->absoluteString(), "https://example.org:8443/data/a.json?v=1#f");

  URLComponents built;
  built.setScheme("http");
  built.setHost("::1");
  built.setPort(80);
  built.setPath("/a b");
  built.setQuery("q=x y&z");
  EXPECT_EQ(built.URL()->absoluteString(), "http://[::1]:80/a%20b?q=x%20y&z");
  EXPECT_EQ(built.query(), "q=x y&z");
  EXPECT_EQ(built.percentEncodedQuery(), "q=x%20y&z");

  URLComponents bad;
  bad.setScheme("1http");
  EXPECT_FALSE(bad.URL());
  URLComponents relativeWithHost;
  relativeWithHost.setHost("h");
  relativeWithHost.setPath("no-slash");
  EXPECT_FALSE(relativeWithHost.URL());
}

TEST(URLTest, PercentCodingRoundTripsBytes) {
  EXPECT_EQ(ns::percentEncode("a b/é~", "/~"), "a%20b/%C3%A9~");
  EXPECT_EQ(ns::percentDecode("a%20b/%C3%A9%zz%4"), "a b/é%zz%4");
  EXPECT_EQ(ns::percentDecode("%ff"), "\xff");
}

}  // namespace
