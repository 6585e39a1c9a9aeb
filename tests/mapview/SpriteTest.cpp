/*
 * Checks the geometry a sprite derives from its pixel size and scale, and what its destructor does
 * with the image or texture it holds.
 */
#include "base/Sprite.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "render/Textures.h"

namespace {

// The caller passes the result to a sprite, which takes ownership; calloc leaves the fields not
// set here at zero.
r_image* NewSpriteImage(int width, int height) {
  auto* image = static_cast<r_image*>(std::calloc(1, sizeof(r_image)));
  image->width = width;
  image->height = height;
  return image;
}

TEST(SpriteTest, SizeInPointsAndCentredAnchorFollowTheScale) {
  struct Row {
    int width, height;
    float scale;
    Vec2<float> size, anchor;
  } rows[] = {
      {64, 32, 2, {32, 16}, {-16, -8}},
      {14, 14, 1, {14, 14}, {-7, -7}},
      {42, 21, 3, {14, 7}, {-7, -3.5f}},
  };
  for (const Row& row : rows) {
    sprite_t sprite("icon", NewSpriteImage(row.width, row.height), row.width, row.height, row.scale);
    EXPECT_EQ(sprite.state, kSpriteImage);
    EXPECT_EQ(sprite.name, "icon");
    // Size is pixels over scale and the anchor is minus half the size: 42 by 21 at scale 3 gives
    // 14 by 7 and -7, -3.5.
    EXPECT_EQ(sprite.size, row.size);
    EXPECT_EQ(sprite.anchorOffset, row.anchor);
    EXPECT_EQ(sprite.pixelSize, (Vec2<int32_t>{row.width, row.height}));
    EXPECT_EQ(sprite.collisionHalfExtent, (Vec2<uint32_t>{0, 0}));
    EXPECT_EQ(sprite.scale, row.scale);
    ASSERT_NE(sprite.image, nullptr);
    EXPECT_EQ(sprite.image->width, row.width);
  }  // each sprite frees its image; ASan reports a leak otherwise
}

TEST(SpriteTest, ReleasedImageOrTextureIsNotFreedAgain) {
  auto* held = new sprite_t("a", NewSpriteImage(2, 2), 2, 2, 1);
  // The pointer has to be null afterwards, or the delete below would free the image a second time.
  held->releaseImage();
  EXPECT_EQ(held->image, nullptr);
  delete held;

  // A texture belongs to the renderer: deleting the sprite leaves it alone.
  r_texture texture{};
  auto* loaded = new sprite_t("b", NewSpriteImage(2, 2), 2, 2, 1);
  loaded->releaseImage();
  // This texture lives on the stack, so a destructor that tried to free it would fail here.
  loaded->texture = &texture;
  loaded->state = kSpriteTexture;
  delete loaded;
}

}  // namespace
