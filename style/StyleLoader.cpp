#include "style/StyleLoader.h"

#include "base/Files.h"
#include "base/StringUtil.h"
#include "style/MBSStyleLoader.h"

namespace {

// Whether the last path component's type is "mbs", looking through a final ".gz", ".bz2"
// or ".xz", in any case.
bool IsMBSPath(const std::string& path) {
  const char* name = base::FileBaseName(path.c_str());
  char extension[4];
  return base::SplitFileExtension(name ? name : path.c_str(), extension, sizeof extension, nullptr, 0) &&
         base::EqualsLowercaseAscii(extension, "mbs");
}

}  // namespace

std::unique_ptr<StyleLoader> StyleLoader::Create(const std::string& path, MetadataSet* metadata) {
  if (IsMBSPath(path)) return std::make_unique<MBSStyleLoader>(path, metadata);
  return nullptr;
}
