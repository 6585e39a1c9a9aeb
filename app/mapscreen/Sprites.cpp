#include "app/mapscreen/Sprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/UDB/UserPin.h"
#include "app/mapscreen/MarkerStyles.h"
#include "app/toolkit/UIColor+Color4f.h"
#include "app/toolkit/UIImage+Extras.h"
#include "base/Sprite.h"
#include "mapview/MapView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace {

constexpr char kTextPrefix[] = "text-";
constexpr char kEmojiPrefix[] = "emoji-";
constexpr char kMarkerPrefix[] = "marker-";
constexpr char kDefaultMarker[] = "marker-pin";
// A focus halo is this much wider than its pin.
constexpr double kFocusGrowth = 12;
// Route pictures are drawn in the colour darkened to this fraction.
constexpr float kRouteDarkening = 0.4f;
constexpr double kEmojiFontSize = 17;
constexpr double kEmojiFrameSide = 34;
// Room kept between a badge's text and its circle.
constexpr double kBadgeTextInset = 1.5;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Characters as a person counts them closely enough for the badge's size: code points.
size_t CharacterCount(const std::string& utf8) {
  return static_cast<size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

Color ParseColor(const char* text) {
  Color color;
  if (text && color.Parse(text, text + std::strlen(text))) return color;
  return Color(0, 0, 0, 1);
}

// The sizes of a badge or counter by how many characters it shows.
struct BadgeSize {
  double side;
  double fontSize;
};

BadgeSize BadgeSizeForText(size_t characters) {
  if (characters >= 3) return {26, 11};
  if (characters == 2) return {22, 12};
  return {18, 13};
}

// A round label of the side on the background colour.
std::shared_ptr<ui::Label> RoundLabel(const std::string& text, double side, double fontSize,
                                      std::shared_ptr<const ui::Color> background,
                                      std::shared_ptr<const ui::Color> textColor) {
  auto label = ui::Label::create({{0, 0}, {side, side}});
  label->setText(text);
  label->setBackgroundColor(std::move(background));
  label->setTextColor(std::move(textColor));
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setFont(ui::Font::boldSystemFontOfSize(fontSize));
  // Whole points: the remainder of an odd side is dropped.
  label->layer().setCornerRadius(static_cast<int>(side) / 2);
  return label;
}

// The font size at which the text, centred in a circle of the side, stays inside the
// circle: its width within the chord at the height of its capitals. Wide letters ("WWW")
// need far less than the square's width, so the text shrinks as far as that takes.
double FontSizeInsideCircle(const ui::Label& label, double side) {
  const std::shared_ptr<const ui::Font> font = label.font();
  const double natural = label.intrinsicContentSize().width;
  if (!(natural > 0)) return font->pointSize();
  const double radius = side / 2 - kBadgeTextInset;
  double scale = 1;
  // The chord widens as the font shrinks; a few rounds settle it.
  for (int round = 0; round < 4; ++round) {
    const std::shared_ptr<const ui::Font> scaled = font->fontWithSize(font->pointSize() * scale);
    // The line is centred, so the capitals reach this far above the middle, and the
    // baseline as far below it by the line's own share.
    const double top = scaled->lineHeight() / 2 - (scaled->ascender() - scaled->capHeight());
    const double bottom = scaled->ascender() - scaled->lineHeight() / 2;
    const double reach = std::max(top, bottom);
    const double chord = reach < radius ? 2 * std::sqrt(radius * radius - reach * reach) : 0;
    scale = std::min(1.0, chord / natural);
  }
  return font->pointSize() * scale;
}

}  // namespace

sprite_t* MapSprites::addSprite(const std::string& name, const ui::Image& image) {
  sprite_t* sprite = mapView_.loadSpriteWithNameImage(name, image);
  if (sprite) mapView_.addSpriteWithName(sprite, name.c_str());
  return sprite;
}

void MapSprites::placeWithStyle(sprite_t* sprite, const MarkerStyle& style) {
  const float x = style.centered ? -0.5f * sprite->size.x : 0;
  const float y = style.centered ? -0.5f * sprite->size.y : 0;
  sprite->anchorOffset = {style.offset.x + x, style.offset.y + y};
}

sprite_t* MapSprites::spriteForPin(const UserPin& pin) {
  const std::string color = PinColorText(pin.pinType, pin.color);
  const MarkerStyle* style = FindMarkerStyle(pin.pinType, pin.icon);
  const std::string icon = style ? style->name : pin.icon;
  const std::string name = icon + "-" + color;
  if (sprite_t* cached = mapView_.spriteNamed(name.c_str())) return cached;
  std::shared_ptr<ui::Image> image = imageForPinIconAndColor(icon, ParseColor(color.c_str()));
  sprite_t* sprite = image ? addSprite(name, *image) : nullptr;
  if (!sprite) return mapView_.spriteNamed(kDefaultMarker);
  if (style) placeWithStyle(sprite, *style);
  return sprite;
}

std::shared_ptr<ui::Image> MapSprites::imageForPin(const UserPin& pin) {
  std::string icon = pin.icon;
  const MarkerStyle* style = FindMarkerStyle(pin.pinType, pin.icon);
  if (style && (icon.empty() || StartsWith(icon, kMarkerPrefix))) icon = style->name;
  return imageForPinIconAndColor(icon, ParseColor(PinColorText(pin.pinType, pin.color).c_str()));
}

std::shared_ptr<ui::Image> MapSprites::imageForPinIconAndColor(const std::string& icon, const Color& color) {
  if (icon.empty() || StartsWith(icon, kMarkerPrefix)) {
    // No picture has an empty name: a pin without one is the plain pin in its colour.
    return cacheImageNamedTint(icon.empty() ? kDefaultMarker : icon, *colorWithColor4f(color));
  }
  if (StartsWith(icon, kTextPrefix)) return badgeImage(icon, color);
  if (StartsWith(icon, kEmojiPrefix)) return emojiImage(icon, color);
  return ui::Image::named(kDefaultMarker);
}

std::shared_ptr<ui::Image> MapSprites::badgeImage(const std::string& icon, const Color& color) {
  const std::string key = icon + "-" + color.ToHexString();
  if (auto cached = cacheImageNamed(key)) return cached;
  const std::string text = icon.substr(std::strlen(kTextPrefix));
  const BadgeSize size = BadgeSizeForText(CharacterCount(text));
  auto label = RoundLabel(text, size.side, size.fontSize, colorWithColor4f(color),
                          color.IsDark() ? ui::Color::whiteColor() : ui::Color::blackColor());
  label->setFont(label->font()->fontWithSize(FontSizeInsideCircle(*label, size.side)));
  label->setLineBreakMode(ui::LineBreakMode::ByClipping);
  label->layer().setMasksToBounds(true);
  auto image = imageFromViewSafeAndSlow(*label, true);
  if (image) cacheImageWithName(image, key);
  return image;
}

std::shared_ptr<ui::Image> MapSprites::emojiImage(const std::string& icon, const Color& color) {
  // The colour only tells the cached images apart, as it does for badges.
  const std::string key = icon + "-" + color.ToHexString();
  if (auto cached = cacheImageNamed(key)) return cached;
  auto label = ui::Label::create({{0, 0}, {kEmojiFrameSide, kEmojiFrameSide}});
  label->setText(icon.substr(std::strlen(kEmojiPrefix)));
  label->setBackgroundColor(ui::Color::clearColor());
  label->setTextColor(ui::Color::whiteColor());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setFont(ui::Font::boldSystemFontOfSize(kEmojiFontSize));
  const ui::Size natural = label->intrinsicContentSize();
  const double side = 2 * std::ceil(std::max(natural.width, natural.height) / 2);
  // Nothing to show: the pin falls back to the plain marker.
  if (!(side > 0)) return nullptr;
  label->setFrame({{0, 0}, {side, side}});
  auto image = imageFromViewSafeAndSlow(*label, true);
  if (image) cacheImageWithName(image, key);
  return image;
}

std::shared_ptr<ui::Image> MapSprites::focusImageForImageTemp(const ui::Image& image, bool temp) {
  auto color = ui::Color::colorWithRedGreenBlueAlpha(temp ? 1 : 0, 0, 0, 1);
  auto tinted = tintWithColor(image, *color);
  if (!tinted) return nullptr;
  return scaleToWidth(*tinted, std::trunc(image.size().width + kFocusGrowth));
}

void MapSprites::drawHighlightForPinTemp(const UserPin& pin, bool temp) {
  const MarkerStyle* style = FindMarkerStyle(pin.pinType, pin.icon);
  std::string name = style ? std::string(style->focusImage) : pin.icon + "-focus";
  if (temp) name += "-temp";
  sprite_t* sprite = mapView_.spriteNamed(name.c_str());
  if (!sprite && temp && style) {
    if (auto image = ui::Image::named(style->focusImage)) {
      if (auto red = tintWithColor(*image, *ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1)))
        sprite = addSprite(name, *red);
    }
  }
  if (!sprite) {
    if (auto image = imageForPin(pin)) {
      if (auto focus = focusImageForImageTemp(*image, temp)) sprite = addSprite(name, *focus);
    }
  }
  if (!sprite) return;
  if (style) placeWithStyle(sprite, *style);
  const Vec2Ci location = pin.Location();
  mapView_.drawSpriteAtOpacity(sprite, {location.x + 0.5, location.y + 0.5}, 1.0f);
}

sprite_t* MapSprites::darkenedSprite(const char* picture, const char* color) {
  const std::string name = std::string(picture) + "-" + (color ? color : "");
  if (sprite_t* cached = mapView_.spriteNamed(name.c_str())) return cached;
  auto image = ui::Image::named(picture);
  if (!image) return nullptr;
  const Color c = ParseColor(color);
  auto dark =
      ui::Color::colorWithRedGreenBlueAlpha(c.r * kRouteDarkening, c.g * kRouteDarkening, c.b * kRouteDarkening, 1.0);
  auto tinted = tintWithColorAlphaBlendMode(*image, *dark, 1.0, ui::BlendMode::Overlay);
  return tinted ? addSprite(name, *tinted) : nullptr;
}

sprite_t* MapSprites::pathArrowSpriteForColor(const char* color) { return darkenedSprite("marker-arrow", color); }

sprite_t* MapSprites::routeTurnSpriteForColor(const char* color) { return darkenedSprite("marker-route-turn", color); }

sprite_t* MapSprites::routeTurnFocusSprite() {
  constexpr char kName[] = "marker-route-turn-focus";
  if (sprite_t* cached = mapView_.spriteNamed(kName)) return cached;
  auto image = ui::Image::named("marker-route-turn");
  auto focus = image ? focusImageForImageTemp(*image, false) : nullptr;
  return focus ? addSprite(kName, *focus) : nullptr;
}

std::string MapSprites::clusterLabel(int32_t count) {
  if (count >= 100) return "99\u207A";
  if (count >= 10) return "9\u207A";
  return std::to_string(count);
}

sprite_t* MapSprites::spriteForClusterOfSize(int32_t count) {
  const std::string text = clusterLabel(count);
  const std::string name = "pin_cluster_" + text;
  if (sprite_t* cached = mapView_.spriteNamed(name.c_str())) return cached;
  const double side = count <= 9 ? 18 : count <= 99 ? 22 : 26;
  auto label = RoundLabel(text, side, count < 100 ? 13 : 12, ui::Color::blackColor(), ui::Color::whiteColor());
  auto image = imageFromViewSafeAndSlow(*label, false);
  return image ? addSprite(name, *image) : nullptr;
}
