/*
 * Builds pictures from PNG bytes, PNG files and raw RGBA rows, and gives their pixels back as
 * straight RGBA or PNG. A lookup by name runs through the file loader and the PNG decoder to
 * adoptSurface(), which brings the surface to ARGB32, while imageWithRGBA() fills an ARGB32
 * surface itself. Cairo keeps each pixel as a native-endian 32-bit word with colour premultiplied
 * by alpha, so colour is multiplied on the way in and divided on the way out. Each Image owns one
 * surface reference and drops it in its destructor. Loading failures come back as null and
 * encoding failures as an empty string.
 */
#include "platform/ui/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/ns/Bundle.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {

// Cursor over the PNG bytes; offset never passes data.size(), so the subtraction in ReadChunk()
// cannot wrap.
struct ReadState {
  std::string_view data;
  size_t offset = 0;
};

cairo_status_t ReadChunk(void* closure, unsigned char* out, unsigned int length) {
  auto* state = static_cast<ReadState*>(closure);
  // Cairo expects exactly length bytes or an error, so a truncated PNG fails here instead of
  // giving a partial chunk.
  if (state->data.size() - state->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, state->data.data() + state->offset, length);
  state->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WriteChunk(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Every image is ARGB32, so pixels can be read one way; PNGs without alpha load as RGB24.
cairo_surface_t* ToARGB32(cairo_surface_t* surface) {
  // The caller's reference goes in and comes back on the returned surface. After a conversion the
  // argument has been released and must not be used again.
  if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32) return surface;
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  cairo_surface_t* converted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(converted);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return converted;
}

double ScaleFromFileName(const std::string& path) {
  const std::string stem = std::filesystem::path(path).stem().string();
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) return 3;
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) return 2;
  return 1;
}

}  // namespace

// Takes over the caller's reference to the surface. A scale of zero or less becomes 1, so size()
// never divides by zero.
Image::Image(cairo_surface_t* surface, double scale)
    : surface_(surface),
      scale_(scale > 0 ? scale : 1),
      pixelWidth_(cairo_image_surface_get_width(surface)),
      pixelHeight_(cairo_image_surface_get_height(surface)) {}

Image::~Image() { cairo_surface_destroy(surface_); }

// Consumes the surface even when it returns null, so a caller must not destroy it afterwards.
std::shared_ptr<Image> Image::adoptSurface(cairo_surface_t* surface, double scale) {
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    if (surface) cairo_surface_destroy(surface);
    return nullptr;
  }
  // Pending cairo drawing has to reach the pixel memory before rgbaAt() reads it directly.
  cairo_surface_flush(surface);
  return std::shared_ptr<Image>(new Image(ToARGB32(surface), scale));
}

std::shared_ptr<Image> Image::imageWithData(std::string_view png, double scale) {
  ReadState state{png};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadChunk, &state);
  // Cairo reports a bad PNG through a surface in an error state, not a null pointer, and that
  // surface still has to be released.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return adoptSurface(surface, scale);
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The temporary string lives until this full expression ends, which covers the decoding that
  // views it.
  return imageWithData(bytes.str(), ScaleFromFileName(path));
}

std::shared_ptr<Image> Image::imageWithRGBA(int pixelWidth, int pixelHeight, const uint8_t* rgba, double scale) {
  if (pixelWidth <= 0 || pixelHeight <= 0 || !rgba) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < pixelHeight; ++y) {
    // Rows are found by cairo's stride; the size_t cast keeps the byte offset from overflowing int
    // on large images.
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < pixelWidth; ++x) {
      const uint8_t* p = rgba + (static_cast<size_t>(y) * pixelWidth + x) * 4;
      const uint32_t a = p[3];
      // Premultiplies with rounding to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255
      // = 100.
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
    }
  }
  // Cairo must be told that the pixels changed behind its back, as it must be flushed before
  // direct access.
  cairo_surface_mark_dirty(surface);
  return std::shared_ptr<Image>(new Image(surface, scale));
}

std::shared_ptr<Image> Image::named(const std::string& name) {
  static std::map<std::string, std::shared_ptr<Image>> cache;
  // Joining an absolute path would replace the resource root altogether. Any ".." is refused, even
  // inside a longer file name.
  if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') return nullptr;
  std::string base = name;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);

  const std::string root = ns::Bundle::mainBundle()->resourcePath();
  const int screen = static_cast<int>(std::lround(Screen::mainScreen()->scale()));
  // On a screen of scale 2 the order is 2, 3, 1; the screen's own scale is skipped in the loop so
  // that it is tried once.
  std::vector<int> scales{screen};
  for (int s : {3, 2, 1}) {
    if (s != screen) scales.push_back(s);
  }
  for (int s : scales) {
    const std::string file = s == 1 ? base + ".png" : base + "@" + std::to_string(s) + "x.png";
    const std::string path = (std::filesystem::path(root) / file).string();
    // The key is the full path, scale suffix included. Misses are not remembered, so a file absent
    // at the preferred scale is checked on disk again at each call before a cached fallback is
    // reached.
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    auto image = imageWithContentsOfFile(path);
    // A file that does not decode counts as absent, and the next scale is tried.
    if (!image) continue;
    cache[path] = image;
    return image;
  }
  return nullptr;
}

// Copies the pixels, because each Image releases its own surface. The pixels are not turned; only
// the tag differs, set before the new image is handed out.
std::shared_ptr<Image> Image::imageWithOrientation(ImageOrientation orientation) const {
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto image = adoptSurface(copy, scale_);
  if (image) image->orientation_ = orientation;
  return image;
}

uint32_t Image::rgbaAt(int x, int y) const {
  // Outside the image the answer is 0, the same as for a fully transparent pixel.
  if (x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return 0;
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const uint32_t p =
      reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_))[x];
  const uint32_t a = p >> 24;
  // Undoes the premultiplying with rounding: 100 at alpha 128 gives (25500 + 64) / 128 = 199, so a
  // stored 200 may not return exactly. Zero alpha has no colour to recover and would divide by
  // zero.
  auto un = [a](uint32_t c) { return a == 0 ? 0u : std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return (un((p >> 16) & 0xff) << 24) | (un((p >> 8) & 0xff) << 16) | (un(p & 0xff) << 8) | a;
}

// Writes bytes in the order R, G, B, A whatever the machine's byte order, the layout
// imageWithRGBA() takes.
std::vector<uint8_t> Image::rgbaPixels() const {
  std::vector<uint8_t> out(static_cast<size_t>(pixelWidth_) * pixelHeight_ * 4);
  size_t i = 0;
  for (int y = 0; y < pixelHeight_; ++y) {
    for (int x = 0; x < pixelWidth_; ++x) {
      const uint32_t p = rgbaAt(x, y);
      out[i++] = static_cast<uint8_t>(p >> 24);
      out[i++] = static_cast<uint8_t>(p >> 16);
      out[i++] = static_cast<uint8_t>(p >> 8);
      out[i++] = static_cast<uint8_t>(p);
    }
  }
  return out;
}

// Only pixels are encoded; the scale and the orientation tag are not written.
std::string Image::pngData() const {
  std::string out;
  if (cairo_surface_write_to_png_stream(surface_, WriteChunk, &out) != CAIRO_STATUS_SUCCESS) return {};
  return out;
}

bool Image::writePNG(const std::string& path) const {
  const std::string data = pngData();
  // Checked before the file is opened, since opening truncates it: a failed encoding leaves an
  // existing file as it was.
  if (data.empty()) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Flushing brings out errors on bytes still buffered; a failed open or write also shows in the
  // stream's state here.
  return static_cast<bool>(out.flush());
}

}  // namespace ui
