// The sprite record: one named icon or pattern image of the map (point symbols, shields,
// the location marker), held by name in the map view's sprite cache or in a stylesheet
// and handed to the renderer to become a texture.
//
// A sprite is created on the main thread holding its decoded image (state 1); the
// renderer replaces the image by a texture (state 2) or marks the sprite unusable
// (state 0). After that the renderer reads it from the tile queue without locks; nothing
// but the main thread changes it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "base/Geometry.h"
#include "base/Image.h"

struct r_texture;

enum : int32_t {
  kSpriteUnusable = 0,  // the renderer could not load it
  kSpriteImage = 1,     // the decoded image is held, no texture yet
  kSpriteTexture = 2,   // loaded into the renderer
};

// A decoded image owned by a sprite is one malloc'd block: the r_image header followed by
// its pixels, so free() releases both.
struct sprite_t {
  // Takes over the image; the size in points is the pixel size divided by the scale and
  // the sprite is anchored at its centre.
  sprite_t(std::string_view spriteName, r_image* decoded, int32_t pixelWidth, int32_t pixelHeight, float spriteScale)
      : state(kSpriteImage),
        name(spriteName),
        image(decoded),
        size{pixelWidth / spriteScale, pixelHeight / spriteScale},
        anchorOffset{-0.5f * size.x, -0.5f * size.y},
        collisionHalfExtent{0, 0},
        pixelSize{pixelWidth, pixelHeight},
        scale(spriteScale) {}

  // Releases an image still held; a texture belongs to the renderer, which unloads it
  // before the sprite goes.
  ~sprite_t() {
    if (state == kSpriteImage) releaseImage();
  }
  sprite_t(const sprite_t&) = delete;
  sprite_t& operator=(const sprite_t&) = delete;

  // Frees the held image and clears the field; the state is left to the caller.
  void releaseImage() {
    std::free(image);
    image = nullptr;
  }

  int32_t state;
  std::string name;
  union {
    r_image* image;      // state 1: owned
    r_texture* texture;  // state 2: the renderer's
  };
  Vec2<float> size;                    // points
  Vec2<float> anchorOffset;            // points, -1/2 the size
  Vec2<uint32_t> collisionHalfExtent;  // world units at the current zoom; 0 until cached
  Vec2<int32_t> pixelSize;
  float scale;  // pixels per point
};
