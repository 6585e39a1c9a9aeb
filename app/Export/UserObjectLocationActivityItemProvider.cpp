/*
 * Turns one map object into share links and hands them out per activity. The constructor does all
 * the work that needs the object, leaving a relative path and a name; the object is not kept. The
 * web and application links put different prefixes before that same path, and the item methods
 * choose between a bare web link and a localized mail body by activity type.
 */
#include "app/Export/UserObjectLocationActivityItemProvider.h"

#include <string_view>

#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/base/String+NSStringExtras.h"
#include "app/objects/TextBuffer.h"
#include "app/objects/UserObjectDescription.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/Format.h"

namespace {

// Links open the map at this zoom.
constexpr int kShareZoom = 16;

// Without a line break find gives npos, and substr then takes the whole text.
std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

// Blanks become dashes first; encoded first, they would no longer be there to replace.
std::string Segment(const std::string& text) { return urlencode(dashEncodeSpaces(text)); }

}  // namespace

UserObjectLocationActivityItemProvider::UserObjectLocationActivityItemProvider(const UserObject* object) {
  // A null object leaves path and name empty, so webLink() is then the base alone.
  if (!object) return;
  TextBuffer nameBuffer, infoBuffer;
  DescribeUserObject(object, &nameBuffer, &infoBuffer, 0);
  const std::string displayName(nameBuffer.str());
  std::string info(infoBuffer.str());
  std::string query;
  if (object->kind == UK_PIN) {
    const auto* pin = static_cast<const UserPin*>(object);
    // A pin's link carries the user's own notes in place of the generated description.
    info = pin->notes;
    if (!pin->color.empty() || !pin->icon.empty()) {
      // Both parameters appear even if one is empty: colour "red" without an icon gives
      // "color=red&icon=".
      query = "color=" + urlencode(pin->color) + "&icon=" + urlencode(pin->icon);
    }
  }
  Vec2Cd position{static_cast<double>(object->Location().x), static_cast<double>(object->Location().y)};
  // Afterwards x is the longitude and y the latitude, so the paths print y first: latitude 52.5,
  // longitude 13.4 gives "l/52.50000/13.40000/16/" for a destination.
  WorldToLonLatInPlace(&position);
  // Every kind but a destination has a display name and an info text, if only empty
  // ones, so its link names it; a destination is described by nothing and gets the
  // location form.
  if (object->kind == UK_DEST) {
    path_ = ns::format("l/%.5f/%.5f/%i/", position.y, position.x, kShareZoom);
  } else {
    path_ = ns::format("m/%s/%.5f/%.5f/%i/%s/", Segment(FirstLine(displayName)).c_str(), position.y, position.x,
                       kShareZoom, Segment(info).c_str());
  }
  if (!query.empty()) path_ += "?" + query;
  name_ = FirstLine(displayName);
}

std::string UserObjectLocationActivityItemProvider::webLink() const { return kShareWebBaseURL + path_; }

std::string UserObjectLocationActivityItemProvider::appLink() const {
  return std::string(kShareAppScheme) + "://" + path_;
}

ui::ActivityItem UserObjectLocationActivityItemProvider::placeholderItem() const {
  ui::ActivityItem item;
  item.text = "";
  return item;
}

ui::ActivityItem UserObjectLocationActivityItemProvider::itemForActivityType(const std::string& activityType) const {
  ui::ActivityItem item;
  item.text = textForActivityType(activityType);
  return item;
}

std::string UserObjectLocationActivityItemProvider::textForActivityType(const std::string& activityType) const {
  if (activityType != ui::ActivityTypeMail) return webLink();
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes inside the literal, so all four "%s" entries are passed,
  // one per argument in order; as a plain C string it would end after the first. The links'
  // temporaries live until the call returns.
  return stringWithArgString(LocalizedString("Share.Email.Object.DefaultBody"), "%s\0%s\0%s\0%s"sv, webLink().c_str(),
                             appLink().c_str(), kShareStorePageURL, name_.c_str());
}

std::optional<std::string> UserObjectLocationActivityItemProvider::subjectForActivityType(
    const std::string& activityType) const {
  // No subject at all, rather than an empty one, for activities other than mail.
  if (activityType != ui::ActivityTypeMail) return std::nullopt;
  return LocalizedString("Share.Email.DefaultSubject");
}
