/*
 * Gives fuzz targets fixtures shared by the whole process and a reader that cuts one input into
 * parts. The folders, the sandbox and the schema are each set up on first use by a function-local
 * static, and later calls reuse them. Written files and the sandbox home live under the scratch
 * folder, so the one removal at exit takes them too.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "data/Director.h"
#include "data/MetadataLoader.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/UserDefaults.h"

namespace fuzzsupport {

namespace {

// A new folder from the mkdtemp pattern, removed at exit; none when it cannot be made.
// Never destroyed: the removal at exit still needs the name.
const std::string* FolderRemovedAtExit(std::string pattern) {
  if (!mkdtemp(pattern.data())) return nullptr;
  // One list and one exit handler serve all calls; the handler reads the list only at exit, so
  // folders added after its registration are removed as well.
  static std::vector<std::string>* made = [] {
    auto* folders = new std::vector<std::string>;
    std::atexit([] {
      std::error_code ignored;
      for (const std::string& folder : *made) std::filesystem::remove_all(folder, ignored);
    });
    return folders;
  }();
  made->push_back(pattern);
  return new std::string(pattern);
}

}  // namespace

const std::string& ScratchFolder() {
  static const std::string* folder = [] {
    const std::string* made =
        FolderRemovedAtExit((std::filesystem::temp_directory_path() / "orvanta-fuzz-XXXXXX").string());
    if (!made) {
      std::perror("mkdtemp");
      std::abort();
    }
    return made;
  }();
  return *folder;
}

const std::string& MemoryScratchFolder() {
  static const std::string* folder = []() -> const std::string* {
    const std::string* made =
        std::filesystem::is_directory("/dev/shm") ? FolderRemovedAtExit("/dev/shm/orvanta-fuzz-XXXXXX") : nullptr;
    // Falls through to the scratch folder both when /dev/shm is missing and when mkdtemp fails
    // there.
    if (made) return made;
    std::filesystem::create_directories(ScratchFolder() + "/memory");
    return new std::string(ScratchFolder() + "/memory");
  }();
  return *folder;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder() + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  // An empty input skips fwrite and leaves an empty file. The result of fclose counts because
  // buffered bytes may reach the disk only then.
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
  // A lone last byte cannot hold a length, so it is dropped; otherwise empty() would stay false
  // and a loop calling next() would not end.
  if (size_ < 2) {
    size_ = 0;
    return {};
  }
  // Low byte first: 05 01 gives 5 + 256 = 261. With only 10 bytes left after the length, the
  // record is those 10.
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
