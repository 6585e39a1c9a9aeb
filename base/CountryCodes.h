// The countries of ISO 3166-1 with their codes and English names, for turning a country
// given by code or by name into its alpha-2 code. Static, read-only data.
#pragma once

#include "base/StringPiece.h"

namespace base {

struct CountryInfo {
  const char* alpha2;
  const char* alpha3;
  int numeric;
  const char* name;  // English, UTF-8
};

// The table: the codes of ISO 3166-1, Kosovo (XK), and the withdrawn CS and AN, followed
// by a row of nulls that ends it.
extern const CountryInfo kCountries[];

// The row whose alpha-2 code (for a text of 2 characters) or alpha-3 code (3 characters)
// equals the text, ASCII case ignored; failing that, the row whose English name does. A
// row of nulls (alpha2 null, numeric 0) when nothing matches.
const CountryInfo& FindCountry(StringPiece text);

}  // namespace base
