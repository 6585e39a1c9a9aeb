// Start-up of the foundation library, the monotonic clock and cached facts about the
// system. Everything here may be called from any thread; the cached facts are filled
// once on first use. PrintMemoryUsage keeps unguarded report state and belongs to the
// main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace base {

// Reads the clock's timebase and sets ICU's default locale from the system. Also pins
// the C library's locale: numbers always in the "C" locale, character types UTF-8.
void Initialize();

uint64_t MonotonicNanoseconds();
void SetDefaultLocaleFromSystem();

unsigned ProcessorCount();
size_t PageSize();
uint64_t PhysicalMemorySize();
std::string HardwareModelName();
size_t ResidentMemorySize();
// Prints one "Mem: ..." line to the standard output; returns the character count.
int PrintMemoryUsage();

}  // namespace base
