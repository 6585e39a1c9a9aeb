// printf-style formatting (ns::format, with %@) whose numbers are always written as the
// "C" locale writes them: "1.5", never "1,5", whatever locale the process has set. Texts
// that the application composes from numbers and unit names must not change with the
// environment they happen to run in.
//
// Thread safety: the locale is switched for the calling thread only, for the duration
// of one call.
#pragma once

#include <string>
#include <string_view>

#include "platform/ns/Format.h"

// While it lives, the calling thread formats numbers in the "C" locale.
class ScopedCNumericLocale {
 public:
  ScopedCNumericLocale();
  ~ScopedCNumericLocale();
  ScopedCNumericLocale(const ScopedCNumericLocale&) = delete;
  ScopedCNumericLocale& operator=(const ScopedCNumericLocale&) = delete;

 private:
  void* previous_;
};

template <class... Args>
std::string FormatInCLocale(std::string_view format, const Args&... args) {
  ScopedCNumericLocale locale;
  return ns::format(format, args...);
}

// An integral value (a rounded or truncated number) in full: "-12", "4294967296". The
// callers' numbers may lie beyond any integer type, so no conversion to one is made.
std::string WholeNumberText(double integral);
