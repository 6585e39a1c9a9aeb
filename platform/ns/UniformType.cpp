/*
 * Finds the type identifier for a file extension and decides whether one type conforms to another
 * by following parent links through two tables, one built in and one filled at run time. A type
 * declared at run time hides the built-in one of the same identifier. The public methods lock one
 * mutex before touching the run-time table, and the internal helpers count on it being held: it is
 * not recursive, so they must not lock it again.
 */
#include "platform/ns/UniformType.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace ns {
namespace {

struct TypeDeclaration {
  // The first extension is the one preferredExtensionsConformingTo() reports; Match() accepts each
  // of them.
  std::vector<std::string> extensions;
  std::vector<std::string> parents;
};

const std::map<std::string, TypeDeclaration>& BuiltInTypes() {
  static const std::map<std::string, TypeDeclaration> types = {
      {"public.data", {{}, {}}},
      {"public.text", {{}, {"public.data"}}},
      {"public.plain-text", {{"txt", "text"}, {"public.text"}}},
      {"public.xml", {{"xml"}, {"public.text"}}},
      {"public.comma-separated-values-text", {{"csv"}, {"public.text"}}},
      {"public.tab-separated-values-text", {{"tsv"}, {"public.text"}}},
      {"public.archive", {{}, {"public.data"}}},
      {"com.pkware.zip-archive", {{}, {"public.archive"}}},
      {"public.zip-archive", {{"zip"}, {"com.pkware.zip-archive"}}},
      {"com.quenvale.gpx", {{"gpx"}, {"public.xml"}}},
      {"com.quenvale.orvanta-archive", {{"orvanta_archive", "orvanta-archive"}, {"public.archive"}}},
  };
  return types;
}

std::mutex& DeclaredLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, TypeDeclaration>& DeclaredTypes() {
  static std::map<std::string, TypeDeclaration> types;
  return types;
}

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 would give where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The pointer leads into a table entry, so it may be used only while the lock is held; a
// declaration or reset could otherwise change or destroy the entry.
const TypeDeclaration* Find(const std::string& identifier) {
  auto declared = DeclaredTypes().find(identifier);
  if (declared != DeclaredTypes().end()) return &declared->second;
  auto builtIn = BuiltInTypes().find(identifier);
  return builtIn != BuiltInTypes().end() ? &builtIn->second : nullptr;
}

// The extension must already be in lower case. If several types list it, the one whose identifier
// sorts first wins, as the map is ordered by identifier.
std::optional<std::string> Match(const std::map<std::string, TypeDeclaration>& types, const std::string& extension) {
  for (const auto& [identifier, declaration] : types) {
    for (const std::string& candidate : declaration.extensions) {
      if (Lower(candidate) == extension) return identifier;
    }
  }
  return std::nullopt;
}

// Searches depth first through the parents. "public.zip-archive" reaches "public.data" at depth 3,
// by way of its zip parent and "public.archive". An unknown identifier conforms to itself alone.
bool Conforms(const std::string& type, const std::string& other, int depth) {
  if (type == other) return true;
  if (depth > 32) return false;  // a declared cycle must not loop forever
  const TypeDeclaration* declaration = Find(type);
  if (!declaration) return false;
  for (const std::string& parent : declaration->parents) {
    if (Conforms(parent, other, depth + 1)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> UniformType::preferredIdentifierForExtension(const std::string& extension) {
  if (extension.empty()) return std::nullopt;
  const std::string lower = Lower(extension);
  std::lock_guard<std::mutex> hold(DeclaredLock());
  if (auto declared = Match(DeclaredTypes(), lower)) return declared;
  return Match(BuiltInTypes(), lower);
}

bool UniformType::conformsTo(const std::string& type, const std::string& other) {
  std::lock_guard<std::mutex> hold(DeclaredLock());
  return Conforms(type, other, 0);
}

// With nothing declared, "public.text" gives gpx, csv, txt, tsv, xml: the order follows the
// identifiers, not the extensions.
std::vector<std::string> UniformType::preferredExtensionsConformingTo(const std::string& type) {
  std::lock_guard<std::mutex> hold(DeclaredLock());
  std::vector<std::string> extensions;
  auto collect = [&](const std::map<std::string, TypeDeclaration>& types, bool builtIn) {
    for (const auto& [identifier, declaration] : types) {
      // A declared kind stands in for the built-in one of the same identifier.
      if (builtIn && DeclaredTypes().count(identifier)) continue;
      if (declaration.extensions.empty() || !Conforms(identifier, type, 0)) continue;
      const std::string extension = Lower(declaration.extensions.front());
      if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
        extensions.push_back(extension);
    }
  };
  collect(DeclaredTypes(), false);
  collect(BuiltInTypes(), true);
  return extensions;
}

void UniformType::declareType(const std::string& identifier, const std::vector<std::string>& extensions,
                              const std::vector<std::string>& conformsTo) {
  std::lock_guard<std::mutex> hold(DeclaredLock());
  // Replaces an earlier declaration whole, without merging extensions or parents. Parents are not
  // checked here; an unknown one simply ends that branch of the search.
  DeclaredTypes()[identifier] = TypeDeclaration{extensions, conformsTo};
}

void UniformType::resetDeclaredTypes() {
  std::lock_guard<std::mutex> hold(DeclaredLock());
  DeclaredTypes().clear();
}

}  // namespace ns
