/*
 * Checks how an extension is matched to an import kind and how a kind maps back to a written
 * extension and a display name. Known extensions match in any case; others match through platform
 * types declared at run time with static calls, whose effect lasts until they are reset.
 */
#include "app/Import/FileType.h"

#include <gtest/gtest.h>

#include "platform/ns/UniformType.h"

namespace {

TEST(FileTypeTest, ExtensionsInAnyCase) {
  const struct {
    const char* extension;
    FileType type;
  } cases[] = {
      {"gpx", kFileTypeGPX},
      {"GPX", kFileTypeGPX},
      {"Gpx", kFileTypeGPX},
      {"CSV", kFileTypeCSV},
      {"orvanta_archive", kFileTypeOVArchive},
      {"Orvanta-Archive", kFileTypeOVArchive},
      {"zip", kFileTypeUnknown},
      {"txt", kFileTypeUnknown},
      {"", kFileTypeUnknown},
      {"xml", kFileTypeUnknown},
      {"gpx.bak", kFileTypeUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(FileTypeForExtension(c.extension), c.type) << c.extension;
}

TEST(FileTypeTest, PlatformTypesConformingToAKindCount) {
  ns::UniformType::declareType("org.example.pin-list", {"pins"}, {"public.comma-separated-values-text"});
  ns::UniformType::declareType("org.example.gpx-log", {"gpxlog"}, {"com.quenvale.gpx"});
  EXPECT_EQ(FileTypeForExtension("PINS"), kFileTypeCSV);
  EXPECT_EQ(FileTypeForExtension("gpxlog"), kFileTypeGPX);
  // Dropping the declarations shows that the match came from them: "pins" is CSV while its type is
  // declared and unknown afterwards.
  ns::UniformType::resetDeclaredTypes();
  EXPECT_EQ(FileTypeForExtension("pins"), kFileTypeUnknown);
}

TEST(FileTypeTest, WrittenExtensionsAndDisplayNames) {
  // Kinds with an extension run from 1 to 3, so 0, 4 and -1 probe both edges.
  EXPECT_EQ(ExtensionForFileType(0), nullptr);
  EXPECT_EQ(ExtensionForFileType(4), nullptr);
  EXPECT_EQ(ExtensionForFileType(-1), nullptr);
  EXPECT_STREQ(ExtensionForFileType(1), "csv");
  EXPECT_STREQ(ExtensionForFileType(2), "gpx");
  EXPECT_STREQ(ExtensionForFileType(3), "orvanta_archive");
  // Without a string table entry the upper-case extension stands for itself.
  EXPECT_EQ(FileTypeDisplayName("kml"), "KML");
}

}  // namespace
