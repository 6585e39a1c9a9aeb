// The map view's content sources: the stylesheet, fonts, data providers, filters and the
// sprites that move into the renderer as textures and out again.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/Sprite.h"
#include "data/ContourDataProvider.h"
#include "mapview/MapView.h"
#include "platform/ui/Image.h"
#include "style/PNGDecoder.h"
#include "style/Stylesheet.h"

namespace {

// A stylesheet that never reached the renderer still holds its decoded images.
void FreeUninstalledStylesheet(stylesheet_t* stylesheet) {
  for (auto& [name, sprite] : stylesheet->sprites) delete sprite;
  stylesheet->sprites.clear();
  FreeStylesheet(stylesheet);
}

}  // namespace

void MapView::setStylesheet(stylesheet_t* stylesheet) {
  if (stylesheet_ && stylesheet_ != stylesheet) {
    // The tile in flight draws with the installed sheet: it must stop before the sheet goes.
    cancelQueuedTileRendersWait(true, true);
    clearDataCacheBlocking(true);
    unloadStylesheetSprites();
    FreeStylesheet(stylesheet_);
    stylesheet_ = nullptr;
  }
  if (!stylesheet || !stylesheet->tileGroup || !stylesheet->overlayGroup) {
    // Only a stylesheet that was never installed can lack a group, so it is not the
    // one just freed.
    stylesheet_ = nullptr;
    if (stylesheet) FreeUninstalledStylesheet(stylesheet);
    return;
  }
  stylesheet_ = stylesheet;
  setBgColorTile(stylesheet->tileGroup->background);
  setBgColorFrame(stylesheet->overlayGroup->background);
  if (renderer_) renderer_->stylesheetChanged();
  for (auto& [name, sprite] : stylesheet->sprites) prepareSpriteFree(sprite, true);
  for (symbolizer_t* symbolizer : stylesheet->symbolizers) {
    if (symbolizer->type != kSymbolizerPoint) continue;
    auto* point = static_cast<point_symbolizer_t*>(symbolizer);
    point->sprite = getSprite(point->spriteName);
  }
  updateSpriteCache();
  updateContent();
}

void MapView::registerFonts(const std::vector<std::string>& paths) {
  if (!renderer_) return;
  for (const std::string& path : paths) renderer_->loadFont(path.c_str());
}

std::vector<RefPtr<DataProvider>> MapView::providers() const {
  std::lock_guard<std::mutex> guard(providersLock_);
  return providers_;
}

void MapView::setProviders(std::vector<RefPtr<DataProvider>> providers) {
  cancelQueuedTileRendersWait(true, true);
  clearDataCacheBlocking(true);
  std::vector<RefPtr<DataProvider>> old;
  {
    std::lock_guard<std::mutex> guard(providersLock_);
    old = std::exchange(providers_, std::move(providers));
    for (const RefPtr<DataProvider>& provider : providers_) {
      if (provider && provider->kind == kProviderContour) {
        static_cast<ContourDataProvider*>(provider.get())->dataTileCache = &dataTileCache_;
      }
    }
  }
  // New providers, or the same ones opened on new files: every tile may be tried again.
  std::lock_guard<std::mutex> guard(failedTilesLock_);
  failedTileIDs_.clear();
}

void MapView::loadLocatorDotWithImageLocatorArrowWithImage(const ui::Image& dot, const ui::Image& arrow) {
  freeSprite(std::exchange(locatorDotSprite_, loadSpriteWithNameImage("locatorDotSprite", dot)));
  freeSprite(std::exchange(locatorArrowSprite_, loadSpriteWithNameImage("locatorArrowSprite", arrow)));
}

sprite_t* MapView::loadSpriteWithNameImage(const std::string& name, const ui::Image& image) {
  const std::string png = image.pngData();
  r_image* decoded = png.empty() ? nullptr : DecodePNGImage(png.data(), png.size());
  if (!decoded || !(image.scale() > 0)) {
    std::free(decoded);
    return nullptr;
  }
  // As many points as the image, at any screen: its own scale turns its pixels into
  // points, and the renderer brings them to the screen's. The bundle holds "@2x" and "@3x"
  // pictures only, which a screen of scale 1 gets too.
  auto* sprite = new sprite_t(name, decoded, image.pixelWidth(), image.pixelHeight(), static_cast<float>(image.scale()));
  prepareSpriteFree(sprite, false);
  return sprite;
}

sprite_t* MapView::loadBundleSprite(const std::string& name) {
  std::shared_ptr<ui::Image> image = ui::Image::named(name);
  if (!image) return nullptr;
  return loadSpriteWithNameImage(name, *image);
}

sprite_t* MapView::spriteNamed(const char* name) {
  if (sprite_t* cached = spriteCache_.find(name)) return cached;
  sprite_t* sprite = loadBundleSprite(name);
  addSpriteWithName(sprite, name);
  return sprite;
}

void MapView::setCollisionHalfExtent(sprite_t* sprite) const {
  const float z = static_cast<float>(zoomScale_) * 0.5f;
  sprite->collisionHalfExtent = {static_cast<uint32_t>(std::floor(sprite->size.x * z + 1)),
                                 static_cast<uint32_t>(std::floor(sprite->size.y * z + 1))};
}

void MapView::addSpriteWithName(sprite_t* sprite, const char* name) {
  if (!sprite) return;
  setCollisionHalfExtent(sprite);
  // The cache owns what it holds: a sprite it drops would keep its texture for good.
  releaseSprites(spriteCache_.insert(name, sprite));
}

void MapView::releaseSprites(const std::vector<sprite_t*>& sprites) {
  for (sprite_t* sprite : sprites) {
    // The frame being drawn may still hold a pointer to it (a batch gathered by sprite).
    if (drawingFrame_) {
      retiredSprites_.push_back(sprite);
    } else {
      freeSprite(sprite);
    }
  }
}

void MapView::freeRetiredSprites() {
  for (sprite_t* sprite : std::exchange(retiredSprites_, {})) freeSprite(sprite);
}

sprite_t* MapView::getSprite(const char* name) {
  if (!stylesheet_) return nullptr;
  sprite_t* sprite = FindStylesheetSprite(stylesheet_, name);
  prepareSpriteFree(sprite, true);
  return sprite;
}

void MapView::prepareSpriteFree(sprite_t* sprite, bool freeImage) {
  if (!sprite || sprite->state != kSpriteImage) return;
  if (renderer_) renderer_->loadSprite(sprite);
  // A renderer that loaded the texture has let the image go; one that could not keeps it
  // in the sprite, and without its image the sprite can never be loaded.
  if (freeImage && sprite->state != kSpriteTexture && sprite->image) {
    sprite->releaseImage();
    sprite->state = kSpriteUnusable;
  }
}

void MapView::freeSprite(sprite_t* sprite) {
  if (!sprite) return;
  if (sprite->state == kSpriteImage) {
    sprite->releaseImage();
  } else if (sprite->state == kSpriteTexture) {
    if (renderer_) renderer_->unloadSprite(sprite);
  } else if (sprite->image) {
    // A failed load leaves the image in the sprite.
    sprite->releaseImage();
  }
  sprite->state = kSpriteUnusable;
  delete sprite;
}

void MapView::unloadCachedSprites() {
  for (sprite_t* sprite : spriteCache_.takeAll()) freeSprite(sprite);
  freeRetiredSprites();
}

void MapView::unloadStylesheetSprites() {
  if (!stylesheet_) return;
  for (auto& [name, sprite] : stylesheet_->sprites) freeSprite(sprite);
  stylesheet_->sprites.clear();
}

void MapView::unloadAllSprites() {
  freeSprite(std::exchange(locatorDotSprite_, nullptr));
  freeSprite(std::exchange(locatorArrowSprite_, nullptr));
  unloadCachedSprites();
  unloadStylesheetSprites();
}

void MapView::updateSpriteCache() {
  if (!stylesheet_) return;
  for (auto& [name, sprite] : stylesheet_->sprites) {
    if (sprite) setCollisionHalfExtent(sprite);
  }
  spriteCache_.forEach([this](sprite_t* sprite) { setCollisionHalfExtent(sprite); });
}
