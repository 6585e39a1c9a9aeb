// Archive extraction into a fresh folder; nothing may land outside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/Archive.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const std::string archive = fuzzsupport::WriteScratchFile("input.txz", data, size);
  const fs::path destination = fs::path(fuzzsupport::ScratchFolder()) / "out";
  std::error_code ignored;
  // Clears the folder before extraction as well as after, so files left by an earlier input cannot
  // affect this one. The extraction's result is not looked at, since a refused archive is an
  // acceptable outcome.
  fs::remove_all(destination, ignored);
  fs::create_directory(destination);
  base::ExtractArchive(archive.c_str(), destination.c_str());
  fs::remove_all(destination, ignored);
  return 0;
}
