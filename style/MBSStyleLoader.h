// The loader of MBS style files (".mbs", ".mbs.gz", ".mbs.xz"): one serialised mbs.MBS
// message (gen/style/mbs.proto), decompressed by the file's extension.
#pragma once

#include <string>

#include "style/StyleLoader.h"

class MBSStyleLoader final : public StyleLoader {
 public:
  MBSStyleLoader(std::string path, MetadataSet* metadata) : StyleLoader(std::move(path), metadata) {}

  // A stylesheet with the parsed message and nothing else, its directory the file's
  // folder. Null, with a warning in the log, when the file is missing, cannot be read to
  // its end or does not parse; an empty file is an empty style.
  stylesheet_t* load() override;
  // Writes the parsed message (only a loaded, not yet built stylesheet has one) to the
  // loader's path, compressed by its extension. Nothing is written, and nothing said,
  // when the file cannot be opened; "Error: Failed to write MBS!" on the standard output
  // when the message cannot be written whole.
  void write(const stylesheet_t* stylesheet) override;
};
