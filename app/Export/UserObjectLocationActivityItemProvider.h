// The share-sheet item for one place: the link that opens the object in the application,
// computed once from the object, as web text for every activity and as a mail body that
// carries the web link, the application link and the store page.
//
// Links: "l/<lat>/<lon>/16/" for an object without name and info text, otherwise
// "m/<name>/<lat>/<lon>/16/<info>/", name and info with blanks as "-" and percent-encoded;
// a pin with a colour or an icon adds "?color=<colour>&icon=<icon>", both percent-encoded
// so that the user text of a text icon cannot break the link or add parameters.
//
// Thread safety: main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/Pickers.h"

class UserObject;

// The base of web links (ends in "/") and the application's page in the store.
inline constexpr const char* kShareWebBaseURL = "https://orvanta.quenvale.com/";
inline constexpr const char* kShareAppScheme = "quenmap";
inline constexpr const char* kShareStorePageURL = "https://orvanta.quenvale.com/download";

class UserObjectLocationActivityItemProvider : public ui::ActivityItemSource {
 public:
  explicit UserObjectLocationActivityItemProvider(const UserObject* object);

  // The link's path, without web base or scheme.
  const std::string& linkPath() const { return path_; }
  // The first line of the object's display name.
  const std::string& name() const { return name_; }
  std::string webLink() const;
  std::string appLink() const;

  // What the sheet shows before an activity is chosen: an empty text.
  ui::ActivityItem placeholderItem() const override;
  // The mail body for mail, the web link for every other activity.
  ui::ActivityItem itemForActivityType(const std::string& activityType) const override;
  std::string textForActivityType(const std::string& activityType) const;
  std::optional<std::string> subjectForActivityType(const std::string& activityType) const override;

 private:
  std::string name_;
  std::string path_;
};
