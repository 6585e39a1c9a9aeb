#include "base/System.h"

#include <sys/utsname.h>
#include <unicode/errorcode.h>
#include <unicode/locid.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "base/Logging.h"
#include "platform/ns/Locale.h"

namespace base {
namespace {

struct Timebase {
  uint64_t numerator = 0;
  uint64_t denominator = 0;
};

// The tick counter is CLOCK_MONOTONIC in nanoseconds, so its timebase is 1/1; the
// ratio is kept so the conversion reads the same as on platforms with real ticks.
Timebase ReadTimebase() {
  struct timespec resolution;
  if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return {};
  return {1, 1};
}

const Timebase& GetTimebase() {
  static const Timebase timebase = ReadTimebase();
  return timebase;
}

uint64_t Ticks() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

std::string TrimmedFirstLine(const char* path) {
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line)) return {};
  size_t end = line.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

struct MemoryReport {
  long resident = 0;
  long greatest = 0;
  long greatestAtReport = 0;
};
MemoryReport g_memory;

}  // namespace

void Initialize() {
  // Number formatting and parsing must never follow the user's locale; libarchive needs
  // a UTF-8 character type for non-ASCII path names.
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_CTYPE, "C.UTF-8");
  GetTimebase();
  SetDefaultLocaleFromSystem();
}

uint64_t MonotonicNanoseconds() {
  const Timebase& timebase = GetTimebase();
  if (timebase.denominator == 0) return 0;
  return Ticks() * timebase.numerator / timebase.denominator;
}

void SetDefaultLocaleFromSystem() {
  std::string identifier = ns::Locale::currentLocaleIdentifier();
  if (identifier.empty()) {
    std::vector<std::string> languages = ns::Locale::preferredLanguages();
    if (languages.empty()) return;
    identifier = languages.front();
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale(identifier.c_str());
  // ICU does not fail setDefault for an identifier it cannot parse: it makes the
  // locale bogus and would silently fall back to the root locale.
  if (locale.isBogus())
    status = U_ILLEGAL_ARGUMENT_ERROR;
  else
    icu::Locale::setDefault(locale, status);
  if (U_FAILURE(status) && logging::LogThreshold() <= 1) {
    logging::LogEntry(__FILE__, __LINE__, logging::LOG_WARNING).stream()
        << "Can not set default local (status=" << u_errorName(status) << ")";
  }
}

unsigned ProcessorCount() {
  static const unsigned count = [] {
    long n = sysconf(_SC_NPROCESSORS_CONF);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
  }();
  return count;
}

size_t PageSize() {
  static const size_t size = [] {
    long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<size_t>(n) : size_t{0};
  }();
  return size;
}

uint64_t PhysicalMemorySize() {
  long pages = sysconf(_SC_PHYS_PAGES);
  if (pages <= 0 || PageSize() == 0) return 0;
  return static_cast<uint64_t>(pages) * PageSize();
}

std::string HardwareModelName() {
  std::string model = TrimmedFirstLine("/sys/class/dmi/id/product_name");
  if (!model.empty()) return model;
  struct utsname names;
  if (uname(&names) != 0) return {};
  return names.machine;
}

size_t ResidentMemorySize() {
  // statm: total and resident sizes in pages.
  std::ifstream statm("/proc/self/statm");
  unsigned long total = 0, resident = 0;
  if (!(statm >> total >> resident)) return 0;
  return static_cast<size_t>(resident) * PageSize();
}

int PrintMemoryUsage() {
  size_t size = ResidentMemorySize();
  if (size == 0) {
    int err = errno ? errno : EIO;
    return std::printf("Error with task_info(): %s\n", logging::ErrnoText(err).c_str());
  }
  long resident = static_cast<long>(size);
  if (resident > g_memory.greatest) g_memory.greatest = resident;
  int n = std::printf("Mem: %10lu (%10li) : %10li :   greatest: %10lu (%10li)\n", static_cast<unsigned long>(resident),
                      resident - g_memory.resident, resident - g_memory.greatest,
                      static_cast<unsigned long>(g_memory.greatest), g_memory.greatest - g_memory.greatestAtReport);
  g_memory.resident = resident;
  g_memory.greatestAtReport = g_memory.greatest;
  return n;
}

}  // namespace base
