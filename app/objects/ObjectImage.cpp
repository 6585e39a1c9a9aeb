#include "app/objects/ObjectImage.h"

#include <utility>

namespace {

ObjectImageSource& Source() {
  static ObjectImageSource source;
  return source;
}

}  // namespace

void SetObjectImageSource(ObjectImageSource source) { Source() = std::move(source); }

bool ObjectImageSourceInstalled() { return static_cast<bool>(Source()); }

std::shared_ptr<ui::Image> ImageForObject(const UserObject* object, int sizeCode) {
  // Held for the call: the source may install another one.
  if (ObjectImageSource source = Source()) return source(object, sizeCode);
  return nullptr;
}
