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

// Writes the bytes to <scratch folder>/<name> and returns the path.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);

// The bundled OpenStreetMap tag schema, loaded once; the data-source director is set up
// on the way.
MetadataSet* Schema();

}  // namespace fuzzsupport
