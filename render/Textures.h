// Textures of the render core and the pool of tile textures.
//
// A texture has power-of-two storage; its texture-coordinate rectangle selects the used
// part, and texture row 0 is the image's bottom row. The frame context keeps the tile
// pool: the map view's visual tiles draw from its entries and the tile context renders
// into them (the two GL contexts share their textures). Textures and the pool are used on
// the thread of the context that made them.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

#include "base/Image.h"

struct r_context_t;

enum : uint8_t {
  R_TEXTURE_HAS_ALPHA = 0x01,
  R_TEXTURE_PREMULTIPLIED = 0x02,  // only together with R_TEXTURE_HAS_ALPHA
  R_TEXTURE_REPEAT_X = 0x04,       // width a power of two and wrap-s GL_REPEAT
  R_TEXTURE_REPEAT_Y = 0x08,       // height a power of two and wrap-t GL_REPEAT
};

// One GL texture; a plain record allocated with malloc.
struct r_texture {
  GLuint name;
  GLenum format;  // GL_ALPHA, GL_RGB, GL_RGBA, GL_LUMINANCE or GL_LUMINANCE_ALPHA
  int32_t allocWidth, allocHeight;
  int32_t width, height;  // used size
  float minS, minT, maxS, maxT;
  GLint magFilter, minFilter;  // as last set
  uint8_t flags;
};

// The render target of one map tile.
struct r_tile {
  r_texture* texture;
  void* user;          // the owner's visual tile
  r_context_t* pool;   // the context whose pool holds the entry while it is handed out
  int32_t index;       // the pool index while handed out; kStandaloneTile or kFreePoolEntry
  r_context_t* maker;  // the context that made a standalone tile, which frees it at the latest
};

constexpr int32_t kStandaloneTile = -1;  // made when the pool was exhausted
constexpr int32_t kFreePoolEntry = -2;   // a pool entry not handed out

r_texture* R_CreateTexture(r_context_t* ctx, GLenum format, GLint magFilter, GLint minFilter, GLint wrapS, GLint wrapT,
                           int width, int height, bool premultiplied);
void R_UploadTexture(r_context_t* ctx, r_texture* texture, GLenum format, GLenum type, const void* pixels, int x, int y,
                     int width, int height);
void R_DestroyTexture(r_context_t* ctx, r_texture* texture);
// A premultiplied GL_RGBA texture (GL_RGB without alpha), upright in GL's bottom-up
// texture space, nearest filtering and repeat wrapping; null on any failure.
r_texture* R_CreateTextureFromImage(r_context_t* ctx, const r_image* image);

// 0 success, 1 a texture failed, 64 out of memory.
int R_InitTilePool(r_context_t* ctx);
// A pool entry, or a standalone tile when the pool is exhausted; null on failure.
r_tile* R_AllocTile(r_context_t* ctx);
// A pool entry goes back to the pool of the context that handed it out; a standalone
// tile is destroyed with ctx. Freeing an entry twice does nothing.
void R_FreeTile(r_context_t* ctx, r_tile* tile);
void R_SetTargetUser(r_tile* target, void* user);
void* R_GetTargetUser(const r_tile* target);
// The smallest power of two not below value (1 for values up to 1), at most 2^30.
int r_next_power_of_two(int value);

// Releases the pool's textures and storage; entries still handed out become invalid.
void r_destroy_tile_pool(r_context_t* ctx);
// Destroys the standalone tiles the context made that are still handed out.
void r_destroy_standalone_tiles(r_context_t* ctx);
