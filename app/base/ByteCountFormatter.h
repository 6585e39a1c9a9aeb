// Byte counts as the platform writes file sizes: decimal units (1 KB = 1000 bytes),
// "Zero KB" for nothing, "1 byte" and "999 bytes" below a kilobyte, then whole
// kilobytes, megabytes to one decimal and gigabytes and above to two, trailing zeros
// dropped ("2 MB", "1.5 MB", "1.23 GB"). A value that rounds up to 1000 of its unit is
// written in the next one ("1 MB", not "1000 KB"). The number follows the device's
// locale (ns::Locale): "1,5 MB" in German.
//
// Thread safety: a pure function.
#pragma once

#include <cstdint>
#include <string>

std::string ByteCountFileStyleString(uint64_t bytes);
