// A reference-counted source of map tiles. Tile data holds a reference to the provider
// that loaded it.
#pragma once

#include "base/RefCounted.h"

class DataProvider : public base::RefCountedThreadSafe<DataProvider, int> {
 protected:
  DataProvider() = default;
  ~DataProvider() override = default;
};
