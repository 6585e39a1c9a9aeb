// The photo library over a folder (PNG and JPEG pictures, albums as subfolders, changes
// on the library's queue), the permission states, and the emoji detector.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ns/EmojiDetector.h"
#include "platform/photos/FolderAssetSource.h"
#include "platform/ui/Image.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A baseline JPEG of one colour.
void WriteJPEG(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  // Binary mode, so that no platform translates bytes of the compressed data.
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // The error handler must be in place before jpeg_create_compress, which already reports through
  // it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults are derived from the input colour space, so that has to be set before this call,
  // and the quality after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  // All rows are alike, so one row of three bytes per pixel is built and written again for each
  // scanline.
  std::vector<uint8_t> row(size_t(width) * 3);
  for (int x = 0; x < width; ++x) {
    row[x * 3] = r;
    row[x * 3 + 1] = g;
    row[x * 3 + 2] = b;
  }
  // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Writes out the remaining data and the end marker, so the file may be closed only after it.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// Every byte is 255, which makes an opaque white picture.
std::shared_ptr<ui::Image> Solid(int width, int height) {
  std::vector<uint8_t> rgba(size_t(width) * height * 4, 255);
  return ui::Image::imageWithRGBA(width, height, rgba.data());
}

// Gives each test its own picture folder with two real pictures, one in a subfolder, and two files
// that must not count as pictures. The folder is a child of the temporary directory, so a test can
// also place files beside it, outside the library. The members depend on one another in the order
// declared: the directory gives the root path, and the root path gives the library.
class PhotoFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    // Creates the root folder as well, as the parent of "Trips".
    fs::create_directories(root_ / "Trips");
    WriteJPEG((root_ / "Trips" / "wide.jpg").string(), 200, 100, 10, 120, 220);
    ASSERT_TRUE(Solid(40, 80)->writePNG((root_ / "tall.png").string()));
    std::FILE* text = std::fopen((root_ / "notes.txt").c_str(), "w");
    std::fputs("not a picture", text);
    std::fclose(text);
    // The extension says picture but the content does not, so a check by name alone would let it
    // through.
    std::FILE* broken = std::fopen((root_ / "broken.jpg").c_str(), "w");
    std::fputs("not a jpeg", broken);
    std::fclose(broken);
  }

  testsupport::TempDir dir_;
  fs::path root_ = fs::path(dir_.file("Pictures"));
  photos::FolderAssetSource library_{root_.string()};
};

TEST_F(PhotoFolderTest, AssetsArePicturesInsideTheFolderInTheOrderAsked) {
  // Identifiers are paths relative to the folder. Those that are missing, are no picture or lead
  // outside it are skipped without leaving a gap, so "Trips/wide.jpg", asked for last, comes
  // second.
  auto assets = library_.fetchAssetsWithLocalIdentifiers(
      {"tall.png", "missing.png", "notes.txt", "broken.jpg", "../outside.png", "/etc/passwd", "Trips/wide.jpg"});
  ASSERT_EQ(assets.size(), 2u);
  EXPECT_EQ(assets[0]->localIdentifier(), "tall.png");
  EXPECT_EQ(assets[0]->pixelWidth(), 40);
  EXPECT_EQ(assets[1]->localIdentifier(), "Trips/wide.jpg");
  EXPECT_EQ(assets[1]->pixelWidth(), 200);
  EXPECT_EQ(assets[1]->pixelHeight(), 100);
}

TEST_F(PhotoFolderTest, ThumbnailsFillOrFitTheTargetAndJPEGColoursSurvive) {
  auto wide = library_.fetchAssetsWithLocalIdentifiers({"Trips/wide.jpg"}).at(0);
  struct Case {
    photos::ImageContentMode mode;
    int width, height;
  };
  // The source is 200 by 100. Filling 50 by 50 scales by a half to 100 by 50 and keeps 50 of the
  // width; fitting scales by a quarter to 50 by 25.
  for (const Case& c :
       {Case{photos::ImageContentMode::AspectFill, 50, 50}, Case{photos::ImageContentMode::AspectFit, 50, 25}}) {
    std::shared_ptr<ui::Image> got;
    // The handler writes to a local that is read on the next lines, so the library has to answer
    // before requestImage returns.
    library_.requestImage(*wide, {50, 50}, c.mode, {},
                          [&](std::shared_ptr<ui::Image> image, const photos::ImageResultInfo&) { got = image; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->pixelWidth(), c.width);
    EXPECT_EQ(got->pixelHeight(), c.height);
    const uint32_t pixel = got->rgbaAt(got->pixelWidth() / 2, got->pixelHeight() / 2);
    // Red sits in the top byte. JPEG is lossy, so each channel may be off by up to 3 from the
    // colour written.
    EXPECT_NEAR(int(pixel >> 24 & 0xff), 10, 3);
    EXPECT_NEAR(int(pixel >> 16 & 0xff), 120, 3);
    EXPECT_NEAR(int(pixel >> 8 & 0xff), 220, 3);
  }
  // A synchronous request through the image manager answers before it returns.
  photos::setAssetSource(std::make_shared<photos::FolderAssetSource>(root_.string()));
  photos::ImageRequestOptions options;
  options.synchronous = true;
  std::shared_ptr<ui::Image> got;
  photos::CachingImageManager::create()->requestImageForAsset(
      wide, {20, 20}, photos::ImageContentMode::AspectFill, options,
      [&](std::shared_ptr<ui::Image> image, const photos::ImageResultInfo&) { got = image; });
  // Uninstalled before the assertion, which returns on failure and would otherwise leave the
  // source in place for later tests.
  photos::setAssetSource(nullptr);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->pixelWidth(), 20);
}

TEST_F(PhotoFolderTest, AlbumChangesCreateTheFolderOnceAndFileBothKindsOfPicture) {
  EXPECT_TRUE(library_.fetchAlbumsWithTitle("Orvanta").empty());
  photos::AlbumChangeRequest change;
  // There is no album identifier yet, so the title is what names the folder to create.
  change.albumTitle = "Orvanta";
  change.newImage = Solid(8, 8);
  change.assetsToAdd = {"Trips/wide.jpg"};
  photos::AlbumChangeResult result = library_.performAlbumChange(change);
  ASSERT_TRUE(result.success) << result.error;
  EXPECT_EQ(result.createdAssetIdentifier, "Orvanta/IMG_1.png");
  ASSERT_EQ(library_.fetchAlbumsWithTitle("Orvanta").size(), 1u);
  EXPECT_TRUE(fs::exists(root_ / "Orvanta" / "wide.jpg"));

  // The album found is edited, not made again; a picture already there stays once.
  change.albumIdentifier = library_.fetchAlbumsWithTitle("Orvanta")[0].localIdentifier;
  result = library_.performAlbumChange(change);
  ASSERT_TRUE(result.success) << result.error;
  EXPECT_EQ(result.createdAssetIdentifier, "Orvanta/IMG_2.png");
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ / "Orvanta")) ++files;
  // IMG_1.png, IMG_2.png and a single wide.jpg: new images are numbered onwards, while the
  // repeated asset adds no file.
  EXPECT_EQ(files, 3u);

  // An asset that cannot be found makes the change fail, even though the album itself exists.
  change.assetsToAdd = {"missing.png"};
  change.newImage = nullptr;
  EXPECT_FALSE(library_.performAlbumChange(change).success);
  change.albumIdentifier = "../elsewhere";
  EXPECT_FALSE(library_.performAlbumChange(change).success);
}

// A picture file from outside is copied in as it is; the same picture again is the one
// there, another of the same name gets its own; a file that is no picture is refused.
TEST_F(PhotoFolderTest, APictureFileFromOutsideIsCopiedInAsItIs) {
  // "Downloads" lies beside "Pictures" in the temporary directory, so the file is outside the
  // library.
  const std::string outside = dir_.file("Downloads/wide.jpg");
  fs::create_directories(fs::path(outside).parent_path());
  WriteJPEG(outside, 30, 20, 200, 10, 10);
  photos::AlbumChangeRequest change;
  change.newImageFile = outside;
  // Without an album the file goes into the root folder, where no wide.jpg exists yet, so it keeps
  // its name.
  photos::AlbumChangeResult result = library_.performAlbumChange(change);
  ASSERT_TRUE(result.success) << result.error;
  EXPECT_EQ(result.createdAssetIdentifier, "wide.jpg");
  // Equal bytes show that the picture was not decoded and encoded again.
  EXPECT_EQ(testsupport::ReadFile((root_ / "wide.jpg").string()), testsupport::ReadFile(outside));
  EXPECT_EQ(library_.performAlbumChange(change).createdAssetIdentifier, "wide.jpg");

  // Into an album, beside a different picture of the same name.
  WriteJPEG(outside, 30, 20, 10, 200, 10);
  // SetUp already put a different wide.jpg into "Trips", so the name is taken there and the copy
  // becomes wide-2.jpg.
  change.albumTitle = "Trips";
  result = library_.performAlbumChange(change);
  ASSERT_TRUE(result.success) << result.error;
  EXPECT_EQ(result.createdAssetIdentifier, "Trips/wide-2.jpg");
  // With the original gone, the assets found next can only be the copies.
  fs::remove(outside);
  EXPECT_EQ(library_.fetchAssetsWithLocalIdentifiers({"wide.jpg", "Trips/wide-2.jpg"}).size(), 2u);

  change.albumTitle.clear();
  // Three ways to be no picture: the first file has just been deleted, the second is text, and the
  // third has only the extension of one.
  for (const std::string& refused : {outside, (root_ / "notes.txt").string(), (root_ / "broken.jpg").string()}) {
    change.newImageFile = refused;
    EXPECT_FALSE(library_.performAlbumChange(change).success) << refused;
  }
}

TEST_F(PhotoFolderTest, ChangesRunOnTheLibrarysQueueAndWithoutALibraryFail) {
  photos::setAssetSource(nullptr);
  // success starts as true, so the final check passes only if the handler really reported a
  // failure.
  bool done = false, success = true;
  photos::performChanges({}, [&](const photos::AlbumChangeResult& result) {
    success = result.success;
    done = true;
  });
  ASSERT_TRUE(testsupport::waitFor([&] { return done; }));
  EXPECT_FALSE(success);
}

TEST(EmojiDetector, CountsUserPerceivedEmoji) {
  struct Case {
    const char* text;
    bool contains, only;
    size_t count;
  };
  // Digits, "#" and "*" alone do not count, and empty text does not consist of emoji only. A thumb
  // with its skin tone spans two code points yet counts as one.
  for (const Case& c : {Case{"", false, false, 0}, Case{"abc", false, false, 0}, Case{"123#*", false, false, 0},
                        Case{"\xF0\x9F\x8D\x95", true, true, 1}, Case{"a\xF0\x9F\x8D\x95", true, false, 1},
                        Case{"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", true, true, 1},  // a thumb with skin tone
                        Case{"1\xEF\xB8\x8F\xE2\x83\xA3", true, true, 1},         // a keycap
                        Case{"\xE2\x9D\xA4", false, false, 0},                    // a heart as text
                        Case{"\xE2\x9D\xA4\xEF\xB8\x8F\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1", true, true, 2}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ns::containsEmoji(c.text), c.contains);
    EXPECT_EQ(ns::consistsOfEmojiOnly(c.text), c.only);
    EXPECT_EQ(ns::emojiCount(c.text), c.count);
  }
}

}  // namespace
