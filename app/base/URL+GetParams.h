// Reading and building the query and path of URLs the way the application's links and
// web requests use them. Query values are escaped with urlencode (String+NSStringExtras.h);
// keys are taken and written as they stand.
//
// Thread safety: pure functions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ns/URL.h"

// The query split on "&", each item on "=": an item of exactly two parts stores its
// urldecode'd second part under its first part (not decoded); any other non-empty item
// is stored whole as a key with the empty value; empty items are skipped; a later item
// replaces an earlier one with the same key. An item whose value does not decode to UTF-8
// is skipped too.
std::map<std::string, std::string> queryParams(const ns::URL& url);

// The URL's text after the first "://" (when there is one), then after the first "/" of
// what is left (when there is one), before the first "?", without one trailing "/",
// split on "/": for quenmap://m/a/b/?x=1 that is a, b.
std::vector<std::string> pathComps(const ns::URL& url);

// base + "?" + key=urlencode(value) for every entry, joined with "&"; the base alone when
// there are none. Empty optional when the result is no URL.
std::optional<ns::URL> URLWithStringAndParams(std::string_view base, const std::map<std::string, std::string>& params);
// base + "?" + the pairs joined with "&" (so base + "?" for none).
std::optional<ns::URL> URLWithStringAndEncodedPairParams(std::string_view base, const std::vector<std::string>& pairs);
// key + "=" + urlencode(value).
std::string encodedPairForKeyValue(std::string_view key, std::string_view value);
std::vector<std::string> encodedPairsForDictionary(const std::map<std::string, std::string>& params);

// A service's address as an alert or a log line shows it: scheme, host, port and path,
// without the user part ("user:password@"), the query and the fragment, which may hold
// secrets. Text without "://" comes back as it is.
std::string ShownAddress(std::string_view address);
// The text with every address in it ("scheme://" up to the next blank, quote or angle
// bracket) as ShownAddress shows it: for texts that quote addresses of unknown origin.
std::string WithoutAddressSecrets(std::string_view text);
