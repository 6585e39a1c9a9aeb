// The sprites the map screen draws over the map: pins tinted with their colour, text
// and emoji badges, focus halos, cluster counters, and the direction arrows and turn
// markers of routes. Each is made on first use and kept in the map view's sprite cache
// under a name that carries everything it depends on (picture, colour, count), so a
// name is rendered once; badge images also stay in the process-wide image cache.
//
// Thread safety: main thread only (sprites are made from views).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Color.h"

class MapView;
class UserPin;
struct MarkerStyle;
struct sprite_t;

namespace ui {
class Image;
}  // namespace ui

class MapSprites {
 public:
  // The map view outlives this object; its sprites stay in the view's cache.
  explicit MapSprites(MapView& mapView) : mapView_(mapView) {}

  // The pin's sprite, anchored as its style says; "marker-pin" when its picture cannot
  // be made.
  sprite_t* spriteForPin(const UserPin& pin);
  // The pin's picture at its colour.
  std::shared_ptr<ui::Image> imageForPin(const UserPin& pin);
  // "marker-..." pictures tinted with the colour (an empty name is "marker-pin"),
  // "text-..." badges on the colour, "emoji-..." glyphs; the plain "marker-pin" for any
  // other name. Pictures only, so no map view is needed: the pin chooser draws its
  // choices with it too.
  static std::shared_ptr<ui::Image> imageForPinIconAndColor(const std::string& icon, const Color& color);
  // The image as a halo: red for a temporary pin, black otherwise, 12 points wider.
  static std::shared_ptr<ui::Image> focusImageForImageTemp(const ui::Image& image, bool temp);
  // Draws the focus halo under the pin (the caller draws the pin over it).
  void drawHighlightForPinTemp(const UserPin& pin, bool temp);

  // Route pictures in a darkened form of the colour ("#rrggbb").
  sprite_t* pathArrowSpriteForColor(const char* color);
  sprite_t* routeTurnSpriteForColor(const char* color);
  sprite_t* routeTurnFocusSprite();

  // The counter shared by every cluster of the same label.
  sprite_t* spriteForClusterOfSize(int32_t count);
  // "1" to "9", "9⁺" for 10 to 99, "99⁺" from 100 on.
  static std::string clusterLabel(int32_t count);

 private:
  // A new cached sprite of the image under the name, centred on its point.
  sprite_t* addSprite(const std::string& name, const ui::Image& image);
  sprite_t* darkenedSprite(const char* prefix, const char* color);
  static std::shared_ptr<ui::Image> badgeImage(const std::string& icon, const Color& color);
  static std::shared_ptr<ui::Image> emojiImage(const std::string& icon, const Color& color);
  static void placeWithStyle(sprite_t* sprite, const MarkerStyle& style);

  MapView& mapView_;
};
