#include "tests/fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "data/Director.h"
#include "data/MetadataLoader.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/UserDefaults.h"

namespace fuzzsupport {

const std::string& ScratchFolder() {
  // Never destroyed: the removal at exit still needs the name.
  static const std::string* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    auto* made = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    return made;
  }();
  return *folder;
}

const std::string& MemoryScratchFolder() {
  static const std::string* folder = [] {
    std::string pattern = "/dev/shm/orvanta-fuzz-XXXXXX";
    if (!std::filesystem::is_directory("/dev/shm") || !mkdtemp(pattern.data())) {
      pattern = ScratchFolder() + "/memory";
      std::filesystem::create_directories(pattern);
      return new std::string(pattern);
    }
    auto* made = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(MemoryScratchFolder(), ignored);
    });
    return made;
  }();
  return *folder;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder() + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path;
}

void UseScratchSandbox() {
  static const bool done = [] {
    if (!ns::Sandbox::setHome(ScratchFolder() + "/home")) {
      std::fputs("the scratch sandbox cannot be made\n", stderr);
      std::abort();
    }
    ns::Sandbox::setResourcesDirectory(ORVANTA_BUNDLE_DIR);
    ns::UserDefaults::resetStandardUserDefaults();
    return true;
  }();
  (void)done;
}

std::string Records::next() {
  if (size_ < 2) {
    size_ = 0;
    return {};
  }
  size_t length = size_t(data_[0]) | size_t(data_[1]) << 8;
  data_ += 2;
  size_ -= 2;
  if (length > size_) length = size_;
  std::string record(reinterpret_cast<const char*>(data_), length);
  data_ += length;
  size_ -= length;
  return record;
}

std::string Records::rest() {
  std::string left(reinterpret_cast<const char*>(data_), size_);
  data_ += size_;
  size_ = 0;
  return left;
}

uint8_t Records::byte() {
  if (size_ == 0) return 0;
  --size_;
  return *data_++;
}

MetadataSet* Schema() {
  static MetadataSet* schema = [] {
    director_init();
    MetadataSet* loaded = LoadMetadataSet(ORVANTA_SOURCE_DIR "/resources/metadata/osm.json");
    if (!loaded) {
      std::fputs("the tag schema resources/metadata/osm.json cannot be loaded\n", stderr);
      std::abort();
    }
    return loaded;
  }();
  return schema;
}

}  // namespace fuzzsupport
