// Style loaders: read one style file, bound to the tag schema against which the style's
// filters and label keys are compiled. A loader serves one BuildStylesheet and is then
// destroyed by its creator.
#pragma once

#include <memory>
#include <string>

class MetadataSet;
struct stylesheet_t;

class StyleLoader {
 public:
  // The loader for the file's type: "mbs" (looking through a final ".gz", ".bz2" or
  // ".xz", in any case) gives an MBSStyleLoader; any other type gives null. The schema is
  // not owned: it lives in the registry of tag schemas.
  static std::unique_ptr<StyleLoader> Create(const std::string& path, MetadataSet* metadata);

  virtual ~StyleLoader() = default;
  StyleLoader(const StyleLoader&) = delete;
  StyleLoader& operator=(const StyleLoader&) = delete;

  // A new stylesheet holding the parsed file, or null; the base class loads nothing.
  virtual stylesheet_t* load() { return nullptr; }
  // Writes the stylesheet's parsed file back; the base class writes nothing.
  virtual void write(const stylesheet_t* stylesheet) { (void)stylesheet; }

  const std::string& path() const { return path_; }
  MetadataSet* metadataSet() const { return metadata_; }

 protected:
  StyleLoader(std::string path, MetadataSet* metadata) : path_(std::move(path)), metadata_(metadata) {}

 private:
  std::string path_;
  MetadataSet* metadata_;
};
