/*
 * Creates, fills and frees GL textures and hands out tile render targets from a preallocated pool.
 * R_InitTilePool makes the entries' textures up front; R_AllocTile then takes entries off a free
 * stack and, once that is empty, makes standalone tiles recorded in the context's standaloneTiles.
 * R_FreeTile reads the tile's own pool, index and maker fields to decide which of the two ways
 * back applies. The free stack, poolUsed and the entries' fields describe the same state and have
 * to change together.
 */
#include "render/Textures.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <functional>
#include <vector>

#include "render/Context.h"
#include "render/GLState.h"

namespace {

bool HasAlpha(GLenum format) { return format == GL_ALPHA || format == GL_RGBA || format == GL_LUMINANCE_ALPHA; }

// Opaque RGB, since a finished tile needs no alpha; clamping keeps linear filtering at the storage
// edge from mixing in the opposite side.
r_texture* CreateTileTexture(r_context_t* ctx) {
  return R_CreateTexture(ctx, GL_RGB, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, ctx->tileWidth,
                         ctx->tileHeight, false);
}

bool IsPoolEntry(const r_context_t* ctx, const r_tile* tile) {
  if (!ctx->poolEntries) return false;
  // The tile may lie outside the pool's array, where a plain < between pointers has no specified
  // result; std::less gives a total order.
  std::less<const r_tile*> before;
  return !before(tile, ctx->poolEntries) && before(tile, ctx->poolEntries + ctx->poolSize);
}

// The free stack, poolFree[poolUsed..poolSize), names each entry that is not handed out
// exactly once, and the entries handed out are the other poolUsed ones. Debug and test
// builds check it after every change; release builds compile the check out.
void AssertTilePoolInStep([[maybe_unused]] const r_context_t* ctx) {
#ifndef NDEBUG
  assert(ctx->poolUsed >= 0 && ctx->poolUsed <= ctx->poolSize);
  std::vector<bool> listed(static_cast<size_t>(ctx->poolSize));
  for (int32_t slot = ctx->poolUsed; slot < ctx->poolSize; ++slot) {
    const int32_t index = ctx->poolFree[slot];
    assert(index >= 0 && index < ctx->poolSize && !listed[static_cast<size_t>(index)] &&
           "the tile pool's free stack names an entry twice or out of range");
    listed[static_cast<size_t>(index)] = true;
    assert(ctx->poolEntries[index].pool == nullptr && "the tile pool's free stack names an entry handed out");
  }
  int32_t handedOut = 0;
  for (int32_t index = 0; index < ctx->poolSize; ++index) {
    const r_tile& entry = ctx->poolEntries[index];
    // Both fields must agree, as R_AllocTile sets them; a half-updated entry is not counted and
    // trips the assertion below.
    if (entry.pool == ctx && entry.index == index) ++handedOut;
  }
  assert(handedOut == ctx->poolUsed && "the tile pool's count of entries handed out is wrong");
#endif
}

// Leaves the maker's standaloneTiles alone: the caller has to take the pointer out of that list.
void DestroyStandaloneTile(r_context_t* ctx, r_tile* tile) {
  R_DestroyTexture(ctx, tile->texture);
  std::free(tile);
}

}  // namespace

// Doubles from 1, so 256 stays 256 and 300 gives 512. Stopping at 2^30 keeps the shift from
// overflowing an int; a larger value gets a result below itself, which R_CreateTexture refuses.
int r_next_power_of_two(int value) {
  int result = 1;
  while (result < value && result < (1 << 30)) result <<= 1;
  return result;
}

r_texture* R_CreateTexture(r_context_t* ctx, GLenum format, GLint magFilter, GLint minFilter, GLint wrapS, GLint wrapT,
                           int width, int height, bool premultiplied) {
  // The five accepted formats have consecutive GL values from GL_ALPHA to GL_LUMINANCE_ALPHA, so
  // two comparisons cover them.
  if (format < GL_ALPHA || format > GL_LUMINANCE_ALPHA || width <= 0 || height <= 0) return nullptr;
  const int allocWidth = r_next_power_of_two(width);
  const int allocHeight = r_next_power_of_two(height);
  // Storage the GL cannot give would leave a texture that samples black.
  if (allocWidth < width || allocHeight < height) return nullptr;
  // A maxTextureSize of zero skips the check.
  if (ctx->maxTextureSize > 0 && (allocWidth > ctx->maxTextureSize || allocHeight > ctx->maxTextureSize))
    return nullptr;

  // Zeroed memory matters: flags are only or-ed in below, and name must read 0 if GL writes none.
  auto* texture = static_cast<r_texture*>(std::calloc(1, sizeof(r_texture)));
  if (!texture) return nullptr;
  texture->format = format;
  texture->allocWidth = allocWidth;
  texture->allocHeight = allocHeight;
  texture->width = width;
  texture->height = height;
  texture->minS = 0;
  texture->minT = 0;
  // The used part's far edge: a width of 300 in storage of 512 gives 300 / 512, about 0.586.
  texture->maxS = static_cast<float>(width) / allocWidth;
  texture->maxT = static_cast<float>(height) / allocHeight;
  if (HasAlpha(format)) {
    texture->flags |= R_TEXTURE_HAS_ALPHA;
    if (premultiplied) texture->flags |= R_TEXTURE_PREMULTIPLIED;
  }
  // Repeating works only when the image fills its storage in that direction; otherwise the unused
  // padding would show between the copies.
  if (allocWidth == width && wrapS == GL_REPEAT) texture->flags |= R_TEXTURE_REPEAT_X;
  if (allocHeight == height && wrapT == GL_REPEAT) texture->flags |= R_TEXTURE_REPEAT_Y;

  glGenTextures(1, &texture->name);
  if (texture->name == 0) {
    std::free(texture);
    return nullptr;
  }
  r_bind_texture(ctx, texture->name, true);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
  // Null pixels reserve storage with undefined contents, so the texture must be uploaded to or
  // rendered into before it is sampled.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), allocWidth, allocHeight, 0, format, GL_UNSIGNED_BYTE,
               nullptr);
  texture->magFilter = magFilter;
  texture->minFilter = minFilter;
  return texture;
}

// The rectangle must lie within the allocated storage, and format must be the one the texture was
// created with, as GL ES 2 converts nothing here.
void R_UploadTexture(r_context_t* ctx, r_texture* texture, GLenum format, GLenum type, const void* pixels, int x, int y,
                     int width, int height) {
  if (!texture || !texture->name) return;
  r_bind_texture(ctx, texture->name);
  // Rows are tightly packed. With GL's default alignment of 4, an RGB row of 3 pixels (9 bytes)
  // would be read as 12 and the image would shear.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, format, type, pixels);
}

void R_DestroyTexture(r_context_t* ctx, r_texture* texture) {
  if (!texture) return;
  if (texture->name) {
    // GL may give a deleted name to the next texture; a stale boundTexture would then pass for the
    // new texture already being bound.
    if (ctx && ctx->boundTexture == texture->name) ctx->boundTexture = 0;
    glDeleteTextures(1, &texture->name);
  }
  std::free(texture);
}

r_texture* R_CreateTextureFromImage(r_context_t* ctx, const r_image* image) {
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0) return nullptr;
  const int64_t width = image->width, height = image->height;
  // A shorter stride cannot hold a row of four-byte pixels. The product is taken in 64 bits so
  // that a large width does not overflow.
  if (image->bytesPerRow < width * 4) return nullptr;
  const GLenum format = image->hasAlpha ? GL_RGBA : GL_RGB;
  r_texture* texture = R_CreateTexture(ctx, format, GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT, image->width,
                                       image->height, image->hasAlpha);
  if (!texture) return nullptr;
  auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width * height * 4)));
  if (!pixels) {
    R_DestroyTexture(ctx, texture);
    return nullptr;
  }

  // Bottom row first, so the image stands upright in GL's bottom-up texture space.
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* source = image->pixels + (height - 1 - y) * image->bytesPerRow;
    uint8_t* row = pixels + y * width * 4;
    for (int64_t x = 0; x < width; ++x, source += 4, row += 4) {
      if (image->hasAlpha) {
        const unsigned alpha = source[3];
        // Adding 127 rounds to nearest: colour 200 at alpha 200 gives 40127 / 255 = 157, where
        // plain division would give 156.
        for (int c = 0; c < 3; ++c) row[c] = static_cast<uint8_t>((source[c] * alpha + 127) / 255);
        row[3] = static_cast<uint8_t>(alpha);
      } else {
        row[0] = source[0];
        row[1] = source[1];
        row[2] = source[2];
        row[3] = 255;
      }
    }
  }
  if (format == GL_RGB) {
    // Packs four bytes per pixel into three in place. Going forwards is safe for the data because
    // pixel i is written at 3i, never beyond its source at 4i.
    for (int64_t i = 0; i < width * height; ++i) {
      pixels[3 * i] = pixels[4 * i];
      pixels[3 * i + 1] = pixels[4 * i + 1];
      pixels[3 * i + 2] = pixels[4 * i + 2];
    }
  }
  R_UploadTexture(ctx, texture, format, GL_UNSIGNED_BYTE, pixels, 0, 0, image->width, image->height);
  std::free(pixels);
  return texture;
}

int R_InitTilePool(r_context_t* ctx) {
  r_destroy_tile_pool(ctx);
  const int size = ctx->requestedPoolSize;
  if (size < 0 || size > (1 << 20)) return R_FAILED;
  // Entries and free stack share one block, entries first because their alignment is the stricter.
  // The extra byte keeps an empty pool's request above zero, so null always means out of memory.
  void* block = std::calloc(1, static_cast<size_t>(size) * (sizeof(r_tile) + sizeof(int32_t)) + 1);
  if (!block) return R_OUT_OF_MEMORY;
  ctx->poolEntries = static_cast<r_tile*>(block);
  ctx->poolFree = reinterpret_cast<int32_t*>(ctx->poolEntries + size);
  // Set before the textures are made, so that a failure midway lets r_destroy_tile_pool visit all
  // entries; those not reached still have a null texture, which it skips.
  ctx->poolSize = size;
  ctx->poolUsed = 0;
  for (int i = 0; i < size; ++i) {
    ctx->poolEntries[i].index = kFreePoolEntry;
    ctx->poolEntries[i].texture = CreateTileTexture(ctx);
    if (!ctx->poolEntries[i].texture) {
      r_destroy_tile_pool(ctx);
      return R_FAILED;
    }
    ctx->poolFree[i] = i;
  }
  AssertTilePoolInStep(ctx);
  r_log(ctx, ":::: allocated tile pool of size %d.\n", size);
  return R_SUCCESS;
}

r_tile* R_AllocTile(r_context_t* ctx) {
  if (ctx->poolUsed < ctx->poolSize) {
    // The slot at poolUsed is the top of the stack, so the entry freed last is reused first. In a
    // new pool of 3 the entries come out as 0, 1, 2. The texture keeps whatever was drawn in it
    // before.
    const int32_t index = ctx->poolFree[ctx->poolUsed];
    r_tile* tile = &ctx->poolEntries[index];
    tile->pool = ctx;
    tile->index = index;
    tile->user = nullptr;
    ++ctx->poolUsed;
    AssertTilePoolInStep(ctx);
    return tile;
  }
  auto* tile = static_cast<r_tile*>(std::calloc(1, sizeof(r_tile)));
  if (!tile) return nullptr;
  tile->texture = CreateTileTexture(ctx);
  if (!tile->texture) {
    std::free(tile);
    return nullptr;
  }
  // The pool field stays null from calloc, which sends R_FreeTile down its standalone path.
  tile->index = kStandaloneTile;
  tile->maker = ctx;
  ctx->standaloneTiles.push_back(tile);
  return tile;
}

void R_FreeTile(r_context_t* ctx, r_tile* tile) {
  if (!tile) return;
  // The tile goes back to the pool that handed it out, whichever context frees it (the
  // frame and tile contexts share their tiles). An entry that is not handed out (freed
  // twice) stays where it is.
  if (r_context_t* pool = tile->pool) {
    if (!IsPoolEntry(pool, tile) || tile->index != tile - pool->poolEntries || pool->poolUsed == 0) return;
    --pool->poolUsed;
    pool->poolFree[pool->poolUsed] = tile->index;
    tile->pool = nullptr;
    tile->index = kFreePoolEntry;
    tile->user = nullptr;
    AssertTilePoolInStep(ctx);
    return;
  }
  // A pool entry freed a second time arrives here with a null pool and kFreePoolEntry; it must not
  // reach std::free, being part of the pool's block.
  if (tile->index != kStandaloneTile) return;
  if (r_context_t* maker = tile->maker) {
    std::vector<r_tile*>& made = maker->standaloneTiles;
    const auto it = std::find(made.begin(), made.end(), tile);
    // Left in the list, the tile would be freed again by r_destroy_standalone_tiles.
    if (it != made.end()) made.erase(it);
  }
  DestroyStandaloneTile(ctx, tile);
}

void r_destroy_standalone_tiles(r_context_t* ctx) {
  // Does not go through R_FreeTile, which would erase from the list during this loop.
  for (r_tile* tile : ctx->standaloneTiles) DestroyStandaloneTile(ctx, tile);
  ctx->standaloneTiles.clear();
}

void R_SetTargetUser(r_tile* target, void* user) {
  if (target) target->user = user;
}

void* R_GetTargetUser(const r_tile* target) { return target ? target->user : nullptr; }

void r_destroy_tile_pool(r_context_t* ctx) {
  for (int i = 0; i < ctx->poolSize; ++i) R_DestroyTexture(ctx, ctx->poolEntries[i].texture);
  // Releases the free stack too, since poolFree points into the same block.
  std::free(ctx->poolEntries);
  ctx->poolEntries = nullptr;
  ctx->poolFree = nullptr;
  ctx->poolSize = 0;
  ctx->poolUsed = 0;
}
