// Shared pieces of the fuzz targets: a scratch folder of the process for parsers that
// read files, and the application's tag schema for the parsers that compile against one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MetadataSet;

namespace fuzzsupport {

// A folder of this process, removed at exit.
const std::string& ScratchFolder();

// A folder of this process in memory (under /dev/shm) where the system has one, else
// one inside the scratch folder; removed at exit. For stores that flush every write to
// the disk, which would otherwise take most of each run.
const std::string& MemoryScratchFolder();

// Writes the bytes to <scratch folder>/<name> and returns the path.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);

// Makes <scratch folder>/home the application's home (settings, data, temporary files)
// and the build's bundle its resources, once; for targets whose code reads settings or
// keeps files in the sandbox.
void UseScratchSandbox();

// Splits fuzz input into records: each a 16-bit little-endian length and that many bytes
// (a length past the end takes what is left). Lets one input carry several files or
// records while every byte still mutates freely.
class Records {
 public:
  Records(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  std::string next();
  uint8_t byte();
  // Everything left, for a last part that may be longer than a record.
  std::string rest();

 private:
  const uint8_t* data_;
  size_t size_;
};

// The bundled OpenStreetMap tag schema, loaded once; the data-source director is set up
// on the way.
MetadataSet* Schema();

}  // namespace fuzzsupport
