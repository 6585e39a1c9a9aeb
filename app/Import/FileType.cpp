/*
 * Maps file-name extensions to import kinds and back. Extensions the app names itself are compared
 * directly; only others go to the platform's type lookup, whose answer is tested for conformance
 * to each kind in turn. The way back gives one spelling per kind, so a file read as
 * "orvanta-archive" is written as "orvanta_archive".
 */
#include "app/Import/FileType.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "app/base/Localization.h"
#include "platform/ns/UniformType.h"

namespace {

constexpr const char* kCSVType = "public.comma-separated-values-text";
constexpr const char* kGPXType = "com.quenvale.gpx";
constexpr const char* kArchiveType = "com.quenvale.orvanta-archive";

// The lambda takes unsigned char because tolower and toupper are undefined for negative values,
// which bytes from 0x80 would be as signed chars.
std::string Cased(std::string text, int (*change)(int)) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [change](unsigned char c) { return static_cast<char>(change(c)); });
  return text;
}

}  // namespace

FileType FileTypeForExtension(const std::string& extension) {
  const std::string lower = Cased(extension, ::tolower);
  if (lower == "csv") return kFileTypeCSV;
  if (lower == "gpx") return kFileTypeGPX;
  if (lower == "orvanta_archive" || lower == "orvanta-archive") return kFileTypeOVArchive;
  std::optional<std::string> type = ns::UniformType::preferredIdentifierForExtension(lower);
  if (!type) return kFileTypeUnknown;
  // The first match wins, so a type conforming to several kinds counts as the earliest tested.
  if (ns::UniformType::conformsTo(*type, kCSVType)) return kFileTypeCSV;
  if (ns::UniformType::conformsTo(*type, kGPXType)) return kFileTypeGPX;
  if (ns::UniformType::conformsTo(*type, kArchiveType)) return kFileTypeOVArchive;
  return kFileTypeUnknown;
}

const char* ExtensionForFileType(int type) {
  switch (type) {
    case kFileTypeCSV:
      return "csv";
    case kFileTypeGPX:
      return "gpx";
    case kFileTypeOVArchive:
      return "orvanta_archive";
    default:
      return nullptr;
  }
}

std::string FileTypeDisplayName(const std::string& extension) {
  const std::string upper = Cased(extension, ::toupper);
  // "csv" looks up "FileType.CSV" and falls back to "CSV".
  return LocalizedStringWithFallback("FileType." + upper, upper);
}
