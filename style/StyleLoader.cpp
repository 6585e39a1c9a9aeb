#include "style/StyleLoader.h"

#include <string_view>

#include "style/MBSStyleLoader.h"

namespace {

// The file's type: the last extension of its last path component, or the one before a
// final compression extension, lower-cased.
std::string TypeExtension(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto lower = [](std::string_view text) {
    std::string result(text);
    for (char& c : result)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
  };
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension = lower(name.substr(dot + 1));
  if (extension == "gz" || extension == "bz2" || extension == "xz") {
    name = name.substr(0, dot);
    dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    extension = lower(name.substr(dot + 1));
  }
  return extension;
}

}  // namespace

std::unique_ptr<StyleLoader> StyleLoader::Create(const std::string& path, MetadataSet* metadata) {
  if (TypeExtension(path) == "mbs") return std::make_unique<MBSStyleLoader>(path, metadata);
  return nullptr;
}
