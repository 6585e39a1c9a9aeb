#include "tests/fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "data/Director.h"
#include "data/MetadataLoader.h"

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

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder() + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path;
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
