// Uniform type identifiers: which kind of data a file-name extension names, and which
// kinds a kind conforms to ("public.comma-separated-values-text" is a kind of
// "public.text", which is a kind of "public.data"). The platform knows a small built-in
// table of the kinds the application reads and writes; the application declares its own
// kinds beside them. Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ns {

class UniformType {
 public:
  // The identifier a file-name extension (any letter case, no dot) is preferably taken
  // for; none for an empty or unknown extension.
  static std::optional<std::string> preferredIdentifierForExtension(const std::string& extension);
  // True when the type is the other one or conforms to it through its declared parents.
  static bool conformsTo(const std::string& type, const std::string& other);
  // The extension each known kind that conforms to the type (the type included) is
  // preferably named with, its first, in the order of the kinds' identifiers, declared
  // kinds before built-in ones, each extension once; none for a kind without extensions
  // of its own or of its descendants ("public.data" gives every one).
  static std::vector<std::string> preferredExtensionsConformingTo(const std::string& type);
  // Adds (or replaces) a type with the extensions it is preferred for and its direct
  // parents. Declared types win over built-in ones for their extensions.
  static void declareType(const std::string& identifier, const std::vector<std::string>& extensions,
                          const std::vector<std::string>& conformsTo);
  // Test hook: forgets every declared type.
  static void resetDeclaredTypes();
};

}  // namespace ns
