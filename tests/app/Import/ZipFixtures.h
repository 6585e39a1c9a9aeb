// Writes zip files for the import tests, as a Unix zip tool would: "version made by"
// host 3 and the Unix mode in the high half of the external attributes, so that links
// and special files can be written too.
#pragma once

#include <zip.h>
#include <zlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testfixtures {

struct ZipEntry {
  std::string name;
  std::string data;
  unsigned mode = 0100644;  // Unix mode stored in the external attributes
};

inline void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const ZipEntry& entry : entries) {
    zip_fileinfo info{};
    info.external_fa = static_cast<uLong>(entry.mode) << 16;
    ASSERT_EQ(zipOpenNewFileInZip4(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                   (3u << 8) | 20u, 0),
              ZIP_OK);
    if (!entry.data.empty()) {
      ASSERT_EQ(zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())), ZIP_OK);
    }
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

}  // namespace testfixtures
