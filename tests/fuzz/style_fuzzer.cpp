// The style loader and the stylesheet build on a damaged or hostile style file.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Sprite.h"
#include "style/StyleLoader.h"
#include "style/Stylesheet.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MetadataSet* schema = fuzzsupport::Schema();
  const std::string path = fuzzsupport::WriteScratchFile("style.mbs", data, size);
  std::unique_ptr<StyleLoader> loader = StyleLoader::Create(path, schema);
  if (!loader) return 0;
  stylesheet_t* sheet = BuildStylesheet(loader.get(), 2);
  if (!sheet) return 0;
  // The sprites are the caller's to destroy.
  for (auto& [name, sprite] : sheet->sprites) delete sprite;
  sheet->sprites.clear();
  FreeStylesheet(sheet);
  return 0;
}
