/*
 * Serves a photo library straight from a directory tree: identifiers are relative paths, and the
 * file system is read afresh on each call, so there is no index or cache to keep in step.
 * Identifiers and album names go through pathOf, which turns them into a path under the root or an
 * empty string that callers treat as "no such thing". Reading picks a decoder by file extension
 * and then scales the decoded picture down to the requested size. Changes create the album folder
 * first, then write or copy the new picture, then link the added ones, and a name clash is settled
 * by comparing contents before a number is appended.
 */
#include "platform/photos/FolderAssetSource.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/ns/Sandbox.h"
#include "platform/ui/Image.h"

namespace photos {

namespace fs = std::filesystem;

namespace {

// The parameter is unsigned char because tolower is undefined for negative values, which plain
// char can give for bytes of a UTF-8 name.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

bool IsJPEG(const std::string& path) {
  const std::string extension = Lower(fs::path(path).extension().string());
  return extension == ".jpg" || extension == ".jpeg";
}

// Only the name counts here; whether the contents decode shows when the picture is read.
bool IsPicture(const std::string& path) { return IsJPEG(path) || Lower(fs::path(path).extension().string()) == ".png"; }

// The manager has to stay the first member: error_exit gets only a pointer to it and casts that
// back to the whole struct to reach the jump buffer.
struct JPEGError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg reports a broken file through a jump out of the decoder.
std::shared_ptr<ui::Image> ReadJPEG(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  // Zeroed so that jpeg_destroy_decompress is harmless even when the jump comes from
  // jpeg_create_decompress itself.
  jpeg_decompress_struct info{};
  JPEGError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<JPEGError*>(common->err)->jump, 1);
  };
  // Declared before the jump point: a jump back must skip no destructor.
  std::vector<uint8_t> rgba, row;
  // Set before the first decoder call, since each of them may end in error_exit. Any such failure
  // lands here, frees the decoder and the file, and gives null.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Has to stand between reading the header, which sets the default colour space, and starting,
  // which fixes it. Greyscale files are thereby expanded to three channels, matching the row size
  // below.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const int width = int(info.output_width), height = int(info.output_height);
  rgba.resize(size_t(width) * height * 4);
  row.resize(size_t(width) * 3);
  while (info.output_scanline < info.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    const size_t y = info.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < width; ++x) {
      // Four bytes per pixel, rows without padding: with width 10, pixel x = 3 of row y = 2 starts
      // at (2 * 10 + 3) * 4 = 92.
      uint8_t* out = &rgba[(y * width + x) * 4];
      out[0] = row[x * 3];
      out[1] = row[x * 3 + 1];
      out[2] = row[x * 3 + 2];
      out[3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return ui::Image::imageWithRGBA(width, height, rgba.data());
}

// The picture drawn at the target size in pixels: fit keeps all of it inside, fill covers
// the size and crops the middle; a picture smaller than the target stays as it is.
std::shared_ptr<ui::Image> Scaled(const std::shared_ptr<ui::Image>& image, ui::Size target, ImageContentMode mode) {
  // A size that is not positive, such as ImageManagerMaximumSize (-1, -1), asks for the picture
  // unscaled.
  if (target.width <= 0 || target.height <= 0) return image;
  const double width = image->pixelWidth(), height = image->pixelHeight();
  const double sx = target.width / width, sy = target.height / height;
  // For 4000x3000 into 200x200 the ratios are 0.05 and 0.0667. Fit takes the smaller and gives
  // 200x150; fill takes the larger, giving 267x200 before the crop to 200x200.
  const double factor = mode == ImageContentMode::AspectFill ? std::max(sx, sy) : std::min(sx, sy);
  if (factor >= 1) return image;
  // Rounded to the nearest pixel, and at least 1 so that a very long, thin picture does not lose a
  // whole side.
  int outWidth = std::max(1, int(width * factor + 0.5)), outHeight = std::max(1, int(height * factor + 0.5));
  if (mode == ImageContentMode::AspectFill) {
    outWidth = std::min(outWidth, std::max(1, int(target.width + 0.5)));
    outHeight = std::min(outHeight, std::max(1, int(target.height + 0.5)));
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, outWidth, outHeight);
  cairo_t* cr = cairo_create(surface);
  // Centres the scaled picture. In the fill example the offset is (200 - 266.7) / 2, about -33, so
  // equal strips fall off left and right. It must come before the scale, as the offset is in
  // output pixels.
  cairo_translate(cr, (outWidth - width * factor) / 2, (outHeight - height * factor) / 2);
  cairo_scale(cr, factor, factor);
  cairo_set_source_surface(cr, image->surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return ui::Image::adoptSurface(surface, 1);
}

// The four-iterator form of equal also requires the same length, so a file that is a prefix of the
// other differs. A file that cannot be opened counts as different.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  return x && y && std::equal(std::istreambuf_iterator<char>(x), {}, std::istreambuf_iterator<char>(y), {});
}

}  // namespace

std::shared_ptr<FolderAssetSource> FolderAssetSource::inHomePictures() {
  return std::make_shared<FolderAssetSource>((fs::path(ns::Sandbox::home()) / "Pictures").string());
}

// "Trips/harbour.png" becomes root/Trips/harbour.png. Absolute paths are refused because joining
// one would replace the root, and ".." because it could climb out; refusing "." too keeps it from
// naming the root as an album.
std::string FolderAssetSource::pathOf(const std::string& identifier) const {
  const fs::path relative(identifier);
  if (identifier.empty() || relative.is_absolute()) return {};
  for (const fs::path& part : relative) {
    if (part == ".." || part == ".") return {};
  }
  return (fs::path(root_) / relative).string();
}

bool FolderAssetSource::isPicture(const std::string& path) { return IsPicture(path); }

std::shared_ptr<ui::Image> FolderAssetSource::readPicture(const std::string& path) {
  return IsJPEG(path) ? ReadJPEG(path) : ui::Image::imageWithContentsOfFile(path);
}

// Identifiers that are malformed, absent or undecodable are skipped, so the result may be shorter
// than the input and must not be matched by index. Each picture is fully decoded just to learn its
// pixel size.
std::vector<std::shared_ptr<Asset>> FolderAssetSource::fetchAssetsWithLocalIdentifiers(
    const std::vector<std::string>& identifiers) {
  std::vector<std::shared_ptr<Asset>> assets;
  for (const std::string& identifier : identifiers) {
    const std::string path = pathOf(identifier);
    std::error_code error;
    if (path.empty() || !IsPicture(path) || !fs::is_regular_file(path, error)) continue;
    std::shared_ptr<ui::Image> picture = readPicture(path);
    if (!picture) continue;
    assets.push_back(std::make_shared<Asset>(identifier, picture->pixelWidth(), picture->pixelHeight()));
  }
  return assets;
}

// The options are not consulted, since the one delivery is final and happens before the return,
// which suits synchronous requests as well.
void FolderAssetSource::requestImage(const Asset& asset, ui::Size targetSize, ImageContentMode mode,
                                     const ImageRequestOptions&, ImageResultHandler deliver) {
  const std::string path = pathOf(asset.localIdentifier());
  std::shared_ptr<ui::Image> picture = path.empty() ? nullptr : readPicture(path);
  if (!picture) {
    deliver(nullptr, ImageResultInfo{false, "The picture cannot be read."});
    return;
  }
  deliver(Scaled(picture, targetSize, mode), ImageResultInfo{});
}

// Yields at most one album, whose identifier is its title. A slash is refused because only folders
// directly under the root are albums.
std::vector<AssetCollection> FolderAssetSource::fetchAlbumsWithTitle(const std::string& title) {
  std::error_code error;
  const std::string path = pathOf(title);
  if (path.empty() || title.find('/') != std::string::npos || !fs::is_directory(path, error)) return {};
  return {AssetCollection{title, title}};
}

AlbumChangeResult FolderAssetSource::performAlbumChange(const AlbumChangeRequest& change) {
  // The identifier wins over the title; both name a folder, so either is handled the same way from
  // here on.
  const std::string album = change.albumIdentifier.empty() ? change.albumTitle : change.albumIdentifier;
  // Without an album a new picture goes into the library's own folder.
  const std::string folder = album.empty() ? root_ : pathOf(album);
  if (folder.empty() || album.find('/') != std::string::npos) return {false, "No such album: " + album, {}};
  std::error_code error;
  // Makes the folder of a new album; one that exists already is no error.
  fs::create_directories(folder, error);
  if (error) return {false, error.message(), {}};

  AlbumChangeResult result{true, {}, {}};
  if (change.newImage) {
    fs::path file;
    // Takes the lowest free number, so a gap left by a deleted picture is filled again.
    for (int number = 1;; ++number) {
      file = fs::path(folder) / ("IMG_" + std::to_string(number) + ".png");
      if (!fs::exists(file, error)) break;
    }
    if (!change.newImage->writePNG(file.string())) return {false, "The picture cannot be written.", {}};
    // With no album the path is just "IMG_1.png"; with album "Trips" it is "Trips/IMG_1.png", the
    // form pathOf reads back.
    result.createdAssetIdentifier = (fs::path(album) / file.filename()).string();
  } else if (!change.newImageFile.empty()) {
    const fs::path source(change.newImageFile);
    // Decoded once before copying, so that a broken file does not enter the library under a
    // picture's name.
    if (!IsPicture(source.string()) || !fs::is_regular_file(source, error) || !readPicture(source.string()))
      return {false, "The picture cannot be read.", {}};
    const fs::path name = source.filename();
    fs::path target = fs::path(folder) / name;
    // Stops at a free name or at a file with the same contents. If a different beach.jpg is there,
    // beach-2.jpg is tried next, then beach-3.jpg.
    for (int number = 2; fs::exists(target, error) && !SameFile(source, target); ++number)
      target = fs::path(folder) / (name.stem().string() + "-" + std::to_string(number) + name.extension().string());
    // A target that still exists here is identical to the source, so nothing is copied and its
    // identifier is returned.
    if (!fs::exists(target, error)) {
      fs::copy_file(source, target, error);
      if (error) {
        std::error_code ignored;
        // Clears away a partly written copy; the separate error code keeps the result of the
        // removal out of the way.
        fs::remove(target, ignored);
        return {false, "The picture cannot be written.", {}};
      }
    }
    result.createdAssetIdentifier = (fs::path(album) / target.filename()).string();
  }
  // Every picture is in the library already.
  if (album.empty()) return result;
  for (const std::string& identifier : change.assetsToAdd) {
    const std::string source = pathOf(identifier);
    if (source.empty() || !fs::is_regular_file(source, error)) return {false, "No such picture: " + identifier, {}};
    if (fs::path(identifier).parent_path() == album) continue;  // already in the album
    const fs::path name = fs::path(identifier).filename();
    fs::path target = fs::path(folder) / name;
    for (int number = 2; fs::exists(target, error) && !SameFile(source, target); ++number) {
      target = fs::path(folder) / (name.stem().string() + "-" + std::to_string(number) + name.extension().string());
    }
    // The loop ended on an equal file, so the album has this picture already.
    if (fs::exists(target, error)) continue;
    fs::create_hard_link(source, target, error);
    // Linking fails, for instance, across file systems. The copy then overwrites the error code,
    // so the check below sees only a failure of both.
    if (error) fs::copy_file(source, target, error);
    if (error) return {false, error.message(), {}};
  }
  return result;
}

}  // namespace photos
