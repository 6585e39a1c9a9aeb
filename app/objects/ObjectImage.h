// The icon of a user object, scaled to one of the application's size codes. The
// application delegate draws them (it knows the pin images, the listing type icons and
// the map style's symbols) and installs its source here at launch; while none is
// installed objects have no icon.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>

namespace ui {
class Image;
}
class UserObject;

using ObjectImageSource = std::function<std::shared_ptr<ui::Image>(const UserObject* object, int sizeCode)>;
// An empty source uninstalls it.
void SetObjectImageSource(ObjectImageSource source);
bool ObjectImageSourceInstalled();
std::shared_ptr<ui::Image> ImageForObject(const UserObject* object, int sizeCode);
