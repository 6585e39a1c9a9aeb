#include "app/base/URL+GetParams.h"

#include <gtest/gtest.h>

namespace {

using Params = std::map<std::string, std::string>;

ns::URL Url(const char* text) { return *ns::URL::URLWithString(text); }

TEST(URLGetParamsTest, QueryParamsSplitItemsAndDecodeOnlyValues) {
  struct Case {
    const char* url;
    Params params;
  } cases[] = {
      {"quenmap://l?x=1&y&z=a%20b&w=1=2", {{"x", "1"}, {"y", ""}, {"z", "a b"}, {"w=1=2", ""}}},
      {"quenmap://l?a=1&&a=2&", {{"a", "2"}}},
      {"quenmap://l?n=Fish+%26+Chips&k%20ey=v", {{"n", "Fish & Chips"}, {"k%20ey", "v"}}},
      {"quenmap://l?empty=&bad=%FF&ok=1", {{"empty", ""}, {"ok", "1"}}},
      {"quenmap://l?q=1#frag", {{"q", "1"}}},
      {"quenmap://l", {}},
      {"quenmap://l?", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(queryParams(Url(c.url)), c.params) << c.url;
}

TEST(URLGetParamsTest, PathCompsDropSchemeHostAndQuery) {
  using Comps = std::vector<std::string>;
  EXPECT_EQ(pathComps(Url("quenmap://m/a/b/?x=1")), (Comps{"a", "b"}));
  EXPECT_EQ(pathComps(Url("quenmap://m/Pin%20name/48.1/11.5/16")), (Comps{"Pin%20name", "48.1", "11.5", "16"}));
  EXPECT_EQ(pathComps(Url("quenmap://m/a//b")), (Comps{"a", "", "b"}));
  EXPECT_EQ(pathComps(Url("quenmap://l")), (Comps{"l"}));
  EXPECT_EQ(pathComps(Url("quenmap://l/")), (Comps{""}));
}

TEST(URLGetParamsTest, BuildsQueriesFromParams) {
  EXPECT_EQ(URLWithStringAndParams("https://h/api", {})->absoluteString(), "https://h/api");
  EXPECT_EQ(URLWithStringAndParams("https://h/api", {{"point", "48.1,11.5"}, {"q", "a b"}})->absoluteString(),
            "https://h/api?point=48.1%2C11.5&q=a%20b");
  EXPECT_FALSE(URLWithStringAndParams("https://h/api", {{"bad key", "v"}}));
  EXPECT_EQ(URLWithStringAndEncodedPairParams("https://h/r", {})->absoluteString(), "https://h/r?");
  EXPECT_EQ(URLWithStringAndEncodedPairParams("https://h/r", {"a=1", "b=2"})->absoluteString(), "https://h/r?a=1&b=2");
  EXPECT_EQ(encodedPairForKeyValue("name", "Fish & Chips"), "name=Fish%20%26%20Chips");
  EXPECT_EQ(encodedPairsForDictionary({{"b", "2/3"}, {"a", "1"}}), (std::vector<std::string>{"a=1", "b=2%2F3"}));
}

TEST(URLGetParamsTest, ValuesSurviveTheRoundTrip) {
  const Params params = {{"name", "Fish & Chips + Peas"}, {"note", "a=b?c/d#e%f"}, {"city", "Zürich"}};
  EXPECT_EQ(queryParams(*URLWithStringAndParams("quenmap://m", params)), params);
}

}  // namespace

namespace {

TEST(URLGetParamsTest, ShownAddressesLoseTheirUserPartAndQuery) {
  struct Case {
    const char* address;
    const char* shown;
  } cases[] = {
      {"http://walker:SECRETPW@127.0.0.1:9", "http://127.0.0.1:9"},
      {"http://walker:SECRETPW@127.0.0.1:9/", "http://127.0.0.1:9/"},
      {"https://user@routes.example.org/api?key=SECRET", "https://routes.example.org/api"},
      {"https://a:p@ss@host.example/x#frag", "https://host.example/x"},
      {"https://routes.example.org/v1/route", "https://routes.example.org/v1/route"},
      {"https://host.example?key=SECRET", "https://host.example"},
      {"no address at all", "no address at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownAddress(c.address), c.shown) << c.address;
}

TEST(URLGetParamsTest, AddressesInATextLoseTheirSecrets) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"the routing service at http://walker:SECRETPW@127.0.0.1:9 did not answer",
       "the routing service at http://127.0.0.1:9 did not answer"},
      {"\"https://u:p@a.example/?k=1\" and <http://b.example/p?q=2>", "\"https://a.example/\" and <http://b.example/p>"},
      {"nothing to hide: https://a.example/x", "nothing to hide: https://a.example/x"},
      {"a stray :// mark and text", "a stray :// mark and text"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutAddressSecrets(c.text), c.shown) << c.text;
}

}  // namespace
