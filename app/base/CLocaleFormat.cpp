#include "app/base/CLocaleFormat.h"

#include <locale.h>

#include <cstdio>

namespace {

locale_t CLocale() {
  // glibc answers "C" with its built-in locale object; nothing to free.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

ScopedCNumericLocale::ScopedCNumericLocale() : previous_(nullptr) {
  if (locale_t c = CLocale()) previous_ = uselocale(c);
}

ScopedCNumericLocale::~ScopedCNumericLocale() {
  if (previous_) uselocale(static_cast<locale_t>(previous_));
}

std::string WholeNumberText(double integral) {
  // + 0.0 turns -0 into 0, so a rounded -0.4 does not print as "-0".
  return FormatInCLocale("%.0f", integral + 0.0);
}
