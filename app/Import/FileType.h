// The kinds of files the application imports and exports, and their file-name
// extensions. The import screen picks its importer by kind, the import flow and the file
// chooser keep only files of a known kind, and the exports name their files with it.
// Zip files are no kind of their own: the import flow unpacks them first.
#pragma once

#include <string>

enum FileType : int {
  kFileTypeUnknown = 0,
  kFileTypeCSV = 1,
  kFileTypeGPX = 2,
  kFileTypeOVArchive = 3,
};

// Any letter case; extensions the platform takes for a type conforming to one of the
// three kinds count as that kind.
FileType FileTypeForExtension(const std::string& extension);
// The extension written for the kind; null for any other value.
const char* ExtensionForFileType(int type);
// "FileType." and the upper-case extension, localized; the upper-case extension itself
// when the string table has no such key.
std::string FileTypeDisplayName(const std::string& extension);
