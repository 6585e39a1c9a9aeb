/*
 * Checks how file extensions map to type identifiers and how types conform to broader ones, first
 * with the built-in types alone, then with types declared at run time. Both tests go through
 * static calls, so what declareType adds is shared by the whole process. The second test therefore
 * ends with resetDeclaredTypes and checks that the built-in answers are back; without that, "txt"
 * would still mean the declared type in later tests.
 */
#include "platform/ns/UniformType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ns::UniformType;

TEST(UniformTypeTest, ExtensionsAndConformance) {
  EXPECT_EQ(UniformType::preferredIdentifierForExtension("CSV"), "public.comma-separated-values-text");
  EXPECT_EQ(UniformType::preferredIdentifierForExtension("Gpx"), "com.quenvale.gpx");
  EXPECT_EQ(UniformType::preferredIdentifierForExtension("orvanta-archive"), "com.quenvale.orvanta-archive");
  EXPECT_EQ(UniformType::preferredIdentifierForExtension("txt"), "public.plain-text");
  EXPECT_EQ(UniformType::preferredIdentifierForExtension(""), std::nullopt);
  EXPECT_EQ(UniformType::preferredIdentifierForExtension("xyz123"), std::nullopt);

  EXPECT_TRUE(UniformType::conformsTo("com.quenvale.gpx", "public.xml"));
  EXPECT_TRUE(UniformType::conformsTo("com.quenvale.gpx", "public.data"));
  // A zip is of the zip type the import asks for, and an archive.
  EXPECT_TRUE(UniformType::conformsTo("public.zip-archive", "com.pkware.zip-archive"));
  EXPECT_TRUE(UniformType::conformsTo("public.zip-archive", "public.archive"));
  EXPECT_TRUE(UniformType::conformsTo("public.plain-text", "public.plain-text"));
  EXPECT_FALSE(UniformType::conformsTo("public.plain-text", "public.comma-separated-values-text"));
  EXPECT_FALSE(UniformType::conformsTo("public.xml", "com.quenvale.gpx"));
  EXPECT_FALSE(UniformType::conformsTo("unknown.type", "public.data"));

  // What a picker of a kind names as the files it offers.
  using Extensions = std::vector<std::string>;
  EXPECT_EQ(UniformType::preferredExtensionsConformingTo("com.pkware.zip-archive"), Extensions{"zip"});
  EXPECT_EQ(UniformType::preferredExtensionsConformingTo("public.xml"), (Extensions{"gpx", "xml"}));
  // The preferred extension is spelled with an underscore, yet the hyphenated spelling above finds
  // the same type.
  EXPECT_EQ(UniformType::preferredExtensionsConformingTo("com.quenvale.orvanta-archive"),
            Extensions{"orvanta_archive"});
  EXPECT_TRUE(UniformType::preferredExtensionsConformingTo("unknown.type").empty());
}

TEST(UniformTypeTest, DeclaredTypesWinAndCyclesEnd) {
  // Takes "txt" over from public.plain-text. "PINS" is given in capitals but is found and listed
  // as "pins".
  UniformType::declareType("org.example.pins", {"PINS", "txt"}, {"public.comma-separated-values-text"});
  EXPECT_EQ(UniformType::preferredIdentifierForExtension("pins"), "org.example.pins");
  EXPECT_EQ(UniformType::preferredIdentifierForExtension("TXT"), "org.example.pins");
  // The declaration names only the comma-separated type as parent; public.text is reached through
  // that one.
  EXPECT_TRUE(UniformType::conformsTo("org.example.pins", "public.text"));
  EXPECT_EQ(UniformType::preferredExtensionsConformingTo("public.comma-separated-values-text"),
            (std::vector<std::string>{"pins", "csv"}));

  // Each type names the other as its parent, so the walk upwards comes back to its start without
  // meeting public.data and has to stop there.
  UniformType::declareType("org.example.a", {}, {"org.example.b"});
  UniformType::declareType("org.example.b", {}, {"org.example.a"});
  EXPECT_FALSE(UniformType::conformsTo("org.example.a", "public.data"));

  UniformType::resetDeclaredTypes();
  EXPECT_EQ(UniformType::preferredIdentifierForExtension("pins"), std::nullopt);
  EXPECT_EQ(UniformType::preferredIdentifierForExtension("txt"), "public.plain-text");
}

}  // namespace
